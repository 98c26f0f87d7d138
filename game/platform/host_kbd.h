// The host's BIOS keyboard: key presses become BIOS key codes in a queue of 16
// entries (15 usable), through the key bindings while a stage is driven, else
// through the US-layout BIOS translation; the held-keys switch and the held
// DOS keys that the driving controls test.
#pragma once

#include <cstdint>

constexpr int HOST_KBD_QUEUE_SIZE = 16;
// The queue; each call handles the pending platform events first.
bool host_kbd_peek(uint16_t* code);
bool host_kbd_read(uint16_t* code);
void host_kbd_flush();
// The BIOS shift flags of the current modifiers: right Shift, left Shift, Ctrl,
// Alt in bits 0-3, Num Lock in bit 5, Caps Lock in bit 6.
uint8_t host_kbd_shift_flags();
// The held-keys switch (initially on; may be set before host_init): off, driving
// controls come from the BIOS-style key queue only, not from held keys.
void host_set_held_keys(bool on);
bool host_held_keys();
// Whether the key with XT scan code scan is held: the driving controls through
// their bindings, the keypad's arrows while Num Lock is off.
bool host_xt_key_down(uint8_t scan);
// The BIOS code of a key press without bindings; false for keys that give none.
bool host_bios_translate(int scancode, int keycode, unsigned mods, uint16_t* code);
// The platform keyboard by scan code, and its modifier mask.
bool host_key_down(int scancode);
unsigned host_mod_state();

// A key press that reaches the game (the host's event pump hands it over):
// platform scan code, the layout's character or 0, and the modifier mask.
void host_kbd_key_press(int scancode, int keycode, unsigned mods);
