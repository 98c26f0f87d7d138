/*
 * Pins down how the launcher handles key codes: their names, which are refused, how a key press
 * becomes a code and what a stored code loads as. A code holds the key in its low bits, with 0x100
 * marking extended keys, and the held modifiers above: 0x1000 Shift, 0x2000 Ctrl, 0x4000 Alt.
 * Presses are built from X11 key codes or Windows message flags and go through keys::decide, which
 * accepts, cancels, ignores or answers with a hint. A stored code that has no name or is refused
 * gives way to the default.
 */
#include "core/keys.h"
#include "platform/keybind.h"
#include "testutil.h"

using keys::Capture;
using keys::Press;

namespace {

// A key press as GTK reports it: X11 hardware key code = evdev code + 8.
Press x11(unsigned evdev, bool shift = false, bool ctrl = false, bool alt = false) {
    // Esc, evdev code 1, goes in as 9. The modifiers are set by hand because a key code doesn't
    // carry them.
    Press p = keys::press_from_x11_keycode(evdev + 8);
    p.shift = shift;
    p.ctrl = ctrl;
    p.alt = alt;
    return p;
}

}   // namespace

TEST(Keys, NamesAndTexts) {
    // The 0x100 bit changes which key is meant: 0x35 is / and 0x135 is Keypad /. Modifiers add up:
    // 0x7010 is 0x4000 + 0x2000 + 0x1000 + 0x10, so Ctrl+Alt+Shift+Q. Codes that match no key give
    // (none), such as 0x110, though 0x10 is Q, and 0x2000, which is Ctrl without a key.
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0x01, "Esc"},
        {0x0C, "-"},
        {0x0D, "="},
        {0x10, "Q"},
        {0x1A, "["},
        {0x1B, "]"},
        {0x27, ";"},
        {0x28, "'"},
        {0x29, "`"},
        {0x2B, "\\"},
        {0x33, ","},
        {0x35, "/"},
        {0x36, "Right Shift"},
        {0x37, "Keypad *"},
        {0x44, "F10"},
        {0x4A, "Keypad -"},
        {0x53, "Keypad ."},
        {0x57, "F11"},
        {0x58, "F12"},
        {0x11C, "Keypad Enter"},
        {0x11D, "Right Ctrl"},
        {0x135, "Keypad /"},
        {0x138, "Right Alt"},
        {0x148, "Up"},
        {0x153, "Delete"},
        {0x7010, "Ctrl+Alt+Shift+Q"},
        {0x3026, "Ctrl+Shift+L"},
        {0, "(none)"},
        {0x54, "(none)"},
        {0x56, "(none)"},
        {0x59, "(none)"},
        {0x7F, "(none)"},
        {0x110, "(none)"},
        {0x14A, "(none)"},
        {0x2000, "(none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(keys::key_text(c.code), c.text) << std::hex << c.code;
}

TEST(Keys, Refusals) {
    // A modifier doesn't lift a refusal: Shift+Esc (0x1001) gets the same answer as Esc. The
    // extended bit matters here too: 0x47, a keypad digit, and 0x147, Home, are refused for
    // different reasons.
    struct Case {
        int code;
        const char* why;   // null: allowed
    } cases[] = {
        {0x01, "Esc keeps its job in the game (leave the drive)."},
        {0x1001, "Esc keeps its job in the game (leave the drive)."},
        {0x1D, "Shift, Ctrl and Alt can only be held with another key."},
        {0x11D, "Shift, Ctrl and Alt can only be held with another key."},
        {0x138, "Shift, Ctrl and Alt can only be held with another key."},
        {0x2A, "Shift, Ctrl and Alt can only be held with another key."},
        {0x3A, "The lock keys can't be used."},
        {0x45, "The lock keys can't be used."},
        {0x46, "The lock keys can't be used."},
        {0x1C, "Enter keeps its job in the game."},
        {0x11C, "Enter keeps its job in the game."},
        {0x147, "Home, Page Up, End and Page Down keep their job: driving diagonally."},
        {0x151, "Home, Page Up, End and Page Down keep their job: driving diagonally."},
        {0x47, "The keypad's digits keep their job: accelerate, brake and steer."},
        {0x4C, "The keypad's digits keep their job: accelerate, brake and steer."},
        {0x52, "The keypad's digits keep their job: accelerate, brake and steer."},
        {0x4A, nullptr},
        {0x4E, nullptr},
        {0x53, nullptr},
        {0x148, nullptr},
        {0x152, nullptr},
        {0x37, nullptr},
        {0x39, nullptr},
        {0x10, nullptr},
        {0x135, nullptr},
    };
    for (const Case& c : cases) {
        const char* why = keys::refusal(c.code);
        if (c.why) EXPECT_STREQ(why, c.why) << std::hex << c.code;
        else EXPECT_EQ(why, nullptr) << std::hex << c.code;
    }
}

