// The driving simulation's tick and step. The tick runs on every emulated timer
// tick while a stage is driven; every eighth tick it runs one step, a chain of
// blocks in a fixed order: input, keys, automatic driving, gear change, steering,
// stick travel, engine and pedals, distance and skid test, held lines, segment
// crossings, road objects, traffic, police, and the drops, radar and clock.
// Each block is one routine below that returns the block to run next.
//
// Sign conventions: positive steering turns left, towards the oncoming lane: it
// raises the heading, and a positive heading drifts the car to positive lateral
// positions. A positive curve bends the road right; the heading that follows it
// is -curve.
#include "port/sim.h"

#include <algorithm>

#include "amiga/amiga_opts.h"
#include "platform/input.h"
#include "platform/mem.h"
#include "platform/res.h"
#include "platform/timer.h"
#include "port/sim_amiga.h"

namespace {

SimDrivePoll g_drive_poll = nullptr;
// A step is running. The pause key pumps the host from inside the step's input
// poll, and the pump runs ticks: those only do the timer's own work.
bool g_in_step = false;

constexpr uint16_t RPM_IDLE = 800;
constexpr uint32_t RPM_IDLE_PRODUCT = uint32_t(RPM_IDLE) << 16;  // speed x ratio giving idle
constexpr uint16_t RPM_SHOWN_STEP = 64;
constexpr int16_t HEADING_MAX = 3776;
constexpr int16_t STEER_CATCH_UP = 230;      // towards the road's heading
constexpr int16_t STEER_TURN = 115;          // beyond it
constexpr int STICK_STEP = 6;
constexpr uint16_t BRAKE_DECEL = 772;
constexpr uint16_t SKID_DECEL = 48;
constexpr int16_t EDGE_LEFT = 612;           // beyond: off the road on the oncoming side
constexpr int16_t EDGE_RIGHT = -566;         // below (less the extra room): off the right shoulder
constexpr uint8_t GEARBOX_MODE_SHIFT = 13;
constexpr uint8_t GEARBOX_MODE_DEMO = 10;
constexpr uint16_t DRIVE_DIR_MASK = 0x0F;
constexpr uint16_t DRIVE_BUTTON = 0x10;
constexpr uint16_t DIR_UP = 1;
constexpr uint16_t DIR_DOWN = 5;

// Clutch release and gear engagement: the engine against the road.
constexpr int16_t RPM_JUMP_UP = -2500;       // the engine is forced this much faster: lose speed
constexpr int16_t RPM_DROP = 3500;           // the engine was this much faster: first gear jumps
constexpr uint16_t CLUTCH_SLOW_DOWN = 1280;  // speed lost on a rough release (5 mph)
constexpr uint16_t CLUTCH_DUMP = 7680;       // speed gained on a clutch dump in first (30 mph)
constexpr uint8_t SHIFT_SLOW_DOWN_MPH = 5;
constexpr uint8_t SHIFT_DUMP_MPH = 30;
constexpr uint8_t SQUEAL_SHORT = 3;
constexpr uint8_t SQUEAL_LONG = 18;
constexpr uint16_t FINISH_RPM_COAST = 3000;  // finishing: above it the car only coasts

// Held lines: pulled over or finishing, the car settles between -149 and -101.
constexpr int16_t HOLD_LATERAL_HIGH = -100;
constexpr int16_t HOLD_LATERAL_LOW = -149;
constexpr int16_t HOLD_LATERAL_STEP = 40;

// Traffic.
constexpr int16_t ONCOMING_MEET_LATERAL = 36;  // beyond it the player is in the oncoming lane
constexpr int16_t AHEAD_HIT_LATERAL = 108;     // at or below it the player is in their lane
constexpr uint16_t ONCOMING_SPACING = 8;
constexpr uint16_t AHEAD_SPACING = 6;
constexpr uint16_t AHEAD_HELD_BEHIND = 6;
constexpr uint16_t AHEAD_SPEED_PULLED_OVER = 120;
constexpr uint16_t SPAWN_SLOT_OFFSET = 15;    // a new car appears 15 segments beyond L
constexpr uint16_t RADAR_OFFSET = 40;         // a trap lies 40 segments beyond L
constexpr int16_t DROP_BEHIND = 40;
constexpr int16_t DROP_AHEAD = -60;
constexpr int16_t RADAR_WARN = 8;

// Police.
constexpr uint16_t COP_START_BACK = 10;
constexpr uint16_t COP_START_BACK_AMIGA = 30;
constexpr uint16_t COP_START_SPEED = 60;
constexpr uint16_t COP_SPEED_MAX = 119;
constexpr uint16_t COP_SPEED_GAIN = 2;
constexpr uint16_t COP_BEHIND_CAR = 3;        // rides this far behind a car ahead
constexpr uint16_t COP_TAIL = 3;              // and behind the player
constexpr uint16_t COP_TAIL_AMIGA = 12;
constexpr uint8_t COP_PATIENCE = 120;
constexpr uint8_t COP_PATIENCE_AMIGA = 70;
constexpr uint8_t COP_MANOEUVRE_END = 48;     // cop_timer at the end of passing and alongside
constexpr uint8_t COP_WAIT = 60;
constexpr uint16_t COP_HOLD_AHEAD = 13;
constexpr uint16_t COP_GONE_BEHIND = 36;      // cop_seg - road_seg + 36 outside 0..96: gone
constexpr uint16_t COP_GONE_SPAN = 96;
constexpr uint16_t COP_DRAW_START = 10;
constexpr uint16_t COP_STOP_SPEED_EXTRA = 5;

// The multipliers of the interpolation, named by the DOS game's routine for
// each; the index is k - 1.
constexpr uint16_t SKID_MULTIPLIERS[6] = {0x40BD, 0x4044, 0x404C, 0x4057, 0x4062, 0x40B0};
constexpr uint16_t DRIFT_MULTIPLIERS[6] = {0x41C9, 0x416F, 0x417A, 0x4185, 0x4190, 0x41BC};

// ---- Small readers and writers ----------------------------------------------
uint8_t b(uint16_t off) { return dg_rb(off); }
int8_t sb(uint16_t off) { return int8_t(dg_rb(off)); }
uint16_t w(uint16_t off) { return dg_rw(off); }
int16_t sw(uint16_t off) { return dg_rs(off); }
void set_b(uint16_t off, uint8_t v) { dg_wb(off, v); }
void set_w(uint16_t off, uint16_t v) { dg_ww(off, v); }
void set_sw(uint16_t off, int16_t v) { dg_ww(off, uint16_t(v)); }
void add_w(uint16_t off, int d) { dg_ww(off, uint16_t(dg_rw(off) + d)); }

// 16-bit difference of two segments, as the game compares them.
int16_t seg_diff(uint16_t a, uint16_t b) { return int16_t(uint16_t(a - b)); }

void crash() { set_b(DG_DRIVE_STATE, DRIVE_CRASHED); }
bool finishing() { return b(DG_DRIVE_STATE) == DRIVE_FINISHING; }
bool pulled_over() {
    const uint8_t c = b(DG_COP_STATE);
    return c >= COP_ALONGSIDE && c <= COP_LEAVING;
}
bool clutch_or_neutral() { return b(DG_CLUTCH) != 0 || b(DG_GEAR) == 0; }
bool in_gear_engaged() { return b(DG_GEAR) != 0 && b(DG_CLUTCH) == 0; }

// The road type of a road-type byte: bytes above 109 (the end byte among them)
// have no record and read type 0.
uint8_t road_type(uint8_t byte) { return byte < ROAD_TYPE_COUNT ? byte : 0; }
uint8_t road_type_field(uint8_t type, uint16_t field) {
    return b(uint16_t(DG_ROAD_TYPES + 4 * type + field));
}

// Car slots.
uint16_t slot_at(int k) { return uint16_t(DG_CAR_SLOTS + SLOT_SIZE * k); }
uint16_t slot_seg(int k) { return w(uint16_t(slot_at(k) + SLOT_SEG)); }
uint16_t slot_kind(int k) { return uint16_t(w(uint16_t(slot_at(k) + SLOT_KIND)) / SLOT_KIND_STRIDE); }
void copy_slot(int to, int from) {
    for (uint16_t i = 0; i < SLOT_SIZE; ++i) set_b(uint16_t(slot_at(to) + i), b(uint16_t(slot_at(from) + i)));
}
void put_slot(int k, uint16_t seg, uint16_t kind_offset) {
    set_w(uint16_t(slot_at(k) + SLOT_SEG), seg);
    set_w(uint16_t(slot_at(k) + SLOT_SUB), 0);
    set_w(uint16_t(slot_at(k) + SLOT_KIND), kind_offset);
}

// The stick position of entry k of the car record: gear k, or gate position k - 7.
void stick_target(uint16_t k) {
    set_w(DG_KNOB_TX, w(uint16_t(DG_CAR_STICK + 4 * k)));
    set_w(DG_KNOB_TY, w(uint16_t(DG_CAR_STICK + 4 * k + 2)));
}

// Engine speed from the road: the engine turns with the wheels.
void engine_from_road() {
    const uint32_t product = uint32_t(w(DG_SPEED)) * w(DG_GEAR_RATIO);
    const uint16_t rpm = product < RPM_IDLE_PRODUCT ? RPM_IDLE : uint16_t(product >> 16);
    set_w(DG_RPM, rpm);
    if (rpm > w(DG_CAR_RED_LINE)) crash();   // unsigned: the red line is an engine speed
}

// The engine against the road after a gear is engaged: how much faster the
// engine turned before than the road turns it now.
int16_t engine_drop() {
    const uint16_t old = w(DG_RPM);
    engine_from_road();
    return int16_t(uint16_t(old - w(DG_RPM)));
}

// ---- The blocks -------------------------------------------------------------
enum class Block {
    input, keys, automatic, release_clutch, gear_and_pedal, steering, stick_travel, engine, brake,
    decelerate, coast, drive_force, distance, held_lines, crossing, more_segments, objects, traffic,
    police, drops, done
};

struct Step {
    uint16_t code = 0;       // drive code
    uint16_t decel = 0;      // for decelerate
    int16_t force = 0;       // for drive_force
    uint16_t lookahead = 0;  // L, for objects
};

// Block 1: the drive code.
Block read_input(Step& s, uint16_t drive_code) {
    set_w(DG_LONG_LOAD, 0);
    set_b(DG_PEDAL, 0);
    set_b(DG_STEER, 0);
    s.code = drive_code;
    if (s.code == 0) return Block::automatic;
    // Any key ends the demo; Esc quits.
    if (w(DG_DEMO_MODE) != 0 || (s.code & 0xFF) == 0xFF) {
        set_b(DG_DRIVE_STATE, DRIVE_QUIT);
        return Block::distance;
    }
    if ((s.code >> 8) == 0xFF) return Block::keys;
    return Block::automatic;
}

// Block 2: typed keys. D switches the dashboard, O the shift gate.
Block typed_key(Step& s) {
    const uint8_t ch = toupper_c(uint8_t(s.code));
    if (ch == 'D') set_b(DG_DASH_TOGGLE, b(DG_DASH_TOGGLE) ^ 1);
    if (ch == 'O') {
        set_b(DG_GATE_MODE, b(DG_GATE_MODE) ^ 1);
        if (b(DG_GATE_MODE) == 1) {
            const uint8_t gear = b(DG_GEAR);
            uint8_t pos = 1;
            if (gear != 0) {
                pos = 15;
                for (uint8_t p = 0; p < 16; ++p)
                    if (b(uint16_t(DG_CAR_GATE_GEAR + p)) == gear) {
                        pos = p;
                        break;
                    }
            }
            set_b(DG_GATE_POS, pos);
        }
    }
    s.code = 0;
    return Block::automatic;
}

// Block 3: the car drives itself past the end of the road and in the demo.
Block automatic_driving(Step& s) {
    if (finishing()) {
        // The clock has stopped: take back this step's count. (A car put down
        // past the end has no running clock, and its count stays.)
        if (b(DG_CLOCK_RUNNING)) add_w(DG_ELAPSED, -1);
        s.code = DIR_DOWN;
        if (w(DG_RPM) > FINISH_RPM_COAST) return Block::release_clutch;
        if (b(DG_SHIFTING)) return Block::gear_and_pedal;
        if (b(DG_GEAR) > 1) {
            s.code = DIR_DOWN | DRIVE_BUTTON;
            return Block::gear_and_pedal;
        }
        return b(DG_CLUTCH) ? Block::release_clutch : Block::gear_and_pedal;
    }
    if (w(DG_DEMO_MODE) != 0) {
        set_b(DG_GEARBOX_MODE, GEARBOX_MODE_DEMO);
        s.code = DIR_UP;
        if (uint16_t(w(DG_RPM) + 1000) >= w(DG_CAR_RED_LINE)) {
            if (!b(DG_SHIFTING)) s.code = DIR_UP | DRIVE_BUTTON;
            return Block::gear_and_pedal;
        }
        return Block::release_clutch;
    }
    if (s.code & DRIVE_BUTTON) return Block::gear_and_pedal;
    return Block::release_clutch;
}

// Block 3, step 5: a pending clutch release (the button is up and the stick
// has arrived) puts the engine back on the road.
Block release_clutch() {
    if (!b(DG_CLUTCH) || b(DG_SHIFTING)) return Block::gear_and_pedal;
    set_b(DG_CLUTCH, 0);
    set_b(DG_DASH_DIRTY, 1);
    if (b(DG_GEAR) == 0) return Block::steering;
    const int16_t drop = engine_drop();
    if (drop < RPM_JUMP_UP) {
        add_w(DG_SPEED, -CLUTCH_SLOW_DOWN);
        set_b(DG_SQUEAL_TIMER, SQUEAL_SHORT);
    } else if (drop > RPM_DROP && b(DG_GEAR) == 1) {
        add_w(DG_SPEED, CLUTCH_DUMP);
        set_b(DG_SQUEAL_TIMER, SQUEAL_LONG);
    }
    return Block::steering;
}

// Block 4: with the button, a gear change; without it, the pedal and steering.
Block gear_and_pedal(Step& s) {
    const uint8_t d = uint8_t(s.code & DRIVE_DIR_MASK);
    if (!(s.code & DRIVE_BUTTON)) {
        set_b(DG_SHIFT_LATCHED, 0);
        if (b(DG_SHIFTING)) return Block::steering;   // no pedal or steering while the stick travels
        set_b(DG_CLUTCH, 0);
        set_b(DG_STEER, b(uint16_t(DG_STEER_BY_DIR + d)));
        set_b(DG_PEDAL, b(uint16_t(DG_PEDAL_BY_DIR + d)));
        return Block::steering;
    }
    set_b(DG_CLUTCH, 1);
    set_b(DG_GEARBOX_DIRTY, 1);
    set_b(DG_GEARBOX_MODE, GEARBOX_MODE_SHIFT);
    uint8_t latch = 0;
    if (b(DG_GATE_MODE) == 1 && b(DG_DRIVE_STATE) == DRIVE_DRIVING && b(DG_JOYSTICK_ON) == 1) {
        // Through the gate, on every step while the button and a direction are held.
        if (d != 0) {
            const uint8_t pos = b(uint16_t(DG_CAR_GATE + uint8_t(16 * d + b(DG_GATE_POS))));
            set_b(DG_GATE_POS, pos);
            set_b(DG_GEAR, b(uint16_t(DG_CAR_GATE_GEAR + pos)));
            stick_target(uint16_t(pos + 7));
            set_b(DG_SHIFTING, 1);
            latch = 1;
        }
    } else {
        // Sequential: one gear per press.
        const int8_t delta = sb(uint16_t(DG_SHIFT_BY_DIR + d));
        const uint8_t next = uint8_t(b(DG_GEAR) + delta);
        if (delta != 0 && next <= b(DG_CAR_TOP_GEAR)) {
            latch = 1;
            if (!b(DG_SHIFT_LATCHED) && !b(DG_SHIFTING)) {
                set_b(DG_GEAR, next);
                stick_target(next);
                set_b(DG_SHIFTING, 1);
            }
        }
    }
    set_b(DG_SHIFT_LATCHED, latch);
    return Block::steering;
}

// Block 5: steering turns the heading, quickly back towards the road's.
Block steering() {
    const int8_t steer = sb(DG_STEER);
    const int target = -sw(DG_CURVE);
    int heading = sw(DG_HEADING);
    if (steer > 0) {   // left
        heading = heading < target ? std::min(heading + STEER_CATCH_UP, target)
                                   : std::clamp(heading + STEER_TURN, -int(HEADING_MAX), int(HEADING_MAX));
    } else if (steer < 0) {   // right
        heading = heading > target ? std::max(heading - STEER_CATCH_UP, target)
                                   : std::clamp(heading - STEER_TURN, -int(HEADING_MAX), int(HEADING_MAX));
    }
    set_sw(DG_HEADING, int16_t(heading));
    return Block::stick_travel;
}

int16_t move_towards(int16_t v, int16_t goal) { return int16_t(v < goal ? v + STICK_STEP : v - STICK_STEP); }

// Block 6: the stick travels the H of the gate, 6 units a step; on arrival the
// gear engages.
Block stick_travel() {
    if (!b(DG_SHIFTING)) return Block::engine;
    set_b(DG_GEARBOX_DIRTY, 1);
    set_b(DG_CLOCK_RUNNING, 1);
    int16_t x = sw(DG_KNOB_X), y = sw(DG_KNOB_Y);
    const int16_t tx = sw(DG_KNOB_TX), ty = sw(DG_KNOB_TY);
    const int16_t neutral_y = sw(uint16_t(DG_CAR_STICK + 2));
    bool arrived = false;
    if (x == tx) {
        y = move_towards(y, ty);
        arrived = y == ty;
    } else if (y == neutral_y) {
        x = move_towards(x, tx);
        arrived = x == tx && y == ty;
    } else {
        y = move_towards(y, neutral_y);
    }
    set_sw(DG_KNOB_X, x);
    set_sw(DG_KNOB_Y, y);
    if (!arrived) return Block::engine;

    const uint8_t held = uint8_t(uint16_t(y) >> 8);
    set_b(DG_SHIFTING, held);
    set_b(DG_CLUTCH, held);
    const uint8_t gear = b(DG_GEAR);
    if (gear == 0) return Block::engine;
    set_w(DG_GEAR_RATIO, w(uint16_t(DG_CAR_RATIOS + 2 * gear)));
    set_b(DG_DASH_DIRTY, 1);
    const int16_t drop = engine_drop();
    if (drop < RPM_JUMP_UP) {   // a downshift too low for the speed
        set_b(DG_WHOLE_MPH, uint8_t(b(DG_WHOLE_MPH) - SHIFT_SLOW_DOWN_MPH));
        set_b(DG_SQUEAL_TIMER, SQUEAL_SHORT);
        return Block::brake;
    }
    if (drop <= RPM_DROP) return Block::distance;
    if (gear == 1) {
        set_b(DG_WHOLE_MPH, uint8_t(b(DG_WHOLE_MPH) + SHIFT_DUMP_MPH));
        set_b(DG_SQUEAL_TIMER, SQUEAL_LONG);
    }
    return Block::brake;
}

// Block 7: the engine and the pedal.
Block engine_and_pedal(Step& s) {
    if (clutch_or_neutral()) {
        const uint16_t rpm = w(DG_RPM);
        const uint16_t fallen = rpm > RPM_IDLE + 300 ? uint16_t(rpm - 300) : RPM_IDLE;
        if (fallen != rpm) {
            set_w(DG_RPM, fallen);
            set_b(DG_DASH_DIRTY, 1);
        }
    }
    if (b(DG_SKIDDING)) {
        s.decel = SKID_DECEL;
        return Block::decelerate;
    }
    const int8_t pedal = sb(DG_PEDAL);
    if (pedal == 0) {
        s.force = 0;
        return Block::coast;
    }
    if (pedal < 0) return Block::brake;
    if (pulled_over()) return Block::distance;   // no throttle while being pulled over
    if (b(DG_GEAR) == 0) {
        set_w(DG_RPM, uint16_t(w(DG_RPM) + 800));
        if (w(DG_RPM) > w(DG_CAR_RED_LINE)) crash();
        s.force = pedal;
        return Block::drive_force;
    }
    const uint16_t ratio = w(DG_GEAR_RATIO);
    const uint8_t i = uint8_t(std::min(w(DG_RPM) >> 7, 80));
    const uint8_t whole_ratio = uint8_t((ratio >> 8) + ((ratio >> 7) & 1));   // rounded
    uint16_t force = uint16_t(b(uint16_t(DG_CAR_TORQUE + i)) * whole_ratio);
    if (b(DG_GEAR) == 1) force = uint16_t(force + (force >> 1));   // first gear pulls half as hard again
    s.force = int16_t(force);
    return Block::drive_force;
}

// Block 9: braking or skidding takes speed off.
Block decelerate(const Step& s) {
    set_w(DG_LONG_LOAD, s.decel);
    set_b(DG_DASH_DIRTY, 1);
    const uint16_t speed = w(DG_SPEED);
    set_w(DG_SPEED, speed < s.decel ? 0 : uint16_t(speed - s.decel));
    if (in_gear_engaged()) engine_from_road();
    return Block::distance;
}

// Block 10: no pedal. In gear the speed holds; free of the engine the car rolls.
Block coast() { return clutch_or_neutral() ? Block::drive_force : Block::distance; }

// Block 11: the drive force against the rolling drag.
Block drive_force(const Step& s) {
    const uint16_t speed = w(DG_SPEED);
    const uint8_t drag = b(uint16_t(DG_DRAG + (speed >> 10)));
    const int16_t delta = int16_t(int16_t(uint16_t(s.force - 64 * drag)) >> 6);
    set_w(DG_SPEED, uint16_t(speed + delta));
    set_w(DG_LONG_LOAD, uint16_t(delta < 0 ? -delta : delta));
    set_b(DG_DASH_DIRTY, 1);
    if (in_gear_engaged()) engine_from_road();
    return Block::distance;
}

// Block 12: the distance of the step, and the skid test on entering a segment.
Block distance() {
    set_w(DG_ROAD_SEG_PREV, w(DG_ROAD_SEG));
    const uint8_t step = uint8_t(b(DG_WHOLE_MPH) + (b(DG_SPEED) >> 7));
    set_sw(DG_SEG_SUB, int16_t(sw(DG_SEG_SUB) - step));
    if (sw(DG_SEG_SUB) >= 0) {
        set_b(DG_SEG_CROSSED, 0);
        return Block::traffic;
    }
    set_b(DG_SEG_CROSSED, 1);
    set_w(DG_EFFECT_TONE, TONE_NONE);
    set_b(DG_SKIDDING, 0);
    const int16_t heading = sw(DG_HEADING);
    if (heading >= 0 && heading < 256) return Block::held_lines;
    const uint16_t m = heading < 0 ? uint16_t(-uint16_t(heading)) : uint16_t(heading);
    const uint8_t s = sinq_interp(uint8_t(m >> 8), uint8_t(m), DG_SKID_SELECT);
    uint16_t load = uint16_t(b(DG_WHOLE_MPH) * s + w(DG_LONG_LOAD));
    load = uint16_t((uint16_t(2 * load) >> 2) + 2 * load);   // about 2.5 x load
    if (int16_t(load) >= sw(DG_CAR_GRIP)) {
        set_b(DG_SKIDDING, 1);
        set_w(DG_EFFECT_TONE, TONE_SKID);
    }
    return Block::held_lines;
}

void steer_perfectly() {
    set_b(DG_SKIDDING, 0);
    set_w(DG_YAW_NET, 0);
    set_sw(DG_HEADING, int16_t(-sw(DG_CURVE)));
}

// Block 13: the demo, a car past the end and a car being pulled over follow the road.
Block held_lines() {
    if (w(DG_DEMO_MODE) == 1) steer_perfectly();
    if (finishing() || pulled_over()) {
        const int16_t lat = sw(DG_LATERAL);
        if (lat >= HOLD_LATERAL_HIGH) set_sw(DG_LATERAL, int16_t(lat - HOLD_LATERAL_STEP));
        if (lat < HOLD_LATERAL_LOW) set_sw(DG_LATERAL, int16_t(lat + HOLD_LATERAL_STEP));
        steer_perfectly();
    }
    return Block::crossing;
}

// The car's yaw on crossing a boundary; returns v, the angle that drifts it.
int16_t yaw_at_crossing() {
    const int16_t heading = sw(DG_HEADING), curve = sw(DG_CURVE);
    const int16_t net = int16_t(heading + curve);
    if (!b(DG_SKIDDING)) {
        set_sw(DG_YAW_NET, net);
        set_sw(DG_YAW_SHOWN, net);
        return net;
    }
    const int16_t v = int16_t(int16_t(heading + 2 * curve) >> 1);
    set_sw(DG_YAW_NET, v);
    int16_t spin = int16_t(uint16_t(b(DG_CAR_SPIN) << 8));
    if (heading < 0) spin = int16_t(-spin);
    set_sw(DG_YAW_SHOWN, int16_t(net + (spin >> 3)));
    return v;
}

// The sideways drift of one segment at angle v, and the road edges.
void drift(int16_t v) {
    const uint8_t high = uint8_t(uint16_t(v) >> 8);
    if (high == 0) return;
    uint8_t index, frac;
    if (v > 0) {
        index = high;
        frac = uint8_t(v);
    } else {
        index = uint8_t(-int8_t(high));
        frac = uint8_t(-uint16_t(v));
    }
    int16_t s = sinq_interp(index, frac, DG_DRIFT_SELECT);
    if (v < 0) s = int16_t(-s);
    const int16_t lat = int16_t(sw(DG_LATERAL) + 2 * s);
    set_sw(DG_LATERAL, lat);
    if (lat > EDGE_LEFT) crash();
    if (lat < int16_t(EDGE_RIGHT - sim_amiga_extra_right())) crash();
    set_sw(DG_YAW_NET, std::clamp(sw(DG_YAW_NET), int16_t(-SIM_YAW_MAX), SIM_YAW_MAX));
}

// The road type of a segment the player reaches; past the end of the road
// (while finishing) every segment is a plain one.
uint8_t type_reached(uint16_t seg) {
    if (finishing() && seg >= w(DG_ROAD_END)) return 0;
    return road_type(b(seg));
}

// Block 14: one segment boundary crossed.
Block crossing(Step& s) {
    set_sw(DG_SEG_SUB, int16_t(sw(DG_SEG_SUB) + SIM_SUBS_PER_SEG));
    drift(yaw_at_crossing());

    const uint16_t seg = uint16_t(w(DG_ROAD_SEG) + 1);
    set_w(DG_ROAD_SEG, seg);
    const uint8_t t = type_reached(seg);
    set_sw(DG_CURVE, int16_t(int8_t(road_type_field(t, ROAD_TYPE_CURVE)) * 64));
    const uint8_t o = road_type_field(t, ROAD_TYPE_OBJECT);
    if (o >= OBJ_SIGN_FIRST && o <= OBJ_SIGN_LAST) {
        set_w(DG_LIMIT_INDEX, uint16_t(2 * (o - OBJ_SIGN_FIRST)));
        sim_amiga_sign();
    }
    set_b(DG_SEG_COUNTER, uint8_t(b(DG_SEG_COUNTER) + 1));
    if (finishing()) return Block::more_segments;

    // Forty segments ahead: the end of the road, or a road object.
    const uint16_t ahead = uint16_t(seg + SIM_LOOKAHEAD_SEGS);
    const uint8_t byte = b(ahead);
    if (byte == ROAD_END_BYTE) {
        set_b(DG_DRIVE_STATE, DRIVE_FINISHING);
        set_w(DG_ROAD_END, ahead);
        return Block::traffic;
    }
    if (road_type_field(road_type(byte), ROAD_TYPE_OBJECT) == 0) return Block::more_segments;
    s.lookahead = ahead;
    return Block::objects;
}

// Block 15: a fast car crosses several boundaries in one step.
Block more_segments() { return sw(DG_SEG_SUB) < 0 ? Block::crossing : Block::traffic; }

// The random test of a road object with spawn threshold p (0, 64, 128, 192).
bool spawn_roll(uint8_t p) { return uint8_t(rand8()) >= p; }

// Block 16: the road object at the look-ahead segment L.
Block road_object(const Step& s) {
    const uint16_t at = s.lookahead;
    const uint8_t obj = road_type_field(road_type(b(at)), ROAD_TYPE_OBJECT);
    const uint8_t o = obj & 0x3F;
    const uint8_t p = obj & 0xC0;
    const uint8_t cop = b(DG_COP_STATE);
    if (o == OBJ_RADAR) {
        if (cop == COP_NONE && spawn_roll(p)) set_w(DG_RADAR_SEG, uint16_t(at + RADAR_OFFSET));
    } else if (o >= OBJ_ONCOMING_FIRST && o <= OBJ_ONCOMING_LAST) {
        if (b(DG_ONCOMING_COUNT) != ONCOMING_MAX && cop == COP_NONE && spawn_roll(p)) {
            for (int k = ONCOMING_SLOTS - 1; k > 0; --k) copy_slot(k, k - 1);
            set_b(DG_ONCOMING_COUNT, uint8_t(b(DG_ONCOMING_COUNT) + 1));
            put_slot(0, uint16_t(at + SPAWN_SLOT_OFFSET), uint16_t((o - OBJ_ONCOMING_FIRST) * SLOT_KIND_STRIDE));
        }
    } else if (o >= OBJ_AHEAD_FIRST && o <= OBJ_AHEAD_LAST) {
        if (b(DG_AHEAD_COUNT) != AHEAD_MAX && cop <= COP_PASSING && w(DG_DEMO_MODE) == 0 && spawn_roll(p)) {
            set_b(DG_AHEAD_COUNT, uint8_t(b(DG_AHEAD_COUNT) + 1));
            set_b(DG_COP_SLOT, uint8_t(b(DG_COP_SLOT) + 1));
            for (int k = ONCOMING_SLOTS + AHEAD_MAX - 1; k > ONCOMING_SLOTS; --k) copy_slot(k, k - 1);
            put_slot(ONCOMING_SLOTS, uint16_t(at + SPAWN_SLOT_OFFSET),
                     uint16_t((o - OBJ_AHEAD_FIRST + ONCOMING_SLOTS) * SLOT_KIND_STRIDE));
        }
    } else if (o >= OBJ_ROADSIDE_FIRST && o <= OBJ_ROADSIDE_LAST) {
        set_w(DG_ROADSIDE_SEG, at);
        set_w(DG_ROADSIDE_KIND, uint16_t((p >> 6) << 8 | (o - OBJ_ROADSIDE_FIRST) << 4));
    }
    return Block::more_segments;
}

// The traffic speed of a car, in sub-positions per step.
uint16_t traffic_speed(int k, int ahead) {
    const uint16_t v = w(uint16_t(DG_TRAFFIC_SPEEDS + w(DG_LIMIT_INDEX)));
    return sim_amiga_rules() ? sim_amiga_traffic_speed(v, slot_kind(k), ahead) : v;
}

void crash_into_slot(int k) {
    crash();
    set_w(uint16_t(slot_at(k) + SLOT_SUB), w(DG_SEG_SUB));
    set_w(uint16_t(slot_at(k) + SLOT_SEG), uint16_t(w(DG_ROAD_SEG) + 1));
}

// Oncoming cars drive towards the player; meeting one in the oncoming lane is a crash.
void move_oncoming() {
    const int n = b(DG_ONCOMING_COUNT);
    for (int k = 0; k < n; ++k) {
        const uint16_t at = slot_at(k);
        const uint16_t next_seg = k + 1 < n ? slot_seg(k + 1) : 0;   // before that car moves
        const uint16_t v = traffic_speed(k, 0);
        uint16_t seg = slot_seg(k);
        const int16_t before = seg_diff(seg, w(DG_ROAD_SEG_PREV));
        int16_t sub = int16_t(sw(uint16_t(at + SLOT_SUB)) - v);
        if (sub < 0) {
            seg = uint16_t(seg - 1);
            sub = int16_t(sub + SIM_SUBS_PER_SEG);
        }
        set_w(uint16_t(at + SLOT_SEG), seg);
        set_sw(uint16_t(at + SLOT_SUB), sub);
        const int16_t after = seg_diff(w(DG_ROAD_SEG), seg);
        const bool met = after == 0 || (before < 0) == (after < 0);
        if (met && sw(DG_LATERAL) > ONCOMING_MEET_LATERAL) crash_into_slot(k);
        if (k + 1 < n && seg_diff(slot_seg(k), uint16_t(next_seg + ONCOMING_SPACING)) < 0)
            set_w(uint16_t(at + SLOT_SEG), uint16_t(next_seg + ONCOMING_SPACING));
    }
}

// Cars ahead drive the player's way; catching one up in the player's lane is a crash.
void move_ahead() {
    const int n = b(DG_AHEAD_COUNT);
    for (int i = 0; i < n; ++i) {
        const int k = ONCOMING_SLOTS + i;
        const uint16_t at = slot_at(k);
        const uint16_t v = pulled_over() ? AHEAD_SPEED_PULLED_OVER : traffic_speed(k, 1);
        uint16_t seg = slot_seg(k);
        const int16_t before = seg_diff(seg, w(DG_ROAD_SEG_PREV));
        int16_t sub = int16_t(sw(uint16_t(at + SLOT_SUB)) - v);
        if (sub < -int16_t(SIM_SUBS_PER_SEG)) {
            seg = uint16_t(seg + 2);
            sub = int16_t(sub + 2 * SIM_SUBS_PER_SEG);
        } else if (sub < 0) {
            seg = uint16_t(seg + 1);
            sub = int16_t(sub + SIM_SUBS_PER_SEG);
        }
        if (i > 0) {
            const uint16_t limit = uint16_t(slot_seg(k - 1) - AHEAD_SPACING);
            if (seg_diff(seg, limit) > 0) seg = limit;
        }
        set_w(uint16_t(at + SLOT_SEG), seg);
        set_sw(uint16_t(at + SLOT_SUB), sub);
        const int16_t gap = seg_diff(w(DG_ROAD_SEG), seg);
        if (before > 0 && gap >= -1) {
            if (sw(DG_LATERAL) <= int16_t(AHEAD_HIT_LATERAL - sim_amiga_extra_right())) crash_into_slot(k);
        } else if (before <= 0 && gap < 7) {
            set_w(uint16_t(at + SLOT_SEG), uint16_t(w(DG_ROAD_SEG) - AHEAD_HELD_BEHIND));
        }
    }
}

// Block 17: the squeal, then the traffic.
Block traffic() {
    if (!finishing() && b(DG_SQUEAL_TIMER) > 0) {
        set_b(DG_SQUEAL_TIMER, uint8_t(b(DG_SQUEAL_TIMER) - 1));
        set_w(DG_EFFECT_TONE, TONE_SQUEAL);
    }
    move_oncoming();
    move_ahead();
    return Block::police;
}

// ---- Police (block 18) ------------------------------------------------------
struct Cop {
    uint16_t seg = 0;
    int16_t sub = 0;
    bool check_gone = true;   // the stopping car held ahead, or hit, stays whatever its distance
};

void cop_move(Cop& c, uint16_t v) {
    c.sub = int16_t(c.sub - v);
    if (c.sub < -int16_t(SIM_SUBS_PER_SEG)) {
        c.seg = uint16_t(c.seg + 2);
        c.sub = int16_t(c.sub + 2 * SIM_SUBS_PER_SEG);
    } else if (c.sub < 0) {
        c.seg = uint16_t(c.seg + 1);
        c.sub = int16_t(c.sub + SIM_SUBS_PER_SEG);
    }
}

// The police car has caught up the car ahead of it: it starts passing.
void cop_reach_car_ahead(Cop& c) {
    const uint8_t slot = b(DG_COP_SLOT);
    if (slot == 0) return;
    const uint16_t behind_car = uint16_t(slot_seg(ONCOMING_SLOTS + slot - 1) - COP_BEHIND_CAR);
    if (seg_diff(behind_car, c.seg) <= 0) {
        set_b(DG_COP_STATE, COP_PASSING);
        c.seg = behind_car;
    }
}

void cop_chase(Cop& c) {
    const bool amiga_cops = amiga[AMIGA_COPS];
    if (!amiga_cops) {
        const uint16_t faster = uint16_t(w(DG_COP_SPEED) + COP_SPEED_GAIN);
        if (faster <= COP_SPEED_MAX) set_w(DG_COP_SPEED, faster);
    }
    cop_move(c, w(DG_COP_SPEED));
    cop_reach_car_ahead(c);
    const uint16_t tail = amiga_cops ? COP_TAIL_AMIGA : COP_TAIL;
    const uint8_t patience = amiga_cops ? COP_PATIENCE_AMIGA : COP_PATIENCE;
    const uint16_t tail_seg = uint16_t(w(DG_ROAD_SEG) - tail);
    if (seg_diff(c.seg, tail_seg) < 0) {
        set_b(DG_COP_PATIENCE, patience);
        return;
    }
    // Close behind the player: it tails, then pulls alongside.
    c.seg = tail_seg;
    c.sub = sw(DG_SEG_SUB);
    if (amiga_cops && sim_amiga_near_end()) {
        set_b(DG_COP_PATIENCE, patience);
        return;
    }
    set_b(DG_COP_PATIENCE, uint8_t(b(DG_COP_PATIENCE) - 1));
    if (w(DG_SPEED) == 0 || b(DG_COP_PATIENCE) == 0) set_b(DG_COP_STATE, COP_ALONGSIDE);
}

void cop_passing(Cop& c) {
    if (b(DG_ONCOMING_COUNT) != 0) return;   // waits for the oncoming lane to clear
    const uint8_t k = uint8_t(b(DG_COP_SLOT) - 1);
    const uint8_t t = uint8_t(b(DG_COP_TIMER) + 2);
    set_b(DG_COP_TIMER, t);
    set_w(DG_COP_LATERAL, b(uint16_t(DG_COP_PATH + t)));
    c.seg = uint16_t(slot_seg(ONCOMING_SLOTS + k) - COP_BEHIND_CAR + t / 8);
    c.sub = sw(uint16_t(slot_at(ONCOMING_SLOTS + k) + SLOT_SUB));
    if (t == COP_MANOEUVRE_END) {
        set_b(DG_COP_STATE, COP_CHASING);
        set_b(DG_COP_TIMER, 0);
        set_b(DG_COP_SLOT, k);
    }
}

void cop_alongside(Cop& c) {
    const uint8_t t = uint8_t(b(DG_COP_TIMER) + 1);
    set_b(DG_COP_TIMER, t);
    set_w(DG_COP_LATERAL, b(uint16_t(DG_COP_PATH + t)));
    const int offset = amiga[AMIGA_COPS] ? 25 * t / 48 - 12 : t / 8 - 3;
    c.seg = uint16_t(w(DG_ROAD_SEG) + offset);
    c.sub = sw(DG_SEG_SUB);
    if (t == COP_MANOEUVRE_END) {
        set_b(DG_COP_STATE, COP_STOPPING);
        set_b(DG_COP_TIMER, COP_WAIT);
        set_w(DG_COP_SPEED, uint16_t(b(DG_WHOLE_MPH) + COP_STOP_SPEED_EXTRA));
    }
}

void cop_stopping(Cop& c) {
    if (b(DG_COP_TIMER) > 0) {
        set_b(DG_COP_TIMER, uint8_t(b(DG_COP_TIMER) - 1));
    } else {
        // Slowing down; a police car held to a standing player's speed has
        // already stopped (without this it would count down from 0 to 65535
        // and never stop, and the player would stay pulled over for good).
        const uint16_t speed = w(DG_COP_SPEED);
        set_w(DG_COP_SPEED, speed == 0 ? 0 : uint16_t(speed - 1));
        if (w(DG_COP_SPEED) == 0) {
            set_b(DG_COP_STATE, COP_LEAVING);
            set_b(DG_COP_TIMER, COP_WAIT);
            set_w(DG_SPEED, 0);
        }
    }
    cop_move(c, w(DG_COP_SPEED));
    const int16_t lead = seg_diff(c.seg, w(DG_ROAD_SEG));
    if (lead >= int16_t(COP_HOLD_AHEAD)) {
        // Too far ahead: it waits for the player.
        c.seg = uint16_t(w(DG_ROAD_SEG) + COP_HOLD_AHEAD);
        c.sub = sw(DG_SEG_SUB);
        set_w(DG_COP_SPEED, std::min<uint16_t>(w(DG_COP_SPEED), b(DG_WHOLE_MPH)));
        c.check_gone = false;
    } else if (lead <= 0) {
        // The player has driven into the police car: that ends the game.
        crash();
        set_w(DG_LIVES, 1);
        c.seg = uint16_t(w(DG_ROAD_SEG) + 1);
        c.sub = sw(DG_SEG_SUB);
        c.check_gone = false;
    }
}

void cop_leaving(Cop& c) {
    if (b(DG_COP_TIMER) > 0) {
        set_b(DG_COP_TIMER, uint8_t(b(DG_COP_TIMER) - 1));
        return;
    }
    set_w(DG_COP_SPEED, uint16_t(w(DG_COP_SPEED) + 1));
    cop_move(c, w(DG_COP_SPEED));
}

Block police() {
    const uint8_t state = b(DG_COP_STATE);
    if (state == COP_NONE) return Block::drops;
    Cop c{w(DG_COP_SEG), sw(DG_COP_SUB)};
    switch (w(uint16_t(DG_COP_HANDLERS + 2 * state))) {
    case COP_SEL_CHASE: cop_chase(c); break;
    case COP_SEL_PASSING: cop_passing(c); break;
    case COP_SEL_ALONGSIDE: cop_alongside(c); break;
    case COP_SEL_STOPPING: cop_stopping(c); break;
    case COP_SEL_LEAVING: cop_leaving(c); break;
    default: return Block::drops;   // no handler: the police does nothing this step
    }
    set_w(DG_COP_SEG, c.seg);
    set_sw(DG_COP_SUB, c.sub);
    if (c.check_gone && uint16_t(c.seg - w(DG_ROAD_SEG) + COP_GONE_BEHIND) > COP_GONE_SPAN)
        set_b(DG_COP_STATE, COP_NONE);
    return Block::drops;
}

// ---- Block 19 ---------------------------------------------------------------
// The last car of a list is dropped once it is more than 40 segments behind.
void drop_last_behind(uint16_t count_at, int first_slot) {
    const uint8_t n = b(count_at);
    if (n == 0) return;
    const int k = first_slot + n - 1;
    if (seg_diff(w(DG_ROAD_SEG), slot_seg(k)) <= DROP_BEHIND) return;
    set_w(uint16_t(slot_at(k) + SLOT_SEG), 0);
    set_b(count_at, uint8_t(n - 1));
}

// The first car ahead is dropped once it is more than 60 segments ahead.
void drop_far_ahead() {
    const uint8_t n = b(DG_AHEAD_COUNT);
    if (n == 0 || seg_diff(w(DG_ROAD_SEG), slot_seg(ONCOMING_SLOTS)) >= DROP_AHEAD) return;
    const uint8_t left = uint8_t(n - 1);
    set_b(DG_AHEAD_COUNT, left);
    for (int i = 0; i < left; ++i) copy_slot(ONCOMING_SLOTS + i, ONCOMING_SLOTS + i + 1);
    set_w(uint16_t(slot_at(ONCOMING_SLOTS + left) + SLOT_SEG), 0);
}

// A tripped radar, once passed, sends the police after the player.
void start_chase() {
    const bool amiga_cops = amiga[AMIGA_COPS];
    const uint16_t from = uint16_t(w(DG_ROAD_SEG) - (amiga_cops ? COP_START_BACK_AMIGA : COP_START_BACK));
    uint8_t in_front = 0;
    while (in_front < b(DG_AHEAD_COUNT) && in_front < AHEAD_MAX && slot_seg(ONCOMING_SLOTS + in_front) >= from)
        ++in_front;
    set_b(DG_COP_SLOT, in_front);
    set_w(DG_COP_SEG, from);
    set_b(DG_COP_STATE, COP_CHASING);
    set_w(DG_COP_SPEED, amiga_cops ? sim_amiga_cop_speed() : COP_START_SPEED);
    set_w(DG_COP_LATERAL, 0);
    set_w(DG_COP_SUB, 0);
    set_b(DG_COP_TIMER, 0);
    set_w(DG_COP_DRAW_INDEX, COP_DRAW_START);
}

void radar() {
    const uint16_t trap_seg = w(DG_RADAR_SEG);
    if (trap_seg == 0) return;
    const uint16_t seg = w(DG_ROAD_SEG);
    if (trap_seg < seg) {
        set_w(DG_RADAR_SEG, 0);
        if (b(DG_COP_STATE) != COP_NONE) start_chase();
        return;
    }
    if (seg_diff(trap_seg, seg) > RADAR_WARN) return;
    uint16_t trap = w(uint16_t(DG_TRAP_SPEEDS + w(DG_LIMIT_INDEX)));
    if (sim_amiga_rules()) trap = sim_amiga_trap_speed(trap);
    if (w(DG_SPEED) >= trap) set_b(DG_COP_STATE, COP_TRIPPED);
}

Block drops_radar_clock() {
    drop_last_behind(DG_ONCOMING_COUNT, 0);
    drop_last_behind(DG_AHEAD_COUNT, ONCOMING_SLOTS);
    drop_far_ahead();
    radar();
    if (w(DG_ROADSIDE_SEG) < w(DG_ROAD_SEG)) set_w(DG_ROADSIDE_SEG, 0);
    if (w(DG_ELAPSED) > SIM_ELAPSED_MAX) set_w(DG_ELAPSED, SIM_ELAPSED_MAX);
    return Block::done;
}

Block run_block(Block block, Step& s, uint16_t drive_code) {
    switch (block) {
    case Block::input: return read_input(s, drive_code);
    case Block::keys: return typed_key(s);
    case Block::automatic: return automatic_driving(s);
    case Block::release_clutch: return release_clutch();
    case Block::gear_and_pedal: return gear_and_pedal(s);
    case Block::steering: return steering();
    case Block::stick_travel: return stick_travel();
    case Block::engine: return engine_and_pedal(s);
    case Block::brake: s.decel = BRAKE_DECEL; return Block::decelerate;
    case Block::decelerate: return decelerate(s);
    case Block::coast: return coast();
    case Block::drive_force: return drive_force(s);
    case Block::distance: return distance();
    case Block::held_lines: return held_lines();
    case Block::crossing: return crossing(s);
    case Block::more_segments: return more_segments();
    case Block::objects: return road_object(s);
    case Block::traffic: return traffic();
    case Block::police: return police();
    case Block::drops: return drops_radar_clock();
    case Block::done: break;
    }
    return Block::done;
}

}  // namespace

