// The DOS game's input routines. The queue, the held keys and the gamepad are
// the host's; the mode, the joystick switch, the pause flag and the tables that
// turn stick directions and keys into menu keys and driving commands are the
// game's own, in DGROUP.
#include "platform/input.h"

#include <cstring>

#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/mem.h"
#include "platform/timer.h"

// The pause flag, the sound state and the deadline are the timer's (timer.h).
namespace {

constexpr uint8_t CH_BACKSPACE = 8;
constexpr uint8_t CH_CTRL_J = 10;
constexpr uint8_t CH_CTRL_K = 11;
constexpr uint8_t CH_ENTER = 13;
constexpr uint8_t CH_CTRL_P = 16;
constexpr uint8_t CH_CTRL_Q = 17;
constexpr uint8_t CH_CTRL_S = 19;
constexpr uint8_t CH_ESC = 27;

constexpr uint16_t KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_INSERT = 0x5200;
constexpr uint16_t KEY_DELETE = 0x5300;

constexpr int STICK_PUSH_NEG = -16384;
constexpr int STICK_PUSH_POS = 16383;

constexpr uint8_t DIR_UP = 1, DIR_DOWN = 2, DIR_RIGHT = 4, DIR_LEFT = 8;
constexpr uint8_t CURSOR_OVERWRITE_GLYPH = 2;
constexpr uint8_t CURSOR_INSERT_GLYPH = 8;

// What one step of the key source gave: the key (0 nothing) and the BIOS code it came from.
struct KeyStep {
    uint16_t key = 0;
    uint16_t raw = 0;
};

bool joystick_on() { return dg_rb(DG_JOYSTICK_ON) != 0; }

// The stick: direction bits d and button bits (1 first, 2 second). False without a gamepad.
bool stick_read(uint8_t* d, uint8_t* buttons) {
    int x = 0, y = 0, b = 0;
    if (!host_joy_read(&x, &y, &b)) return false;
    uint8_t dir = 0;
    if (x < STICK_PUSH_NEG) dir |= DIR_LEFT;
    else if (x > STICK_PUSH_POS) dir |= DIR_RIGHT;
    if (y < STICK_PUSH_NEG) dir |= DIR_UP;
    else if (y > STICK_PUSH_POS) dir |= DIR_DOWN;
    *d = dir;
    *buttons = uint8_t(b & 3);
    return true;
}

uint16_t menu_key_of(uint8_t d) { return dg_rw(uint16_t(DG_MENU_KEYS + 2 * d)); }

void joystick_off() { dg_wb(DG_JOYSTICK_ON, 0); }

KeyStep key_source_step();

// Pauses until the next key from the current key source; the key that ended it.
// A pause inside a pause (Ctrl-P while waiting) leaves the outer one in force:
// the flag goes back to what it was, so that the simulation stays stopped.
KeyStep pause_until_key() {
    const uint8_t was_paused = dg_rb(DG_PAUSED);
    dg_wb(DG_PAUSED, 1);
    KeyStep k;
    for (;;) {
        k = key_source_step();
        if (k.key) break;
        host_pump();
    }
    dg_wb(DG_PAUSED, was_paused);
    return k;
}

// Ctrl-J: the joystick on; the first time it is checked with one poll, and a
// held fire button switches it off again.
// The check is how the game finds out that no stick is there: an absent PC
// joystick read as a held button. Without a gamepad it is switched off at once.
void joystick_on_key() {
    dg_wb(DG_JOYSTICK_ON, 1);
    if (dg_rb(DG_JOYSTICK_CHECKED)) return;
    if (!host_joy_read(nullptr, nullptr, nullptr) || (input_poll_drive() & DRIVE_FIRE)) joystick_off();
    else dg_wb(DG_JOYSTICK_CHECKED, 1);
}

void sound_off_key() { dg_wb(DG_SND_FLAGS, uint8_t(dg_rb(DG_SND_FLAGS) & ~SND_SOUND_ON)); }

void sound_on_key() {
    const uint8_t enable = dg_rb(DG_SND_FLAGS);
    dg_wb(DG_SND_FLAGS, uint8_t(enable | SND_SOUND_ON));
    if (enable & SND_LOOP_ON) dg_wb(DG_SND_PLAYING, uint8_t(dg_rb(DG_SND_PLAYING) | 2));
}

// The keyboard half of modes 2 and 4: the shift bits, then a queued key.
bool keyboard_step(KeyStep* out) {
    dg_wb(DG_BUTTONS, uint8_t(host_kbd_shift_flags() & 3));
    if (!host_kbd_peek(nullptr)) return false;
    out->key = getkey_kbd_ctrl(&out->raw);
    return true;
}

KeyStep key_source_step() {
    KeyStep k;
    const uint16_t mode = dg_rw(DG_INPUT_MODE);
    if (mode == INPUT_MODE_STICK_REPEAT) {
        if (keyboard_step(&k)) return k;
        if (!joystick_on()) return k;
        uint8_t d = 0, b = 0;
        if (!stick_read(&d, &b)) {
            dg_wb(DG_JOY_STATE, 0);
            return k;
        }
        if (b == 1) {
            dg_wb(DG_JOY_STATE, uint8_t(d + 0x10));
            dg_wb(DG_BUTTONS, uint8_t(dg_rb(DG_BUTTONS) | 1));
            k.key = CH_ENTER;
        } else if (b & 2) {
            dg_wb(DG_JOY_STATE, uint8_t(d | (b & 1 ? 0x10 : 0) | 0x20));
            dg_wb(DG_BUTTONS, uint8_t(dg_rb(DG_BUTTONS) | ((b & 1) + 2)));
            k.key = CH_ENTER;
        } else {
            dg_wb(DG_JOY_STATE, d);
            if (d) k.key = menu_key_of(d);
        }
        return k;
    }
    if (mode == INPUT_MODE_STICK_ONCE) {
        if (keyboard_step(&k)) return k;
        // A disabled or absent stick counts as centred with no button.
        uint8_t d = 0, b = 0;
        if (joystick_on()) {
            if (stick_read(&d, &b)) dg_wb(DG_JOY_STATE, uint8_t(d | (b & 1 ? 0x10 : 0) | (b & 2 ? 0x20 : 0)));
            else dg_wb(DG_JOY_STATE, 0);
        }
        if (b) {
            if (dg_rw(DG_JOY_LAST_KEY) != CH_ENTER) {
                dg_ww(DG_JOY_LAST_KEY, CH_ENTER);
                k.key = CH_ENTER;
            }
        } else {
            const uint16_t key = menu_key_of(d);
            if (key != dg_rw(DG_JOY_LAST_KEY)) {
                dg_ww(DG_JOY_LAST_KEY, key);
                k.key = key;
            }
        }
        return k;
    }
    // Mode 0: one queued key, no control handling.
    uint16_t code = 0;
    if (host_kbd_read(&code)) {
        k.raw = code;
        k.key = (code & 0xFF) ? uint16_t(code & 0xFF) : code;
    }
    return k;
}

uint16_t drain_queue() {
    uint16_t last = 0, code = 0;
    while (host_kbd_read(&code)) last = code;
    return last;
}

// Direction bits of the keys the driving poll reads from the queue (character 0),
// by scan code 0x47..0x51; keypad 5, - and + add nothing.
constexpr uint8_t KEYPAD_DIRS[11] = {
    DIR_UP | DIR_LEFT,  DIR_UP,   DIR_UP | DIR_RIGHT,  0, DIR_LEFT, 0, DIR_RIGHT, 0,
    DIR_DOWN | DIR_LEFT, DIR_DOWN, DIR_DOWN | DIR_RIGHT,
};

}  // namespace