TEST(Keys, CaptureDecisions) {
    // What decide is to return: a code just with accept, a text just with hint. A hint is the
    // key's name, a colon and the refusal, but keys the game has no code for get one fixed
    // sentence. Modifiers pressed alone are ignored, not refused, as another key may still follow.
    // Traced: Ctrl+Q is evdev 16, X11 key code 24, key 0x10, and with Ctrl 0x2010.
    struct Case {
        const char* what;
        Press press;
        Capture capture;
        int code;
        const char* hint;
    } cases[] = {
        {"Esc", x11(1), Capture::cancel, 0, ""},
        {"Shift+Esc", x11(1, true), Capture::hint, 0,
         "Shift+Esc: Esc keeps its job in the game (leave the drive)."},
        {"Keypad 5", x11(76), Capture::hint, 0,
         "Keypad 5: The keypad's digits keep their job: accelerate, brake and steer."},
        {"Keypad -", x11(74), Capture::accept, 0x4A, ""},
        {"Keypad +", x11(78), Capture::accept, 0x4E, ""},
        {"Enter", x11(28), Capture::hint, 0, "Enter: Enter keeps its job in the game."},
        {"Keypad Enter", x11(96), Capture::hint, 0,
         "Keypad Enter: Enter keeps its job in the game."},
        {"Home", x11(102), Capture::hint, 0,
         "Home: Home, Page Up, End and Page Down keep their job: driving diagonally."},
        {"Page Up", x11(104), Capture::hint, 0,
         "Page Up: Home, Page Up, End and Page Down keep their job: driving diagonally."},
        {"End", x11(107), Capture::hint, 0,
         "End: Home, Page Up, End and Page Down keep their job: driving diagonally."},
        {"Page Down", x11(109), Capture::hint, 0,
         "Page Down: Home, Page Up, End and Page Down keep their job: driving diagonally."},
        {"Up", x11(103), Capture::accept, 0x148, ""},
        {"Delete", x11(111), Capture::accept, 0x153, ""},
        {"Keypad /", x11(98), Capture::accept, 0x135, ""},
        {"left Ctrl alone", x11(29, false, true), Capture::ignore, 0, ""},
        {"left Shift alone", x11(42, true), Capture::ignore, 0, ""},
        {"right Shift alone", x11(54, true), Capture::ignore, 0, ""},
        {"left Alt alone", x11(56, false, false, true), Capture::ignore, 0, ""},
        {"right Ctrl alone", x11(97, false, true), Capture::ignore, 0, ""},
        {"right Alt alone", x11(100, false, false, true), Capture::ignore, 0, ""},
        {"Windows key", x11(125), Capture::ignore, 0, ""},
        {"Menu key", x11(127), Capture::ignore, 0, ""},
        {"Pause", x11(119), Capture::hint, 0, "The game can't use that key."},
        {"Print", x11(99), Capture::hint, 0, "The game can't use that key."},
        {"the key next to left Shift", x11(86), Capture::hint, 0, "The game can't use that key."},
        {"F13", x11(183), Capture::hint, 0, "The game can't use that key."},
        {"Ctrl+Alt+Shift+Q", x11(16, true, true, true), Capture::accept, 0x7010, ""},
        {"Ctrl+Q", x11(16, false, true), Capture::accept, 0x2010, ""},
        {"Num Lock", x11(69), Capture::hint, 0, "Num Lock: The lock keys can't be used."},
        {"Caps Lock", x11(58), Capture::hint, 0, "Caps Lock: The lock keys can't be used."},
        {"F12", x11(88), Capture::accept, 0x58, ""},
        {"Space", x11(57), Capture::accept, 0x39, ""},
    };
    for (const Case& c : cases) {
        keys::Decision d = keys::decide(c.press);
        EXPECT_EQ(int(d.what), int(c.capture)) << c.what;
        EXPECT_EQ(d.code, c.code) << c.what;
        EXPECT_EQ(d.hint, c.hint) << c.what;
    }
    EXPECT_EQ(keys::key_text(0x7010), "Ctrl+Alt+Shift+Q");
}

