// Key bindings: the --keys parser, the key table, the lookup and the held test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keybind.h"
#include "platform/platform.h"
#include "platform/platform_headless.h"

namespace {

// One binding a row expects. The code includes any modifier bits; a scancode of 0 says the code is
// kept although no platform key answers to it, as with 0x11E.
struct Bound {
    int action;
    uint16_t code;
    int scancode;
};

// An action missing from bound is compared with its default code, so an item that also changed
// some other action would fail the row.
struct ParseRow {
    std::string list;
    bool ok;
    std::vector<Bound> bound;   // checked after the call; all others keep their defaults
};

// Numbers follow C notation, so 17, 0x11 and 021 all give 17, while 08 fails because 8 is not an
// octal digit. The 0x100 bit tells apart keys that share a low byte: 0x148 is Up, 0x48 is keypad
// 8. An item of 0 leaves the action without a key. Two actions may share a code: fire=0x1E leaves
// shift_up on 0x1E as well.
TEST(KbParse, ListsBindOrAreRejected) {
    const ParseRow rows[] = {
        {"", true, {}},
        {",,,", true, {}},
        {"accelerate=0x11E,brake=0x11F", true, {{KB_ACCELERATE, 0x11E, 0}, {KB_BRAKE, 0x11F, 0}}},
        {"accelerate=17", true, {{KB_ACCELERATE, 0x11, PSC_W}}},
        {"accelerate=0x11,", true, {{KB_ACCELERATE, 0x11, PSC_W}}},
        {",,accelerate=0x11", true, {{KB_ACCELERATE, 0x11, PSC_W}}},
        {"accelerate=021", true, {{KB_ACCELERATE, 0x11, PSC_W}}},
        {"accelerate=0X11", true, {{KB_ACCELERATE, 0x11, PSC_W}}},
        {"accelerate=0xe0148", false, {}},
        {"accelerate=0x148", true, {{KB_ACCELERATE, 0x148, PSC_UP}}},
        {"accelerate=0x48", true, {{KB_ACCELERATE, 0x48, PSC_KP_8}}},
        {"pause=0x2019", true, {{KB_PAUSE, 0x2019, PSC_P}}},
        {"brake=0", true, {{KB_BRAKE, 0, 0}}},
        {"brake=0x4000", true, {{KB_BRAKE, 0x4000, 0}}},
        {"brake=0x717F", true, {{KB_BRAKE, 0x717F, 0}}},
        {"fire=0x1E", true, {{KB_FIRE, 0x1E, PSC_A}, {KB_SHIFT_UP, 0x1E, PSC_A}}},
        {"brake=0x11,brake=0x12", true, {{KB_BRAKE, 0x12, PSC_E}}},
        {"sound=0x138,music=0x11D", true, {{KB_SOUND, 0x138, PSC_RALT}, {KB_MUSIC, 0x11D, PSC_RCTRL}}},
        // Bad lists; the items before the bad one stay applied.
        {"Accelerate=0x11", false, {}},
        {"accelerate", false, {}},
        {"accelerate=0x11x", false, {}},
        {"accelerate=0x8000", false, {}},
        {"accelerate=0x80", false, {}},
        {"accelerate=0x200", false, {}},
        {"accelerate=", false, {}},
        {"accelerate=0x", false, {}},
        {"accelerate=08", false, {}},
        {"accelerate=-1", false, {}},
        {"accelerate=+17", false, {}},
        {"accelerate= 17", false, {}},
        {"accelerate=17 ", false, {}},
        {"accelerate =17", false, {}},
        {"=17", false, {}},
        {"accelerate=0x11=2", false, {}},
        {"accelerate=4294967313", false, {}},          // 2^32 + 17 must not wrap to W
        {"accelerate=0x10000000000000011", false, {}},
        {"brake=0x11,bogus=1,steer_left=0x1E", false, {{KB_BRAKE, 0x11, PSC_W}}},
        {"brake=0x11,steer_left", false, {{KB_BRAKE, 0x11, PSC_W}}},
    };
    for (const ParseRow& row : rows) {
        SCOPED_TRACE(row.list);
        // Bindings outlive a kb_parse call, even a failed one, so each row has to start again from
        // the defaults or it would see the items of the row before.
        kb_reset();
        kb_init(KB_SET_DOS);
        EXPECT_EQ(kb_parse(row.list.c_str()), row.ok);
        for (int i = 0; i < KB_ACTION_COUNT; ++i) {
            uint16_t code = kb_actions[i].default_code;
            // The marker for an action the row does not bind is -1, because 0 is itself an
            // expected scan code. Scan codes of untouched actions are left to
            // DefaultsHaveTheirKeys.
            int sc = -1;
            for (const Bound& b : row.bound)
                if (b.action == i) code = b.code, sc = b.scancode;
            EXPECT_EQ(kb_bound_code(i), code) << kb_actions[i].name;
            if (sc >= 0) {
                EXPECT_EQ(kb_bound_scancode(i), sc) << kb_actions[i].name;
            }
        }
    }
}

// The expected keys stand in action number order, so a new or moved action needs its key at the
// same index here. S appears twice, since two actions may use one key.
TEST(KbParse, DefaultsHaveTheirKeys) {
    kb_init(KB_SET_DOS);
    const int expected[KB_ACTION_COUNT] = {PSC_UP, PSC_DOWN, PSC_LEFT, PSC_RIGHT, PSC_A, PSC_Z,
                                           PSC_SPACE, PSC_P, PSC_D, PSC_O, PSC_Q, PSC_S, PSC_J,
                                           PSC_K, PSC_M, PSC_S};
    for (int i = 0; i < KB_ACTION_COUNT; ++i) EXPECT_EQ(kb_bound_scancode(i), expected[i]) << i;
}

// A list longer than the 1024-byte buffer: whole items past the cut are lost, an
// item cut in two makes the list bad instead of binding a shorter code.
TEST(KbParse, LongListCutInsideAnItemIsBad) {
    kb_init(KB_SET_DOS);
    // The item is 16 characters long, so 1008 commas make 1024 in all. The buffer holds 1023 and a
    // terminator, and the final 8 is lost. What remains, 0x14, would be a valid code by itself,
    // which is why the cut has to be detected.
    const std::string cut = std::string(1008, ',') + "accelerate=0x148";   // kept: "accelerate=0x14"
    ASSERT_EQ(cut.size(), 1024u);
    EXPECT_FALSE(kb_parse(cut.c_str()));
    // 0x148 is also the default of accelerate, so this shows that the shortened 0x14 was not
    // applied.
    EXPECT_EQ(kb_bound_code(KB_ACCELERATE), 0x148);

    const std::string fits = std::string(1007, ',') + "accelerate=0x12E";  // exactly 1023
    EXPECT_TRUE(kb_parse(fits.c_str()));
    EXPECT_EQ(kb_bound_code(KB_ACCELERATE), 0x12E);

    kb_reset();
    // The 1024th character is the comma, so the cut falls exactly between two items. The list
    // still counts as good, and brake stays on its default, 0x150.
    const std::string at_comma = fits + ",brake=0x11";
    EXPECT_TRUE(kb_parse(at_comma.c_str()));
    EXPECT_EQ(kb_bound_code(KB_ACCELERATE), 0x12E);
    EXPECT_EQ(kb_bound_code(KB_BRAKE), 0x150);

    kb_reset();
    // Here the comma is character 1023, since 1006 + 17 = 1023, and is the last one kept. It ends
    // the list as an ordinary trailing comma, and the brake item is lost whole.
    const std::string after_comma = std::string(1006, ',') + "accelerate=0x12E," + "brake=0x11";
    EXPECT_TRUE(kb_parse(after_comma.c_str()));
    EXPECT_EQ(kb_bound_code(KB_ACCELERATE), 0x12E);
    EXPECT_EQ(kb_bound_code(KB_BRAKE), 0x150);
}

TEST(KbKey, PlatformKeysGiveTheirSetOneCodes) {
    // One code per letter from A to Z, read by distance from PSC_A, so the test relies on the 26
    // letter scan codes being consecutive.
    const char* letters = "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1F"
                          "\x14\x16\x2F\x11\x2D\x15\x2C";
    for (int i = 0; i < 26; ++i) EXPECT_EQ(kb_key(PSC_A + i), uint8_t(letters[i])) << char('A' + i);
    // The 0x100 bit keeps apart keys with the same low byte: Return is 0x1C and keypad Enter
    // 0x11C, keypad 9 is 0x49 and Page Up 0x149. The result 0 means the key cannot be bound; scan
    // codes below 0 or from PSC_COUNT up also give 0.
    const std::pair<int, uint16_t> rows[] = {
        {PSC_1, 0x02}, {PSC_9, 0x0A}, {PSC_0, 0x0B}, {PSC_RETURN, 0x1C}, {PSC_ESCAPE, 0x01},
        {PSC_BACKSPACE, 0x0E}, {PSC_TAB, 0x0F}, {PSC_SPACE, 0x39}, {PSC_MINUS, 0x0C},
        {PSC_EQUALS, 0x0D}, {PSC_LEFTBRACKET, 0x1A}, {PSC_RIGHTBRACKET, 0x1B},
        {PSC_BACKSLASH, 0x2B}, {PSC_SEMICOLON, 0x27}, {PSC_APOSTROPHE, 0x28}, {PSC_GRAVE, 0x29},
        {PSC_COMMA, 0x33}, {PSC_PERIOD, 0x34}, {PSC_SLASH, 0x35}, {PSC_CAPSLOCK, 0x3A},
        {PSC_F1, 0x3B}, {PSC_F10, 0x44}, {PSC_F11, 0x57}, {PSC_F12, 0x58}, {PSC_SCROLLLOCK, 0x46},
        {PSC_INSERT, 0x152}, {PSC_HOME, 0x147}, {PSC_PAGEUP, 0x149}, {PSC_DELETE, 0x153},
        {PSC_END, 0x14F}, {PSC_PAGEDOWN, 0x151}, {PSC_RIGHT, 0x14D}, {PSC_LEFT, 0x14B},
        {PSC_DOWN, 0x150}, {PSC_UP, 0x148}, {PSC_NUMLOCKCLEAR, 0x45}, {PSC_KP_DIVIDE, 0x135},
        {PSC_KP_MULTIPLY, 0x37}, {PSC_KP_MINUS, 0x4A}, {PSC_KP_PLUS, 0x4E}, {PSC_KP_ENTER, 0x11C},
        {PSC_KP_1, 0x4F}, {PSC_KP_5, 0x4C}, {PSC_KP_9, 0x49}, {PSC_KP_0, 0x52},
        {PSC_KP_PERIOD, 0x53}, {PSC_LCTRL, 0x1D}, {PSC_LSHIFT, 0x2A}, {PSC_LALT, 0x38},
        {PSC_RCTRL, 0x11D}, {PSC_RSHIFT, 0x36}, {PSC_RALT, 0x138},
        // Keys that cannot be bound.
        {PSC_NONUSHASH, 0}, {PSC_PRINTSCREEN, 0}, {PSC_PAUSE, 0}, {PSC_NONUSBACKSLASH, 0},
        {PSC_APPLICATION, 0}, {PSC_LGUI, 0}, {PSC_RGUI, 0}, {PSC_UNKNOWN, 0}, {-1, 0},
        {PSC_COUNT, 0}, {100000, 0},
    };
    for (const auto& [sc, code] : rows) EXPECT_EQ(kb_key(sc), code) << "scan code " << sc;
}

// Every bindable platform key is found again from its code, and no two keys share one.
TEST(KbKey, EveryBindableKeyRoundTripsThroughAList) {
    kb_init(KB_SET_DOS);
    int bindable = 0;
    for (int sc = 0; sc < PSC_COUNT; ++sc) {
        const uint16_t code = kb_key(sc);
        if (code == 0) continue;
        ++bindable;
        // The code is written in decimal, for example gate=328 for Up (0x148). If two keys shared
        // a code, the search back from the code could return just one of them, and the other would
        // fail the comparison below.
        const std::string list = "gate=" + std::to_string(code);
        ASSERT_TRUE(kb_parse(list.c_str())) << list;
        EXPECT_EQ(kb_bound_scancode(KB_GATE), sc) << list;
    }
    // The sum is 99. The loop skips a key whose code is 0, so without this count a key dropped
    // from the table would go unnoticed.
    EXPECT_EQ(bindable, 26 + 10 + 5 + 5 + 6 + 1 + 12 + 1 + 6 + 4 + 1 + 5 + 11 + 6);
}

// Shift gives 0x1000, Ctrl 0x2000 and Alt 0x4000, joined by OR; the GUI and lock keys add nothing.
// Right Shift with left Alt and Caps Lock gives 0x1000 | 0x4000 = 0x5000.
TEST(KbMods, EitherSideOfAModifierCounts) {
    const std::pair<unsigned, uint16_t> rows[] = {
        {0, 0}, {PMOD_LCTRL, 0x2000}, {PMOD_RCTRL, 0x2000}, {PMOD_LSHIFT, 0x1000},
        {PMOD_RSHIFT, 0x1000}, {PMOD_LALT, 0x4000}, {PMOD_RALT, 0x4000},
        {PMOD_CTRL | PMOD_SHIFT | PMOD_ALT, 0x7000}, {PMOD_LGUI | PMOD_RGUI | PMOD_NUM | PMOD_CAPS, 0},
        {PMOD_RSHIFT | PMOD_LALT | PMOD_CAPS, 0x5000},
    };
    for (const auto& [mods, part] : rows) EXPECT_EQ(kb_mods(mods), part) << std::hex << mods;
}

// The drop flag is expected when the pressed code is the default of an action in the current set
// that was bound elsewhere, and no action in the set uses that code now.
struct LookupRow {
    const char* list;
    uint16_t code;
    int action;
    bool drop;
};

// The whole code has to match, modifiers included: 0x2010 finds sound_off, but 0x10 and 0x3010 do
// not. With accelerate=17, Up (0x148) finds nothing and is dropped. With steer_left=0x148, Up
// still finds accelerate, whose own default it is.
TEST(KbLookup, KeysFindTheirActionOrAreDropped) {
    const LookupRow rows[] = {
        {"", 0x148, KB_ACCELERATE, false},
        {"", 0x2010, KB_SOUND_OFF, false},
        {"", 0x10, -1, false},              // Q alone is no action
        {"", 0x3010, -1, false},            // more modifiers than the binding names
        {"", 0x1148, -1, false},            // Shift+Up
        {"", 0x39, -1, false},              // Space: fire is not in the DOS set
        {"", 0x32, -1, false},              // M: music is not in the DOS set
        {"", 0, -1, false},
        {"", 0x2000, -1, false},
        {"", 0x100, -1, false},
        {"accelerate=17", 0x11, KB_ACCELERATE, false},
        {"accelerate=17", 0x148, -1, true},
        {"accelerate=0x11E,brake=0x11F", 0x148, -1, true},
        {"accelerate=0x11E,brake=0x11F", 0x150, -1, true},
        {"accelerate=0x11E,brake=0x11F", 0x11E, KB_ACCELERATE, false},
        {"pause=0x2019", 0x2019, KB_PAUSE, false},
        {"pause=0x2019", 0x19, -1, true},
        {"fire=0x1E", 0x1E, KB_SHIFT_UP, false},
        {"fire=0x1E", 0x39, -1, false},     // fire's default is not dropped: not in the set
        {"brake=0x14B", 0x14B, KB_BRAKE, false},   // the earlier action wins
        {"brake=0x14B", 0x150, -1, true},
        {"steer_left=0x148", 0x148, KB_ACCELERATE, false},
        {"brake=0", 0x150, -1, true},
        {"brake=0", 0, -1, false},
        {"shift_up=0x1E", 0x1E, KB_SHIFT_UP, false},   // bound to its default: nothing dropped
    };
    for (const LookupRow& row : rows) {
        SCOPED_TRACE(std::string(row.list) + " code " + std::to_string(row.code));
        kb_reset();
        kb_init(KB_SET_DOS);
        ASSERT_TRUE(kb_parse(row.list));
        // Starting from the opposite of the expected value makes the row fail if kb_lookup leaves
        // the flag unwritten.
        bool drop = !row.drop;
        EXPECT_EQ(kb_lookup(row.code, &drop), row.action);
        EXPECT_EQ(drop, row.drop);
    }
}

// The same code can have an action in one set and none in the other: 0x39 is fire here but finds
// nothing in the DOS set. The drop pointer may be null when the caller needs just the action.
TEST(KbLookup, FollowsTheActionSet) {
    bool drop = true;
    EXPECT_EQ(kb_lookup(0x148, &drop), -1);   // before kb_init there is no action set
    EXPECT_FALSE(drop);
    kb_init(KB_SET_AMIGA);
    EXPECT_EQ(kb_lookup(0x39, &drop), KB_FIRE);
    EXPECT_EQ(kb_lookup(0x1E, &drop), -1);    // shift_up is DOS only
    EXPECT_EQ(kb_lookup(0x148, &drop), KB_ACCELERATE);
    EXPECT_EQ(kb_lookup(0x1F, &drop), KB_SOUND);
    EXPECT_EQ(kb_lookup(0x148, nullptr), KB_ACCELERATE);
}

// kb_held reads keys and modifiers from the selected platform, so these tests run on the headless
// one, where both can be set by hand.
class KbHeld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(plat_headless(), nullptr);
        plat_select(plat_headless());
        headless_reset();
        kb_init(KB_SET_DOS);
    }
    // Adds keys to those already down but replaces the modifiers as a whole; headless_reset is
    // what starts over.
    static void press(std::initializer_list<int> scs, unsigned mods) {
        for (int sc : scs) headless_set_key_state(sc, true);
        headless_set_mods(mods);
    }
};

