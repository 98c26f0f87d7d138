// Test helper: the driving simulation without a window. mem holds the demo
// kit's load module and one of its car records; a stage is started the way the
// stage loop starts it (without its buffers and the timer hand-over); a step
// is eight calls of the tick handler with an injected drive code in place of
// the input poll.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "amiga/amiga_opts.h"
#include "kit/kit_sim.h"
#include "kit_fixture.h"
#include "platform/mem.h"
#include "port/sim.h"
#include "port/sim_amiga.h"

inline uint16_t& sim_harness_code() {
    static uint16_t code = 0;
    return code;
}
inline uint16_t sim_harness_poll() { return sim_harness_code(); }

// Copies car `car`'s record (as its data file holds it) into the car record.
inline void sim_harness_use_car(int car) {
    const std::vector<uint8_t> rec = kit_car_record(car);
    std::memcpy(mem + MEM_DGROUP_BASE + DG_CAR, rec.data(), rec.size());
}

// A fresh mem with the kit's module and car `car`, no Amiga feature, and the
// step's drive code taken from sim_harness_step.
inline void sim_harness_load(int car = 0) {
    test_load_kit_module();
    sim_harness_use_car(car);
    for (bool& f : amiga) f = false;
    sim_set_drive_poll(sim_harness_poll);
}

// Puts the car at the start of stage `stage`.
inline void sim_harness_start_stage(int stage) {
    dg_ww(DG_STAGE, uint16_t(stage));
    stage_init_road_ptr();
    reset_car_state();
    sim_amiga_stage_begin();
}

// No rolling drag at any speed (for exact speeds).
inline void sim_harness_no_drag() {
    for (uint16_t i = 0; i < 64; ++i) dg_wb(uint16_t(DG_DRAG + i), 0);
}

// Gear `gear` engaged with the car's ratio for it.
inline void sim_harness_engage(uint8_t gear) {
    dg_wb(DG_GEAR, gear);
    dg_ww(DG_GEAR_RATIO, dg_rw(uint16_t(DG_CAR_RATIOS + 2 * gear)));
}

// One step: eight ticks with drive code `code`. (While paused or crashed the
// ticks do no step.)
inline void sim_harness_step(uint16_t code) {
    sim_harness_code() = code;
    for (uint16_t i = 0; i < SIM_TICKS_PER_STEP; ++i) sim_timer_isr();
}
