// The SDL2 backend, driven through its table with SDL's dummy video and audio
// drivers (no display needed). The dummy video driver writes every presented
// window picture to a BMP when SDL_VIDEO_DUMMY_SAVE_FRAMES is set, which lets
// the tests look at what the renderer really drew.
#include "platform/platform.h"
#include "platform_sdl2_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A decoded BMP: top-down 0x00RRGGBB pixels.
struct Bmp {
    // The zeros mark a picture that was not read. The tests compare the width or height before
    // they index pixels, so a failed read stops there.
    int w = 0, h = 0, bpp = 0;
    // The length the header declares, kept apart from the bytes really read so that a test can
    // compare the two.
    uint32_t size_field = 0;
    size_t file_size = 0;
    std::vector<uint32_t> px;
    // There is no bounds check, so x and y must lie inside w and h.
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

uint32_t rd32(const std::vector<uint8_t>& b, size_t at) {
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Reads an uncompressed 24- or 32-bit BMP (the kinds SDL writes for XRGB8888).
bool read_bmp(const fs::path& path, Bmp* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // 54 bytes are the 14-byte file header and the 40-byte info header, so the reads at fixed
    // offsets below stay inside the buffer.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    out->file_size = b.size();
    out->size_field = rd32(b, 2);
    const uint32_t offset = rd32(b, 10);
    const int32_t w = int32_t(rd32(b, 18));
    // The height is signed: a positive value means the rows are stored bottom-up, a negative one
    // top-down.
    const int32_t h_raw = int32_t(rd32(b, 22));
    const int bpp = b[28] | b[29] << 8;
    if (w <= 0 || h_raw == 0 || (bpp != 24 && bpp != 32)) return false;
    const bool bottom_up = h_raw > 0;
    const int h = bottom_up ? h_raw : -h_raw;
    // BMP rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 15 bytes, stored as
    // 16.
    const size_t row = (size_t(w) * size_t(bpp / 8) + 3) / 4 * 4;
    // The offset is tested first so that the subtraction cannot wrap below zero.
    if (offset > b.size() || row * size_t(h) > b.size() - offset) return false;
    out->w = w;
    out->h = h;
    out->bpp = bpp;
    out->px.assign(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        // In a bottom-up file the top row is stored last, so y = 0 reads stored row h - 1.
        const size_t src = offset + row * size_t(bottom_up ? h - 1 - y : y);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &b[src + size_t(x) * size_t(bpp / 8)];
            // The file stores blue, green, red. The fourth byte of a 32-bit pixel is dropped,
            // which keeps the top byte 0 for comparisons with pattern().
            out->px[size_t(y) * size_t(w) + size_t(x)] =
                uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        }
    }
    return true;
}

// Red follows x, green follows y and blue mixes both, so a picture shifted by a pixel or with
// swapped channels does not match. The salt gives a different picture at the same size. The top
// byte is 0, as in a decoded Bmp.
uint32_t pattern(int x, int y, int salt) {
    return uint32_t((x * 3 + salt) & 0xFF) << 16 | uint32_t((y * 5 + salt) & 0xFF) << 8 |
           uint32_t((x ^ y ^ salt) & 0xFF);
}

// Each test runs in its own working folder with the SDL backend. SetUp prepares the environment
// but starts nothing, because the tests need different parts of the backend; TearDown shuts down
// whatever was started.
class Sdl2Backend : public ::testing::Test {
protected:
    const PlatBackend& p = *plat_sdl2();
    fs::path old_cwd;
    fs::path dir;

    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id keep runs at the same time out of each other's folders.
        // A leftover folder under this name is emptied first.
        dir = fs::path(VN_TEST_OUT) / "sdl2" / (std::string(info->name()) + "_" +
                                                std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The dummy driver writes its frame pictures into the working folder.
        old_cwd = fs::current_path();
        // The working folder belongs to the whole process, so it must be changed before a window
        // presents and restored afterwards.
        fs::current_path(dir);
    }

    void TearDown() override {
        // The backend quits while its folder still exists, and the process leaves the folder
        // before it is removed.
        p.quit();
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }

    // An ASSERT in here returns from this helper only, with the failure recorded; the calling test
    // goes on to its next line.
    void open_window(int w, int h) {
        ASSERT_TRUE(p.init_video()) << p.error();
        ASSERT_TRUE(p.window_open("Vantora Enhanced", w, h)) << p.error();
    }

