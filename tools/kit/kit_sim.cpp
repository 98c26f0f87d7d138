// The demo game's driving data, all of our own invention.
//
// Cars: Alpha is the plain test car (one gear, flat torque, no skids, digit
// dashboard); Bravo a four-speed sports car and Comet a five-speed tourer, both
// with needle dashboards. Roads: five stages; 0 to 2 are driven for fun (bends
// both ways, hills and crests, speed limits, traffic both ways, a radar trap
// with the police, roadside objects), 3 and 4 are short flat straights that the
// whole-game tests drive.
#include "kit/kit_sim.h"

#include "kit/kit_scene.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr const char* OWNER = "sim";
constexpr double KIT_PI = 3.14159265358979323846;

// ---- DGROUP places ----------------------------------------------------------
constexpr uint32_t KIT_BASE_POINTS = 0x029E;     // s16 per stage
constexpr uint32_t KIT_PAR_TIMES = 0x02A8;       // word per stage, seconds
constexpr uint32_t KIT_TRAP_SPEEDS = 0x0A15;     // word per limit class, mph x 256
constexpr uint32_t KIT_TRAFFIC_SPEEDS = 0x0A1B;  // word per limit class, sub-positions per step
constexpr uint32_t KIT_COP_HANDLERS = 0x0A36;    // word per police state
constexpr uint32_t KIT_COP_PATH = 0x0A46;        // byte per police manoeuvre step, 0-48
constexpr uint32_t KIT_STEER_BY_DIR = 0x0A86;    // s8 per drive direction 0-8
constexpr uint32_t KIT_PEDAL_BY_DIR = 0x0AB3;
constexpr uint32_t KIT_SHIFT_BY_DIR = 0x0ABC;  // gear change with the button held
constexpr uint32_t KIT_DRAG = 0x0AC5;          // byte per speed >> 10
constexpr uint32_t KIT_DRIFT_SELECT = 0x205F;  // word per sine step: multiply routine
constexpr uint32_t KIT_SKID_SELECT = 0x206B;
constexpr uint32_t KIT_ENGINE_TONES = 0x2077;  // word per rpm_shown >> 6
constexpr uint32_t KIT_SINE = 0x2297;          // byte per degree, 0-90
constexpr uint32_t KIT_CAR_RECORD = 0x268F;    // the car record (its image copy)
constexpr uint32_t KIT_ROAD_TYPES = 0x2B70;    // 4 bytes per road type
constexpr uint32_t KIT_ROAD_MAPS = 0x2D28;     // the stages' road maps, up to the starts
constexpr uint32_t KIT_STAGE_STARTS = 0x6361;  // word per stage: its first segment

constexpr int KIT_STAGES = 5;
constexpr int KIT_DIRS = 9;
constexpr int KIT_DRAG_ENTRIES = 64;
constexpr int KIT_ENGINE_TONE_ENTRIES = 151;      // rpm_shown up to 9663
constexpr int KIT_SINE_ENTRIES = 91;
constexpr int KIT_ROAD_TYPE_COUNT = 110;
constexpr int KIT_LEAD_IN = 45;                   // segments before the start of driving
constexpr uint8_t KIT_ROAD_END = 0xFF;
constexpr int KIT_COP_PATH_STEPS = 49;

// ---- Input ------------------------------------------------------------------
// Drive directions: 1 up, then clockwise to 8 up-left. Positive steering turns
// left, towards the oncoming lane; up is gas, down the brake; with the button,
// up shifts up and down shifts down.
void put_input(KitModule& m) {
    //                 -  U  UR  R  DR  D  DL  L  UL
    const int8_t steer[KIT_DIRS] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
    const int8_t pedal[KIT_DIRS] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
    const int8_t shift[KIT_DIRS] = {0, 1, 0, 0, 0, -1, 0, 0, 0};
    auto bytes = [](const int8_t* v) { return std::vector<uint8_t>(v, v + KIT_DIRS); };
    kit_dg_put(m, KIT_STEER_BY_DIR, bytes(steer), OWNER);
    kit_dg_put(m, KIT_PEDAL_BY_DIR, bytes(pedal), OWNER);
    kit_dg_put(m, KIT_SHIFT_BY_DIR, bytes(shift), OWNER);
}

// ---- Engine and rolling -----------------------------------------------------
// Rolling drag by speed / 4 mph. Nothing below 60 mph; at 60-63 a hump that
// only a first gear pulls through; above it a drag growing with the square of
// the speed, so that the cars top out around 140-160 mph.
std::vector<uint8_t> drag_table() {
    std::vector<uint8_t> d(KIT_DRAG_ENTRIES, 0);
    d[15] = 192;
    for (int i = 16; i < KIT_DRAG_ENTRIES; ++i) d[size_t(i)] = uint8_t(std::min(255L, std::lround(0.07 * i * i)));
    return d;
}

// Speaker divisors of the engine note: 40 Hz at rest, rising by 1 Hz per 25 rpm
// (72 Hz at idle, 280 Hz at 6000 rpm).
std::vector<uint16_t> engine_tones() {
    std::vector<uint16_t> t(KIT_ENGINE_TONE_ENTRIES);
    for (int i = 0; i < KIT_ENGINE_TONE_ENTRIES; ++i)
        t[size_t(i)] = uint16_t(std::lround(1193182.0 / (40.0 + i * 64 / 25.0)));
    return t;
}

