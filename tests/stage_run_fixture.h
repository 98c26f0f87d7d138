// Test entry point: a run of the game from the kit's folder on the headless
// backend, without the menus. It writes the demo folder, loads its VNEGA.EXE
// with the real loader, opens the host, does the game's own set-up (EGA,
// timer, resource manager, palette, input mode, tunes, work buffer, car list)
// and sets the car index; the caller then runs run_game. A test helper, not a
// mode of the game.
#pragma once

#include <string>

#include "kit/kit.h"
#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/mem.h"
#include "platform/platform_headless.h"
#include "port/flow.h"

namespace stage_run {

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
    flow_setup();
    dg_ww(DG_CAR_INDEX, uint16_t(car));
    return true;
}

}  // namespace stage_run