void input_set_mode(uint16_t mode) { dg_ww(DG_INPUT_MODE, mode); }

uint16_t getkey_kbd_ctrl(uint16_t* raw) {
    const uint16_t k = drain_queue();
    if (raw) *raw = k;
    const uint8_t ch = uint8_t(k);
    if (int8_t(ch) >= 32) return ch;
    if (ch == 0) return k;
    if (ch >= 128) return 0;
    switch (ch) {
    case CH_CTRL_J: joystick_on_key(); return 0;
    case CH_CTRL_K: joystick_off(); return 0;
    case CH_CTRL_P: pause_until_key(); return 0;
    case CH_CTRL_Q: sound_off_key(); return 0;
    case CH_CTRL_S: sound_on_key(); return 0;
    default: return ch;
    }
}

uint16_t getkey_wait() {
    for (;;) {
        const KeyStep k = key_source_step();
        if (k.key) return k.key;
        host_pump();
    }
}

int menu_key() {
    for (;;) {
        const KeyStep k = key_source_step();
        if (k.key) return k.key == CH_ESC ? 1 : k.key;
        if (deadline_passed()) return -1;
        host_pump();
    }
}

uint16_t drive_key(uint16_t code) {
    const uint8_t ch = uint8_t(code);
    const uint8_t scan = uint8_t(code >> 8);
    uint16_t result = uint16_t(DRIVE_KEY + scan);
    if (ch == 'A' || ch == 'a') return DRIVE_GEAR_UP;
    if (ch == 'Z' || ch == 'z') return DRIVE_GEAR_DOWN;
    if (ch == 'P' || ch == 'p' || ch == CH_CTRL_P) return uint16_t(DRIVE_KEY + (pause_until_key().raw >> 8));
    if (ch >= '0' && ch <= '9') return dg_rb(uint16_t(DG_DIGIT_CMDS + ch));
    if (ch >= 32 && ch <= 127) return uint16_t(DRIVE_KEY + ch);
    if (ch == 0) return (scan >= 0x47 && scan <= 0x51) ? dg_rb(uint16_t(DG_KEYPAD_CMDS + scan)) : DRIVE_NONE;
    if (ch >= 128) return DRIVE_NONE;
    switch (ch) {
    case CH_CTRL_J: {
        // The check poll runs with the game paused (an enclosing pause stays).
        const uint8_t was_paused = dg_rb(DG_PAUSED);
        dg_wb(DG_PAUSED, 1);
        joystick_on_key();
        dg_wb(DG_PAUSED, was_paused);
        break;
    }
    case CH_CTRL_K: joystick_off(); break;
    case CH_CTRL_Q: sound_off_key(); break;
    case CH_CTRL_S: sound_on_key(); break;
    case CH_ESC: return DRIVE_ESC;
    default: break;
    }
    return result;
}