// sin(a) x 255 for a = 0-90 degrees; neighbours differ by 0-5.
std::vector<uint8_t> sine_table() {
    std::vector<uint8_t> s(KIT_SINE_ENTRIES);
    for (int a = 0; a < KIT_SINE_ENTRIES; ++a)
        s[size_t(a)] = uint8_t(std::lround(255.0 * std::sin(a * KIT_PI / 180.0)));
    return s;
}

// The interpolation multiplies the fraction by the step d between neighbouring
// sine entries, naming the multiplier by the address of the game's routine for
// it; d = 0 names none (the result is the entry itself).
void put_interpolation(KitModule& m) {
    kit_dg_words(m, KIT_SKID_SELECT, {0, 0x40BD, 0x4044, 0x404C, 0x4057, 0x4062}, OWNER);
    kit_dg_words(m, KIT_DRIFT_SELECT, {0, 0x41C9, 0x416F, 0x417A, 0x4185, 0x4190}, OWNER);
    kit_dg_put(m, KIT_SINE, sine_table(), OWNER);
}

// ---- Traffic, radar and police ----------------------------------------------
// Limit classes 0, 1, 2 are the 25, 50 and 60 mph signs.
void put_traffic(KitModule& m) {
    kit_dg_words(m, KIT_TRAP_SPEEDS, {35 * 256, 60 * 256, 70 * 256}, OWNER);   // 10 mph over
    kit_dg_words(m, KIT_TRAFFIC_SPEEDS, {24, 45, 55}, OWNER);
    // States: 1 chase, 2 passing, 3 alongside, 5 stopping, 6 leaving; 0, 4, 7 none.
    kit_dg_words(m, KIT_COP_HANDLERS, {0, 0x43A4, 0x4414, 0x4467, 0, 0x44A8, 0x4526, 0}, OWNER);
    // The police car pulls out one lane (16/16) over the first quarter of a
    // manoeuvre, holds it, and cuts back in over the last quarter.
    std::vector<uint8_t> path(KIT_COP_PATH_STEPS);
    for (int i = 0; i < KIT_COP_PATH_STEPS; ++i) {
        const double out = std::min({1.0, i / 12.0, (48 - i) / 12.0});
        path[size_t(i)] = uint8_t(std::lround(16.0 * out * out * (3 - 2 * out)));
    }
    kit_dg_put(m, KIT_COP_PATH, path, OWNER);
}

// ---- Road types ---------------------------------------------------------------
// A road type: width code (0xFF keeps the width in force), curve (positive
// bends right), slope (positive climbs), object byte (bits 0-5 the object, bits
// 6-7 its spawn threshold, or for roadside objects their lateral slot).
struct RoadType {
    uint8_t width = 0xFF;
    int8_t curve = 0;
    int8_t slope = 0;
    uint8_t object = 0;
};

constexpr uint8_t KIT_OBJ_RADAR = 1;
constexpr uint8_t KIT_OBJ_SIGN_RIGHT_TURN = 2, KIT_OBJ_SIGN_LEFT_TURN = 3, KIT_OBJ_SIGN_TWISTY = 4;
constexpr uint8_t KIT_OBJ_SIGN_25 = 5, KIT_OBJ_SIGN_50 = 6, KIT_OBJ_SIGN_60 = 7, KIT_OBJ_SIGN_GAS = 8;
constexpr uint8_t KIT_OBJ_LEFT_SIDE = 0x80;      // signs: on the left of the road
constexpr uint8_t KIT_OBJ_ONCOMING = 16;         // + kind 0-4
constexpr uint8_t KIT_OBJ_AHEAD = 24;            // + kind 0-4 (cars ahead are kinds 5-9)
constexpr uint8_t KIT_OBJ_ROADSIDE = 32;         // + variant 0-3, slot in bits 6-7
constexpr uint8_t KIT_OBJ_HALF_THE_TIME = 0x80;  // spawn threshold 128

// The type numbers, by what the road maps use them for.
constexpr uint8_t KIT_RT_STRAIGHT = 0;         // width 2: the normal road
constexpr uint8_t KIT_RT_BEND_RIGHT = 1;       // 1-5: bends of severity 1-5
constexpr uint8_t KIT_RT_BEND_LEFT = 6;        // 6-10
constexpr uint8_t KIT_RT_SLOPE_UP = 11;        // 11-13: climbs of severity 1-3
constexpr uint8_t KIT_RT_SLOPE_DOWN = 14;      // 14-16
constexpr uint8_t KIT_RT_BEND_SLOPE = 17;      // 17-24: (right, left) x (gentle, sharp) x (up, down)
constexpr uint8_t KIT_RT_SIGN = 25;            // 25-31: signs 2-8 on the right
constexpr uint8_t KIT_RT_SIGN_LEFT = 32;       // 32-34: turn signs on the left
constexpr uint8_t KIT_RT_RADAR = 35;
constexpr uint8_t KIT_RT_RADAR_MOSTLY = 36;    // three times in four
constexpr uint8_t KIT_RT_ONCOMING = 37;        // 37-41 kinds 0-4; 42-46 half the time
constexpr uint8_t KIT_RT_AHEAD = 47;           // 47-51; 52-56 half the time
constexpr uint8_t KIT_RT_ROADSIDE = 57;        // 57-72: variant + 4 x slot
constexpr uint8_t KIT_RT_WIDTH = 73;           // 73-78: width codes 0, 1, 3, 4, 5, 6
constexpr uint8_t KIT_RT_KEEP = 79;            // straight that keeps the width in force
constexpr uint8_t KIT_RT_BEND_ONCOMING = 80;   // 80-84 on a gentle right bend, 85-89 left
constexpr uint8_t KIT_RT_BEND_AHEAD = 90;      // 90-94 right, 95-99 left
constexpr uint8_t KIT_RT_BEND_ROADSIDE = 100;  // 100-103 right, 104-107 left
constexpr uint8_t KIT_RT_GAS_LEFT = 108;
constexpr uint8_t KIT_RT_BEND_RADAR = 109;     // radar on a gentle right bend

