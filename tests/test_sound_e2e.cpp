// The demo game's intro tune through the whole chain: VNEGA.EXE and VNSND.SND
// from the kit, the loader, the archive, the timer's sequencer, the host pump
// and the speaker renderer, heard in the captured audio.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "platform/host.h"
#include "platform/mem.h"
#include "platform/platform_headless.h"
#include "platform/res.h"
#include "platform/timer.h"

namespace fs = std::filesystem;

namespace {
constexpr size_t CUSHION_SAMPLES = 2205;
}  // namespace

TEST(SoundChain, IntroTuneOpensWithAOneKilohertzNote) {
    const fs::path dir = fs::temp_directory_path() / ("vn_sound_e2e_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string err;
    ASSERT_TRUE(kit_write_demo(dir.string(), &err)) << err;

    char msg[256];
    ASSERT_TRUE(mem_load_exe((dir / "VNEGA.EXE").c_str(), msg, sizeof msg)) << msg;
    headless_reset();
    plat_select(plat_headless());
    ASSERT_TRUE(host_init(dir.c_str(), 1));
    mem_init();
    timer_init();
    timer_install_menu();

    char archive[16], tune[8];
    dg_text(DG_SOUND_ARCHIVE_NAME, archive, sizeof archive);
    dg_text(DG_INTRO_TUNE_NAME, tune, 5);
    const FarPtr sounds = load_raw_archive(archive, 0);
    snd_play_oneshot(res_find(sounds, tune));

    while (host_ticks_run() < 95) host_pump();
    host_shutdown();

    const std::vector<int16_t>& audio = headless_audio(1);
    ASSERT_GT(audio.size(), CUSHION_SAMPLES + 90 * 440);
    // The note's first 90 ticks (the sequencer starts it on the first tick).
    const size_t from = CUSHION_SAMPLES + 441, to = CUSHION_SAMPLES + 90 * 440;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        ASSERT_TRUE(audio[i] == 5000 || audio[i] == -5000) << i;
        if ((audio[i] > 0) != (audio[i - 1] > 0)) ++crossings;
    }
    const double hz = crossings / 2.0 / (double(to - from) / 44100.0);
    EXPECT_NEAR(hz, 1193182.0 / 1193.0, 5.0);
    fs::remove_all(dir);
}