uint16_t input_poll_drive() {
    if (!host_held_keys()) return input_poll_drive_bios();
    bool gear_up = false, gear_down = false, have_other = false;
    uint8_t bits = 0;
    uint16_t other = 0, code = 0;
    while (host_kbd_read(&code)) {
        const uint8_t ch = uint8_t(code), scan = uint8_t(code >> 8);
        if (ch == 'A' || ch == 'a') gear_up = true;
        else if (ch == 'Z' || ch == 'z') gear_down = true;
        else if (ch == 0 && scan >= 0x47 && scan <= 0x51) bits |= KEYPAD_DIRS[scan - 0x47];
        else {
            other = code;
            have_other = true;
        }
    }
    if (have_other) {
        const uint16_t r = drive_key(other);
        if (r) return r;
    }
    if (host_xt_key_down(0x1E) || gear_up) return DRIVE_GEAR_UP;
    if (host_xt_key_down(0x2C) || gear_down) return DRIVE_GEAR_DOWN;
    const bool home = host_xt_key_down(0x47), pgup = host_xt_key_down(0x49);
    const bool end = host_xt_key_down(0x4F), pgdn = host_xt_key_down(0x51);
    const bool u = host_xt_key_down(0x48) || home || pgup || (bits & DIR_UP);
    const bool d = host_xt_key_down(0x50) || end || pgdn || (bits & DIR_DOWN);
    const bool l = host_xt_key_down(0x4B) || home || end || (bits & DIR_LEFT);
    const bool r = host_xt_key_down(0x4D) || pgup || pgdn || (bits & DIR_RIGHT);
    if (r && !l) return u && d ? 3 : u ? 2 : d ? 4 : 3;
    if (l && !r) return u && d ? 7 : u ? 8 : d ? 6 : 7;
    // Both or neither sideways: only a lone up or down counts.
    if (u && !d) return 1;
    if (d && !u) return 5;
    return input_poll_drive_bios();
}

uint16_t input_poll_drive_bios() {
    if (host_kbd_peek(nullptr)) return drive_key(drain_queue());
    if (!joystick_on()) return dg_rb(DG_DRIVE_DIRS);
    uint8_t d = 0, b = 0;
    if (!stick_read(&d, &b)) {
        dg_wb(DG_JOY_STATE, 0);
        return dg_rb(DG_DRIVE_DIRS);
    }
    uint16_t r = dg_rb(uint16_t(DG_DRIVE_DIRS + d));
    dg_wb(DG_JOY_STATE, uint8_t(d + (b & 1 ? 0x10 : 0) + (b & 2 ? 0x20 : 0)));
    if (b) r |= DRIVE_FIRE;
    return r;
}

void kbd_flush() { host_kbd_flush(); }

uint8_t toupper_c(uint8_t ch) { return (ch >= 'a' && ch <= 'z') ? uint8_t(ch - 'a' + 'A') : ch; }

int text_input_line(char* text, int n, int16_t x, int16_t y, uint16_t timeout_ticks) {
    if (n < 1) return 0;
    std::memset(text, ' ', size_t(n));
    text[n] = 0;
    gfx_draw_text(text, x, y);
    int pos = 0;
    bool insert = false;
    auto cursor = [&] { draw_glyph(int16_t(x + 8 * pos), y, insert ? CURSOR_INSERT_GLYPH : CURSOR_OVERWRITE_GLYPH); };
    cursor();
    set_deadline(timeout_ticks);
    for (;;) {
        const uint16_t key = key_source_step().key;
        if (!key) {
            if (deadline_passed()) break;
            host_pump();
            continue;
        }
        if (key == CH_ENTER) break;
        set_deadline(timeout_ticks);
        if (key == CH_ESC) continue;
        cursor();   // off while the line changes
        bool changed = false;
        if (key == CH_BACKSPACE) {
            if (pos > 0) {
                --pos;
                text[pos] = ' ';
                changed = true;
            }
        } else if (key >= 32 && key <= 122) {
            if (insert)
                for (int i = n - 2; i >= pos; --i) text[i + 1] = text[i];
            text[pos] = char(key);
            if (pos < n - 1) ++pos;
            changed = true;
        } else if (key == KEY_LEFT) {
            if (pos > 0) --pos;
        } else if (key == KEY_RIGHT) {
            if (pos < n - 1) ++pos;
        } else if (key == KEY_INSERT) {
            insert = !insert;
        } else if (key == KEY_DELETE) {
            for (int i = pos; i < n - 1; ++i) text[i] = text[i + 1];
            text[n - 1] = ' ';
            changed = true;
        }
        if (changed) gfx_draw_text(text, x, y);
        cursor();
    }
    cursor();   // removed
    return 0;
}
