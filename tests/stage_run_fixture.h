// Test entry point: a run of the game from the kit's folder on the headless
// backend, without the menus. It writes the demo folder, loads its VNEGA.EXE
// with the real loader, opens the host, does the game's own set-up (EGA,
// timer, resource manager, palette, input mode, tunes, work buffer, car list)
// and sets the car index; the caller then runs run_game. A test helper, not a
// mode of the game.
#pragma once

#include <filesystem>
#include <string>

#include "kit/kit.h"
#include "kit/kit_art.h"
#include "kit/kit_codec.h"
#include "kit/kit_shape.h"
#include "kit/kit_stage.h"
#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/mem.h"
#include "platform/platform_headless.h"
#include "port/flow.h"

namespace stage_run {

// A showroom archive "<car>sb.pes" holding only the results' car picture, for
// a folder whose kit has none yet.
inline bool write_showroom_stand_in(const std::string& dir, const std::string& car, std::string* err) {
    const std::string path = dir + "/" + car + "sb.pes";
    if (std::filesystem::exists(path)) return true;
    KitPicture pic(96, 40);
    pic.fill_rect(4, 14, 88, 16, KC_LRED);
    pic.fill_rect(24, 2, 48, 14, KC_LRED);
    pic.fill_rect(30, 5, 16, 9, KC_LCYAN);
    pic.fill_rect(50, 5, 16, 9, KC_LCYAN);
    pic.disc(22, 30, 8, KC_BLACK);
    pic.disc(74, 30, 8, KC_BLACK);
    const std::vector<uint8_t> archive =
        kit_packed_file(8, kit_archive_build({{KIT_RESULTS_CAR_PICTURE, kit_shape_picture(pic, {0, 0, 200, 128})}}));
    return kit_write_file(path, archive, err);
}

// Everything up to the run: false with a message when a step fails.
inline bool open_game(const std::string& dir, int car, std::string* err) {
    if (!kit_write_demo(dir, err)) return false;
    char msg[256];
    if (!mem_load_exe((dir + "/VNEGA.EXE").c_str(), msg, sizeof msg)) {
        *err = msg;
        return false;
    }
    headless_reset();
    plat_select(plat_headless());
    kb_init(KB_SET_DOS);
    if (!host_init(dir.c_str(), 1)) {
        *err = "host_init failed";
        return false;
    }
    // The car list's file name, where the kit has none yet.
    if (!dg_rb(DG_CARS_FILE_NAME)) {
        const char* name = "CARS.TXT";
        for (uint16_t i = 0; i <= 8; ++i) dg_wb(uint16_t(DG_CARS_FILE_NAME + i), uint8_t(name[i]));
    }
    flow_setup();
    char car_name[32];
    flow_car_name(car, car_name, sizeof car_name);
    if (!write_showroom_stand_in(dir, car_name, err)) return false;
    dg_ww(DG_CAR_INDEX, uint16_t(car));
    return true;
}

}  // namespace stage_run