TEST(Keys, WindowsRawFlags) {
    // WM_KEYDOWN flags: bits 16..23 the scan code, bit 24 the extended flag.
    Press up = keys::press_from_windows_flags((0x48ul << 16) | (1ul << 24), 0x26);
    // Scan code 0x48 with the extended flag becomes 0x148, the arrow; without the flag 0x48 is the
    // keypad's 8.
    EXPECT_EQ(keys::decide(up).code, 0x148);
    // Windows sets the extended flag for Num Lock, and joined as for Up that would give 0x145. The
    // press still has to come out as the lock key, 0x45.
    Press numlock = keys::press_from_windows_flags((0x45ul << 16) | (1ul << 24), 0x90);
    EXPECT_EQ(keys::decide(numlock).hint, "Num Lock: The lock keys can't be used.");
    // The second arguments are Windows virtual key codes: 0x11 is Ctrl and 0x1B is Esc.
    EXPECT_EQ(int(keys::decide(keys::press_from_windows_flags(0x1Dul << 16, 0x11)).what),
              int(Capture::ignore));
    EXPECT_EQ(int(keys::decide(keys::press_from_windows_flags(0x01ul << 16, 0x1B)).what),
              int(Capture::cancel));
}

TEST(Keys, LoadRule) {
    // 0 is kept, since it means an action without a key. A bindable code such as 0x7010 is kept
    // too; anything else turns into the default. 0x10011 is worth its own case: cut to 16 bits it
    // would be 0x11, a valid key, yet the default must win.
    struct Case {
        int stored, def, want;
    } cases[] = {
        {0, 0x148, 0},          {0x11, 0x148, 0x11},     {0x1D, 0x150, 0x150},   {-1, 0x150, 0x150},
        {0x8011, 0x150, 0x150}, {0x10011, 0x150, 0x150}, {0x54, 0x19, 0x19},     {0x4C, 0x19, 0x19},
        {0x7010, 0x19, 0x7010}, {0x2000, 0x19, 0x19},    {0x1010, 0x19, 0x1010}, {0x1C, 0x19, 0x19},
    };
    for (const Case& c : cases) EXPECT_EQ(keys::load_code(c.stored, c.def), c.want) << c.stored;
}

TEST(Keys, ActionTableFollowsTheGame) {
    // The position here is the index into the keys array: 6 is pause, 9 is sound_off. The names go
    // into the --keys text and the stored settings, so renaming one breaks both.
    const char* names[KEY_ACTION_COUNT] = {
        "accelerate", "brake", "steer_left", "steer_right", "shift_up", "shift_down", "pause",
        "gearbox",    "gate",  "sound_off",  "sound_on",    "joystick", "keyboard"};
    const int defaults[KEY_ACTION_COUNT] = {0x148, 0x150, 0x14B,  0x14D,  0x1E,   0x2C,  0x19,
                                            0x20,  0x18,  0x2010, 0x201F, 0x2024, 0x2025};
    for (int i = 0; i < KEY_ACTION_COUNT; ++i) {
        EXPECT_STREQ(keys::action_name(i), names[i]);
        EXPECT_EQ(keys::default_code(i), defaults[i]);
        // With 0 as the fallback, a default that load_code refused would come back as 0 and fail.
        EXPECT_EQ(keys::load_code(defaults[i], 0), defaults[i]) << "every default is storable";
    }
}
