// Key bindings of the driving and control actions.
//
// A binding code is a set-1 scan code with 0x100 for the E0-prefixed keys and
// the modifier bits 0x1000 Shift, 0x2000 Ctrl, 0x4000 Alt. Each action keeps
// its bound code and the platform scan code of that code's key, so that the
// held-key test can ask the platform about one key.
#include "platform/keybind.h"

#include <cstring>

#include "platform/list.h"
#include "platform/platform.h"

namespace {

constexpr size_t KB_LIST_BUF = 1024;       // the --keys list is cut to this (with the NUL)
constexpr int KB_REVERSE_FIRST_SC = 4;     // reverse lookup range of platform scan codes
constexpr int KB_REVERSE_LAST_SC = 230;

uint16_t keys[KB_ACTION_COUNT] = {};       // bound code of each action
int scs[KB_ACTION_COUNT] = {};             // platform scan code of the bound key, 0 none
int def_scs[KB_ACTION_COUNT] = {};         // platform scan code of the default key
bool active = false;
int version = 0;
bool set_up = false;

// Set-1 code of each platform scan code (USB usage numbering); 0 cannot be bound.
struct KeyTable {
    uint16_t code[256] = {};
    constexpr KeyTable() {
        constexpr uint16_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        for (int i = 0; i < 26; ++i) code[PSC_A + i] = letters[i];
        for (int i = 0; i < 10; ++i) code[PSC_1 + i] = uint16_t(0x02 + i);   // 1..9, 0
        code[PSC_RETURN] = 0x1C;
        code[PSC_ESCAPE] = 0x01;
        code[PSC_BACKSPACE] = 0x0E;
        code[PSC_TAB] = 0x0F;
        code[PSC_SPACE] = 0x39;
        code[PSC_MINUS] = 0x0C;
        code[PSC_EQUALS] = 0x0D;
        code[PSC_LEFTBRACKET] = 0x1A;
        code[PSC_RIGHTBRACKET] = 0x1B;
        code[PSC_BACKSLASH] = 0x2B;
        code[PSC_SEMICOLON] = 0x27;
        code[PSC_APOSTROPHE] = 0x28;
        code[PSC_GRAVE] = 0x29;
        code[PSC_COMMA] = 0x33;
        code[PSC_PERIOD] = 0x34;
        code[PSC_SLASH] = 0x35;
        code[PSC_CAPSLOCK] = 0x3A;
        for (int i = 0; i < 10; ++i) code[PSC_F1 + i] = uint16_t(0x3B + i);
        code[PSC_F11] = 0x57;
        code[PSC_F12] = 0x58;
        code[PSC_SCROLLLOCK] = 0x46;
        code[PSC_INSERT] = 0x152;
        code[PSC_HOME] = 0x147;
        code[PSC_PAGEUP] = 0x149;
        code[PSC_DELETE] = 0x153;
        code[PSC_END] = 0x14F;
        code[PSC_PAGEDOWN] = 0x151;
        code[PSC_RIGHT] = 0x14D;
        code[PSC_LEFT] = 0x14B;
        code[PSC_DOWN] = 0x150;
        code[PSC_UP] = 0x148;
        code[PSC_NUMLOCKCLEAR] = 0x45;
        code[PSC_KP_DIVIDE] = 0x135;
        code[PSC_KP_MULTIPLY] = 0x37;
        code[PSC_KP_MINUS] = 0x4A;
        code[PSC_KP_PLUS] = 0x4E;
        code[PSC_KP_ENTER] = 0x11C;
        constexpr uint16_t keypad[11] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D,
                                         0x47, 0x48, 0x49, 0x52, 0x53};   // 1..9, 0, .
        for (int i = 0; i < 11; ++i) code[PSC_KP_1 + i] = keypad[i];
        code[PSC_LCTRL] = 0x1D;
        code[PSC_LSHIFT] = 0x2A;
        code[PSC_LALT] = 0x38;
        code[PSC_RCTRL] = 0x11D;
        code[PSC_RSHIFT] = 0x36;
        code[PSC_RALT] = 0x138;
    }
};
constexpr KeyTable key_table;

// The smallest platform scan code whose key part is the code's key part. A code
// without a key part binds nothing, so it has no key either (the unbindable
// platform keys also give 0, and must not stand in for it).
int reverse_scancode(uint16_t code) {
    const uint16_t key = code & KB_KEY_MASK;
    if (key == 0) return 0;
    for (int sc = KB_REVERSE_FIRST_SC; sc <= KB_REVERSE_LAST_SC; ++sc)
        if (key_table.code[sc] == key) return sc;
    return 0;
}

