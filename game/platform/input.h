// The DOS game's own input routines over the host's key queue and joystick:
// the control keys, the three key-source modes, waiting for a key, the menu key
// with time-out, the driving command polls and the line editor for names.
#pragma once

#include <cstdint>

// The input state and tables in DGROUP.
constexpr uint16_t DG_DRIVE_DIRS = 0x63A8;      // 16 bytes: driving command by stick direction bits
constexpr uint16_t DG_KEYPAD_CMDS = 0x6372;     // byte table base: command of keypad scan code s at + s (0x47..0x51)
constexpr uint16_t DG_DIGIT_CMDS = 0x6394;      // byte table base: command of digit character ch at + ch
constexpr uint16_t DG_BUTTONS = 0x63F0;         // byte: shift bits, then the stick's button bits
constexpr uint16_t DG_MENU_KEYS = 0x63F2;       // 16 words: menu key by stick direction bits
constexpr uint16_t DG_JOY_LAST_KEY = 0x6420;    // word: last key from the stick in mode 4
constexpr uint16_t DG_INPUT_MODE = 0x6422;      // word: INPUT_MODE_...
constexpr uint16_t DG_JOYSTICK_ON = 0x66E8;     // byte: the stick is read
constexpr uint16_t DG_JOYSTICK_CHECKED = 0x66E9;   // byte: the stick was looked for
constexpr uint16_t DG_JOY_STATE = 0x6A43;       // byte: direction and button bits of the last read

// Input modes (DG_INPUT_MODE).
constexpr uint16_t INPUT_MODE_KEYBOARD = 0;
constexpr uint16_t INPUT_MODE_STICK_REPEAT = 2;
constexpr uint16_t INPUT_MODE_STICK_ONCE = 4;

// Driving commands.
constexpr uint16_t DRIVE_NONE = 0;
constexpr uint16_t DRIVE_FIRE = 0x10;
constexpr uint16_t DRIVE_GEAR_UP = 0x11;
constexpr uint16_t DRIVE_GEAR_DOWN = 0x15;
constexpr uint16_t DRIVE_KEY = 0xFF00;
constexpr uint16_t DRIVE_ESC = 0xFFFF;

void input_set_mode(uint16_t mode);
// Drains the queue and handles the control keys; *raw gets the last key's BIOS code.
uint16_t getkey_kbd_ctrl(uint16_t* raw);
uint16_t getkey_wait();
// The key, 1 for Esc, or -1 when the deadline passes.
int menu_key();
uint16_t drive_key(uint16_t bios_code);
uint16_t input_poll_drive();
uint16_t input_poll_drive_bios();
void kbd_flush();
uint8_t toupper_c(uint8_t ch);
// Edits text (room for n + 1 bytes) at (x, y) until Enter or the time-out; returns 0.
int text_input_line(char* text, int n, int16_t x, int16_t y, uint16_t timeout_ticks);
