// Setting up a drive: the road pointer at the stage start, the car put at rest
// for a (re)start, and the installation that makes the stage's drawing buffers,
// finds its shapes and hands the timer to the simulation.
#include <cstdint>
#include <initializer_list>

#include "platform/gfx.h"
#include "platform/gfx_internal.h"
#include "platform/mem.h"
#include "platform/res.h"
#include "platform/timer.h"
#include "port/sim.h"

namespace {

constexpr uint16_t LATERAL_START = uint16_t(-117);   // in the right-hand lane
constexpr uint16_t RPM_IDLE = 800;
constexpr uint16_t DG_ENGINE_TONE_IDLE = uint16_t(DG_ENGINE_TONES + 2 * (RPM_IDLE >> 6));
constexpr uint16_t THIRD_TONE_START = 900;
constexpr uint8_t GEARBOX_MODE_SHIFT = 13;
constexpr int CAR_SLOT_COUNT = 10;

// Shape header fields (words).
constexpr uint16_t SHAPE_WIDTH = 0;    // bytes per row
constexpr uint16_t SHAPE_HEIGHT = 2;
constexpr uint16_t SHAPE_OWN_X = 8;
constexpr uint16_t SHAPE_OWN_Y = 10;

constexpr uint16_t PLANES_ROAD = 0x7;  // planes 0-2
constexpr uint16_t PLANES_ALL = 0xF;
constexpr uint16_t ROAD_BUF_WIDTH = 40;
constexpr uint16_t ROAD_BUF_ROWS = 112;

// Where the stage's road ends, when it ends within the 40 segments after seg
// (the look-ahead never sees an end that near).
bool end_within_lookahead(uint16_t seg, uint16_t* end) {
    for (uint16_t k = 1; k <= SIM_LOOKAHEAD_SEGS; ++k) {
        const uint16_t at = uint16_t(seg + k);
        if (dg_rb(at) == ROAD_END_BYTE) {
            *end = at;
            return true;
        }
    }
    return false;
}

// A buffer's handle and the far pointer of its bitmap header.
struct Buffer {
    FarPtr handle = 0;
    FarPtr header = 0;
};
Buffer make_buffer(uint16_t width, uint16_t rows, uint16_t planes) {
    Buffer buf;
    buf.handle = gfx_create_buffer(width, rows, planes);
    const uint16_t desc = far_off(buf.handle);
    buf.header = far_make(mem_rw(GFX_CODE_SEG, uint16_t(desc + gfx_detail::D_SEG0)),
                          mem_rw(GFX_CODE_SEG, uint16_t(desc + gfx_detail::D_HEADER)));
    return buf;
}

void find_shapes(uint16_t names_at, uint16_t archive_at, uint16_t dest) {
    char names[SHAPE_NAMES_MAX + 1] = {};
    dg_text(names_at, names, sizeof names);
    res_find_list(dg_rfar(archive_at), names, MEM_DGROUP_SEG, dest);
}

uint16_t shape_word(FarPtr shape, uint16_t field) { return far_rw(far_add(shape, field)); }

// The dashboard buffer and where its needles turn: each pivot byte of the car
// record replaces the low byte of the difference before it, then the shape's
// own position is taken off.
void make_dashboard() {
    const FarPtr shape = dg_rfar(DG_INSTRUMENT_SHAPE);
    const uint16_t own_x = shape_word(shape, SHAPE_OWN_X), own_y = shape_word(shape, SHAPE_OWN_Y);
    const uint16_t width = shape_word(shape, SHAPE_WIDTH), height = shape_word(shape, SHAPE_HEIGHT);
    const uint16_t d1 = uint16_t(dg_rb(DG_CAR_PIVOTS) - own_x);
    const uint16_t d3 = uint16_t(((d1 & 0xFF00) | dg_rb(uint16_t(DG_CAR_PIVOTS + 2))) - own_x);
    const uint16_t d2 = uint16_t(((d3 & 0xFF00) | dg_rb(uint16_t(DG_CAR_PIVOTS + 1))) - own_y);
    const uint16_t d4 = uint16_t(((d2 & 0xFF00) | dg_rb(uint16_t(DG_CAR_PIVOTS + 3))) - own_y);
    const uint16_t geometry[8] = {own_x, own_y, height, width, d1, d2, d3, d4};
    for (uint16_t i = 0; i < 8; ++i) dg_ww(uint16_t(DG_DASH_GEOM + 2 * i), geometry[i]);

    const Buffer buf = make_buffer(width, height, PLANES_ALL);
    dg_wd(DG_DASH_BUF, buf.handle);
    dg_wfar(DG_DASH_BUF_HDR, buf.header);
}

void make_gearbox() {
    const FarPtr shape = dg_rfar(DG_GEARBOX_SHAPE);
    dg_ww(DG_GEARBOX_X, shape_word(shape, SHAPE_OWN_X));
    dg_ww(DG_GEARBOX_Y, shape_word(shape, SHAPE_OWN_Y));
    const Buffer buf = make_buffer(shape_word(shape, SHAPE_WIDTH), shape_word(shape, SHAPE_HEIGHT), PLANES_ALL);
    dg_wd(DG_GEARBOX_BUF, buf.handle);
    dg_wfar(DG_GEARBOX_BUF_HDR, buf.header);
}

}  // namespace

