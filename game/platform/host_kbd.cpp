// The host's BIOS keyboard: the key queue, the BIOS translation of key presses,
// the shift flags and the held-key tests of the driving controls.
#include "platform/host_kbd.h"

#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/platform.h"

namespace {

// Keyboard queue: empty when head == tail, full when tail + 1 == head.
uint16_t g_kbd_queue[HOST_KBD_QUEUE_SIZE] = {};
// Index of the oldest key; only host_kbd_read and host_kbd_flush move it.
int g_kbd_head = 0;
// Index of the next free slot. That slot is never filled while the queue is full, so the queue
// holds HOST_KBD_QUEUE_SIZE - 1 keys.
int g_kbd_tail = 0;
bool g_held_keys = true;

void kbd_push(uint16_t code) {
    const int next = (g_kbd_tail + 1) % HOST_KBD_QUEUE_SIZE;
    if (next == g_kbd_head) return;   // full: the key is dropped
    g_kbd_queue[g_kbd_tail] = code;
    g_kbd_tail = next;
}

// Set-1 scan codes of the letters a..z.
constexpr uint8_t LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Shifted characters of the digits 1..9.
constexpr char DIGIT_SHIFTED[9] = {'!', '@', '#', '$', '%', '^', '&', '*', '('};

// Codes have the BIOS form: scan code in the high byte, character in the low byte. For the comma,
// 0x332C is scan 0x33 with 0x2C, and 0x333C is the same key giving the less-than sign.
struct Punct {
    char ch;
    uint16_t plain, shifted;
};
constexpr Punct PUNCT[] = {
    {'\'', 0x2827, 0x2822}, {',', 0x332C, 0x333C}, {'-', 0x0C2D, 0x0C5F}, {'.', 0x342E, 0x343E},
    {'/', 0x352F, 0x353F},  {';', 0x273B, 0x273A}, {'=', 0x0D3D, 0x0D2B}, {'[', 0x1A5B, 0x1A7B},
    {'\\', 0x2B5C, 0x2B7C}, {']', 0x1B5D, 0x1B7D}, {'`', 0x2960, 0x297E},
};

// The US-layout character of a character key, for backends that report none.
int default_keycode(int sc) {
    // Relies on the platform codes for A to Z, and for 1 to 9, being consecutive.
    if (sc >= PSC_A && sc <= PSC_Z) return 'a' + (sc - PSC_A);
    if (sc >= PSC_1 && sc <= PSC_9) return '1' + (sc - PSC_1);
    switch (sc) {
    case PSC_0: return '0';
    case PSC_APOSTROPHE: return '\'';
    case PSC_COMMA: return ',';
    case PSC_MINUS: return '-';
    case PSC_PERIOD: return '.';
    case PSC_SLASH: return '/';
    case PSC_SEMICOLON: return ';';
    case PSC_EQUALS: return '=';
    case PSC_LEFTBRACKET: return '[';
    case PSC_BACKSLASH: return '\\';
    case PSC_RIGHTBRACKET: return ']';
    case PSC_GRAVE: return '`';
    default: return 0;
    }
}

}  // namespace

// Keys that reach the game: the bindings first while a stage is driven, else
// the BIOS translation, into the keyboard queue.
void host_kbd_key_press(int scancode, int keycode, unsigned mods) {
    if (kb_active()) {
        bool drop = false;
        // The modifiers are part of the lookup, so one key can be bound differently with and
        // without them. A bound key queues its action's code in place of its own; an unbound one
        // falls through to the BIOS translation unless drop says to swallow it.
        const int action = kb_lookup(uint16_t(kb_key(scancode) | kb_mods(mods)), &drop);
        if (action >= 0) {
            kbd_push(kb_actions[action].bios_code);
            return;
        }
        if (drop) return;
    }
    uint16_t code = 0;
    if (host_bios_translate(scancode, keycode, mods, &code)) kbd_push(code);
}

