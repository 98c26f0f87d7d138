// Test entry point: a run of the game from the kit's folder on the headless
// backend, without the menus. It writes the demo folder, loads its VNEGA.EXE
// with the real loader, opens the host, does the game's own set-up (EGA,
// timer, resource manager, palette, input mode, the sound archive's tunes and
// the work buffer), puts the car list in DGROUP as the car list loader does,
// sets the car index and calls run_game. A test helper, not a mode of the game.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "kit/kit.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/keybind.h"
#include "platform/mem.h"
#include "platform/platform_headless.h"
#include "platform/res.h"
#include "platform/timer.h"
#include "port/flow_stage.h"
#include "port/sim.h"

namespace stage_run {

constexpr uint16_t DG_SOUND_ARCHIVE_NAME = 0x0045;
constexpr uint16_t SOUND_ARCHIVE_FREE_PARAS = 0x26D1;
constexpr uint16_t DG_TUNE_NAMES[4] = {0x004F, 0x0054, 0x0059, 0x005E};
constexpr uint16_t DG_TUNES[4] = {0x8090, 0x78E8, 0x7906, 0x7B2A};
constexpr uint16_t DG_GAME_PALETTE = 0x00CC;
constexpr uint16_t DG_DEFAULT_PALETTE = 0x637C;
constexpr uint16_t DG_CAR_LIST_COUNT = 0x0088;
constexpr uint16_t DG_CAR_NAME_TEXTS = 0x7F64;
constexpr size_t CAR_LINE_MAX = 29;

// The car list "CARS.TXT" of the folder into DGROUP: names packed from 0x7F64,
// their offsets from 0x78F2, the count at 0x0088.
inline bool put_car_list(const std::string& dir, std::string* err) {
    std::ifstream in(dir + "/CARS.TXT", std::ios::binary);
    if (!in) {
        *err = "no CARS.TXT";
        return false;
    }
    std::string line;
    uint16_t at = DG_CAR_NAME_TEXTS, n = 0;
    while (n < STAGE_MAX_CARS && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = line.substr(0, CAR_LINE_MAX - 1);
        dg_ww(uint16_t(DG_CAR_NAMES + 2 * n), at);
        for (char ch : line) dg_wb(at++, uint8_t(ch));
        dg_wb(at++, 0);
        ++n;
    }
    dg_ww(DG_CAR_LIST_COUNT, n);
    return true;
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
    gfx_init();
    timer_init();
    mem_init();
    gfx_init_ega();
    bool game_palette = false;
    for (uint16_t i = 0; i < 17; ++i) game_palette |= dg_rb(uint16_t(DG_GAME_PALETTE + i)) != 0;
    gfx_set_palette(game_palette ? DG_GAME_PALETTE : DG_DEFAULT_PALETTE);
    input_set_mode(INPUT_MODE_STICK_ONCE);
    timer_install_menu();

    char name[32];
    dg_text(DG_SOUND_ARCHIVE_NAME, name, sizeof name);
    const FarPtr sounds = load_raw_archive(name, SOUND_ARCHIVE_FREE_PARAS);
    for (int i = 0; i < 4; ++i) {
        char tune[5];
        dg_text(DG_TUNE_NAMES[i], tune, sizeof tune);
        dg_wfar(DG_TUNES[i], res_find(sounds, tune));
    }
    dg_wfar(DG_WORK_BUF, gfx_create_buffer(40, 200, 0x0F));
    dg_wd(DG_SCORE, 0);
    dg_ww(DG_DEMO_MODE, 0);
    if (!put_car_list(dir, err)) return false;
    dg_ww(DG_CAR_INDEX, uint16_t(car));
    return true;
}

}  // namespace stage_run
