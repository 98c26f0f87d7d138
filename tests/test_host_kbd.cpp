// The host's keyboard side: BIOS translation, the key queue, bindings while
// driving, held DOS keys and the gamepad read as a joystick.
#include <gtest/gtest.h>

#include "headless_fixture.h"
#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/platform_headless.h"

namespace {

// Feeds key events, modifiers, held keys and gamepad state into the headless backend and checks
// what the host makes of them. A queued key comes out as a 16-bit BIOS code with the scan code in
// the high byte and the character in the low one. Held keys take another path: they are read from
// the live key state and not from the queue. Bindings change both paths, but only between
// kb_set_active(true) and kb_set_active(false).
class HostKbd : public HeadlessHostTest {
protected:
    // Presses one key with the given modifiers and returns what was queued (0xFFFFFFFF: nothing).
    uint32_t press(int sc, unsigned mods, int keycode = 0) {
        // Drops keys left from an earlier press, which the read below would otherwise return
        // first. The modifiers are set before the events and stay set after the call.
        host_kbd_flush();
        headless_set_mods(mods);
        headless_key(sc, true, keycode);
        headless_key(sc, false, keycode);
        uint16_t code = 0;
        return host_kbd_read(&code) ? code : 0xFFFFFFFFu;
    }
};

// Wider than 16 bits, so it cannot equal a real code.
constexpr uint32_t NONE = 0xFFFFFFFFu;

}  // namespace

TEST_F(HostKbd, BiosTranslationTable) {
    // Alt beats Ctrl: Ctrl+A gives character 1, while Ctrl+Alt+A gives 0. Caps Lock and Shift
    // cancel out for letters, as do Num Lock and Shift on the keypad, where 0x4838 (the digit 8)
    // turns back into 0x4800 (Up).
    struct Case {
        int sc;
        unsigned mods;
        // 0 leaves the character to the scancode. In the last row 'a' overrides the Q position,
        // and the scan code follows too: 0x1E for A, not 0x10 for Q.
        int keycode;
        uint32_t want;
    } cases[] = {
        {PSC_TAB, PMOD_LSHIFT, 0, 0x0F00},
        {PSC_TAB, 0, 0, 0x0F09},
        {PSC_RETURN, PMOD_RCTRL, 0, 0x1C0A},
        {PSC_KP_ENTER, 0, 0, 0x1C0D},
        {PSC_BACKSPACE, PMOD_LCTRL, 0, 0x0E7F},
        {PSC_ESCAPE, PMOD_SHIFT, 0, 0x011B},
        {PSC_5, PMOD_LALT, 0, 0x7C00},
        {PSC_0, PMOD_LALT, 0, 0x8100},
        {PSC_1, PMOD_LSHIFT, 0, 0x0221},
        {PSC_9, 0, 0, 0x0A39},
        {PSC_0, PMOD_RSHIFT, 0, 0x0B29},
        {PSC_A, PMOD_LCTRL, 0, 0x1E01},
        {PSC_A, PMOD_LCTRL | PMOD_LALT, 0, 0x1E00},
        {PSC_A, PMOD_CAPS | PMOD_LSHIFT, 0, 0x1E61},
        {PSC_A, PMOD_CAPS, 0, 0x1E41},
        {PSC_Z, 0, 0, 0x2C7A},
        {PSC_SEMICOLON, PMOD_LSHIFT, 0, 0x273A},
        {PSC_GRAVE, 0, 0, 0x2960},
        {PSC_KP_8, 0, 0, 0x4800},
        {PSC_KP_8, PMOD_NUM, 0, 0x4838},
        {PSC_KP_8, PMOD_NUM | PMOD_LSHIFT, 0, 0x4800},
        {PSC_KP_PERIOD, PMOD_NUM, 0, 0x532E},
        {PSC_KP_MINUS, 0, 0, 0x4A2D},
        {PSC_F1, 0, 0, 0x3B00},
        {PSC_F1, PMOD_LSHIFT | PMOD_LCTRL | PMOD_LALT, 0, 0x3B00},
        {PSC_F10, 0, 0, 0x4400},
        {PSC_DELETE, 0, 0, 0x5300},
        {PSC_UP, PMOD_LSHIFT, 0, 0x4800},
        {PSC_KP_DIVIDE, 0, 0, NONE},
        {PSC_F11, 0, 0, NONE},
        {PSC_F12, 0, 0, NONE},
        {PSC_LSHIFT, PMOD_LSHIFT, 0, NONE},
        // Character keys follow the layout's character: the key at Q's place on an AZERTY board gives 'a'.
        {PSC_Q, 0, 'a', 0x1E61},
    };
    for (const Case& c : cases) EXPECT_EQ(press(c.sc, c.mods, c.keycode), c.want) << "scancode " << c.sc << " mods " << c.mods;
}

