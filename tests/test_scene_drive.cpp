// Every kit stage driven with random drive codes on the step harness, the
// whole road view and cockpit drawn after every step, as the stage loop does.
// Run under the sanitizers, this finds any stray access in the projection and
// the drawing over the states the simulation really reaches.
#include <gtest/gtest.h>

#include <random>

#include "scene_stage_fixture.h"

namespace {

constexpr int STAGES = 5;
constexpr int STEPS_PER_STAGE = 2500;

// A driver that mostly holds the gas, steers at random, sometimes brakes and
// presses D or O, and changes gear by hand (the harness engages the gear
// directly, as a finished shift would).
uint16_t random_code(std::mt19937& rng) {
    const uint8_t gear = dg_rb(DG_GEAR);
    const uint16_t rpm = dg_rw(DG_RPM);
    uint8_t want = gear;
    if (gear == 0) want = 1;
    else if (rpm > 5000 && gear < dg_rb(DG_CAR_TOP_GEAR)) want = uint8_t(gear + 1);
    else if (rpm < 1500 && gear > 1) want = uint8_t(gear - 1);
    if (want != gear) {
        dg_wb(DG_GEAR, want);
        dg_ww(DG_GEAR_RATIO, dg_rw(uint16_t(DG_CAR_RATIOS + 2 * want)));
    }
    const uint32_t r = rng() % 100;
    if (r < 2) return uint16_t(0xFF00 | (r ? 'd' : 'o'));     // the D and O keys
    if (r < 8) return 5;                                       // brake
    if (r < 12) return 0;
    static const uint16_t gas[] = {1, 1, 1, 2, 8, 3, 7};       // ahead, ahead-right, ahead-left, right, left
    return gas[rng() % 7];
}

class SceneDrive : public ::testing::TestWithParam<int> {};

TEST_P(SceneDrive, RandomDrivingDrawsEveryFrameWithoutFault) {
    const int stage = GetParam();
    std::mt19937 rng(20261215u + unsigned(stage));
    {
        const int car = stage % 3;
        start_stage(car, stage);
        int crashes = 0, segments = 0;
        const uint16_t start = dg_rw(DG_ROAD_SEG);
        for (int step = 0; step < STEPS_PER_STAGE; ++step) {
            sim_harness_step(random_code(rng));
            const uint8_t state = dg_rb(DG_DRIVE_STATE);
            if (state == DRIVE_CRASHED || state == DRIVE_QUIT) {
                ++crashes;
                reset_car_state();
            }
            snapshot_sim_state();
            project_road_main();
            project_road_mirror();
            draw_road_frame();
            draw_dashboard_dynamic();
            draw_gear_box();
            ASSERT_LE(dg_rw(DG_MAIN_PROJ_END), PROJ_MAIN_STEPS);
            ASSERT_LE(dg_rw(DG_MIRROR_PROJ_END), PROJ_MIRROR_STEPS);
            if (state == DRIVE_FINISHING && dg_rw(DG_SPEED) == 0) break;
        }
        segments = dg_rw(DG_ROAD_SEG) - start;
        RecordProperty("segments", segments);
        RecordProperty("crashes", crashes);
        EXPECT_GT(segments, 50) << "the car hardly moved";
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, SceneDrive, ::testing::Range(0, STAGES));

}  // namespace
