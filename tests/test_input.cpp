// The game's input routines over the headless host: driving polls, drive_key,
// the key-source modes with the stick, menu_key and the line editor.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "headless_fixture.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/keybind.h"
#include "platform/platform_headless.h"
#include "platform/timer.h"

namespace {


// Exercises the game's input routines on top of the headless host, from driving commands to the
// line editor. Keys reach them in three ways: queued before the call, held in the live key state,
// or taken from g_script by a pump hook that feeds one key per pump while a routine waits. Results
// come back as return values and as bytes and words of the game's data, reached with dg_rb, dg_rw
// and dg_wb. Routines that may see no key need a deadline set first, as its passing is what ends
// the wait.
struct Key {
    int sc;
    unsigned mods;
};

// Presses and releases one key with the given modifiers.
void queue(int sc, unsigned mods = 0) {
    headless_set_mods(mods);
    headless_key(sc, true);
    headless_key(sc, false);
    // The live modifiers also affect held keys, so they are cleared again. The queued events keep
    // the ones they were pushed with.
    headless_set_mods(0);
}

// Keys fed one per pump, so that routines that keep only the newest queued key see each.
std::deque<Key> g_script;
void feed_one() {
    // Once the script is used up the hook does nothing, and the routine under test runs on to its
    // deadline.
    if (g_script.empty()) return;
    const Key k = g_script.front();
    g_script.pop_front();
    queue(k.sc, k.mods);
}

class Input : public HeadlessHostTest {
protected:
    void SetUp() override {
        HeadlessHostTest::SetUp();
        // A fatal failure in the base set-up ends only that function, so without this check the
        // rest would run on a host that is not open.
        if (HasFatalFailure()) return;
        gfx_test_load_kit();
        timer_init();
        timer_install_menu();
        input_set_mode(INPUT_MODE_STICK_ONCE);
        g_script.clear();
    }
    void TearDown() override {
        // Removed before the host closes, so no scripted key is fed in during the shutdown.
        host_set_pump_hook(nullptr);
        HeadlessHostTest::TearDown();
    }
    static void hold(std::initializer_list<int> keys) {
        for (int sc : keys) headless_set_key_state(sc, true);
    }
    static void attach_stick() {
        headless_gamepad_attach(0);
        // The pump opens the pad; the flag set after it makes the game use the stick. Both are
        // needed.
        host_pump();
        dg_wb(DG_JOYSTICK_ON, 1);
    }
};

}  // namespace

TEST_F(Input, PollDriveOverHeldAndQueuedKeys) {
    struct Case {
        const char* what;
        std::vector<int> held;
        std::vector<int> queued;
        // Commands run clockwise from 1 for up: 2 is up and right, 3 right, 4 down and right, 6
        // down and left, 8 up and left. Opposite directions cancel, so left+right+up gives 1 and
        // right+up+down gives 3.
        uint16_t want;
    } cases[] = {
        {"left+right+up", {PSC_LEFT, PSC_RIGHT, PSC_UP}, {}, 1},
        {"up+down falls back to the queue and stick", {PSC_UP, PSC_DOWN}, {}, 0},
        {"nothing", {}, {}, 0},
        {"right", {PSC_RIGHT}, {}, 3},
        {"right+up", {PSC_RIGHT, PSC_UP}, {}, 2},
        {"right+up+down", {PSC_RIGHT, PSC_UP, PSC_DOWN}, {}, 3},
        {"left+down", {PSC_LEFT, PSC_DOWN}, {}, 6},
        {"home held", {PSC_HOME}, {}, 8},
        {"keypad 3 held, Num off", {PSC_KP_3}, {}, 4},
        {"A held", {PSC_A, PSC_UP}, {}, 0x11},
        {"queued page down", {}, {PSC_PAGEDOWN}, 4},
        {"queued x", {}, {PSC_X}, 0xFF78},
        {"queued Esc", {}, {PSC_ESCAPE}, 0xFFFF},
        {"queued z", {}, {PSC_Z}, 0x15},
        {"queued up and left", {}, {PSC_UP, PSC_LEFT}, 8},
        {"queued digit 9 over held left", {PSC_LEFT}, {PSC_9}, 2},
    };
    for (const Case& c : cases) {
        // All cases share one host, so keys held or queued by the case before have to go first.
        for (int sc = 0; sc < PSC_COUNT; ++sc) headless_set_key_state(sc, false);
        host_kbd_flush();
        for (int sc : c.queued) queue(sc);
        for (int sc : c.held) headless_set_key_state(sc, true);
        EXPECT_EQ(input_poll_drive(), c.want) << c.what;
    }
}