constexpr int8_t KIT_BEND_CURVE[6] = {0, 6, 12, 18, 24, 32};   // by severity
constexpr int8_t KIT_SLOPE[4] = {0, 8, 16, 24};
constexpr uint8_t KIT_WIDTH_CODES[6] = {0, 1, 3, 4, 5, 6};

std::vector<RoadType> road_types() {
    std::vector<RoadType> t(KIT_ROAD_TYPE_COUNT);
    t[KIT_RT_STRAIGHT].width = 2;
    for (int s = 1; s <= 5; ++s) {
        t[size_t(KIT_RT_BEND_RIGHT + s - 1)].curve = KIT_BEND_CURVE[s];
        t[size_t(KIT_RT_BEND_LEFT + s - 1)].curve = int8_t(-KIT_BEND_CURVE[s]);
    }
    for (int s = 1; s <= 3; ++s) {
        t[size_t(KIT_RT_SLOPE_UP + s - 1)].slope = KIT_SLOPE[s];
        t[size_t(KIT_RT_SLOPE_DOWN + s - 1)].slope = int8_t(-KIT_SLOPE[s]);
    }
    for (int k = 0; k < 8; ++k) {
        RoadType& r = t[size_t(KIT_RT_BEND_SLOPE + k)];
        r.curve = int8_t((k & 4 ? 24 : 12) * (k & 2 ? -1 : 1));
        r.slope = int8_t(k & 1 ? -16 : 16);
    }
    for (int o = KIT_OBJ_SIGN_RIGHT_TURN; o <= KIT_OBJ_SIGN_GAS; ++o)
        t[size_t(KIT_RT_SIGN + o - 2)].object = uint8_t(o);
    for (int o = KIT_OBJ_SIGN_RIGHT_TURN; o <= KIT_OBJ_SIGN_TWISTY; ++o)
        t[size_t(KIT_RT_SIGN_LEFT + o - 2)].object = uint8_t(KIT_OBJ_LEFT_SIDE | o);
    t[KIT_RT_RADAR].object = KIT_OBJ_RADAR;
    t[KIT_RT_RADAR_MOSTLY].object = 0x40 | KIT_OBJ_RADAR;
    for (int k = 0; k < 5; ++k) {
        t[size_t(KIT_RT_ONCOMING + k)].object = uint8_t(KIT_OBJ_ONCOMING + k);
        t[size_t(KIT_RT_ONCOMING + 5 + k)].object = uint8_t(KIT_OBJ_HALF_THE_TIME | (KIT_OBJ_ONCOMING + k));
        t[size_t(KIT_RT_AHEAD + k)].object = uint8_t(KIT_OBJ_AHEAD + k);
        t[size_t(KIT_RT_AHEAD + 5 + k)].object = uint8_t(KIT_OBJ_HALF_THE_TIME | (KIT_OBJ_AHEAD + k));
        for (int side = 0; side < 2; ++side) {
            const int8_t curve = int8_t(side ? -KIT_BEND_CURVE[1] : KIT_BEND_CURVE[1]);
            RoadType& on = t[size_t(KIT_RT_BEND_ONCOMING + 5 * side + k)];
            on.curve = curve;
            on.object = uint8_t(KIT_OBJ_ONCOMING + k);
            RoadType& ah = t[size_t(KIT_RT_BEND_AHEAD + 5 * side + k)];
            ah.curve = curve;
            ah.object = uint8_t(KIT_OBJ_AHEAD + k);
        }
    }
    for (int slot = 0; slot < 4; ++slot)
        for (int v = 0; v < 4; ++v)
            t[size_t(KIT_RT_ROADSIDE + 4 * slot + v)].object = uint8_t(slot << 6 | (KIT_OBJ_ROADSIDE + v));
    for (int v = 0; v < 4; ++v) {
        t[size_t(KIT_RT_BEND_ROADSIDE + v)] = {0xFF, KIT_BEND_CURVE[1], 0, uint8_t(KIT_OBJ_ROADSIDE + v)};
        t[size_t(KIT_RT_BEND_ROADSIDE + 4 + v)] = {0xFF, int8_t(-KIT_BEND_CURVE[1]), 0,
                                                   uint8_t(1 << 6 | (KIT_OBJ_ROADSIDE + v))};
    }
    for (int k = 0; k < 6; ++k) t[size_t(KIT_RT_WIDTH + k)].width = KIT_WIDTH_CODES[k];
    t[KIT_RT_GAS_LEFT].object = KIT_OBJ_LEFT_SIDE | KIT_OBJ_SIGN_GAS;
    t[KIT_RT_BEND_RADAR] = {0xFF, KIT_BEND_CURVE[1], 0, KIT_OBJ_RADAR};
    return t;
}