// The held value is 1 when the key and all its modifiers are down and 0 when the key is up.
// Otherwise it holds the modifier bits still missing.
struct HeldRow {
    const char* list;
    bool active;
    std::vector<int> down;
    unsigned mods;
    int action;
    uint16_t held;
};

// For pause=0x7019 with P and Shift down, the binding wants 0x7000 and Shift supplies 0x1000, so
// 0x6000 is returned. Either side of a modifier will do. Actions outside 0 to KB_ACTION_COUNT - 1
// give 0.
TEST_F(KbHeld, FollowsTheKeyInForceAndItsModifiers) {
    const HeldRow rows[] = {
        {"", false, {PSC_UP}, 0, KB_ACCELERATE, 1},
        {"", false, {}, 0, KB_ACCELERATE, 0},
        {"", false, {PSC_KP_8}, 0, KB_ACCELERATE, 0},
        {"", false, {PSC_Q}, 0, KB_SOUND_OFF, 0x2000},
        {"", false, {PSC_Q}, PMOD_RCTRL, KB_SOUND_OFF, 1},
        {"", false, {PSC_Q}, PMOD_LCTRL | PMOD_LSHIFT, KB_SOUND_OFF, 1},
        {"", false, {PSC_UP}, PMOD_ALT, KB_ACCELERATE, 1},   // extra modifiers do not matter
        {"accelerate=17", true, {PSC_W}, 0, KB_ACCELERATE, 1},
        {"accelerate=17", true, {PSC_UP}, 0, KB_ACCELERATE, 0},
        {"accelerate=17", false, {PSC_UP}, 0, KB_ACCELERATE, 1},   // the menus keep the defaults
        {"accelerate=17", false, {PSC_W}, 0, KB_ACCELERATE, 0},
        {"accelerate=0x11E", true, {PSC_UP, PSC_A}, 0, KB_ACCELERATE, 0},
        {"pause=0x7019", true, {PSC_P}, PMOD_SHIFT, KB_PAUSE, 0x6000},
        {"pause=0x7019", true, {PSC_P}, PMOD_CTRL | PMOD_ALT, KB_PAUSE, 0x1000},
        {"pause=0x7019", true, {PSC_P}, PMOD_RCTRL | PMOD_RALT | PMOD_LSHIFT, KB_PAUSE, 1},
        // An unbound action has no key, not the first of the keys that cannot be bound.
        {"brake=0", true, {PSC_NONUSHASH, PSC_DOWN}, 0, KB_BRAKE, 0},
        {"brake=0x2000", true, {PSC_NONUSHASH}, PMOD_CTRL, KB_BRAKE, 0},
        {"", false, {PSC_UP}, 0, -1, 0},
        {"", false, {PSC_UP}, 0, KB_ACTION_COUNT, 0},
    };
    for (const HeldRow& row : rows) {
        SCOPED_TRACE(std::string(row.list) + (row.active ? " active" : " inactive") + " action " +
                     std::to_string(row.action));
        // Keys set for one row would still be down in the next, so both the platform state and the
        // bindings are reset first.
        headless_reset();
        kb_reset();
        ASSERT_TRUE(kb_parse(row.list));
        // The switch chooses whether kb_held uses the parsed bindings or the defaults. With
        // accelerate=17 parsed but the switch off, Up still counts and W does not.
        kb_set_active(row.active);
        for (int sc : row.down) headless_set_key_state(sc, true);
        headless_set_mods(row.mods);
        EXPECT_EQ(kb_held(row.action), row.held);
    }
}

// The fixture does not touch the switch, so the first check sees its starting value. The default
// gearbox binding names no modifier, so D alone gives 1.
TEST_F(KbHeld, ActiveSwitchIsOffAtStart) {
    EXPECT_FALSE(kb_active());
    kb_set_active(true);
    EXPECT_TRUE(kb_active());
    press({PSC_D}, 0);
    EXPECT_EQ(kb_held(KB_GEARBOX), 1);
}

}  // namespace