TEST_F(Input, BiosKeysUseTheQueueOnly) {
    // Switches the game to the queue alone, so a key that is down counts through the code it
    // queued.
    host_set_held_keys(false);
    hold({PSC_UP});
    EXPECT_EQ(input_poll_drive(), 0) << "a held key alone does nothing";
    queue(PSC_UP);
    EXPECT_EQ(input_poll_drive(), 1) << "the keypad table turns the queued Up into a command";
}

TEST_F(Input, DriveKeyTable) {
    struct Case {
        uint16_t code;
        // A plain character comes back as 0xFF00 plus its code, so x gives 0xFF78. Digits act like
        // the keypad: '8' (0x0938) and Up (0x4800) both give 1. Backspace, character 8, reports
        // its scan code instead, giving 0xFF0E, while 0x7F stays a character. Function keys
        // without a command give 0.
        uint16_t want;
    } cases[] = {
        {0x1E61, 0x11}, {0x1E41, 0x11}, {0x2C7A, 0x15}, {0x2D78, 0xFF78}, {0x0221, 0xFF21},
        {0x0938, 1},    {0x0231, 6},    {0x0635, 0},    {0x4F00, 6},    {0x4800, 1},
        {0x4C00, 0},    {0x3B00, 0},    {0x52E0, 0},    {0x011B, 0xFFFF}, {0x0E08, 0xFF0E},
        {0x0E7F, 0xFF7F},
    };
    for (const Case& c : cases) EXPECT_EQ(drive_key(c.code), c.want) << std::hex << c.code;
}

TEST_F(Input, SoundKeysChangeTheEnableBits) {
    // Ctrl+Q clears bit 0x04 and leaves 0x02 alone; Ctrl+S sets it again, going from 0x06 to 0x02
    // and back.
    dg_wb(DG_SND_FLAGS, 0x06);
    dg_wb(DG_SND_PLAYING, 0);
    EXPECT_EQ(drive_key(0x1011), 0xFF10);   // Ctrl+Q
    EXPECT_EQ(dg_rb(DG_SND_FLAGS), 0x02);
    EXPECT_EQ(drive_key(0x1F13), 0xFF1F);   // Ctrl+S
    EXPECT_EQ(dg_rb(DG_SND_FLAGS), 0x06);
    EXPECT_EQ(dg_rb(DG_SND_PLAYING), 2) << "the loop resumes";
}

TEST_F(Input, JoystickKeysSwitchTheStick) {
    EXPECT_EQ(drive_key(0x240A), 0xFF24);   // Ctrl+J without a gamepad
    EXPECT_EQ(dg_rb(DG_JOYSTICK_ON), 0) << "no stick: switched off again";
    attach_stick();
    // attach_stick switched the flag on, so it is cleared to make the effect of Ctrl+J visible.
    dg_wb(DG_JOYSTICK_ON, 0);
    EXPECT_EQ(drive_key(0x240A), 0xFF24);
    EXPECT_EQ(dg_rb(DG_JOYSTICK_ON), 1);
    EXPECT_EQ(dg_rb(DG_JOYSTICK_CHECKED), 1);
    EXPECT_EQ(drive_key(0x250B), 0xFF25);   // Ctrl+K
    EXPECT_EQ(dg_rb(DG_JOYSTICK_ON), 0);
}

TEST_F(Input, HeldFireAtTheCheckSwitchesTheStickOff) {
    attach_stick();
    dg_wb(DG_JOYSTICK_ON, 0);
    // Fire is already down when the queued Ctrl+J makes menu_key check the stick, and such a stick
    // is refused. No key is left to return, so the deadline of 3 ticks ends the call.
    headless_gamepad_button(PAD_BUTTON_SOUTH, true);
    host_set_held_keys(false);
    queue(PSC_J, PMOD_LCTRL);
    set_deadline(3);
    EXPECT_EQ(menu_key(), -1);
    EXPECT_EQ(dg_rb(DG_JOYSTICK_ON), 0);
}

TEST_F(Input, StickInModeFourGivesOneKeyPerMovement) {
    attach_stick();
    set_deadline(5);
    EXPECT_EQ(menu_key(), -1) << "centred: nothing";
    headless_gamepad_axis(PAD_AXIS_LEFTY, -30000);
    // Each call that times out uses up its deadline, so a new one is set before the next.
    set_deadline(5);
    EXPECT_EQ(menu_key(), 0x4800);
    set_deadline(5);
    EXPECT_EQ(menu_key(), -1) << "still held: no second key";
    headless_gamepad_axis(PAD_AXIS_LEFTY, 0);
    // Menu_key has to run while the stick is centred: this call sees the centre and makes the next
    // movement count as new.
    set_deadline(5);
    EXPECT_EQ(menu_key(), -1) << "the centre re-arms it";
    headless_gamepad_axis(PAD_AXIS_LEFTY, -30000);
    set_deadline(5);
    EXPECT_EQ(menu_key(), 0x4800);
    // The stick is still up, but that movement has been reported, so the button is what comes
    // back, as Enter.
    headless_gamepad_button(PAD_BUTTON_SOUTH, true);
    set_deadline(5);
    EXPECT_EQ(menu_key(), 13);
    set_deadline(5);
    EXPECT_EQ(menu_key(), -1) << "one Enter per press";
}