void put_road_types(KitModule& m) {
    std::vector<uint8_t> b;
    for (const RoadType& r : road_types())
        b.insert(b.end(), {r.width, uint8_t(r.curve), uint8_t(r.slope), r.object});
    kit_dg_put(m, KIT_ROAD_TYPES, std::move(b), OWNER);
}

// ---- Road maps ----------------------------------------------------------------
// A stage's road, built piece by piece after its lead-in.
class Road {
public:
    Road() : seg_(KIT_LEAD_IN, KIT_RT_STRAIGHT) {}
    const std::vector<uint8_t>& segments() const { return seg_; }

    // Straight road; inside a wide stretch the straights keep its width.
    Road& straight(int n) { return put(wide_ ? KIT_RT_KEEP : KIT_RT_STRAIGHT, n); }
    // One segment of type t (an object, a sign, a width change).
    Road& at(uint8_t t) { return put(t, 1); }
    // A bend of severity 1-5 with two segments of each lower severity on the
    // way in and out; dir +1 right, -1 left.
    Road& bend(int dir, int severity, int n) {
        const uint8_t base = dir > 0 ? KIT_RT_BEND_RIGHT : KIT_RT_BEND_LEFT;
        for (int s = 1; s < severity; ++s) put(uint8_t(base + s - 1), 2);
        put(uint8_t(base + severity - 1), n);
        for (int s = severity - 1; s >= 1; --s) put(uint8_t(base + s - 1), 2);
        return *this;
    }
    // A bend announced by its warning sign 12 segments ahead.
    Road& signed_bend(int dir, int severity, int n) {
        at(uint8_t(KIT_RT_SIGN + (dir > 0 ? KIT_OBJ_SIGN_RIGHT_TURN : KIT_OBJ_SIGN_LEFT_TURN) - 2));
        straight(11);
        return bend(dir, severity, n);
    }
    // Up over a crest, down the far side and level again.
    Road& hill(int severity, int n) {
        put(uint8_t(KIT_RT_SLOPE_UP + severity - 1), n);
        put(uint8_t(KIT_RT_SLOPE_DOWN + severity - 1), 2 * n);
        return put(uint8_t(KIT_RT_SLOPE_UP + severity - 1), n);
    }
    // Down into a dip and up out of it.
    Road& dip(int severity, int n) {
        put(uint8_t(KIT_RT_SLOPE_DOWN + severity - 1), n);
        put(uint8_t(KIT_RT_SLOPE_UP + severity - 1), 2 * n);
        return put(uint8_t(KIT_RT_SLOPE_DOWN + severity - 1), n);
    }
    // A bend over a crest: dir +1 right, -1 left; sharp for curve 24, else 12.
    Road& bend_over_crest(int dir, bool sharp, int n) {
        const int k = (sharp ? 4 : 0) + (dir < 0 ? 2 : 0);
        put(uint8_t(KIT_RT_BEND_SLOPE + k), n);
        put(uint8_t(KIT_RT_BEND_SLOPE + k + 1), 2 * n);
        return put(uint8_t(KIT_RT_BEND_SLOPE + k), n);
    }
    // A wide (or narrow) stretch: the width code holds until the stretch ends.
    Road& width(int k) {
        wide_ = true;
        return at(uint8_t(KIT_RT_WIDTH + k));
    }
    Road& normal_width() {
        wide_ = false;
        return at(KIT_RT_STRAIGHT);
    }
    Road& sign(uint8_t obj) { return at(uint8_t(KIT_RT_SIGN + obj - 2)); }
    Road& oncoming(int kind, bool sometimes = false) {
        return at(uint8_t(KIT_RT_ONCOMING + (sometimes ? 5 : 0) + kind));
    }
    Road& ahead(int kind, bool sometimes = false) { return at(uint8_t(KIT_RT_AHEAD + (sometimes ? 5 : 0) + kind)); }
    Road& roadside(int variant, int slot) { return at(uint8_t(KIT_RT_ROADSIDE + 4 * slot + variant)); }
    // The end: the gas station's sign, then the road runs out.
    Road& finish() {
        sign(KIT_OBJ_SIGN_GAS);
        return straight(40);
    }

private:
    Road& put(uint8_t t, int n) {
        seg_.insert(seg_.end(), size_t(n), t);
        return *this;
    }
    std::vector<uint8_t> seg_;
    bool wide_ = false;
};

// A radar trap in a 50 zone: the sign, the trap 40 segments after its road
// object, and the 60 sign again beyond it.
void speed_trap(Road& r, uint8_t radar_type) {
    r.sign(KIT_OBJ_SIGN_50).straight(20).at(radar_type).straight(30).roadside(1, 0).straight(25);
    r.sign(KIT_OBJ_SIGN_60);
}