uint16_t car_data_ptr() { return DG_CAR; }

void stage_init_road_ptr() {
    const uint16_t first = dg_rw(uint16_t(DG_STAGE_STARTS + 2 * dg_rw(DG_STAGE)));
    dg_ww(DG_ROAD_SEG, uint16_t(first + SIM_LEAD_IN_SEGS));
    dg_ww(DG_SEG_SUB, 0);
    dg_ww(DG_ELAPSED, 0);
    dg_ww(DG_LIMIT_INDEX, 0);
    dg_ww(DG_WHEEL_STATE_WORD, 1);
    dg_ww(DG_ROAD_END, 0);   // not seen yet on this stage's road
}

void reset_car_state() {
    dg_ww(DG_SPEED, 0);
    dg_ww(DG_YAW_NET, 0);
    dg_ww(DG_YAW_SHOWN, 0);
    dg_ww(DG_YAW_SPARE, 0);
    dg_ww(DG_LATERAL, LATERAL_START);
    dg_ww(DG_HEADING, 0);
    dg_ww(DG_RPM, RPM_IDLE);
    dg_ww(DG_RPM_SHOWN, RPM_IDLE);
    dg_ww(DG_ENGINE_TONE, dg_rw(DG_ENGINE_TONE_IDLE));
    dg_ww(DG_EFFECT_TONE, TONE_NONE);
    dg_ww(DG_THIRD_TONE, THIRD_TONE_START);
    for (uint16_t at : {DG_DRIVE_STATE, DG_GEAR, DG_SKIDDING, DG_CLOCK_RUNNING, DG_ENDING_DONE, DG_COP_STATE,
                        DG_SQUEAL_TIMER, DG_ONCOMING_COUNT, DG_AHEAD_COUNT})
        dg_wb(at, 0);
    for (int k = 0; k < CAR_SLOT_COUNT; ++k) dg_ww(uint16_t(DG_CAR_SLOTS + SLOT_SIZE * k + SLOT_SEG), 0);
    for (uint16_t at : {DG_RADAR_SEG, DG_ROADSIDE_SEG, DG_MAIN_PROJ_END, DG_MIRROR_PROJ_END}) dg_ww(at, 0);
    dg_wd(DG_KNOB_X, dg_rd(DG_CAR_STICK));   // the neutral stick position, x then y
    dg_wb(DG_GEARBOX_DIRTY, 1);
    dg_wb(DG_DASH_DIRTY, 1);
    dg_wb(DG_GEARBOX_MODE, GEARBOX_MODE_SHIFT);
    dg_wb(DG_GATE_POS, 1);

    // A car put down within sight of the end of the road, or past it (a crash
    // while finishing), is already finishing, so that the stage always ends.
    uint16_t end = dg_rw(DG_ROAD_END);
    if (end != 0 || end_within_lookahead(dg_rw(DG_ROAD_SEG), &end)) {
        dg_wb(DG_DRIVE_STATE, DRIVE_FINISHING);
        dg_ww(DG_ROAD_END, end);
    }
}

void stage_enter_install_isr() {
    const Buffer road = make_buffer(ROAD_BUF_WIDTH, ROAD_BUF_ROWS, PLANES_ROAD);
    dg_wd(DG_ROAD_BUF, road.handle);
    dg_ww(DG_ROAD_BUF_ROWS, mem_rw(GFX_CODE_SEG, uint16_t(far_off(road.handle) + gfx_detail::D_ROWS)));
    dg_wfar(DG_ROAD_BUF_HDR, road.header);

    find_shapes(DG_SHAPE_NAMES_1, DG_ROAD_ARCHIVE_1, DG_SHAPES_1);
    find_shapes(DG_SHAPE_NAMES_2, DG_ROAD_ARCHIVE_2, DG_SHAPES_2);
    find_shapes(DG_SHAPE_NAMES_3, DG_ROAD_ARCHIVE_3, DG_SHAPES_3);
    find_shapes(DG_SHAPE_NAMES_4, DG_CAR_ARCHIVE, DG_SHAPES_4);
    if (dg_rw(DG_CAR_DASH_KIND) != CAR_DASH_NEEDLES) find_shapes(DG_SHAPE_NAMES_5, DG_CAR_ARCHIVE, DG_SHAPES_5);

    make_dashboard();
    make_gearbox();

    timer_install_drive();
    snd_set_loop(far_make(MEM_DGROUP_SEG, DG_ENGINE_SOUND));
    timer_set_driving_isr(sim_timer_isr);
}