void sim_set_drive_poll(SimDrivePoll poll) { g_drive_poll = poll; }

void sim_step(uint16_t drive_code) {
    Step s;
    for (Block block = Block::input; block != Block::done;) block = run_block(block, s, drive_code);
}

void sim_timer_isr() {
    timer_isr();
    if (g_in_step) return;
    if (dg_rb(DG_PAUSED) || b(DG_DRIVE_STATE) == DRIVE_CRASHED) return;

    const uint16_t rpm = w(DG_RPM), shown = w(DG_RPM_SHOWN);
    const uint16_t next = shown < rpm ? uint16_t(std::min<uint32_t>(shown + RPM_SHOWN_STEP, rpm))
                                      : uint16_t(std::max<int32_t>(int32_t(shown) - RPM_SHOWN_STEP, rpm));
    set_w(DG_RPM_SHOWN, next);
    set_w(DG_ENGINE_TONE, w(uint16_t(DG_ENGINE_TONES + 2 * (next >> 6))));

    add_w(DG_TICK_COUNT, 1);
    if (w(DG_TICK_COUNT) % SIM_TICKS_PER_STEP != 0) return;
    if (b(DG_CLOCK_RUNNING)) add_w(DG_ELAPSED, 1);
    g_in_step = true;
    const uint16_t code = g_drive_poll ? g_drive_poll() : input_poll_drive();
    sim_step(code);
    g_in_step = false;
}