// Returns false for a key without a code and then leaves *code untouched. Position is tested
// before character, so the named keys and the keypad work the same on any layout.
bool host_bios_translate(int sc, int keycode, unsigned mods, uint16_t* code) {
    const bool shift = mods & PMOD_SHIFT, ctrl = mods & PMOD_CTRL, alt = mods & PMOD_ALT;
    const bool num = mods & PMOD_NUM, caps = mods & PMOD_CAPS;
    // Keys translated by their position: keypad, arrows, editing and function keys,
    // and the named keys.
    switch (sc) {
    case PSC_BACKSPACE: *code = ctrl ? 0x0E7F : 0x0E08; return true;
    case PSC_TAB: *code = shift ? 0x0F00 : 0x0F09; return true;
    case PSC_RETURN:
    case PSC_KP_ENTER: *code = ctrl ? 0x1C0A : 0x1C0D; return true;
    case PSC_ESCAPE: *code = 0x011B; return true;
    case PSC_SPACE: *code = 0x3920; return true;
    case PSC_DELETE: *code = 0x5300; return true;
    case PSC_INSERT: *code = 0x5200; return true;
    case PSC_HOME: *code = 0x4700; return true;
    case PSC_PAGEUP: *code = 0x4900; return true;
    case PSC_END: *code = 0x4F00; return true;
    case PSC_PAGEDOWN: *code = 0x5100; return true;
    case PSC_RIGHT: *code = 0x4D00; return true;
    case PSC_LEFT: *code = 0x4B00; return true;
    case PSC_DOWN: *code = 0x5000; return true;
    case PSC_UP: *code = 0x4800; return true;
    case PSC_KP_MULTIPLY: *code = 0x372A; return true;
    case PSC_KP_MINUS: *code = 0x4A2D; return true;
    case PSC_KP_PLUS: *code = 0x4E2B; return true;
    default: break;
    }
    // The scan codes run on from 0x3B, so F1 gives 0x3B00 and F10 gives 0x4400. The low byte is 0
    // and the modifiers make no difference.
    if (sc >= PSC_F1 && sc <= PSC_F10) {
        *code = uint16_t((0x3B + (sc - PSC_F1)) << 8);
        return true;
    }
    // The two tables follow the platform's keypad order: 1 to 9, then 0, then the period.
    if (sc >= PSC_KP_1 && sc <= PSC_KP_PERIOD) {
        static constexpr uint8_t scan[11] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53};
        static constexpr char chars[11] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '.'};
        const int i = sc - PSC_KP_1;
        *code = uint16_t(scan[i] << 8);
        // NumLock and Shift cancel each other out. Keypad 7 gives 0x4737 when exactly one of them
        // is on, else 0x4700, the same code as Home.
        if (num != shift) *code |= uint8_t(chars[i]);
        return true;
    }
    // Character keys by the character of the current layout.
    int ch = keycode ? keycode : default_keycode(sc);
    // Folded to lower case so that only Shift and Caps Lock decide the case below, whatever the
    // backend reported.
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch >= 'a' && ch <= 'z') {
        const uint16_t scan = uint16_t(LETTER_SCAN[ch - 'a'] << 8);
        // Alt wins over Ctrl, and both win over Shift. The C key gives 0x2E63 plain, 0x2E43 with
        // Shift, 0x2E03 with Ctrl and 0x2E00 with Alt. Shift and Caps Lock together give lower
        // case again.
        if (alt) *code = scan;
        else if (ctrl) *code = uint16_t(scan | (ch - 'a' + 1));
        else *code = uint16_t(scan | ((shift != caps) ? ch - 'a' + 'A' : ch));
        return true;
    }
    if (ch >= '1' && ch <= '9') {
        const int d = ch - '0';
        // Alt uses a scan range of its own from 0x78. The 1 key gives 0x0231 plain, 0x0221 with
        // Shift and 0x7800 with Alt.
        if (alt) *code = uint16_t((0x78 + d - 1) << 8);
        else *code = uint16_t(((0x02 + d - 1) << 8) | uint8_t(shift ? DIGIT_SHIFTED[d - 1] : ch));
        return true;
    }
    // Zero stands apart because it follows 9 on the keyboard: scan 0x0B, and 0x81 with Alt, one
    // after the 0x80 of Alt+9.
    if (ch == '0') {
        *code = alt ? 0x8100 : (shift ? 0x0B29 : 0x0B30);
        return true;
    }
    for (const Punct& p : PUNCT) {
        if (p.ch == ch) {
            *code = shift ? p.shifted : p.plain;
            return true;
        }
    }
    return false;
}