TEST_F(Input, StickInModeTwoRepeats) {
    attach_stick();
    input_set_mode(INPUT_MODE_STICK_REPEAT);
    headless_gamepad_axis(PAD_AXIS_LEFTX, 30000);
    // In this mode a held stick gives Right on each call without returning to the centre.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(getkey_wait(), 0x4D00);
    headless_gamepad_button(PAD_BUTTON_EAST, true);
    EXPECT_EQ(getkey_wait(), 13);
    // 4 stands for right and 0x20 for the second button. The button wins over the direction in the
    // returned key, but the state keeps both.
    EXPECT_EQ(dg_rb(DG_JOY_STATE), 4 | 0x20);
    EXPECT_EQ(dg_rb(DG_BUTTONS) & 3, 2);
}

TEST_F(Input, MenuKeyDeadlineAndEsc) {
    set_deadline(10);
    const uint16_t start = dg_rw(DG_TICKS);
    EXPECT_EQ(menu_key(), -1);
    // The 16-bit subtraction gives the right distance even if the tick counter wraps during the
    // wait.
    EXPECT_GE(uint16_t(dg_rw(DG_TICKS) - start), 10);
    queue(PSC_ESCAPE);
    set_deadline(10);
    // Esc comes back as its scan code, 1, while a letter comes back as its character.
    EXPECT_EQ(menu_key(), 1);
    queue(PSC_B);
    EXPECT_EQ(menu_key(), 'b');
}

TEST_F(Input, PauseKeyWaitsForTheNextKey) {
    // The first pump feeds Ctrl+P, which starts the pause. A later one feeds Space, which ends it
    // and is used up, so menu_key finds nothing more and times out.
    g_script = {{PSC_P, PMOD_LCTRL}, {PSC_SPACE, 0}};
    static bool paused_seen;
    paused_seen = false;
    host_set_pump_hook([] {
        // The flag is read before the next key is fed, so a pause is noticed before the key that
        // ends it goes in.
        if (dg_rb(DG_PAUSED)) paused_seen = true;
        feed_one();
    });
    set_deadline(50);
    EXPECT_EQ(menu_key(), -1) << "the key that ends the pause is taken by it";
    EXPECT_TRUE(paused_seen);
    EXPECT_EQ(dg_rb(DG_PAUSED), 0);
}

TEST_F(Input, PauseStaysOnUntilTheOuterPauseEnds) {
    // P pauses the drive; Ctrl+P inside the pause pauses again. The key that ends
    // the inner pause must not clear the flag while the outer pause still waits,
    // or the driving simulation would run on unseen.
    g_script = {{PSC_P, PMOD_LCTRL}, {PSC_SPACE, 0}, {PSC_X, 0}};
    static std::vector<int> paused_at_pump;
    paused_at_pump.clear();
    host_set_pump_hook([] {
        paused_at_pump.push_back(dg_rb(DG_PAUSED));
        feed_one();
    });
    // The call itself starts the outer pause. The script then opens the inner one with Ctrl+P,
    // ends it with Space and ends the outer one with x, whose scan code 0x2D gives the result.
    EXPECT_EQ(drive_key(0x1970), 0xFF2D) << "the key result comes from the x that ended the pause";
    EXPECT_EQ(dg_rb(DG_PAUSED), 0);
    ASSERT_GE(paused_at_pump.size(), 3u);
    // Even the first pump must see the flag, so the outer pause sets it before it waits.
    for (size_t i = 0; i < paused_at_pump.size(); ++i) EXPECT_EQ(paused_at_pump[i], 1) << "pump " << i;
}

TEST_F(Input, JoystickCheckInsideAPauseKeepsThePause) {
    dg_wb(DG_PAUSED, 1);
    EXPECT_EQ(drive_key(0x240A), 0xFF24);   // Ctrl+J polls with the game paused
    EXPECT_EQ(dg_rb(DG_PAUSED), 1) << "an enclosing pause is left in force";
}

TEST_F(Input, ToUpper) {
    EXPECT_EQ(toupper_c('a'), 'A');
    EXPECT_EQ(toupper_c('z'), 'Z');
    EXPECT_EQ(toupper_c('A'), 'A');
    // '{' directly follows 'z', so it tests the upper edge of the range. 0xE1 is 'a' with the top
    // bit set and must not be taken for a letter.
    EXPECT_EQ(toupper_c('{'), '{');
    EXPECT_EQ(toupper_c(0xE1), 0xE1);
}

