// Test helper: a stage of the demo kit started the way the stage loop starts
// it: the kit's game folder, the road and car archives, the step harness's
// car and stage, the stage buffers and shape lists, and the cleared screen
// with the cockpit pictures.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kit/kit.h"
#include "kit/kit_sim.h"
#include "platform/host.h"
#include "platform/res.h"
#include "scene_fixture.h"
#include "sim_harness.h"

constexpr uint16_t DG_ROAD_ARCHIVE_NAMES[3] = {0x026E, 0x0279, 0x0284};
constexpr uint16_t ROAD_ARCHIVE_KEEP_FREE[3] = {7812, 6062, 4000};
constexpr uint16_t CAR_ARCHIVE_KEEP_FREE = 2000;
constexpr uint16_t DG_STAGE_PICTURE_1 = 0x1383;   // drawn once at the start of a stage
constexpr uint16_t DG_STAGE_PICTURE_2 = 0x13DB;
constexpr uint16_t DG_GAME_PALETTE = 0x00CC;

// The stage start of the stage loop, on the kit's game folder.
inline void start_stage(int car, int stage) {
    gfx_test_load_kit();
    gfx_set_palette(DG_GAME_PALETTE);
    sim_harness_use_car(car);
    for (bool& f : amiga) f = false;
    sim_set_drive_poll(sim_harness_poll);
    // A folder per test: ctest runs the tests side by side.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(VN_TEST_OUT) + "/scene_" + test->test_suite_name() + "_" + test->name();
    for (size_t i = std::string(VN_TEST_OUT).size() + 1; i < dir.size(); ++i)
        if (dir[i] == '/') dir[i] = '_';
    std::string err;
    ASSERT_TRUE(kit_write_demo(dir, &err)) << err;
    host_set_game_dir(dir.c_str());
    const uint16_t archives[3] = {DG_ROAD_ARCHIVE_1, DG_ROAD_ARCHIVE_2, DG_ROAD_ARCHIVE_3};
    for (int a = 0; a < 3; ++a) {
        char name[16];
        dg_text(DG_ROAD_ARCHIVE_NAMES[a], name, sizeof name);
        dg_wfar(archives[a], load_archive(name, ROAD_ARCHIVE_KEEP_FREE[a]));
    }
    dg_wfar(DG_CAR_ARCHIVE, load_archive((std::string(kit_car_names[car]) + ".pes").c_str(), CAR_ARCHIVE_KEEP_FREE));
    sim_harness_start_stage(stage);
    stage_enter_install_isr();
    select_screen();
    gfx_set_clip(GFX_SCREEN, 0, 40, 19, 200);
    gfx_clear_clip(8);
    blit_copy_own(dg_rfar(DG_STAGE_PICTURE_1));
    blit_copy_own(dg_rfar(DG_STAGE_PICTURE_2));
}