// Does not wait: false means the queue is still empty after the pending events were handled. The
// key stays queued for the next peek or read.
bool host_kbd_peek(uint16_t* code) {
    host_poll_events();
    if (g_kbd_head == g_kbd_tail) return false;
    if (code) *code = g_kbd_queue[g_kbd_head];
    return true;
}

// Does not wait either, so callers that need a key must loop and pump. With a null code the key is
// removed and discarded.
bool host_kbd_read(uint16_t* code) {
    host_poll_events();
    if (g_kbd_head == g_kbd_tail) return false;
    if (code) *code = g_kbd_queue[g_kbd_head];
    g_kbd_head = (g_kbd_head + 1) % HOST_KBD_QUEUE_SIZE;
    return true;
}

void host_kbd_flush() {
    // Pending events are handled first, so keys pressed but not yet queued are thrown away as
    // well.
    host_poll_events();
    g_kbd_head = g_kbd_tail = 0;
}

// Built from the live modifier state, not from queued keys, in the layout of the BIOS shift byte.
// Either Ctrl or Alt key sets its bit, while the two Shift keys have one each.
uint8_t host_kbd_shift_flags() {
    const unsigned m = plat().mod_state();
    uint8_t f = 0;
    if (m & PMOD_RSHIFT) f |= 0x01;
    if (m & PMOD_LSHIFT) f |= 0x02;
    if (m & PMOD_CTRL) f |= 0x04;
    if (m & PMOD_ALT) f |= 0x08;
    if (m & PMOD_NUM) f |= 0x20;
    if (m & PMOD_CAPS) f |= 0x40;
    return f;
}

void host_set_held_keys(bool on) { g_held_keys = on; }
bool host_held_keys() { return g_held_keys; }
bool host_key_down(int scancode) { return plat().key_down(scancode); }
unsigned host_mod_state() { return plat().mod_state(); }

// Takes set-1 scan codes but asks about the bound actions: 0x1E and 0x2C, the letters A and Z,
// report whichever keys are bound to shifting up and down. The four diagonal codes have no binding
// and test fixed keys. Other codes are never down.
bool host_xt_key_down(uint8_t scan) {
    const bool num_off = !(plat().mod_state() & PMOD_NUM);
    auto held = [](int action) { return (kb_held(action) & 0xFF) == 1; };
    // Keypad keys count as directions only with NumLock off, when they are not digits.
    auto pad = [num_off](int sc) { return num_off && plat().key_down(sc); };
    switch (scan) {
    case 0x1E: return held(KB_SHIFT_UP);
    case 0x2C: return held(KB_SHIFT_DOWN);
    case 0x48: return held(KB_ACCELERATE) || pad(PSC_KP_8);
    case 0x50: return held(KB_BRAKE) || pad(PSC_KP_2);
    case 0x4B: return held(KB_STEER_LEFT) || pad(PSC_KP_4);
    case 0x4D: return held(KB_STEER_RIGHT) || pad(PSC_KP_6);
    case 0x47: return plat().key_down(PSC_HOME) || pad(PSC_KP_7);
    case 0x49: return plat().key_down(PSC_PAGEUP) || pad(PSC_KP_9);
    case 0x4F: return plat().key_down(PSC_END) || pad(PSC_KP_1);
    case 0x51: return plat().key_down(PSC_PAGEDOWN) || pad(PSC_KP_3);
    default: return false;
    }
}
