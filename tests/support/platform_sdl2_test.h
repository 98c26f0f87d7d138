// Test controls of the SDL2 platform backend (the test-support library). They
// reach into SDL's own queues, so that a test can drive the real backend end to end.
#pragma once

// Pushes a real key event (SDL_KEYDOWN or SDL_KEYUP) into SDL's event queue, as
// if the keyboard had produced it: scancode and keycode are SDL's (the same
// numbers as PlatScancode and the layout's character), mods an SDL / PlatMod
// modifier mask. Needs the video subsystem. False if SDL refused the event.
bool plat_sdl2_push_key(int scancode, int keycode, unsigned mods, bool down);

// Attaches a virtual game controller, as if a pad had been plugged in: SDL then
// reports it with a gamepad_added event. Needs the gamepad subsystem. False if
// SDL could not attach it.
bool plat_sdl2_attach_virtual_pad();
// Unplugs the virtual pad (a gamepad_removed event follows).
void plat_sdl2_detach_virtual_pad();
// Moves an axis (PlatPadAxis) or a button (PlatPadButton) of the virtual pad.
// The open gamepad sees the change after the next poll_event.
void plat_sdl2_virtual_pad_axis(int axis, int value);
void plat_sdl2_virtual_pad_button(int button, bool down);