uint8_t sinq_interp(uint8_t index, uint8_t frac, uint16_t select_table) {
    const uint8_t a = dg_rb(uint16_t(DG_SINE + index));
    const uint8_t next = dg_rb(uint16_t(DG_SINE + index + 1));
    const uint8_t d = uint8_t(next - a);
    const uint16_t selector = dg_rw(uint16_t(select_table + 2 * d));
    const uint16_t* routines = select_table == DG_SKID_SELECT ? SKID_MULTIPLIERS : DRIFT_MULTIPLIERS;
    for (int k = 1; k <= 6; ++k)
        if (selector == routines[k - 1]) return uint8_t(a + (k * frac) / 256);
    return a;
}

void snapshot_sim_state() {
    for (uint16_t i = 0; i < DG_SNAP_SLOTS_SIZE; ++i)
        dg_wb(uint16_t(DG_SNAP_SLOTS + i), dg_rb(uint16_t(DG_CAR_SLOTS + i)));
    dg_ww(DG_SNAP_COUNTS, dg_rw(DG_ONCOMING_COUNT));
    dg_wb(DG_SNAP_COP_STATE, dg_rb(DG_COP_STATE));
    dg_ww(DG_SNAP_COP_SEG, dg_rw(DG_COP_SEG));
    dg_ww(DG_SNAP_COP_LATERAL, dg_rw(DG_COP_LATERAL));
    dg_ww(DG_SNAP_COP_SUB, dg_rw(DG_COP_SUB));
    dg_ww(DG_SNAP_ROAD_SEG, dg_rw(DG_ROAD_SEG));
    dg_ww(DG_SNAP_ROAD_SEG2, dg_rw(DG_ROAD_SEG));
    dg_ww(DG_SNAP_SEG_SUB, dg_rw(DG_SEG_SUB));
}
