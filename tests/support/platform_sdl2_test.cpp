// Test controls of the SDL2 backend: real key events and a virtual game
// controller pushed into SDL's own queues, so that a test drives the backend
// end to end. They live with the tests, not in the program.
#include "platform_sdl2_test.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "platform/platform.h"

namespace {

SDL_Joystick* g_virtual_pad = nullptr;
int g_virtual_pad_index = -1;

// The backend's quit shuts SDL's joysticks down, the virtual pad with them.
void forget_pad_after_quit() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) return;
    g_virtual_pad = nullptr;
    g_virtual_pad_index = -1;
}

}  // namespace

bool plat_sdl2_push_key(int scancode, int keycode, unsigned mods, bool down) {
    if (scancode < 0 || scancode >= int(PSC_COUNT)) return false;
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    // As SDL's own keyboard does: the event belongs to the window with the focus.
    SDL_Window* focus = SDL_GetKeyboardFocus();
    e.key.windowID = focus ? SDL_GetWindowID(focus) : 0;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = 0;
    e.key.keysym.scancode = SDL_Scancode(scancode);
    e.key.keysym.sym = SDL_Keycode(keycode);
    e.key.keysym.mod = Uint16(mods);
    return SDL_PushEvent(&e) == 1;
}

bool plat_sdl2_attach_virtual_pad() {
    forget_pad_after_quit();
    if (g_virtual_pad_index >= 0) return false;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = PAD_AXIS_COUNT;
    desc.nbuttons = PAD_BUTTON_COUNT;
    desc.axis_mask = (1u << PAD_AXIS_COUNT) - 1;        // joystick axis i = controller axis i
    desc.button_mask = (1u << PAD_BUTTON_COUNT) - 1;    // joystick button i = controller button i
    desc.name = "Virtual test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return false;
    g_virtual_pad = SDL_JoystickOpen(index);
    if (!g_virtual_pad) {
        SDL_JoystickDetachVirtual(index);
        return false;
    }
    g_virtual_pad_index = index;
    return true;
}

void plat_sdl2_detach_virtual_pad() {
    forget_pad_after_quit();
    if (g_virtual_pad_index < 0) return;
    // The device index may have moved since attaching; look the pad up again.
    const SDL_JoystickID inst = SDL_JoystickInstanceID(g_virtual_pad);
    SDL_JoystickClose(g_virtual_pad);
    g_virtual_pad = nullptr;
    g_virtual_pad_index = -1;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == inst) {
            SDL_JoystickDetachVirtual(i);
            return;
        }
    }
}

void plat_sdl2_virtual_pad_axis(int axis, int value) {
    forget_pad_after_quit();
    if (!g_virtual_pad || axis < 0 || axis >= PAD_AXIS_COUNT) return;
    if (value < -32768) value = -32768;
    if (value > 32767) value = 32767;
    SDL_JoystickSetVirtualAxis(g_virtual_pad, axis, Sint16(value));
}

void plat_sdl2_virtual_pad_button(int button, bool down) {
    forget_pad_after_quit();
    if (!g_virtual_pad || button < 0 || button >= PAD_BUTTON_COUNT) return;
    SDL_JoystickSetVirtualButton(g_virtual_pad, button, down ? SDL_PRESSED : SDL_RELEASED);
}