// Stage 0: rolling country, gentle bends both ways, first traffic, one trap.
std::vector<uint8_t> stage0() {
    Road r;
    r.straight(3).sign(KIT_OBJ_SIGN_60).straight(40);
    r.roadside(0, 0).straight(30).ahead(0).straight(40);
    r.signed_bend(1, 2, 30).straight(40).oncoming(0).straight(30);
    r.hill(1, 20).straight(20).roadside(2, 1).straight(20);
    r.signed_bend(-1, 2, 40).straight(30).ahead(1).straight(25).oncoming(1, true).straight(30);
    r.bend(1, 1, 40).bend(-1, 1, 40).straight(20);
    speed_trap(r, KIT_RT_RADAR);
    r.straight(30).hill(2, 15).straight(15).roadside(3, 2).straight(25);
    r.signed_bend(1, 3, 30).straight(20).oncoming(2).straight(20).ahead(2, true).straight(30);
    r.dip(1, 20).straight(20).signed_bend(-1, 3, 25).straight(20);
    r.at(uint8_t(KIT_RT_BEND_ONCOMING + 3)).bend(1, 1, 30).straight(30).roadside(0, 3).straight(25);
    r.sign(KIT_OBJ_SIGN_25).straight(10).roadside(1, 0).straight(20).ahead(3).straight(40);
    r.sign(KIT_OBJ_SIGN_60).straight(30).hill(1, 25).straight(20);
    r.finish();
    return r.segments();
}

// Stage 1: hill country with bends over crests, a wide stretch and busier roads.
std::vector<uint8_t> stage1() {
    Road r;
    r.straight(3).sign(KIT_OBJ_SIGN_60).straight(35);
    r.oncoming(3).straight(20).ahead(4).straight(30);
    r.signed_bend(-1, 2, 25).hill(2, 15).straight(15).roadside(2, 0).straight(20);
    r.bend_over_crest(1, false, 15).straight(20).oncoming(0).straight(15).ahead(0, true).straight(25);
    r.width(4).straight(40).ahead(1).straight(20).bend(1, 1, 30).oncoming(4, true).straight(30);
    r.roadside(0, 2).straight(30).normal_width().straight(20);
    r.signed_bend(1, 4, 20).straight(15).signed_bend(-1, 3, 20).straight(30);
    r.dip(2, 15).straight(15).at(uint8_t(KIT_RT_BEND_AHEAD + 5 + 2)).bend(-1, 1, 40).straight(20);
    speed_trap(r, KIT_RT_RADAR_MOSTLY);
    r.hill(3, 10).straight(20).oncoming(2).straight(10).oncoming(1, true).straight(30);
    r.bend_over_crest(-1, true, 12).straight(25).at(uint8_t(KIT_RT_BEND_ROADSIDE + 2)).bend(1, 1, 30);
    r.straight(20).ahead(3).straight(20).ahead(4, true).straight(30);
    r.width(1).straight(15).signed_bend(-1, 2, 30).straight(15).normal_width().straight(25);
    r.sign(KIT_OBJ_SIGN_25).straight(15).roadside(3, 1).straight(10).roadside(2, 3).straight(25);
    r.sign(KIT_OBJ_SIGN_60).straight(20).hill(2, 20).signed_bend(1, 3, 30).straight(30);
    r.oncoming(3, true).straight(20).bend_over_crest(1, true, 12).straight(30);
    r.finish();
    return r.segments();
}

// Stage 2: the mountain pass, twisty and steep, with a trap on the way down.
std::vector<uint8_t> stage2() {
    Road r;
    r.straight(3).sign(KIT_OBJ_SIGN_60).straight(30).ahead(2).straight(30);
    r.at(uint8_t(KIT_RT_SIGN_LEFT + KIT_OBJ_SIGN_TWISTY - 2)).straight(12);
    r.bend(1, 3, 20).bend(-1, 3, 20).bend(1, 4, 15).straight(15).oncoming(4).straight(20);
    r.hill(3, 12).bend_over_crest(-1, true, 12).straight(20).roadside(1, 1).straight(20);
    r.signed_bend(1, 5, 18).straight(12).signed_bend(-1, 5, 18).straight(25);
    r.ahead(0).straight(15).oncoming(1, true).straight(30).width(0).straight(20);
    r.bend(-1, 2, 30).bend(1, 2, 30).normal_width().straight(20);
    r.dip(3, 12).straight(12).at(uint8_t(KIT_RT_BEND_ONCOMING + 5)).bend(-1, 2, 30).straight(20);
    r.sign(KIT_OBJ_SIGN_TWISTY).straight(12).bend(1, 4, 15).bend(-1, 4, 15).bend(1, 3, 15).straight(25);
    speed_trap(r, KIT_RT_RADAR);
    r.hill(2, 18).straight(15).ahead(1).straight(10).ahead(3, true).straight(30);
    r.signed_bend(-1, 4, 25).straight(20).bend_over_crest(1, true, 14).straight(20);
    r.at(uint8_t(KIT_RT_BEND_ROADSIDE + 4 + 3)).bend(-1, 1, 30).straight(25).oncoming(2).straight(30);
    r.width(5).straight(30).ahead(4).straight(30).bend(1, 2, 30).straight(20).normal_width();
    r.hill(1, 25).straight(20).at(KIT_RT_BEND_RADAR).bend(1, 1, 25).straight(30);
    r.signed_bend(1, 5, 15).straight(10).signed_bend(-1, 5, 15).straight(20).oncoming(0, true);
    r.straight(20).sign(KIT_OBJ_SIGN_25).straight(15).roadside(0, 0).straight(15).roadside(3, 3).straight(20);
    r.at(KIT_RT_GAS_LEFT).straight(40);
    return r.segments();
}

