// Test helpers for the road scene: a fresh mem with the kit's image, the
// drawing tables and stage buffers the scene needs, hand-made projection
// tables, and opaque probe shapes placed in the shape tables.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx_fixture.h"
#include "kit/kit_shape.h"
#include "port/scene.h"
#include "port/sim.h"

constexpr uint16_t SCENE_SHAPE_SEG = 0x4000;     // probe shapes are placed from here up
constexpr uint16_t SCENE_ROAD_START = 0xB000;    // a hand-made road in DGROUP, past the image
constexpr uint16_t SCENE_TYPE_STRAIGHT = 1;      // road type 1: straight and flat
constexpr int16_t SCENE_CENTRE_X4 = 640;         // main view centre x x 4
constexpr int16_t SCENE_HORIZON = 30;
constexpr int16_t SCENE_MIRROR_CENTRE_X4 = 1120; // pixel 280
constexpr int16_t SCENE_MIRROR_HORIZON = 2;
constexpr uint16_t SCENE_VALUE_X0 = 25600;       // offset = 1200 / distance for the camera height

inline uint16_t g_scene_next_shape_seg = SCENE_SHAPE_SEG;

// Places a shape in mem and returns its far pointer.
inline FarPtr scene_put_shape(const std::vector<uint8_t>& bytes) {
    const FarPtr p = test_put_bytes(g_scene_next_shape_seg, 0, bytes);
    g_scene_next_shape_seg = uint16_t(g_scene_next_shape_seg + (bytes.size() + 15) / 16 + 1);
    return p;
}

// A solid rectangle of one colour, hot spot at its bottom centre (one row
// below it), so that it stands on the row it is drawn at.
inline std::vector<uint8_t> scene_probe_picture(int w_bytes, int h, int colour, int own_x = 0, int own_y = 0) {
    KitPicture pic(8 * w_bytes, h, colour);
    return kit_shape_picture(pic, KitShapePlace{4 * w_bytes, h, own_x, own_y});
}
inline std::vector<uint8_t> scene_probe_mask(int w_bytes, int h) {
    KitPicture pic(8 * w_bytes, h, 0);
    return kit_shape_mask(pic, KitShapePlace{4 * w_bytes, h, 0, 0});
}
// A picture and its mask into a pair of table entries.
inline void scene_put_probe(uint16_t pic_table, uint16_t mask_table, int w_bytes, int h, int colour) {
    dg_wfar(pic_table, scene_put_shape(scene_probe_picture(w_bytes, h, colour)));
    dg_wfar(mask_table, scene_put_shape(scene_probe_mask(w_bytes, h)));
}
// An empty shape (nothing drawn) for table entries a test does not look at.
inline FarPtr scene_empty_shape() {
    static const std::vector<uint8_t> empty(16, 0);
    return scene_put_shape(empty);
}

inline void scene_fill_tables_with(uint16_t from, uint16_t to, FarPtr p) {
    for (uint16_t t = from; t < to; t = uint16_t(t + 4)) dg_wfar(t, p);
}

// The span and dash masks: bit 0 of the index is the leftmost pixel.
inline void scene_put_masks() {
    for (int b = 0; b < 8; ++b) {
        dg_wb(uint16_t(DG_FILL_LEFT_MASKS + b), uint8_t(0xFF >> b));
        dg_wb(uint16_t(DG_FILL_RIGHT_MASKS + b), uint8_t(0xFF << (7 - b)));
        dg_wb(uint16_t(DG_DASH_MASKS + b), uint8_t(0x80 >> b));
    }
}

