// The demo game's input tables, of our own choosing: the stick and the numeric
// keypad steer the way their positions suggest.
#include "kit/kit_input.h"

namespace {

constexpr uint32_t KIT_DG_DRIVE_DIRS = 0x63A8;           // 16 bytes, by stick direction bits
// The used entries of the keypad and digit tables: the game indexes a base
// (0x6372 by scan code, 0x6394 by character) with keys that only reach these.
constexpr uint32_t KIT_DG_KEYPAD_CMD_ENTRIES = 0x63B9;   // 11 bytes, scan codes 0x47..0x51 (0x6372 + s)
constexpr uint32_t KIT_DG_DIGIT_CMD_ENTRIES = 0x63C4;    // 10 bytes, '0'..'9' (0x6394 + ch)
constexpr uint32_t KIT_DG_MENU_KEYS = 0x63F2;            // 16 words, by stick direction bits
constexpr uint32_t KIT_DG_JOYSTICK_ON = 0x66E8;          // byte
constexpr uint32_t KIT_DG_JOYSTICK_CHECKED = 0x66E9;     // byte

constexpr uint8_t UP = 1, UP_RIGHT = 2, RIGHT = 3, DOWN_RIGHT = 4, DOWN = 5, DOWN_LEFT = 6,
                  LEFT = 7, UP_LEFT = 8;

// Direction bits: 1 up, 2 down, 4 right, 8 left. Opposites cancel.
struct Dir {
    bool up, down, right, left;
};
Dir dir_of(int d) {
    return {(d & 1) && !(d & 2), (d & 2) && !(d & 1), (d & 4) && !(d & 8), (d & 8) && !(d & 4)};
}

}  // namespace

void kit_input_items(KitModule& m) {
    std::vector<uint8_t> drive(16, 0);
    for (int d = 0; d < 16; ++d) {
        const Dir v = dir_of(d);
        uint8_t c = 0;
        if (v.up) c = v.right ? UP_RIGHT : v.left ? UP_LEFT : UP;
        else if (v.down) c = v.right ? DOWN_RIGHT : v.left ? DOWN_LEFT : DOWN;
        else c = v.right ? RIGHT : v.left ? LEFT : 0;
        drive[size_t(d)] = c;
    }
    kit_dg_put(m, KIT_DG_DRIVE_DIRS, drive, "input");

    // Home Up PgUp - Left 5 Right + End Down PgDn
    kit_dg_put(m, KIT_DG_KEYPAD_CMD_ENTRIES, {UP_LEFT, UP, UP_RIGHT, 0, LEFT, 0, RIGHT, 0, DOWN_LEFT, DOWN, DOWN_RIGHT},
               "input");
    // '0'..'9' as on the keypad: 7 8 9 / 4 5 6 / 1 2 3.
    kit_dg_put(m, KIT_DG_DIGIT_CMD_ENTRIES, {0, DOWN_LEFT, DOWN, DOWN_RIGHT, LEFT, 0, RIGHT, UP_LEFT, UP, UP_RIGHT}, "input");

    // Menu keys: the arrow keys' BIOS codes, the vertical one first; none when centred.
    std::vector<uint16_t> menu(16, 0);
    for (int d = 1; d < 16; ++d) {
        const Dir v = dir_of(d);
        menu[size_t(d)] = v.up ? 0x4800 : v.down ? 0x5000 : v.right ? 0x4D00 : v.left ? 0x4B00 : 0;
    }
    kit_dg_words(m, KIT_DG_MENU_KEYS, menu, "input");

    kit_dg_put(m, KIT_DG_JOYSTICK_ON, {0}, "input");
    kit_dg_put(m, KIT_DG_JOYSTICK_CHECKED, {0}, "input");
}