// Stages 3 and 4: straight and flat, 200 segments after the lead-in.
std::vector<uint8_t> stage_flat() { return std::vector<uint8_t>(KIT_LEAD_IN + 200, KIT_RT_STRAIGHT); }

// The maps laid out as 0xFF, map 0, 0xFF, map 1, ... 0xFF, so that every map
// ends in an end byte and is preceded by one.
void put_road_maps(KitModule& m) {
    const std::vector<uint8_t> maps[KIT_STAGES] = {stage0(), stage1(), stage2(), stage_flat(), stage_flat()};
    std::vector<uint8_t> b{KIT_ROAD_END};
    std::vector<uint16_t> starts;
    for (const std::vector<uint8_t>& map : maps) {
        starts.push_back(uint16_t(KIT_ROAD_MAPS + b.size()));
        b.insert(b.end(), map.begin(), map.end());
        b.push_back(KIT_ROAD_END);
    }
    kit_dg_put(m, KIT_ROAD_MAPS, std::move(b), OWNER);
    kit_dg_words(m, KIT_STAGE_STARTS, starts, OWNER);
}

// Par times in seconds (about 105 mph on average) and base points, by stage.
void put_stage_scores(KitModule& m) {
    kit_dg_words(m, KIT_PAR_TIMES, {100, 115, 135, 25, 30}, OWNER);
    kit_dg_words(m, KIT_BASE_POINTS, {3, 4, 5, 1, 2}, OWNER);
}

// ---- Car records --------------------------------------------------------------
// Field offsets within the record.
constexpr size_t KIT_REC_TOP_GEAR = 0;      // byte
constexpr size_t KIT_REC_REV_LIMIT = 2;     // word: the engine speed limit, = red line
constexpr size_t KIT_REC_RED_LINE = 4;      // word
constexpr size_t KIT_REC_GRIP = 8;          // s16
constexpr size_t KIT_REC_SPIN = 10;         // byte
constexpr size_t KIT_REC_MARKER = 12;       // words x, y: wheel marker centre
constexpr size_t KIT_REC_RATIOS = 18;       // word per gear 0-6
constexpr size_t KIT_REC_STICK = 32;        // (x, y) words: gears 0-6, then gate positions 0-15
constexpr size_t KIT_REC_GATE = 124;        // byte at 16 d + p
constexpr size_t KIT_REC_GATE_GEAR = 268;   // byte per gate position
constexpr size_t KIT_REC_TORQUE = 284;      // byte per 128 rpm, 0-79 (80 is the dash word's low byte)
constexpr size_t KIT_REC_DASH_KIND = 364;   // word: 1 needles, 0 digits
constexpr size_t KIT_REC_PIVOTS = 366;      // bytes: speed x, y, engine x, y
constexpr size_t KIT_REC_MASKS = 370;       // words: speed mask x, y, engine mask x, y
constexpr size_t KIT_REC_SPEED_TIPS = 378;  // word per mph 0-214: low x, high y
constexpr size_t KIT_REC_RPM_TIPS = 808;    // word per rpm >> 6, 0-214
constexpr int KIT_TIPS = 215;
constexpr int KIT_TORQUE_ENTRIES = 80;
constexpr int KIT_STICK_GEARS = 7;
constexpr int KIT_GATE_POSITIONS = 16;

struct CarSpec {
    uint8_t top_gear;
    uint16_t ratios[KIT_STICK_GEARS];
    uint16_t red_line;
    int16_t grip;
    uint8_t spin;
    uint16_t dash_kind;
    std::vector<std::pair<int, int>> torque;      // (rpm, torque) points, straight between
};

const CarSpec KIT_CARS[KIT_CAR_COUNT] = {
    // Alpha: one gear, torque 128 everywhere, never skids; digit dashboard.
    {1, {0, 0x4000}, 6000, 0x7FFF, 8, 0, {{0, 128}, {10240, 128}}},
    // Bravo: four gears, a strong mid-range; needle dashboard.
    {4, {0, 0x4000, 0x2C00, 0x2000, 0x1800}, 6800, 7000, 12, 1,
     {{0, 110}, {1000, 130}, {2000, 170}, {3000, 205}, {4000, 228}, {4800, 222}, {5600, 175}, {6400, 115},
      {7200, 60}, {10240, 40}}},
    // Comet: five gears, softer; needle dashboard whose needle rests up to 17 mph.
    {5, {0, 0x4800, 0x3400, 0x2800, 0x2000, 0x1A00}, 6800, 6400, 16, 1,
     {{0, 100}, {1500, 125}, {3000, 160}, {4200, 175}, {5200, 160}, {6200, 110}, {7200, 60}, {10240, 40}}},
};

void rec_b(std::vector<uint8_t>& r, size_t at, uint8_t v) { r.at(at) = v; }
void rec_w(std::vector<uint8_t>& r, size_t at, uint16_t v) {
    r.at(at) = uint8_t(v);
    r.at(at + 1) = uint8_t(v >> 8);
}