namespace {

// Runs the line editor with one scripted key per pump and returns the text; the
// picture it leaves on the card must equal the text drawn plainly.
std::string edit(const std::vector<Key>& keys, int n, std::vector<uint8_t>* planes) {
    g_script.assign(keys.begin(), keys.end());
    host_set_pump_hook(feed_one);
    // One byte more than n for the terminator. The 'x' filling means that the editor has to write
    // both the padding and the terminator itself.
    std::vector<char> text(size_t(n) + 1, 'x');
    // 16 and 40 are the position, the same as in plain_text_picture, and 20 is the time-out in
    // ticks.
    text_input_line(text.data(), n, 16, 40, 20);
    host_set_pump_hook(nullptr);
    if (planes) {
        planes->clear();
        // 8000 bytes are one plane of a 320x200 picture, at 8 pixels a byte. The copy must be made
        // here, since drawing the picture to compare with overwrites the card.
        for (int p = 0; p < 4; ++p) planes->insert(planes->end(), ega.planes[p], ega.planes[p] + 8000);
    }
    return std::string(text.data());
}

std::vector<uint8_t> plain_text_picture(const std::string& text) {
    // Starts from a fresh card, so leftovers of the edited line cannot make the two pictures
    // agree.
    gfx_init();
    gfx_draw_text(text.c_str(), 16, 40);
    std::vector<uint8_t> planes;
    for (int p = 0; p < 4; ++p) planes.insert(planes.end(), ega.planes[p], ega.planes[p] + 8000);
    return planes;
}

}  // namespace

TEST_F(Input, LineEditorTable) {
    struct Case {
        const char* what;
        // In the insert case the cursor is back at 0 on "abc ": x gives "xabc" and y gives "xyab",
        // pushing c out. In the overwrite case the cursor stays on the fifth cell, so f replaces
        // e.
        std::vector<Key> keys;
        int n;
        const char* want;
    } cases[] = {
        {"overwrite stops at the last cell", {{PSC_A, 0}, {PSC_B, 0}, {PSC_C, 0}, {PSC_D, 0}, {PSC_E, 0}, {PSC_F, 0}, {PSC_RETURN, 0}}, 5, "abcdf"},
        {"insert shifts right and loses the last",
         {{PSC_A, 0}, {PSC_B, 0}, {PSC_C, 0}, {PSC_HOME, 0}, {PSC_LEFT, 0}, {PSC_LEFT, 0}, {PSC_LEFT, 0},
          {PSC_INSERT, 0}, {PSC_X, 0}, {PSC_Y, 0}, {PSC_RETURN, 0}},
         4, "xyab"},
        {"delete pulls left", {{PSC_A, 0}, {PSC_B, 0}, {PSC_C, 0}, {PSC_LEFT, 0}, {PSC_LEFT, 0}, {PSC_DELETE, 0}, {PSC_RETURN, 0}}, 5, "ac   "},
        {"backspace at 0 does nothing", {{PSC_BACKSPACE, 0}, {PSC_A, 0}, {PSC_BACKSPACE, 0}, {PSC_BACKSPACE, 0}, {PSC_B, 0}, {PSC_RETURN, 0}}, 3, "b  "},
        {"right stops at the last cell", {{PSC_RIGHT, 0}, {PSC_RIGHT, 0}, {PSC_RIGHT, 0}, {PSC_Q, PMOD_LSHIFT}, {PSC_RETURN, 0}}, 3, "  Q"},
        {"time-out keeps the text padded", {{PSC_H, 0}, {PSC_I, 0}}, 6, "hi    "},
        {"Esc only restarts the deadline", {{PSC_ESCAPE, 0}, {PSC_K, 0}}, 2, "k "},
    };
    for (const Case& c : cases) {
        gfx_init();
        std::vector<uint8_t> picture;
        const std::string got = edit(c.keys, c.n, &picture);
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_TRUE(picture == plain_text_picture(c.want)) << c.what << ": the drawn line differs";
        // Without this check the comparison above would also pass if neither routine drew a thing.
        EXPECT_FALSE(picture == plain_text_picture(std::string(size_t(c.n), ' '))) << c.what << ": nothing drawn";
    }
}

TEST_F(Input, LineEditorTimesOutAfterItsTicks) {
    const uint16_t start = dg_rw(DG_TICKS);
    std::vector<uint8_t> picture;
    // With an empty script no key restarts the deadline, so the 20 ticks passed by edit run out
    // once and the line comes back as spaces.
    EXPECT_EQ(edit({}, 15, &picture), std::string(15, ' '));
    const uint16_t waited = uint16_t(dg_rw(DG_TICKS) - start);
    EXPECT_GE(waited, 20);
    // Leaves two ticks of slack for those that fall around the start and the end of the wait.
    EXPECT_LE(waited, 22);
}
