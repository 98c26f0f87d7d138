// The key bindings page's model: the thirteen actions, key names and texts,
// refusals, the capture decision of the key dialog and the --keys list.
#pragma once

#include <array>
#include <string>

#include "core/settings.h"

namespace keys {

struct Action {
    int kb_index;   // index in the game's action table (platform/keybind.h)
    const char* label;
    bool driving;   // section "Driving", else "Game"
};
extern const Action actions[KEY_ACTION_COUNT];

const char* action_name(int i);
int default_code(int i);
std::array<int, KEY_ACTION_COUNT> default_codes();

// The key's name (scan code and extended flag; modifiers ignored), or "" when it has none.
std::string key_name(int code);
// "Ctrl+Alt+Shift+Q", or "(none)" when the key has no name (also for 0).
std::string key_text(int code);
// Why the code can't be bound, or nullptr.
const char* refusal(int code);

// A stored code as loading takes it: 0 stays 0; a code that is negative, has bits
// outside 0x717F, has no name or is refused gives the default.
int load_code(int stored, int def);

// "%s=0x%X" for every action whose code differs from its default, joined by commas.
std::string keys_list(const std::array<int, KEY_ACTION_COUNT>& codes);

// The index of another action holding code, or -1.
int holder(const std::array<int, KEY_ACTION_COUNT>& codes, int code, int except);

// One key press in the capture dialog, already turned into a scan code.
struct Press {
    int scan = 0;   // set-1 make code, 0 when the key has none
    bool extended = false;
    bool shift = false, ctrl = false, alt = false, system = false;   // modifiers held
    bool escape = false;                                             // the Esc key
    bool modifier = false;   // Shift, Ctrl, Alt, the Windows keys or Menu themselves
    bool unusable = false;   // Pause, Print, Print Screen
};
enum class Capture { ignore, cancel, hint, accept };
struct Decision {
    Capture what = Capture::ignore;
    int code = 0;       // accept: the code
    std::string hint;   // hint: the new hint line (UTF-8)
};
Decision decide(const Press& press);

extern const char* const CANT_USE;

// Scan code and extended flag of a key from its raw event data.
// On GTK: the X11 hardware key code (evdev code + 8). Returns the Press without
// the modifier flags filled in.
Press press_from_x11_keycode(unsigned hw_keycode);
// On Windows: the raw flags of WM_KEYDOWN (bits 16..23 scan code, bit 24 extended).
Press press_from_windows_flags(unsigned long raw_flags, unsigned vk);

}   // namespace keys
