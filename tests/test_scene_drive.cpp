// Every kit stage driven with random drive codes on the step harness, the
// whole road view and cockpit drawn after every step, as the stage loop does.
// Run under the sanitizers, this finds any stray access in the projection and
// the drawing over the states the simulation really reaches.
#include <gtest/gtest.h>

#include <random>

#include "scene_fixture.h"
#include "sim_harness.h"

namespace {

constexpr int STAGES = 5;
constexpr int STEPS_PER_STAGE = 2500;

// The stage's drawing buffers as the stage start makes them, when the kit's
// shapes are at hand; otherwise hand-made tables and buffers stand in.
void scene_stage_setup(int car) {
    gfx_test_load_kit();
    sim_harness_use_car(car);
    for (bool& f : amiga) f = false;
    sim_set_drive_poll(sim_harness_poll);
    g_scene_next_shape_seg = SCENE_SHAPE_SEG;
    if (dg_rw(DG_PROJ_VALUE_X0) == 0) scene_put_projection_tables();
    if (dg_rb(DG_FILL_LEFT_MASKS) == 0) scene_put_masks();
    scene_make_road_buffer();
    if (dg_rd(DG_INSTRUMENT_SHAPE) == 0) scene_clear_shape_tables();
    const FarPtr dash = gfx_create_buffer(20, 40, 15);
    dg_wd(DG_DASH_BUF, dash);
    dg_wfar(DG_DASH_BUF_HDR, far_make(test_target(dash).seg(0), 0));
    dg_ww(DG_DASH_X, 64);
    dg_ww(DG_DASH_Y, 150);
    dg_ww(DG_DASH_HEIGHT, 40);
    dg_ww(DG_DASH_WIDTH, 20);
    const FarPtr gear = gfx_create_buffer(4, 16, 15);
    dg_wd(DG_GEARBOX_BUF, gear);
    dg_wfar(DG_GEARBOX_BUF_HDR, far_make(test_target(gear).seg(0), 0));
    select_screen();
    gfx_set_clip(GFX_SCREEN, 0, 40, 19, 200);
}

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
        scene_stage_setup(car);
        sim_harness_start_stage(stage);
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