TEST_F(HostKbd, SixteenPressesQueueFifteenAndPeekDoesNotConsume) {
    // Presses A to P, whose scancodes follow one another, with no read between. A full queue
    // refuses the newest key and keeps the older ones.
    for (int i = 0; i < 16; ++i) headless_key(PSC_A + i, true);
    uint16_t code = 0;
    ASSERT_TRUE(host_kbd_peek(&code));
    EXPECT_EQ(code, 0x1E61);
    ASSERT_TRUE(host_kbd_peek(&code));
    EXPECT_EQ(code, 0x1E61);
    int n = 0;
    uint16_t last = 0;
    while (host_kbd_read(&last)) ++n;
    EXPECT_EQ(n, 15);
    EXPECT_EQ(last >> 8, 0x18) << "the 15th key is o; p was dropped";
}

TEST_F(HostKbd, ReadsHandlePendingEventsFirst) {
    uint16_t code = 0;
    EXPECT_FALSE(host_kbd_read(&code));
    // No pump is called: the read takes in the waiting event itself.
    headless_key(PSC_ESCAPE, true);
    ASSERT_TRUE(host_kbd_read(&code));
    EXPECT_EQ(code, 0x011B);
    headless_key(PSC_SPACE, true);
    // The flush must first take in the pending Space and then empty the queue, or the key would
    // turn up in the peek. Peek is called here without a place for the code.
    host_kbd_flush();
    EXPECT_FALSE(host_kbd_peek(nullptr));
}

TEST_F(HostKbd, BindingsApplyOnlyWhileActive) {
    // The low byte is a scan code: 17 is 0x11 for W, and 0x19 is P. The 0x2000 bit asks for Ctrl.
    ASSERT_TRUE(kb_parse("accelerate=17,pause=0x2019"));   // W accelerates, Ctrl+P pauses
    EXPECT_EQ(press(PSC_W, 0), 0x1177u) << "inactive: the plain BIOS code";
    kb_set_active(true);
    // A bound key yields the code of the action's default key, here Up, so the code reading the
    // queue need not know about bindings.
    EXPECT_EQ(press(PSC_W, 0), 0x4800u);
    EXPECT_EQ(press(PSC_UP, 0), NONE) << "the default key of a moved action is dropped";
    EXPECT_EQ(press(PSC_KP_8, 0), 0x4800u) << "keypad 8 is not a binding and still translates";
    // Ctrl+P gives the code of a plain p, which is the default for pause. Since pause was moved, P
    // without Ctrl gives nothing.
    EXPECT_EQ(press(PSC_P, PMOD_LCTRL), 0x1970u);
    EXPECT_EQ(press(PSC_P, 0), NONE);
    kb_set_active(false);
    EXPECT_EQ(press(PSC_UP, 0), 0x4800u);
}