    // Presents and returns the picture the dummy driver saved for it.
    Bmp present_and_grab(int dst_w, int dst_h) {
        // Pictures from earlier presents are removed first, so the file found afterwards must come
        // from this present.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("SDL_window", 0) == 0) fs::remove(e.path());
        p.render_present(dst_w, dst_h);
        // Without exactly one readable picture this goes back with width 0, which the callers'
        // size checks catch.
        Bmp bmp;
        std::vector<fs::path> shots;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("SDL_window", 0) == 0) shots.push_back(e.path());
        EXPECT_EQ(shots.size(), 1u) << "the dummy driver saves one picture per present";
        if (shots.size() == 1) {
            EXPECT_TRUE(read_bmp(shots[0], &bmp));
        }
        return bmp;
    }

    // Takes events until poll_event has no more and keeps their order. Tests also call it just to
    // empty the queue or to let the backend take in new device state.
    std::vector<PlatEvent> drain_events() {
        std::vector<PlatEvent> evs;
        PlatEvent ev;
        while (p.poll_event(&ev)) evs.push_back(ev);
        return evs;
    }
};

// The texture lands 1:1 in the logical 320x240 area, centred with black bars,
// whichever way the window's aspect differs; repeated presents show new uploads.
TEST_F(Sdl2Backend, PresentDrawsTextureLetterboxed) {
    struct Case { int win_w, win_h, off_x, off_y; };
    // The offsets are half of the spare space: (400 - 320) / 2 = 40 columns, or (400 - 240) / 2 =
    // 80 rows. The last case has no bars.
    const Case cases[] = {{400, 240, 40, 0}, {320, 400, 0, 80}, {320, 240, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.win_w) + "x" + std::to_string(c.win_h));
        open_window(c.win_w, c.win_h);
        p.set_vsync(false);
        ASSERT_TRUE(p.texture_create(320, 240)) << p.error();
        ASSERT_TRUE(p.texture_scale(PlatScale::nearest));
        p.set_logical_size(320, 240);
        // The second salt uploads another picture into the same texture, so a present that still
        // showed the first one would fail.
        for (int salt : {1, 77}) {
            std::vector<uint32_t> frame(320 * 240);
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) frame[size_t(y) * 320 + size_t(x)] = pattern(x, y, salt);
            // The pitch is in bytes: 320 pixels of 4 bytes are 1280.
            p.texture_upload(frame.data(), 320 * 4);
            const Bmp shot = present_and_grab(320, 240);
            ASSERT_EQ(shot.w, c.win_w);
            ASSERT_EQ(shot.h, c.win_h);
            int wrong = 0;
            for (int y = 0; y < c.win_h; ++y) {
                for (int x = 0; x < c.win_w; ++x) {
                    const int tx = x - c.off_x, ty = y - c.off_y;
                    const bool inside = tx >= 0 && tx < 320 && ty >= 0 && ty < 240;
                    const uint32_t want = inside ? pattern(tx, ty, salt) : 0u;
                    // The count goes up for each wrong pixel, but only the first three are
                    // printed, so a wholly wrong picture does not flood the log.
                    if (shot.at(x, y) != want && ++wrong <= 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                                      << shot.at(x, y) << ", want " << want;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
        // The next case opens a window of another size, so the backend is shut down in between.
        p.quit();
    }
}

// The destination rectangle is in logical pixels and the rest is cleared to
// black, even where an earlier present drew.
TEST_F(Sdl2Backend, PresentClearsOutsideTheDestination) {
    open_window(320, 240);
    ASSERT_TRUE(p.texture_create(4, 4));
    p.set_logical_size(320, 240);
    // A plain white texture makes the size of the drawn rectangle visible. Its pitch is 4 pixels *
    // 4 bytes = 16.
    const std::vector<uint32_t> white(16, 0xFFFFFFu);
    p.texture_upload(white.data(), 16);
    Bmp full = present_and_grab(320, 240);
    ASSERT_EQ(full.w, 320);
    // This pixel has to be white now, or the black expected at the same place after the smaller
    // present would prove nothing.
    EXPECT_EQ(full.at(300, 200), 0xFFFFFFu);
    Bmp part = present_and_grab(160, 120);
    ASSERT_EQ(part.w, 320);
    EXPECT_EQ(part.at(10, 10), 0xFFFFFFu);
    // Pixel 159,119 is the last one inside 160x120. Column 160 and row 120 are the first outside,
    // so an edge that is off by one fails.
    EXPECT_EQ(part.at(159, 119), 0xFFFFFFu);
    EXPECT_EQ(part.at(160, 10), 0u);
    EXPECT_EQ(part.at(10, 120), 0u);
    EXPECT_EQ(part.at(300, 200), 0u);
}

TEST_F(Sdl2Backend, ScaleModesNearestAndLinearGrantedPixelArtRefused) {
    open_window(320, 240);
    EXPECT_FALSE(p.texture_scale(PlatScale::nearest)) << "no texture yet";
    ASSERT_TRUE(p.texture_create(2, 1));
    p.set_logical_size(320, 240);
    // One black and one white pixel are stretched over 320 columns. Nearest scaling leaves two
    // pure halves, while linear scaling puts greys around the middle, and counting those tells the
    // modes apart.
    const uint32_t two[2] = {0x000000u, 0xFFFFFFu};
    p.texture_upload(two, 8);
    struct Case { PlatScale mode; bool granted; bool blends; };
    // After the refused pixel-art request the texture keeps the previous (linear) mode.
    const Case cases[] = {{PlatScale::nearest, true, false},
                          {PlatScale::linear, true, true},
                          {PlatScale::pixel_art, false, true},
                          {PlatScale::nearest, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // The answer is checked before the picture, because a refused mode must still leave a
        // texture that can be drawn.
        EXPECT_EQ(p.texture_scale(c.mode), c.granted);
        const Bmp shot = present_and_grab(320, 240);
        ASSERT_EQ(shot.w, 320);
        int between = 0;
        for (int x = 0; x < 320; ++x) {
            const uint32_t v = shot.at(x, 120);
            if (v != 0u && v != 0xFFFFFFu) ++between;
        }
        EXPECT_EQ(between > 0, c.blends) << between << " blended pixels";
        // The outer columns stay pure in the blended cases as well, so the picture is there and
        // not mirrored.
        EXPECT_EQ(shot.at(0, 120), 0u);
        EXPECT_EQ(shot.at(319, 120), 0xFFFFFFu);
    }
}

TEST_F(Sdl2Backend, WindowAndTextureFailSoftly) {
    ASSERT_TRUE(p.init_video()) << p.error();
    EXPECT_FALSE(p.texture_create(320, 200)) << "no renderer yet";
    EXPECT_STRNE(p.error(), "");
    // These calls return nothing to check; the test holds them to coming back without a window or
    // texture.
    p.render_present(320, 240);   // no window: nothing happens
    p.texture_upload(nullptr, 0);
    EXPECT_FALSE(p.is_fullscreen());
    const std::vector<uint32_t> icon(16 * 16, 0xFF336699u);
    EXPECT_FALSE(p.set_window_icon(icon.data(), 16, 16)) << "no window yet";
    // A width of 0 must be refused and must not stand in the way of the proper open that follows.
    EXPECT_FALSE(p.window_open("x", 0, 240));
    ASSERT_TRUE(p.window_open("Vantora Enhanced", 320, 240)) << p.error();
    EXPECT_TRUE(p.set_window_icon(icon.data(), 16, 16)) << p.error();
    EXPECT_FALSE(p.set_window_icon(icon.data(), 0, 16));
    EXPECT_FALSE(p.set_window_icon(nullptr, 16, 16));
    EXPECT_FALSE(p.texture_create(0, 200));
    EXPECT_FALSE(p.texture_create(320, -1));
    ASSERT_TRUE(p.texture_create(320, 200));
    p.texture_upload(nullptr, 320 * 4);   // ignored
    p.texture_destroy();
    // The second call finds no texture left and has to do nothing.
    p.texture_destroy();
    EXPECT_FALSE(p.texture_scale(PlatScale::linear));
    // Closing and reopening the window works, and a texture can be made again.
    p.window_close();
    ASSERT_TRUE(p.window_open("Vantora Enhanced", 640, 480)) << p.error();
    EXPECT_TRUE(p.texture_create(320, 200));
    // The whole backend can be shut down and started again.
    p.quit();
    open_window(320, 240);
    EXPECT_TRUE(p.texture_create(320, 200));
}

TEST_F(Sdl2Backend, FullscreenRoundTrip) {
    open_window(320, 240);
    EXPECT_FALSE(p.is_fullscreen());
    // The state is read back after both switches, so a request that had no effect would show.
    p.set_fullscreen(true);
    EXPECT_TRUE(p.is_fullscreen());
    p.set_fullscreen(false);
    EXPECT_FALSE(p.is_fullscreen());
}

TEST_F(Sdl2Backend, SaveBmpRoundTripsPixelsWithPaddedPitch) {
    ASSERT_TRUE(p.init_video());
    const int w = 5, h = 3, pitch_px = 7;   // rows padded by two pixels
    // The padding gets a value of its own, so a writer that took the rows as 5 pixels wide instead
    // of 7 would pull it into the picture from the second row on.
    std::vector<uint32_t> pixels(size_t(pitch_px) * h, 0xDEADBEEFu);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[size_t(y) * pitch_px + size_t(x)] = pattern(x, y, 9);
    const fs::path path = dir / "shot0000.bmp";
    // The pitch goes in as bytes: 7 * 4 = 28, although 5 pixels need just 20.
    ASSERT_TRUE(p.save_bmp(path.c_str(), pixels.data(), w, h, pitch_px * 4)) << p.error();
    Bmp bmp;
    ASSERT_TRUE(read_bmp(path, &bmp));
    // The declared size, the bytes read and the size on disk must agree, which rules out a file
    // cut short.
    EXPECT_EQ(bmp.size_field, bmp.file_size);
    EXPECT_EQ(bmp.file_size, fs::file_size(path));
    EXPECT_EQ(bmp.w, w);
    EXPECT_EQ(bmp.h, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(bmp.at(x, y), pattern(x, y, 9)) << x << "," << y;
}

TEST_F(Sdl2Backend, SaveBmpRefusesBadArguments) {
    ASSERT_TRUE(p.init_video());
    const std::vector<uint32_t> px(16, 0x123456u);
    const std::string ok_path = (dir / "a.bmp").string();
    const std::string no_dir = (dir / "missing" / "a.bmp").string();
    struct Case { const char* path; const uint32_t* pixels; int w, h, pitch; };
    // In turn: no pixels, zero width, negative height, a pitch of 12 bytes where 4 pixels need 16,
    // a folder that does not exist, and no path. One argument is wrong per row, so each refusal
    // has a single cause.
    const Case cases[] = {
        {ok_path.c_str(), nullptr, 4, 4, 16}, {ok_path.c_str(), px.data(), 0, 4, 16},
        {ok_path.c_str(), px.data(), 4, -1, 16}, {ok_path.c_str(), px.data(), 4, 4, 12},
        {no_dir.c_str(), px.data(), 4, 4, 16},   {nullptr, px.data(), 4, 4, 16},
    };
    for (const Case& c : cases) EXPECT_FALSE(p.save_bmp(c.path, c.pixels, c.w, c.h, c.pitch));
    EXPECT_FALSE(fs::exists(no_dir));
}

// Key events pushed into SDL's own queue come out of poll_event with the USB
// scan code, the layout's printable character (0 for other keys) and the
// modifier bits the seam knows.
TEST_F(Sdl2Backend, PushedKeysArriveThroughPollEvent) {
    open_window(320, 240);
    // Opening a window can queue events of its own, so the queue is emptied before the keys are
    // pushed.
    drain_events();
    // sc and sym are separate inputs: the scan code must come through unchanged, while want_key
    // depends on the layout's symbol alone.
    struct Case { int sc; int sym; unsigned mods; bool down; int want_key; unsigned want_mods; };
    const Case cases[] = {
        {PSC_A, 'a', PMOD_LSHIFT | PMOD_NUM, true, 'a', PMOD_LSHIFT | PMOD_NUM},
        {PSC_A, 'a', 0, false, 'a', 0},
        {PSC_SPACE, ' ', PMOD_RCTRL, true, ' ', PMOD_RCTRL},
        {PSC_Q, 'a', 0, true, 'a', 0},                           // a French layout's A
        {PSC_RETURN, '\r', PMOD_LALT, true, 0, PMOD_LALT},        // control character
        {PSC_F1, 0x4000003A, 0, true, 0, 0},                      // SDLK_F1: not a character
        {PSC_KP_ENTER, 0x40000058, PMOD_CAPS, false, 0, PMOD_CAPS},
        {PSC_GRAVE, 0xE9, 0, true, 0, 0},                         // non-ASCII character
        {PSC_LGUI, 0x400000E3, 0xC000u | PMOD_LGUI, true, 0, PMOD_LGUI},   // MODE, SCROLL dropped
    };
    // The keys are pushed together and read afterwards, so the test also holds the backend to
    // keeping their order.
    for (const Case& c : cases) ASSERT_TRUE(plat_sdl2_push_key(c.sc, c.sym, c.mods, c.down));
    std::vector<PlatEvent> keys;
    for (const PlatEvent& ev : drain_events())
        if (ev.type == PlatEventType::key_down || ev.type == PlatEventType::key_up) keys.push_back(ev);
    // The counts must match before the loop, because index i is used in both lists.
    ASSERT_EQ(keys.size(), std::size(cases));
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].type, cases[i].down ? PlatEventType::key_down : PlatEventType::key_up);
        EXPECT_EQ(keys[i].scancode, cases[i].sc);
        EXPECT_EQ(keys[i].keycode, cases[i].want_key);
        EXPECT_EQ(keys[i].mods, cases[i].want_mods);
        EXPECT_FALSE(keys[i].repeat);
    }
    // The valid scan codes run from 0 to PSC_COUNT - 1, and the values just outside on both sides
    // must be refused.
    EXPECT_FALSE(plat_sdl2_push_key(-1, 0, 0, true));
    EXPECT_FALSE(plat_sdl2_push_key(PSC_COUNT, 0, 0, true));
}

TEST_F(Sdl2Backend, KeyboardStateReadsAreBounded) {
    open_window(320, 240);
    // No key was pushed, so valid codes answer false. Codes below 0 or from PSC_COUNT on must do
    // the same instead of indexing the key table.
    for (int sc : {-1, 0, int(PSC_A), int(PSC_COUNT) - 1, int(PSC_COUNT), 1 << 20}) EXPECT_FALSE(p.key_down(sc)) << sc;
    // Only bits outside the known set are tested. Lock keys may be on, so the known bits are left
    // open.
    EXPECT_EQ(p.mod_state() & ~unsigned(PMOD_SHIFT | PMOD_CTRL | PMOD_ALT | PMOD_LGUI | PMOD_RGUI |
                                        PMOD_NUM | PMOD_CAPS),
              0u);
    p.text_input(true);
    p.text_input(false);
}

// A pad announced by device index is opened with that id; its removal carries
// the instance id that gamepad_open answered.
TEST_F(Sdl2Backend, GamepadAddedOpenReadRemoved) {
    ASSERT_TRUE(p.init_video());
    ASSERT_TRUE(p.init_gamepad()) << p.error();
    // Reads without an open pad must give the resting values, so a caller can read on when no pad
    // is there.
    EXPECT_EQ(p.gamepad_axis(PAD_AXIS_LEFTX), 0);
    EXPECT_FALSE(p.gamepad_button(PAD_BUTTON_SOUTH));
    int64_t inst = -1;
    EXPECT_FALSE(p.gamepad_open(-1, &inst));
    // The low 32 bits of this id are zero. Cut down to an int without a range check, it would turn
    // into device index 0.
    EXPECT_FALSE(p.gamepad_open(int64_t(1) << 40, &inst));
    ASSERT_TRUE(plat_sdl2_attach_virtual_pad()) << p.error();
    std::vector<int64_t> added;
    for (const PlatEvent& ev : drain_events())
        if (ev.type == PlatEventType::gamepad_added) added.push_back(ev.id);
    // Exactly one announcement is required, since its id is what gamepad_open needs below.
    ASSERT_EQ(added.size(), 1u);
    ASSERT_TRUE(p.gamepad_open(added[0], &inst)) << p.error();
    EXPECT_GE(inst, 0);

    // The two axes get different values with opposite signs, so swapped axes or a lost sign would
    // show.
    plat_sdl2_virtual_pad_axis(PAD_AXIS_LEFTX, 12345);
    plat_sdl2_virtual_pad_axis(PAD_AXIS_LEFTY, -20000);
    plat_sdl2_virtual_pad_button(PAD_BUTTON_SOUTH, true);
    plat_sdl2_virtual_pad_button(PAD_BUTTON_DPAD_LEFT, true);
    drain_events();   // the pad's state is taken over while events are pumped
    EXPECT_EQ(p.gamepad_axis(PAD_AXIS_LEFTX), 12345);
    EXPECT_EQ(p.gamepad_axis(PAD_AXIS_LEFTY), -20000);
    // Controls that were not set must stay at rest, which catches a value landing on the wrong
    // axis or button.
    EXPECT_EQ(p.gamepad_axis(PAD_AXIS_RIGHTX), 0);
    // Indexes just below and just past the valid range read as rest, for the axes here and the
    // buttons below.
    EXPECT_EQ(p.gamepad_axis(-1), 0);
    EXPECT_EQ(p.gamepad_axis(PAD_AXIS_COUNT), 0);
    EXPECT_TRUE(p.gamepad_button(PAD_BUTTON_SOUTH));
    EXPECT_TRUE(p.gamepad_button(PAD_BUTTON_DPAD_LEFT));
    EXPECT_FALSE(p.gamepad_button(PAD_BUTTON_EAST));
    EXPECT_FALSE(p.gamepad_button(-1));
    EXPECT_FALSE(p.gamepad_button(PAD_BUTTON_COUNT));

    plat_sdl2_detach_virtual_pad();
    std::vector<int64_t> removed;
    for (const PlatEvent& ev : drain_events())
        if (ev.type == PlatEventType::gamepad_removed) removed.push_back(ev.id);
    ASSERT_EQ(removed.size(), 1u);
    // The event must carry the instance id from gamepad_open, as a caller has nothing else to
    // match it with the pad it holds.
    EXPECT_EQ(removed[0], inst);
    p.gamepad_close();
    EXPECT_EQ(p.gamepad_axis(PAD_AXIS_LEFTX), 0);
    // A second close finds no open pad and must do nothing.
    p.gamepad_close();
}

// One device per channel count; each plays (the dummy driver drains the queue
// in real time), so audio_open must have un-paused it.
TEST_F(Sdl2Backend, AudioDevicesPerChannelCountQueueAndPlay) {
    ASSERT_TRUE(p.init_audio()) << p.error();
    // One and two channels are the valid counts. For others the calls must refuse, report an empty
    // queue or do nothing.
    for (int bad : {0, 3, -1}) {
        EXPECT_FALSE(p.audio_open(bad));
        EXPECT_FALSE(p.audio_put(bad, "\0\0", 2));
        EXPECT_EQ(p.audio_queued(bad), 0u);
        p.audio_close(bad);
    }
    for (int ch : {1, 2}) {
        SCOPED_TRACE(ch);
        EXPECT_FALSE(p.audio_put(ch, "\0\0\0\0", 4)) << "not open";
        ASSERT_TRUE(p.audio_open(ch)) << p.error();
        EXPECT_TRUE(p.audio_open(ch)) << "opening again keeps the device";
        // Putting zero bytes counts as success even with a null pointer, so a caller may hand over
        // an empty block.
        EXPECT_TRUE(p.audio_put(ch, nullptr, 0));

        const std::vector<int16_t> blip(size_t(2205 * ch), -1000);   // 50 ms
        // The size is in bytes, two per 16-bit sample.
        ASSERT_TRUE(p.audio_put(ch, blip.data(), blip.size() * 2));
        EXPECT_GT(p.audio_queued(ch), 0u);
        // The five-second limit is far above the 50 ms of sound. It makes a device that does not
        // play fail the check below instead of hanging the test.
        const uint64_t deadline = p.time_ns() + 5'000'000'000ull;
        while (p.audio_queued(ch) > 0 && p.time_ns() < deadline) p.sleep_ns(5'000'000);
        EXPECT_EQ(p.audio_queued(ch), 0u) << "the device plays";

        const std::vector<int16_t> second(size_t(44100 * ch), 1000);   // one second
        ASSERT_TRUE(p.audio_put(ch, second.data(), second.size() * 2));
        const size_t queued = p.audio_queued(ch);
        EXPECT_GT(queued, 0u);
        // The device may already have taken some of the sound, so the exact number is open: at
        // most 88200 bytes for mono and 176400 for stereo.
        EXPECT_LE(queued, second.size() * 2);

        p.audio_close(ch);
        // Closing drops the sound still waiting, and the device takes no more until it is opened
        // again.
        EXPECT_EQ(p.audio_queued(ch), 0u);
        EXPECT_FALSE(p.audio_put(ch, second.data(), 4));
    }
    // Both devices at once. SDL's dummy driver has a single output device and
    // refuses a second open; real drivers give each channel count its own queue.
    ASSERT_TRUE(p.audio_open(1)) << p.error();
    // Both outcomes are accepted, since the driver decides. Either way the mono device must go on
    // working next to the attempt.
    if (p.audio_open(2)) {
        const std::vector<int16_t> second(44100, 1000);
        ASSERT_TRUE(p.audio_put(1, second.data(), second.size() * 2));
        EXPECT_GT(p.audio_queued(1), 0u);
        EXPECT_EQ(p.audio_queued(2), 0u) << "the stereo device has its own queue";
    } else {
        EXPECT_STRNE(p.error(), "");
        EXPECT_EQ(p.audio_queued(2), 0u);
        EXPECT_TRUE(p.audio_put(1, "\0\0", 2)) << "the mono device is unharmed";
    }
}

struct ThreadBox {
    PlatSem* go = nullptr;
    PlatSem* done = nullptr;
    // Atomic because several workers sharing one box may add to it at the same time.
    std::atomic<int> ran{0};
    int handed = 0;      // written by the main thread before posting go
    int seen = 0;        // written by the worker before posting done
};

// The order matters: waiting on go makes the main thread's write to handed visible, and done is
// posted last, so the main thread finds the results written once its wait returns.
void worker(void* arg) {
    ThreadBox* b = static_cast<ThreadBox*>(arg);
    plat_sdl2()->sem_wait(b->go);
    b->seen = b->handed;
    b->ran.fetch_add(1);
    plat_sdl2()->sem_post(b->done);
}

TEST_F(Sdl2Backend, ThreadsAndSemaphoresHandOver) {
    EXPECT_GT(p.cpu_count(), 0);
    ThreadBox box;
    box.go = p.sem_create(0);
    box.done = p.sem_create(0);
    ASSERT_NE(box.go, nullptr);
    ASSERT_NE(box.done, nullptr);
    PlatThread* t = p.thread_start(worker, &box, "pool");
    ASSERT_NE(t, nullptr);
    // The pause gives a worker that did not wait the time to show itself through ran.
    p.sleep_ns(2'000'000);
    EXPECT_EQ(box.ran.load(), 0) << "the worker waits for its semaphore";
    // This must be written before go is posted, because the worker may read it right after.
    box.handed = 4242;
    p.sem_post(box.go);
    p.sem_wait(box.done);
    EXPECT_EQ(box.seen, 4242);
    EXPECT_EQ(box.ran.load(), 1);
    // The worker uses box and its semaphores through a pointer, so it is joined before they are
    // destroyed.
    p.thread_join(t);
    // A thread without a function is refused with null, and the null handles below must be
    // accepted and ignored.
    EXPECT_EQ(p.thread_start(nullptr, nullptr, "pool"), nullptr);
    p.thread_join(nullptr);
    p.sem_destroy(box.go);
    p.sem_destroy(box.done);
    p.sem_destroy(nullptr);

    // A semaphore's initial count lets that many waits through; many threads join.
    PlatSem* s = p.sem_create(2);
    ASSERT_NE(s, nullptr);
    // Both waits use up the initial count and return without a post; with a smaller count the test
    // would hang here. The count is then 0, so the workers started below have to wait for the
    // posts.
    p.sem_wait(s);
    p.sem_wait(s);
    ThreadBox many;
    many.go = s;
    many.done = p.sem_create(0);
    std::vector<PlatThread*> threads;
    for (int i = 0; i < 4; ++i) threads.push_back(p.thread_start(worker, &many, "pool"));
    for (PlatThread* th : threads) ASSERT_NE(th, nullptr);
    // One post lets one worker through, so four are needed, and four waits on done collect them in
    // whatever order they finish.
    for (int i = 0; i < 4; ++i) p.sem_post(s);
    for (int i = 0; i < 4; ++i) p.sem_wait(many.done);
    for (PlatThread* th : threads) p.thread_join(th);
    EXPECT_EQ(many.ran.load(), 4);
    p.sem_destroy(s);
    p.sem_destroy(many.done);
}

TEST_F(Sdl2Backend, ClockIsMonotonicAndSleepWaitsAtLeast) {
    const uint64_t t0 = p.time_ns();
    p.sleep_ns(2'000'000);
    const uint64_t t1 = p.time_ns();
    // Only the lower bound is tested, because the system may wake the thread later than asked.
    EXPECT_GE(t1 - t0, 2'000'000u);
    // A sleep of zero must return, and the clock may not have gone backwards since t1.
    p.sleep_ns(0);
    EXPECT_GE(p.time_ns(), t1);
}

}  // namespace
