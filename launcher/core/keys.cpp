/*
 * Turns a key press from X11 or Windows into a key code for an action, or into the reason why it
 * can't be used. The two press functions bring the system's values to one form, a Press with a
 * set-1 scan code and an extended flag, and decide judges it. A code is the scan code in the low 7
 * bits plus flag bits for extended, Shift, Ctrl and Alt; 0 stands for no key. Stored codes pass
 * the same name and refusal tests in load_code, and keys_list writes out the ones that differ from
 * the defaults.
 */
#include "core/keys.h"

#include <cstdio>

#include "platform/keybind.h"

namespace keys {

// The row number is the index used in the code arrays and returned by holder. kb_index leads from
// a row to its entry in kb_actions, so the two tables needn't share an order.
const Action actions[KEY_ACTION_COUNT] = {
    {KB_ACCELERATE, "Accelerate", true},
    {KB_BRAKE, "Brake", true},
    {KB_STEER_LEFT, "Steer left", true},
    {KB_STEER_RIGHT, "Steer right", true},
    {KB_SHIFT_UP, "Shift up", true},
    {KB_SHIFT_DOWN, "Shift down", true},
    {KB_PAUSE, "Pause", false},
    {KB_GEARBOX, "Gear box always shown", false},
    {KB_GATE, "Gate shifting with the joystick", false},
    {KB_SOUND_OFF, "Sound off", false},
    {KB_SOUND_ON, "Sound on", false},
    {KB_JOYSTICK, "Joystick (a gamepad)", false},
    {KB_KEYBOARD, "Keyboard only", false},
};

const char* const CANT_USE = "The game can't use that key.";

namespace {

// Names of the plain (not extended) scan codes 0x00..0x58; null where there is none.
const char* const plain_names[0x59] = {
    nullptr,       "Esc",      "1",         "2",        "3",        "4",           "5",
    "6",           "7",        "8",         "9",        "0",        "-",           "=",
    "Backspace",   "Tab",      "Q",         "W",        "E",        "R",           "T",
    "Y",           "U",        "I",         "O",        "P",        "[",           "]",
    "Enter",       "Ctrl",     "A",         "S",        "D",        "F",           "G",
    "H",           "J",        "K",         "L",        ";",        "'",           "`",
    "Shift",       "\\",       "Z",         "X",        "C",        "V",           "B",
    "N",           "M",        ",",         ".",        "/",        "Right Shift", "Keypad *",
    "Alt",         "Space",    "Caps Lock", "F1",       "F2",       "F3",          "F4",
    "F5",          "F6",       "F7",        "F8",       "F9",       "F10",         "Num Lock",
    "Scroll Lock", "Keypad 7", "Keypad 8",  "Keypad 9", "Keypad -", "Keypad 4",    "Keypad 5",
    "Keypad 6",    "Keypad +", "Keypad 1",  "Keypad 2", "Keypad 3", "Keypad 0",    "Keypad .",
    nullptr,       nullptr,    nullptr,     "F11",      "F12",
};

// Extended keys reuse the scan codes of plain ones: 0x47 is Home here but Keypad 7 in plain_names.
// A null makes the key unusable.
const char* extended_name(int scan) {
    switch (scan) {
    case 0x1C: return "Keypad Enter";
    case 0x1D: return "Right Ctrl";
    case 0x35: return "Keypad /";
    case 0x38: return "Right Alt";
    case 0x47: return "Home";
    case 0x48: return "Up";
    case 0x49: return "Page Up";
    case 0x4B: return "Left";
    case 0x4D: return "Right";
    case 0x4F: return "End";
    case 0x50: return "Down";
    case 0x51: return "Page Down";
    case 0x52: return "Insert";
    case 0x53: return "Delete";
    default: return nullptr;
    }
}

}   // namespace

const char* action_name(int i) { return kb_actions[actions[i].kb_index].name; }

int default_code(int i) { return kb_actions[actions[i].kb_index].default_code; }

std::array<int, KEY_ACTION_COUNT> default_codes() {
    std::array<int, KEY_ACTION_COUNT> out{};
    for (int i = 0; i < KEY_ACTION_COUNT; ++i) out[i] = default_code(i);
    return out;
}

// Modifier bits are ignored, so Ctrl+A is still named "A"; a negative or unnamed code gives "".
std::string key_name(int code) {
    if (code < 0) return {};
    int scan = code & 0x7F;
    const char* name = nullptr;
    if (code & KB_EXTENDED) name = extended_name(scan);
    else if (scan < 0x59) name = plain_names[scan];
    return name ? name : "";
}

std::string key_text(int code) {
    std::string name = key_name(code);
    if (name.empty()) return "(none)";
    std::string out;
    if (code & KB_CTRL) out += "Ctrl+";
    if (code & KB_ALT) out += "Alt+";
    if (code & KB_SHIFT) out += "Shift+";
    return out + name;
}

// Null means the key is allowed. The first tests ignore the extended flag, so Right Ctrl and
// Keypad Enter are refused along with Ctrl and Enter.
const char* refusal(int code) {
    int s = code & 0x7F;
    bool ext = (code & KB_EXTENDED) != 0;
    if (s == 0x01) return "Esc keeps its job in the game (leave the drive).";
    if (s == 0x1D || s == 0x2A || s == 0x36 || s == 0x38)
        return "Shift, Ctrl and Alt can only be held with another key.";
    if (s == 0x3A || s == 0x45 || s == 0x46) return "The lock keys can't be used.";
    if (s == 0x1C) return "Enter keeps its job in the game.";
    if (s >= 0x1C && s <= 0x46) return nullptr;
    if (ext && (s == 0x47 || s == 0x49 || s == 0x4F || s == 0x51))
        return "Home, Page Up, End and Page Down keep their job: driving diagonally.";
    // Keypad - (0x4A) and + (0x4E) lie among the digits and are let through; Keypad . (0x53) lies
    // just past them.
    if (!ext && s >= 0x47 && s <= 0x52 && s != 0x4A && s != 0x4E)
        return "The keypad's digits keep their job: accelerate, brake and steer.";
    return nullptr;
}

int load_code(int stored, int def) {
    // A stored 0 is kept as "no key" and doesn't fall back to the default, unlike the bad values
    // below.
    if (stored == 0) return 0;
    if (stored < 0 || (stored & ~int(KB_VALID_MASK)) != 0) return def;
    if (key_name(stored).empty() || refusal(stored)) return def;
    return stored;
}

std::string keys_list(const std::array<int, KEY_ACTION_COUNT>& codes) {
    std::string out;
    for (int i = 0; i < KEY_ACTION_COUNT; ++i) {
        // An action whose key was taken away is listed too, as "=0x0", unless its default is 0.
        // With all defaults the result is empty.
        if (codes[i] == default_code(i)) continue;
        char item[64];
        std::snprintf(item, sizeof item, "%s=0x%X", action_name(i), unsigned(codes[i]));
        if (!out.empty()) out += ',';
        out += item;
    }
    return out;
}

// Compares whole codes, so A and Ctrl+A don't clash. The action at except is passed over, and any
// number of actions may have no key.
int holder(const std::array<int, KEY_ACTION_COUNT>& codes, int code, int except) {
    if (code == 0) return -1;
    for (int i = 0; i < KEY_ACTION_COUNT; ++i)
        if (i != except && codes[i] == code) return i;
    return -1;
}

Decision decide(const Press& p) {
    Decision d;
    bool any_mod = p.shift || p.ctrl || p.alt || p.system;
    // Only a bare Esc cancels. Shift+Esc goes on as code 0x01 and ends in refusal's hint about
    // Esc.
    if (p.escape && !any_mod) {
        d.what = Capture::cancel;
        return d;
    }
    if (p.modifier) return d;
    if (p.unusable) {
        d.what = Capture::hint;
        d.hint = CANT_USE;
        return d;
    }
    int code = p.escape ? 0x01 : (p.scan & 0x7F) | (p.extended ? KB_EXTENDED : 0);
    // p.scan is tested unmasked, since 0x9E would otherwise pass as 0x1E, the A key. This holds
    // for Esc as well, so a Press with escape set must also carry its scan code.
    if (p.scan <= 0 || p.scan > 0x7F || key_name(code).empty()) {
        d.what = Capture::hint;
        d.hint = CANT_USE;
        return d;
    }
    // Added before refusal so that the hint shows the whole combination, as in "Ctrl+Enter: Enter
    // keeps its job in the game."
    if (p.shift) code |= KB_SHIFT;
    if (p.ctrl) code |= KB_CTRL;
    if (p.alt) code |= KB_ALT;
    if (const char* why = refusal(code)) {
        d.what = Capture::hint;
        d.hint = key_text(code) + ": " + why;
        return d;
    }
    d.what = Capture::accept;
    d.code = code;
    return d;
}

Press press_from_x11_keycode(unsigned hw_keycode) {
    Press p;
    if (hw_keycode < 8) return p;
    // X11 keycodes are the evdev numbers plus 8: keycode 38 gives 30, which is 0x1E, the A key.
    unsigned ev = hw_keycode - 8;
    switch (ev) {
    case 1:
        p.escape = true;
        p.scan = 0x01;
        return p;
    case 29:
    case 42:
    case 54:
    case 56:   // left Ctrl, Shift, right Shift, left Alt
    case 97:
    case 100:   // right Ctrl, right Alt
    case 125:
    case 126:
    case 127:   // the Windows keys, Menu
        p.modifier = true;
        return p;
    case 99:
    case 119:   // Print, Pause
        p.unusable = true;
        return p;
    // evdev gives the extended keys numbers of their own from 96 up, so each is put back to its
    // set-1 scan code with the flag: 103 becomes extended 0x48, Up.
    case 96:
        p.scan = 0x1C;
        p.extended = true;
        return p;
    case 98:
        p.scan = 0x35;
        p.extended = true;
        return p;
    case 102:
        p.scan = 0x47;
        p.extended = true;
        return p;
    case 103:
        p.scan = 0x48;
        p.extended = true;
        return p;
    case 104:
        p.scan = 0x49;
        p.extended = true;
        return p;
    case 105:
        p.scan = 0x4B;
        p.extended = true;
        return p;
    case 106:
        p.scan = 0x4D;
        p.extended = true;
        return p;
    case 107:
        p.scan = 0x4F;
        p.extended = true;
        return p;
    case 108:
        p.scan = 0x50;
        p.extended = true;
        return p;
    case 109:
        p.scan = 0x51;
        p.extended = true;
        return p;
    case 110:
        p.scan = 0x52;
        p.extended = true;
        return p;
    case 111:
        p.scan = 0x53;
        p.extended = true;
        return p;
    default: break;
    }
    // Gaps in this range, such as 84, have no name in plain_names and end in decide's CANT_USE
    // hint.
    if (ev >= 1 && ev <= 88) p.scan = int(ev);   // evdev 1..88 are the set-1 make codes
    return p;
}

Press press_from_windows_flags(unsigned long raw_flags, unsigned vk) {
    Press p;
    switch (vk) {
    case 0x1B:
        p.escape = true;
        p.scan = 0x01;
        return p;   // VK_ESCAPE
    case 0x10:
    case 0x11:
    case 0x12:
    case 0xA0:
    case 0xA1:
    case 0xA2:   // Shift, Ctrl, Alt
    case 0xA3:
    case 0xA4:
    case 0xA5:
    case 0x5B:
    case 0x5C:
    case 0x5D:   // ..., Windows keys, Menu
        p.modifier = true;
        return p;
    case 0x13:
    case 0x2C:
    case 0x2A:   // Pause, Print Screen, Print
        p.unusable = true;
        return p;
    // Returns before bit 24 is read: as an extended key, 0x45 has no name, and decide would give
    // the general hint, not the one about lock keys.
    case 0x90: p.scan = 0x45; return p;   // Num Lock
    default: break;
    }
    // The scan code is in bits 16 to 23 and the extended flag in bit 24: 0x01480001 gives extended
    // 0x48, Up, while 0x00480001 gives Keypad 8.
    p.scan = int((raw_flags >> 16) & 0x7F);
    p.extended = (raw_flags & (1ul << 24)) != 0;
    return p;
}

}   // namespace keys
