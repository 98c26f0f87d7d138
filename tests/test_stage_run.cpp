// A real run: the kit's Alpha drives stage 3 with the throttle held, finishes,
// and the results screen shows the kit's texts and the points; then it drives
// the last stage to the dealership. Screenshots of
// a driving frame (EGA alone, and with the enhanced view) and of the results
// are written for review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "enhanced/enhanced.h"
#include "platform/gfx.h"
#include "platform/res.h"
#include "png_write.h"
#include "stage_run_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t RUN_STAGE = 3;
constexpr int SHOT_AFTER_STEPS = 120;    // ten seconds into the stage
constexpr int RUN_FRAME_RATE = 10;
constexpr uint64_t KEY_GAP_TICKS = 300;
constexpr uint64_t SHIFT_GAP_TICKS = 16;     // two simulation steps

struct RunWatch {
    int shifted_stage = -1;             // the last stage shifted into gear
    uint64_t next_shift_tick = 0;
    bool driving_shot = false;
    int32_t results_score = 0;
    std::vector<uint32_t> results;        // the last frame of the results screen
    int results_w = 0, results_h = 0;
    uint64_t next_key_tick = 0;
    std::string out;
};
RunWatch* watch = nullptr;

void press(int scancode, int keycode) {
    headless_key(scancode, true, keycode);
    headless_key(scancode, false, keycode);
}

void save(const std::string& name, const std::vector<uint32_t>& px, int w, int h) {
    EXPECT_TRUE(write_png(watch->out + "/" + name, px, w, h)) << name;
}

std::vector<uint32_t> frame_copy() {
    const uint32_t* p = host_frame_pixels();
    return std::vector<uint32_t>(p, p + size_t(host_frame_w()) * host_frame_h());
}

// Watches the run from the pump: shifts into gear whenever the car is in neutral,
// takes the driving screenshots on stage 3, keeps the latest frame of its
// results screen, and presses a key every 300 ticks (harmless while driving;
// it ends the waits for a key or fire: a crash, the results, the ending).
void watch_pump() {
    RunWatch& w = *watch;
    const uint16_t stage = dg_rw(DG_STAGE);
    if (kb_active() && dg_rb(DG_GEAR) == 0 && dg_rb(DG_DRIVE_STATE) == DRIVE_DRIVING &&
        host_ticks_run() >= w.next_shift_tick) {
        // Into first gear (again after a crash); the driving poll keeps the last
        // key of a step, so no other key goes with the shift.
        press(PSC_A, 'a');
        w.shifted_stage = stage;
        w.next_shift_tick = host_ticks_run() + SHIFT_GAP_TICKS;
        w.next_key_tick = host_ticks_run() + KEY_GAP_TICKS;
    }
    if (w.shifted_stage < 0) return;
    if (kb_active() && stage == RUN_STAGE && !w.driving_shot && dg_rw(DG_ELAPSED) >= SHOT_AFTER_STEPS) {
        w.driving_shot = true;
        save("stage_run_driving_enhanced.png", frame_copy(), host_frame_w(), host_frame_h());
        std::vector<uint32_t> ega(size_t(GFX_W) * GFX_H * gfx_output_scale() * gfx_output_scale());
        gfx_set_overlay(nullptr, nullptr);
        gfx_compose(ega.data());
        enh_init();   // puts the overlay back
        save("stage_run_driving_ega.png", ega, GFX_W * gfx_output_scale(), GFX_H * gfx_output_scale());
    }
    if (!kb_active() && stage == RUN_STAGE && dg_rw(DG_RESULTS_LINES) > 0) {
        w.results = frame_copy();
        w.results_w = host_frame_w();
        w.results_h = host_frame_h();
        w.results_score = int32_t(dg_rd(DG_SCORE));
    }
    if (host_ticks_run() >= w.next_key_tick) {
        w.next_key_tick = host_ticks_run() + KEY_GAP_TICKS;
        press(PSC_SPACE, ' ');
    }
}

[[noreturn]] void throw_fatal(const char* text) { throw std::runtime_error(text); }

}  // namespace

TEST(StageRun, AlphaDrivesStage3WithTheThrottleHeldAndFinishes) {
    const fs::path dir = fs::path(VN_TEST_OUT) / ("stage_run_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    RunWatch w;
    w.out = VN_TEST_OUT;
    watch = &w;
    setenv("VN_ENH_STAGE", "3", 1);
    std::string err;
    ASSERT_TRUE(stage_run::open_game(dir.string(), 0, &err)) << err;
    enh_init();
    // Ten frames a second: the simulation runs in the ticks whatever the frame
    // rate, and the sanitizers make each enhanced frame slow.
    host_set_frame_rate(RUN_FRAME_RATE);
    res_set_fatal_handler(throw_fatal);
    host_set_pump_hook(watch_pump);
    headless_set_key_state(PSC_UP, true);   // the throttle, held throughout

    int result = -2;
    try {
        result = run_game();
    } catch (const std::runtime_error& e) {
        FAIL() << "fatal: " << e.what();
    }
    host_set_pump_hook(nullptr);
    res_set_fatal_handler(nullptr);

    EXPECT_EQ(result, RUN_OVER);
    EXPECT_TRUE(w.driving_shot);
    EXPECT_EQ(w.shifted_stage, STAGE_LAST);   // stage 4 was driven after the results
    ASSERT_FALSE(w.results.empty()) << "no results screen";
    save("stage_run_results.png", w.results, w.results_w, w.results_h);
    EXPECT_GT(w.results_score, 0);
    EXPECT_GT(int32_t(dg_rd(DG_SCORE)), w.results_score);
    host_shutdown();
    fs::remove_all(dir);
}
