// The host over the real SDL2 backend with SDL's dummy video and audio drivers:
// open, present frames, save a screenshot, close.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/platform.h"
#include "platform_sdl2_test.h"

namespace fs = std::filesystem;

namespace {
// Runs the host in real time on SDL2, without a screen or sound device. The first test presents a
// changing picture for 300 ms and checks the tick count and the saved screenshot; the second
// pushes key events through SDL and reads them back as BIOS codes. The driver variables must be
// set before host_init, since SDL reads them when it starts.
uint32_t g_colour = 0x0000FF;
bool changing(uint32_t* px) {
    for (int i = 0; i < 320 * 200; ++i) px[i] = g_colour;
    // Flips between 0x0000FF and 0x00FFFF, so two frames in a row differ.
    g_colour ^= 0x00FF00;
    return true;
}
}  // namespace

TEST(HostSdl2, OpensPresentsAndSavesAScreenshot) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path dir = fs::temp_directory_path() / ("vn_host_sdl2_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("VN_ENH_SHOT", dir.c_str(), 1);

    plat_select(plat_sdl2());
    ASSERT_TRUE(host_init("game", 1));
    host_set_frame_source(changing, 320, 200);
    host_present_now();
    const uint64_t start = host_time_ns();
    int pumps = 0;
    while (host_time_ns() - start < 300000000ull) {
        host_pump();
        ++pumps;
    }
    // About 30 ticks fit into 300 ms. The lower bound leaves room for a busy machine.
    EXPECT_GT(host_ticks_run(), 20u);
    EXPECT_GT(pumps, 5);
    host_shutdown();

    const fs::path shot = dir / "shot0000.bmp";
    ASSERT_TRUE(fs::exists(shot));
    // A lower bound of 3 bytes a pixel, 192000 in all, so the test does not depend on the pixel
    // format SDL writes.
    EXPECT_GT(fs::file_size(shot), 320u * 200u * 3u);
    fs::remove_all(dir);
    unsetenv("VN_ENH_SHOT");
}

TEST(HostSdl2, KeyPressArrivesInTheBiosQueue) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    plat_select(plat_sdl2());
    kb_init(KB_SET_DOS);
    ASSERT_TRUE(host_init("game", 1));
    host_kbd_flush();
    ASSERT_TRUE(plat_sdl2_push_key(PSC_Q, 'q', PMOD_LSHIFT, true));
    ASSERT_TRUE(plat_sdl2_push_key(PSC_Q, 'q', PMOD_LSHIFT, false));
    ASSERT_TRUE(plat_sdl2_push_key(PSC_KP_8, 0, PMOD_NUM, true));
    uint16_t code = 0;
    ASSERT_TRUE(host_kbd_read(&code));
    // Scan code 0x10 with 'Q', 0x51. The release queues nothing, so the next read already gives
    // the keypad's 8.
    EXPECT_EQ(code, 0x1051);
    ASSERT_TRUE(host_kbd_read(&code));
    EXPECT_EQ(code, 0x4838);
    EXPECT_FALSE(host_kbd_read(&code));
    host_shutdown();
}