// Projection tables: sines in 1/256, distances growing with the segment,
// half-widths in steps of 16 (so both edges lie at whole pixels), the value for x = 0 and a threshold table whose
// values fall as the lateral share grows.
inline void scene_put_projection_tables() {
    for (int a = 0; a <= 90; ++a)
        dg_ww(uint16_t(DG_SINE_WORDS + 2 * a), uint16_t(std::lround(256 * std::sin(a * M_PI / 180))));
    for (int k = 0; k < 40; ++k) {
        dg_ww(uint16_t(DG_SEG_DISTANCE + 2 * k + 2), uint16_t(16 + 6 * k + k * k / 2));
        dg_ww(uint16_t(DG_HALF_WIDTH + 2 * k + 2), uint16_t(16 * (160 / (k + 3))));
        dg_wb(uint16_t(DG_MAIN_LEVELS + k), uint8_t(k < 3 ? 32 : k < 6 ? 24 : k < 12 ? 16 : k < 20 ? 8 : 0));
        dg_wb(uint16_t(DG_MIRROR_LEVELS + k), uint8_t(k < 2 ? 32 : k < 4 ? 24 : k < 8 ? 16 : k < 14 ? 8 : 0));
    }
    for (int o = 0; o <= 92; o += 2) dg_ww(uint16_t(DG_PROJ_THRESHOLDS + o), uint16_t(o * 40));
    for (int o = 0; o <= 88; o += 2) dg_ww(uint16_t(DG_PROJ_VALUES + o), uint16_t(SCENE_VALUE_X0 - 100 * (46 - o / 2)));
    dg_ww(DG_PROJ_VALUE_X0, SCENE_VALUE_X0);
    dg_ww(DG_MAIN_CENTRE_X, uint16_t(SCENE_CENTRE_X4));
    dg_ww(DG_MAIN_HORIZON, uint16_t(SCENE_HORIZON));
    dg_ww(DG_MIRROR_CENTRE_X, uint16_t(SCENE_MIRROR_CENTRE_X4));
    dg_ww(DG_MIRROR_HORIZON, uint16_t(SCENE_MIRROR_HORIZON));
}

// A road of n segments of one type from SCENE_ROAD_START, with road type t's record.
inline void scene_put_road(int n, uint8_t type = SCENE_TYPE_STRAIGHT) {
    for (int i = 0; i < n; ++i) dg_wb(uint16_t(SCENE_ROAD_START + i), type);
}
inline void scene_put_road_type(uint8_t type, int8_t curve, int8_t slope, uint8_t object) {
    const uint16_t rec = uint16_t(DG_ROAD_TYPES + 4 * type);
    dg_wb(rec, 2);
    dg_wb(uint16_t(rec + ROAD_TYPE_CURVE), uint8_t(curve));
    dg_wb(uint16_t(rec + ROAD_TYPE_SLOPE), uint8_t(slope));
    dg_wb(uint16_t(rec + ROAD_TYPE_OBJECT), object);
}

// The player at segment g of the hand-made road, with the frame's snapshot.
inline void scene_put_player(uint16_t g, uint16_t sub = 45) {
    dg_ww(DG_ROAD_SEG, g);
    dg_ww(DG_SEG_SUB, sub);
    dg_ww(DG_SNAP_ROAD_SEG, g);
    dg_ww(DG_SNAP_ROAD_SEG2, g);
    dg_ww(DG_SNAP_SEG_SUB, sub);
}

// The road buffer of a stage, made the way the stage start makes it.
inline void scene_make_road_buffer() {
    const FarPtr h = gfx_create_buffer(40, 112, 7);
    dg_wd(DG_ROAD_BUF, h);
    const TestTarget t = test_target(h);
    dg_wfar(DG_ROAD_BUF_HDR, far_make(t.seg(0), 0));
    dg_ww(DG_ROAD_BUF_ROWS, mem_rw(0x1000, uint16_t(far_off(h) + 10)));
}
inline TestTarget scene_road_buffer() { return test_target(far_make(0x1000, dg_rw(DG_ROAD_BUF))); }

// Every shape table of the road drawing pointed at an empty shape.
inline void scene_clear_shape_tables() {
    const FarPtr e = scene_empty_shape();
    scene_fill_tables_with(DG_VANISH_MASK, 0x1383, e);
    scene_fill_tables_with(DG_MARKER_PIC, 0x1423, e);
}

// The common start: kit image, masks, projection tables, road buffer, empty
// shapes, a straight road with the player on it.
inline void scene_test_init() {
    gfx_test_load_kit();
    g_scene_next_shape_seg = SCENE_SHAPE_SEG;
    scene_put_masks();
    scene_put_projection_tables();
    scene_make_road_buffer();
    scene_clear_shape_tables();
    scene_put_road_type(SCENE_TYPE_STRAIGHT, 0, 0, 0);
    scene_put_road(200);
    scene_put_player(uint16_t(SCENE_ROAD_START + 50));
}