// Engine: red line (also as the engine speed limit), torque curve, dashboard kind.
void put_engine(std::vector<uint8_t>& r, const CarSpec& c) {
    rec_w(r, KIT_REC_REV_LIMIT, c.red_line);
    rec_w(r, KIT_REC_RED_LINE, c.red_line);
    for (int i = 0; i < KIT_TORQUE_ENTRIES; ++i) {
        const int rpm = i * 128;
        double t = c.torque.back().second;
        for (size_t k = 0; k + 1 < c.torque.size(); ++k) {
            const auto [r0, t0] = c.torque[k];
            const auto [r1, t1] = c.torque[k + 1];
            if (rpm >= r0 && rpm <= r1) {
                t = t0 + double(t1 - t0) * (rpm - r0) / (r1 - r0);
                break;
            }
        }
        rec_b(r, KIT_REC_TORQUE + size_t(i), uint8_t(std::lround(t)));
    }
    rec_w(r, KIT_REC_DASH_KIND, c.dash_kind);
}

// Road holding: grip limit of the skid test and the spin of a skid.
void put_handling(std::vector<uint8_t>& r, const CarSpec& c) {
    rec_w(r, KIT_REC_GRIP, uint16_t(c.grip));
    rec_b(r, KIT_REC_SPIN, c.spin);
}

// The shift gate: an H with the neutral row at y 30, odd gears up (y 6) and
// even gears down (y 54), two gears per column. Every point lies on the
// 6-unit grid of the stick's travel, counted from neutral (60, 30).
constexpr int KIT_NEUTRAL_X = 60, KIT_NEUTRAL_Y = 30, KIT_GATE_UP_Y = 6, KIT_GATE_DOWN_Y = 54;
int gate_columns(const CarSpec& c) { return (c.top_gear + 1) / 2; }
constexpr int KIT_GATE_COLUMN_SPACING = 24;
int column_x(const CarSpec& c, int col) {
    const int cols = std::max(2, gate_columns(c));
    return KIT_NEUTRAL_X - KIT_GATE_COLUMN_SPACING * (cols - 1) / 2 + KIT_GATE_COLUMN_SPACING * col;
}
std::pair<int, int> gear_position(const CarSpec& c, int g) {
    if (g == 0 || g > c.top_gear) return {KIT_NEUTRAL_X, KIT_NEUTRAL_Y};
    return {column_x(c, (g - 1) / 2), g % 2 ? KIT_GATE_UP_Y : KIT_GATE_DOWN_Y};
}

// Sequential stick positions for gears 0-6, then the gate: its positions,
// transitions and the gear of each position.
void put_gearbox(std::vector<uint8_t>& r, const CarSpec& c) {
    rec_b(r, KIT_REC_TOP_GEAR, c.top_gear);
    for (int g = 0; g < KIT_STICK_GEARS; ++g) rec_w(r, KIT_REC_RATIOS + 2 * size_t(g), c.ratios[g]);

    // Gate positions: 0 and 1 neutral at the centre, then the neutral row's
    // points left to right, then the gears.
    struct Pos {
        int x, y, gear;
    };
    std::vector<Pos> pos = {{KIT_NEUTRAL_X, KIT_NEUTRAL_Y, 0}, {KIT_NEUTRAL_X, KIT_NEUTRAL_Y, 0}};
    std::vector<int> row;   // gate positions of the neutral row, left to right
    const int cols = std::max(2, gate_columns(c));
    for (int col = 0; col < cols; ++col) {
        const int x = column_x(c, col);
        if (x == KIT_NEUTRAL_X) continue;
        pos.push_back({x, KIT_NEUTRAL_Y, 0});
    }
    for (size_t p = 1; p < pos.size(); ++p) row.push_back(int(p));
    std::sort(row.begin(), row.end(), [&](int a, int b) { return pos[size_t(a)].x < pos[size_t(b)].x; });
    const size_t first_gear = pos.size();
    for (int g = 1; g <= c.top_gear; ++g) {
        const auto [x, y] = gear_position(c, g);
        pos.push_back({x, y, g});
    }

    constexpr int UP = 1, RIGHT = 3, DOWN = 5, LEFT = 7;
    std::vector<uint8_t> gate(KIT_DIRS * KIT_GATE_POSITIONS);
    for (int d = 0; d < KIT_DIRS; ++d)
        for (int p = 0; p < KIT_GATE_POSITIONS; ++p) gate[size_t(16 * d + p)] = uint8_t(p);   // stay
    auto go = [&](int d, int from, int to) { gate[size_t(16 * d + from)] = uint8_t(to); };
    for (size_t k = 0; k < row.size(); ++k) {
        if (k > 0) go(LEFT, row[k], row[k - 1]);
        if (k + 1 < row.size()) go(RIGHT, row[k], row[k + 1]);
    }
    go(LEFT, 0, gate[size_t(16 * LEFT + 1)]);   // position 0 works as neutral too
    go(RIGHT, 0, gate[size_t(16 * RIGHT + 1)]);
    for (size_t p = first_gear; p < pos.size(); ++p) {
        const int gx = pos[p].x;
        const int neutral = *std::find_if(row.begin(), row.end(), [&](int q) { return pos[size_t(q)].x == gx; });
        const bool up = pos[p].y == KIT_GATE_UP_Y;
        go(up ? UP : DOWN, neutral, int(p));
        go(up ? DOWN : UP, int(p), neutral);
    }
    for (size_t k = 0; k < gate.size(); ++k) rec_b(r, KIT_REC_GATE + k, gate[k]);

    for (int p = 0; p < KIT_GATE_POSITIONS; ++p) {
        const Pos at = size_t(p) < pos.size() ? pos[size_t(p)] : Pos{KIT_NEUTRAL_X, KIT_NEUTRAL_Y, 0};
        rec_b(r, KIT_REC_GATE_GEAR + size_t(p), uint8_t(at.gear));
        rec_w(r, KIT_REC_STICK + 4 * size_t(KIT_STICK_GEARS + p), uint16_t(at.x));
        rec_w(r, KIT_REC_STICK + 4 * size_t(KIT_STICK_GEARS + p) + 2, uint16_t(at.y));
    }
}

