// Golden pictures of the whole EGA screen while driving the demo kit: stage 0
// with traffic and a sign, the mirror with a car behind, and the police
// alongside. Each starts the stage the way the stage loop does (archives,
// shape lists, buffers), drives a fixed number of steps on the step harness,
// places the cars it shows, and draws one frame in the stage loop's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_fixture.h"
#include "platform/input.h"
#include "scene_stage_fixture.h"

namespace {

constexpr int SCALE = 1;

// Gas in first, then second: a fixed drive of n steps.
void drive(int steps) {
    sim_harness_step(DRIVE_FIRE | 1);
    dg_wb(DG_GEAR, 1);
    dg_ww(DG_GEAR_RATIO, dg_rw(uint16_t(DG_CAR_RATIOS + 2)));
    for (int i = 0; i < steps; ++i) {
        if (i == steps / 2) {
            dg_wb(DG_GEAR, 2);
            dg_ww(DG_GEAR_RATIO, dg_rw(uint16_t(DG_CAR_RATIOS + 4)));
        }
        sim_harness_step(1);
    }
}

void put_slot(int slot, int seg_ahead, uint16_t sub, int kind) {
    const uint16_t base = uint16_t(DG_CAR_SLOTS + SLOT_SIZE * slot);
    dg_ww(uint16_t(base + SLOT_SEG), uint16_t(dg_rw(DG_ROAD_SEG) + seg_ahead));
    dg_ww(uint16_t(base + SLOT_SUB), sub);
    dg_ww(uint16_t(base + SLOT_KIND), uint16_t(kind * SLOT_KIND_STRIDE));
}

// One frame of the stage loop, composed.
std::vector<uint32_t> frame() {
    snapshot_sim_state();
    project_road_main();
    project_road_mirror();
    draw_road_frame();
    dg_wb(DG_DASH_DIRTY, 1);
    dg_wb(DG_GEARBOX_DIRTY, 1);
    draw_dashboard_dynamic();
    draw_gear_box();
    gfx_set_output_scale(SCALE);
    std::vector<uint32_t> px(size_t(GFX_W * SCALE) * GFX_H * SCALE);
    gfx_compose(px.data());
    return px;
}

// The first segment from `from` ahead that carries a sign (object code 2-8).
int sign_ahead(int from) {
    for (int d = from; d < 38; ++d) {
        const int8_t t = int8_t(dg_rb(uint16_t(dg_rw(DG_ROAD_SEG) + d)));
        const uint8_t o = dg_rb(uint16_t(DG_ROAD_TYPES + 4 * t + ROAD_TYPE_OBJECT)) & 0x3F;
        if (o >= 2 && o <= 8) return d;
    }
    return -1;
}

TEST(SceneGolden, StageZeroWithTrafficAndASign) {
    start_stage(0, 0);
    drive(40);
    // Move on to the first sign of the stage, and stand 5 segments before it.
    int ahead = -1;
    for (int hop = 0; hop < 100 && (ahead = sign_ahead(12)) < 0; ++hop)
        dg_ww(DG_ROAD_SEG, uint16_t(dg_rw(DG_ROAD_SEG) + 25));
    ASSERT_GE(ahead, 0) << "no sign on stage 0";
    dg_ww(DG_ROAD_SEG, uint16_t(dg_rw(DG_ROAD_SEG) + ahead - 5));
    sim_harness_step(1);
    dg_wb(DG_ONCOMING_COUNT, 1);
    put_slot(0, 14, 30, 1);
    dg_wb(DG_AHEAD_COUNT, 2);
    put_slot(5, 9, 40, 5);
    put_slot(6, 4, 60, 7);
    const std::vector<uint32_t> px = frame();
    check_golden_picture("scene_stage0_traffic_sign", px, GFX_W * SCALE, GFX_H * SCALE);
}

TEST(SceneGolden, MirrorWithACarBehind) {
    start_stage(1, 1);
    drive(60);
    dg_wb(DG_AHEAD_COUNT, 1);
    put_slot(5, -2, 50, 6);
    const std::vector<uint32_t> px = frame();
    check_golden_picture("scene_mirror_car_behind", px, GFX_W * SCALE, GFX_H * SCALE);
}

TEST(SceneGolden, PoliceAlongside) {
    start_stage(2, 2);
    drive(60);
    dg_wb(DG_COP_STATE, COP_ALONGSIDE);
    dg_ww(DG_COP_SEG, uint16_t(dg_rw(DG_ROAD_SEG) + 1));
    dg_ww(DG_COP_SUB, dg_rw(DG_SEG_SUB));
    dg_ww(DG_COP_LATERAL, 12);   // left of the centre line, beside the player
    dg_ww(DG_ELAPSED, 0);    // the light bar lit
    const std::vector<uint32_t> px = frame();
    check_golden_picture("scene_police_alongside", px, GFX_W * SCALE, GFX_H * SCALE);
}

}  // namespace