TEST_F(HostKbd, ShiftFlagsFollowTheModifiers) {
    headless_set_mods(PMOD_RSHIFT | PMOD_LCTRL | PMOD_NUM);
    // Right Shift is 0x01, left Shift 0x02, Ctrl 0x04, Alt 0x08, Num Lock 0x20 and Caps Lock 0x40.
    // Ctrl and Alt count on either side.
    EXPECT_EQ(host_kbd_shift_flags(), 0x01 | 0x04 | 0x20);
    headless_set_mods(PMOD_LSHIFT | PMOD_RALT | PMOD_CAPS);
    EXPECT_EQ(host_kbd_shift_flags(), 0x02 | 0x08 | 0x40);
}

TEST_F(HostKbd, HeldDosKeys) {
    headless_set_key_state(PSC_UP, true);
    EXPECT_TRUE(host_xt_key_down(0x48));
    // Up and keypad 8 share scan code 0x48, so Up has to be released before keypad 8 can be tested
    // on its own.
    headless_set_key_state(PSC_UP, false);
    headless_set_key_state(PSC_KP_8, true);
    EXPECT_TRUE(host_xt_key_down(0x48)) << "keypad 8 with Num Lock off";
    headless_set_mods(PMOD_NUM);
    EXPECT_FALSE(host_xt_key_down(0x48));
    headless_set_mods(0);
    headless_set_key_state(PSC_HOME, true);
    EXPECT_TRUE(host_xt_key_down(0x47));
    headless_set_key_state(PSC_A, true);
    EXPECT_TRUE(host_xt_key_down(0x1E));
    EXPECT_FALSE(host_xt_key_down(0x1F)) << "other scan codes are never held";
    ASSERT_TRUE(kb_parse("shift_up=0x1010"));   // Shift+Q
    kb_set_active(true);
    // A is still held here, so the false shows that the default key stops counting once its action
    // is moved. Q then answers for 0x1E, A's old scan code.
    EXPECT_FALSE(host_xt_key_down(0x1E));
    headless_set_key_state(PSC_Q, true);
    EXPECT_FALSE(host_xt_key_down(0x1E)) << "the binding demands Shift";
    headless_set_mods(PMOD_LSHIFT | PMOD_LCTRL);
    EXPECT_TRUE(host_xt_key_down(0x1E)) << "additional modifiers do not matter";
}

TEST_F(HostKbd, HeldKeysSwitch) {
    EXPECT_TRUE(host_held_keys());
    host_set_held_keys(false);
    EXPECT_FALSE(host_held_keys());
}

TEST_F(HostKbd, GamepadReadsAsAnAnalogueJoystick) {
    int x = 1, y = 1, b = 1;
    // Without a gamepad the read fails.
    EXPECT_FALSE(host_joy_read(&x, &y, &b));
    headless_gamepad_attach(0);
    host_pump();
    headless_gamepad_axis(PAD_AXIS_LEFTX, -20000);
    headless_gamepad_axis(PAD_AXIS_LEFTY, 100);
    headless_gamepad_button(PAD_BUTTON_EAST, true);
    ASSERT_TRUE(host_joy_read(&x, &y, &b));
    // The stick's values pass through unchanged; even the small 100 is not flattened to zero.
    EXPECT_EQ(x, -20000);
    EXPECT_EQ(y, 100);
    // South is bit 0 and East is bit 1, so East alone gives 2 and both give 3.
    EXPECT_EQ(b, 2);
    // A pressed direction overrides the stick with full deflection. All four are held at once to
    // show which side wins.
    headless_gamepad_button(PAD_BUTTON_DPAD_LEFT, true);
    headless_gamepad_button(PAD_BUTTON_DPAD_RIGHT, true);
    headless_gamepad_button(PAD_BUTTON_DPAD_UP, true);
    headless_gamepad_button(PAD_BUTTON_DPAD_DOWN, true);
    headless_gamepad_button(PAD_BUTTON_SOUTH, true);
    ASSERT_TRUE(host_joy_read(&x, &y, &b));
    EXPECT_EQ(x, 32767) << "right beats left";
    EXPECT_EQ(y, 32767) << "down beats up";
    EXPECT_EQ(b, 3);
}
