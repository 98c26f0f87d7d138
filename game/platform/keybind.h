// Key bindings of the driving and control actions: the action table, the
// binding code space, the --keys parser and the lookups. The launcher's tests
// include this header for the action table.
#pragma once

#include <cstdint>

// Binding code: set-1 scan code (bits 0..6), 0x100 extended key, 0x1000 Shift,
// 0x2000 Ctrl, 0x4000 Alt.
constexpr uint16_t KB_EXTENDED = 0x100;
constexpr uint16_t KB_SHIFT = 0x1000;
constexpr uint16_t KB_CTRL = 0x2000;
constexpr uint16_t KB_ALT = 0x4000;
constexpr uint16_t KB_VALID_MASK = 0x717F;
constexpr uint16_t KB_KEY_MASK = 0x17F;
constexpr uint16_t KB_MOD_MASK = 0x7000;

// Action sets: 1 the DOS game, 2 the Amiga game, 3 both.
constexpr int KB_SET_DOS = 1;
constexpr int KB_SET_AMIGA = 2;

struct KbAction {
    const char* name;
    uint16_t default_code;
    int set;
    uint16_t bios_code;     // the BIOS key code a bound key queues
};

constexpr int KB_ACTION_COUNT = 16;
enum KbActionIndex : int {
    KB_ACCELERATE, KB_BRAKE, KB_STEER_LEFT, KB_STEER_RIGHT, KB_SHIFT_UP, KB_SHIFT_DOWN,
    KB_FIRE, KB_PAUSE, KB_GEARBOX, KB_GATE, KB_SOUND_OFF, KB_SOUND_ON, KB_JOYSTICK,
    KB_KEYBOARD, KB_MUSIC, KB_SOUND,
};

inline constexpr KbAction kb_actions[KB_ACTION_COUNT] = {
    {"accelerate", 0x148, 3, 0x4800},
    {"brake", 0x150, 3, 0x5000},
    {"steer_left", 0x14B, 3, 0x4B00},
    {"steer_right", 0x14D, 3, 0x4D00},
    {"shift_up", 0x1E, 1, 0x1E61},
    {"shift_down", 0x2C, 1, 0x2C7A},
    {"fire", 0x39, 2, 0x0000},
    {"pause", 0x19, 3, 0x1970},
    {"gearbox", 0x20, 3, 0x2064},
    {"gate", 0x18, 3, 0x186F},
    {"sound_off", 0x2010, 1, 0x1011},
    {"sound_on", 0x201F, 1, 0x1F13},
    {"joystick", 0x2024, 1, 0x240A},
    {"keyboard", 0x2025, 1, 0x250B},
    {"music", 0x32, 2, 0x0000},
    {"sound", 0x1F, 2, 0x0000},
};

void kb_init(int action_set);
bool kb_parse(const char* list);
void kb_set_active(bool on);
bool kb_active();
// Key part of a binding code for a platform scan code (USB usage numbering); 0 if unbindable.
uint16_t kb_key(int scancode);
// Modifier part for a platform modifier mask.
uint16_t kb_mods(unsigned mods);
// Action index for a key press, or -1; *drop set when the key's default action was moved away.
int kb_lookup(uint16_t code, bool* drop);
// Held result: low byte 1 when the key is down and every demanded modifier is held.
uint16_t kb_held(int action);
// The bound code and scan code of an action (for tests and the launcher round trip).
uint16_t kb_bound_code(int action);
int kb_bound_scancode(int action);
// Back to the defaults (tests).
void kb_reset();