void set_defaults() {
    for (int i = 0; i < KB_ACTION_COUNT; ++i) {
        keys[i] = kb_actions[i].default_code;
        def_scs[i] = reverse_scancode(kb_actions[i].default_code);
        scs[i] = def_scs[i];
    }
    active = false;
    set_up = true;
}

void ensure_set_up() {
    if (!set_up) set_defaults();
}

bool in_current_set(int i) { return (kb_actions[i].set & version) != 0; }

int action_by_name(const char* name, size_t len) {
    for (int i = 0; i < KB_ACTION_COUNT; ++i)
        if (std::strlen(kb_actions[i].name) == len && std::memcmp(kb_actions[i].name, name, len) == 0)
            return i;
    return -1;
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// CODE: decimal, octal with a leading 0, hexadecimal with 0x; at least one digit,
// no sign, no blanks, nothing after it, no bits outside the valid mask.
bool parse_code(const char* s, size_t len, uint16_t* out) {
    int base = 10;
    size_t i = 0;
    if (len >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (len >= 1 && s[0] == '0') {
        base = 8;
    }
    if (i >= len) return false;
    uint32_t v = 0;
    for (; i < len; ++i) {
        const int d = digit_value(s[i]);
        if (d >= base) return false;
        v = v * uint32_t(base) + uint32_t(d);
        if (v > 0xFFFF) return false;     // beyond every valid code; stop before it can wrap
    }
    if (v & ~uint32_t(KB_VALID_MASK)) return false;
    *out = uint16_t(v);
    return true;
}

}  // namespace

void kb_init(int action_set) {
    ensure_set_up();
    version = action_set;
}

void kb_reset() {
    set_defaults();
}

bool kb_parse(const char* list) {
    ensure_set_up();
    // An item cut in two would bind some other code, so it makes the list bad.
    return list_for_each(list, KB_LIST_BUF, ListCut::refuse_cut_item, [](const char* item, size_t len) {
        const char* eq = static_cast<const char*>(std::memchr(item, '=', len));
        if (!eq) return false;
        const int action = action_by_name(item, size_t(eq - item));
        if (action < 0) return false;
        uint16_t code = 0;
        if (!parse_code(eq + 1, len - size_t(eq - item) - 1, &code)) return false;
        keys[action] = code;
        scs[action] = reverse_scancode(code);
        return true;
    });
}

void kb_set_active(bool on) { active = on; }
bool kb_active() { return active; }

uint16_t kb_key(int scancode) {
    if (scancode < 0 || scancode >= 256) return 0;
    return key_table.code[scancode];
}

uint16_t kb_mods(unsigned mods) {
    uint16_t m = 0;
    if (mods & PMOD_CTRL) m |= KB_CTRL;
    if (mods & PMOD_SHIFT) m |= KB_SHIFT;
    if (mods & PMOD_ALT) m |= KB_ALT;
    return m;
}

int kb_lookup(uint16_t code, bool* drop) {
    ensure_set_up();
    if (drop) *drop = false;
    if ((code & KB_KEY_MASK) == 0 || version == 0) return -1;
    for (int i = 0; i < KB_ACTION_COUNT; ++i)
        if (in_current_set(i) && keys[i] == code) return i;
    for (int i = 0; i < KB_ACTION_COUNT; ++i) {
        if (in_current_set(i) && kb_actions[i].default_code == code && keys[i] != code) {
            if (drop) *drop = true;
            break;
        }
    }
    return -1;
}

uint16_t kb_held(int action) {
    ensure_set_up();
    if (action < 0 || action >= KB_ACTION_COUNT) return 0;
    const uint16_t code = active ? keys[action] : kb_actions[action].default_code;
    const int sc = active ? scs[action] : def_scs[action];
    if (sc == 0 || !plat().key_down(sc)) return 0;
    const unsigned held = kb_mods(plat().mod_state());
    const unsigned r = ((code & KB_MOD_MASK) & ~held) >> 8;
    return uint16_t(r * 256 + ((r & 0x70) == 0 ? 1 : 0));
}

uint16_t kb_bound_code(int action) {
    ensure_set_up();
    if (action < 0 || action >= KB_ACTION_COUNT) return 0;
    return keys[action];
}

int kb_bound_scancode(int action) {
    ensure_set_up();
    if (action < 0 || action >= KB_ACTION_COUNT) return 0;
    return scs[action];
}
