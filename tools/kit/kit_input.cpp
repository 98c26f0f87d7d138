// The demo game's input tables, of our own choosing: the stick and the numeric
// keypad steer the way their positions suggest.
#include "kit/kit_input.h"

namespace {

constexpr uint32_t DG_DRIVE_DIRS = 0x63A8;    // 16 bytes, by stick direction bits
constexpr uint32_t DG_KEYPAD_CMDS = 0x63B9;   // 11 bytes, scan codes 0x47..0x51 (0x6372 + s)
constexpr uint32_t DG_DIGIT_CMDS = 0x63C4;    // 10 bytes, '0'..'9' (0x6394 + ch)
constexpr uint32_t DG_MENU_KEYS = 0x63F2;     // 16 words, by stick direction bits
constexpr uint32_t DG_JOYSTICK_ON = 0x66E8;
constexpr uint32_t DG_JOYSTICK_CHECKED = 0x66E9;

constexpr uint8_t UP = 1, UP_RIGHT = 2, RIGHT = 3, DOWN_RIGHT = 4, DOWN = 5, DOWN_LEFT = 6,
                  LEFT = 7, UP_LEFT = 8;

}  // namespace

void kit_input_items(KitModule& m) {
    // Direction bits: 1 up, 2 down, 4 right, 8 left. Opposites cancel.
    std::vector<uint8_t> drive(16, 0);
    for (int d = 0; d < 16; ++d) {
        const bool u = (d & 1) && !(d & 2), dn = (d & 2) && !(d & 1);
        const bool r = (d & 4) && !(d & 8), l = (d & 8) && !(d & 4);
        uint8_t c = 0;
        if (u) c = r ? UP_RIGHT : l ? UP_LEFT : UP;
        else if (dn) c = r ? DOWN_RIGHT : l ? DOWN_LEFT : DOWN;
        else c = r ? RIGHT : l ? LEFT : 0;
        drive[size_t(d)] = c;
    }
    kit_dg_put(m, DG_DRIVE_DIRS, drive, "input");

    // Home Up PgUp - Left 5 Right + End Down PgDn
    kit_dg_put(m, DG_KEYPAD_CMDS, {UP_LEFT, UP, UP_RIGHT, 0, LEFT, 0, RIGHT, 0, DOWN_LEFT, DOWN, DOWN_RIGHT},
               "input");
    // '0'..'9' as on the keypad: 7 8 9 / 4 5 6 / 1 2 3.
    kit_dg_put(m, DG_DIGIT_CMDS, {0, DOWN_LEFT, DOWN, DOWN_RIGHT, LEFT, 0, RIGHT, UP_LEFT, UP, UP_RIGHT}, "input");

    // Menu keys: the arrow keys' BIOS codes, the vertical one first; none when centred.
    std::vector<uint16_t> menu(16, 0);
    for (int d = 1; d < 16; ++d) {
        const bool u = (d & 1) && !(d & 2), dn = (d & 2) && !(d & 1);
        const bool r = (d & 4) && !(d & 8), l = (d & 8) && !(d & 4);
        menu[size_t(d)] = u ? 0x4800 : dn ? 0x5000 : r ? 0x4D00 : l ? 0x4B00 : 0;
    }
    kit_dg_words(m, DG_MENU_KEYS, menu, "input");

    kit_dg_put(m, DG_JOYSTICK_ON, {0}, "input");
    kit_dg_put(m, DG_JOYSTICK_CHECKED, {0}, "input");
}
