// The DOS game's own input routines over the host's key queue and joystick:
// the control keys, the three key-source modes, waiting for a key, the menu key
// with time-out, the driving command polls and the line editor for names.
#pragma once

#include <cstdint>

// Joystick driving selected (byte; the simulation's gate shifting needs it).
constexpr uint16_t DG_JOYSTICK_ON = 0x66E8;

// Input modes (DG:0x6422).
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
