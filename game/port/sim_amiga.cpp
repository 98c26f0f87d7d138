// The Amiga release's driving rules: traffic speeds, radar thresholds, the
// police car's speed and the road width. The simulation step calls these hooks
// at fixed points; with none of the features traffic, cops, wide-roads and
// signs they give the DOS values, so the step runs the DOS rules unchanged.
#include "port/sim_amiga.h"

#include <optional>

#include "amiga/amiga_opts.h"
#include "platform/mem.h"
#include "port/sim.h"

namespace {

// A speed-limit sign has been passed in this stage.
bool sign_seen = false;

// Speed limits in mph by limit class (limit_index / 2).
constexpr uint16_t DOS[3] = {25, 50, 60};     // the DOS game's signs
constexpr uint16_t AMIGA[3] = {30, 55, 65};   // the Amiga release's
// Oncoming cars of kinds 0-4 before the first sign of a stage, sub-positions per step.
constexpr uint16_t FIRST[5] = {43, 51, 59, 39, 31};
constexpr uint16_t FIRST_AHEAD = 43;          // cars ahead (and any other kind) before the first sign

constexpr int WIDTH_SCAN_SEGS = 600;          // the width scan looks back at most this far
constexpr uint16_t NEAR_END_SEGS = 440;       // the police's near-end look-ahead, beyond road_seg
constexpr uint8_t WIDTH_NONE = 0xFF;          // a road type that keeps the width in force
constexpr double EXTRA_RIGHT_SCALE = 540.0;   // lateral units per unit of width factor over 1

// Limit class index 0-2; a limit_index above 5 counts as the top class.
int limit_class() {
    const uint16_t li = dg_rw(DG_LIMIT_INDEX);
    return li > 5 ? 2 : li / 2;
}

uint16_t limit_mph() { return amiga[AMIGA_SIGNS] ? AMIGA[limit_class()] : DOS[limit_class()]; }

// Goes back from segment seg over at most 600 road-type bytes (offsets wrap at
// 16 bits) and returns the first width code: a width set by one road type holds
// until a later one sets another. An 0xFF other than the first ends the road
// behind, and with it the scan; types above 109 and types without a width code
// are passed over.
std::optional<uint8_t> width_scan(uint16_t seg) {
    for (int k = 0; k < WIDTH_SCAN_SEGS; ++k) {
        const uint8_t t = dg_rb(uint16_t(seg - k));
        if (t == ROAD_END_BYTE && k > 0) return std::nullopt;
        if (t >= ROAD_TYPE_COUNT) continue;
        const uint8_t w = dg_rb(uint16_t(DG_ROAD_TYPES + 4 * t + ROAD_TYPE_WIDTH));
        if (w != WIDTH_NONE) return w;
    }
    return std::nullopt;
}

// Width factor of a width code: 5/7 (code 0) to 20/7 (code 15), 1.0 for code 2.
double width_factor(uint8_t w) { return double(((w & 15) + 5) * 64) / 448.0; }

// The width code in force at seg, with the wide-roads feature.
std::optional<uint8_t> wide_road_code(uint16_t seg) {
    if (!amiga[AMIGA_WIDE_ROADS]) return std::nullopt;
    return width_scan(seg);
}

}  // namespace

void sim_amiga_stage_begin() { sign_seen = false; }

void sim_amiga_sign() { sign_seen = true; }

uint8_t sim_amiga_rules() {
    for (AmigaFeature f : {AMIGA_TRAFFIC, AMIGA_COPS, AMIGA_SIGNS, AMIGA_WIDE_ROADS})
        if (amiga[f]) return uint8_t(amiga[f]);
    return 0;
}

double amiga_road_width(uint16_t seg) {
    const std::optional<uint8_t> w = wide_road_code(seg);
    return w ? width_factor(*w) : 1.0;
}

int16_t sim_amiga_extra_right() {
    const std::optional<uint8_t> w = wide_road_code(dg_rw(DG_ROAD_SEG));
    if (!w) return 0;
    // Truncated toward zero: -154 for code 0, 1002 for code 15.
    return int16_t((width_factor(*w) - 1.0) * EXTRA_RIGHT_SCALE);
}

uint16_t sim_amiga_traffic_speed(uint16_t table_speed, uint16_t kind, int ahead) {
    uint16_t v = table_speed;
    if (amiga[AMIGA_TRAFFIC] && !sign_seen) v = (!ahead && kind < 5) ? FIRST[kind] : FIRST_AHEAD;
    else if (amiga[AMIGA_TRAFFIC]) v = limit_mph();
    else if (amiga[AMIGA_SIGNS]) v = AMIGA[limit_class()];
    else return v;
    // The rule's own adjustments for cars ahead of kinds 0 and 1. The step passes
    // the kinds of cars ahead as 5-9, so there they never come into play; they
    // are kept so that the rule stays whole for any caller.
    if (ahead && kind == 1 && sign_seen) v = uint16_t(v + v / 4);
    if (ahead && kind == 0) {
        const std::optional<uint8_t> w = wide_road_code(dg_rw(DG_ROAD_SEG));
        if (w && (*w & 15) >= 5) v = uint16_t(v - v / 4);
    }
    return v;
}

uint16_t sim_amiga_trap_speed(uint16_t trap_speed) {
    const uint16_t limit = limit_mph();
    if (amiga[AMIGA_COPS]) return uint16_t((limit + 16) * 256);
    if (amiga[AMIGA_SIGNS]) return uint16_t((limit + (limit_class() == 0 ? 10 : 15)) * 256);
    return trap_speed;
}

uint16_t sim_amiga_cop_speed() { return uint16_t(108 + 4 * dg_rw(DG_STAGE)); }

bool sim_amiga_near_end() {
    const uint16_t seg = dg_rw(DG_ROAD_SEG);
    for (uint16_t k = 0; k <= NEAR_END_SEGS; ++k)
        if (dg_rb(uint16_t(seg + k)) == ROAD_END_BYTE) return true;
    return false;
}