// ---- Cockpit geometry (screen positions; fitted to the cockpit pictures) ------

// Sequential stick positions on the gear-box picture, gears 0-6.
void put_stick_positions(std::vector<uint8_t>& r, const CarSpec& c) {
    for (int g = 0; g < KIT_STICK_GEARS; ++g) {
        const auto [x, y] = gear_position(c, g);
        rec_w(r, KIT_REC_STICK + 4 * size_t(g), uint16_t(x));
        rec_w(r, KIT_REC_STICK + 4 * size_t(g) + 2, uint16_t(y));
    }
}

// The cockpit's geometry comes from the cockpit pictures (kit_scene).

// Centre of the steering wheel's marker.
void put_wheel_marker(std::vector<uint8_t>& r, const KitCockpit& k) {
    rec_w(r, KIT_REC_MARKER, uint16_t(k.marker_x));
    rec_w(r, KIT_REC_MARKER + 2, uint16_t(k.marker_y));
}

// The needle pivots, and where the Amiga cockpit puts the dials' masks.
void put_needle_pivots(std::vector<uint8_t>& r, const KitCockpit& k) {
    rec_b(r, KIT_REC_PIVOTS + 0, uint8_t(k.speed_pivot_x));
    rec_b(r, KIT_REC_PIVOTS + 1, uint8_t(k.speed_pivot_y));
    rec_b(r, KIT_REC_PIVOTS + 2, uint8_t(k.rpm_pivot_x));
    rec_b(r, KIT_REC_PIVOTS + 3, uint8_t(k.rpm_pivot_y));
    const int corner = k.needle_len + 4;
    rec_w(r, KIT_REC_MASKS + 0, uint16_t(k.speed_pivot_x - corner));
    rec_w(r, KIT_REC_MASKS + 2, uint16_t(k.speed_pivot_y - corner));
    rec_w(r, KIT_REC_MASKS + 4, uint16_t(k.rpm_pivot_x - corner));
    rec_w(r, KIT_REC_MASKS + 6, uint16_t(k.rpm_pivot_y - corner));
}

// Speed needle tips, one per mph from the dial's first figure.
void put_speed_tips(std::vector<uint8_t>& r, const KitCockpit& k) {
    for (int v = 0; v < KIT_TIPS; ++v)
        rec_w(r, KIT_REC_SPEED_TIPS + 2 * size_t(v),
              kit_scene_dial_tip(k.speed_pivot_x, k.speed_pivot_y, k.needle_len,
                                 double(v + k.dial_first_mph) / k.dial_full_mph));
}

// Engine needle tips, one per 64 rpm.
void put_engine_tips(std::vector<uint8_t>& r, const KitCockpit& k) {
    for (int u = 0; u < KIT_TIPS; ++u)
        rec_w(r, KIT_REC_RPM_TIPS + 2 * size_t(u),
              kit_scene_dial_tip(k.rpm_pivot_x, k.rpm_pivot_y, k.needle_len, u * 64.0 / k.dial_full_rpm));
}

}  // namespace

const char* const kit_car_names[KIT_CAR_COUNT] = {"Alpha", "Bravo", "Comet"};

std::vector<uint8_t> kit_car_record(int car) {
    const CarSpec& c = KIT_CARS[car];
    std::vector<uint8_t> r(KIT_CAR_RECORD_SIZE, 0);
    put_engine(r, c);
    put_handling(r, c);
    put_gearbox(r, c);
    put_stick_positions(r, c);
    const KitCockpit& k = kit_scene_cockpit(car);
    put_wheel_marker(r, k);
    put_needle_pivots(r, k);
    put_speed_tips(r, k);
    put_engine_tips(r, k);
    return r;
}

void kit_sim_items(KitModule& m) {
    put_input(m);
    kit_dg_put(m, KIT_DRAG, drag_table(), OWNER);
    kit_dg_words(m, KIT_ENGINE_TONES, engine_tones(), OWNER);
    put_interpolation(m);
    put_traffic(m);
    put_road_types(m);
    put_road_maps(m);
    put_stage_scores(m);
    // The image's own car record (used when a car has no data file): Alpha's.
    kit_dg_put(m, KIT_CAR_RECORD, kit_car_record(0), OWNER);
}

bool kit_sim_files(const std::string& dir, std::string* err) {
    std::string list;
    for (const char* name : kit_car_names) list += std::string(name) + "\n";
    if (!kit_write_file(dir + "/CARS.TXT", std::vector<uint8_t>(list.begin(), list.end()), err)) return false;
    for (int i = 0; i < KIT_CAR_COUNT; ++i)
        if (!kit_write_file(dir + "/" + kit_car_names[i] + ".bin", kit_car_record(i), err)) return false;
    return true;
}
