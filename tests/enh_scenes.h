// Driving scenes for the enhanced road view, shared by its tests and its
// benchmark: the demo kit's image (road types, stage maps, palette, decal
// table) and its road and car shapes, with the driving state of one moment set
// by hand; and a writer of small shapes in the DOS format for the shape tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "enhanced/enh_internal.h"
#include "headless_test.h"
#include "enhanced/enhanced.h"
#include "headless_test.h"
#include "kit/kit.h"
#include "kit/kit_codec.h"
#include "kit/kit_scene.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/mem.h"
#include "platform/platform_headless.h"
#include "platform/res.h"
#include "port/sim.h"
#include "support/headless_test.h"

enum class EnhScene { straight, s_bends, crest, busy, end_of_road };
constexpr EnhScene ENH_SCENES[] = {EnhScene::straight, EnhScene::s_bends, EnhScene::crest, EnhScene::busy,
                                   EnhScene::end_of_road};

inline const char* enh_scene_name(EnhScene s) {
    switch (s) {
    case EnhScene::straight: return "straight";
    case EnhScene::s_bends: return "s_bends";
    case EnhScene::crest: return "crest";
    case EnhScene::busy: return "busy";
    case EnhScene::end_of_road: return "end_of_road";
    }
    return "?";
}

constexpr uint16_t ENH_TEST_GAME_PALETTE = 0x00CC;   // the palette the game sets at start (17 bytes)
constexpr uint16_t ENH_TEST_SHAPE_SEG = 0x8000;      // shapes are laid out from here, one segment each

// ---- Shapes in the DOS format ---------------------------------------------------
// Art: one value per pixel, -1 = empty, 0..7 = the EGA colour - 8 it shows.
struct EnhArt {
    int w = 0, h = 0;            // w a multiple of 8
    int hot_x = 0, hot_y = 0;
    std::vector<int8_t> px;
    EnhArt(int w_, int h_, int hx, int hy) : w(w_), h(h_), hot_x(hx), hot_y(hy), px(size_t(w_ * h_), -1) {}
    int8_t& at(int x, int y) { return px[size_t(y * w + x)]; }
};

struct EnhShapeWriter {
    uint16_t next_seg = ENH_TEST_SHAPE_SEG;

    // Writes a shape with the given plane bytes and bitplanes (bit b of plane j
    // from bit j of value(x, y)); returns its far pointer.
    FarPtr put(const EnhArt& a, const uint8_t planes[4], int nplanes, const std::function<int(int, int)>& value,
               int scr_x = 0, int scr_y = 0) {
        const uint16_t seg = next_seg;
        const FarPtr p = far_make(seg, 0);
        const int wb = a.w / 8;
        far_ww(p, uint16_t(wb));
        far_ww(far_add(p, 2), uint16_t(a.h));
        far_ww(far_add(p, 4), uint16_t(a.hot_x));
        far_ww(far_add(p, 6), uint16_t(a.hot_y));
        far_ww(far_add(p, 8), uint16_t(scr_x));
        far_ww(far_add(p, 10), uint16_t(scr_y));
        for (int j = 0; j < 4; ++j) far_wb(far_add(p, 12 + j), planes[j]);
        int off = 16;
        for (int j = 0; j < nplanes; ++j) {
            for (int y = 0; y < a.h; ++y) {
                for (int b = 0; b < wb; ++b) {
                    uint8_t bits = 0;
                    for (int k = 0; k < 8; ++k)
                        if ((value(8 * b + k, y) >> j) & 1) bits = uint8_t(bits | (0x80 >> k));
                    far_wb(far_add(p, off + y * wb + b), bits);
                }
            }
            off += a.h * wb;
        }
        next_seg = uint16_t(seg + (off + 15) / 16 + 1);
        return p;
    }
    // The picture: three bitplanes writing EGA planes 0, 1 and 2.
    FarPtr picture(const EnhArt& a, int scr_x = 0, int scr_y = 0) {
        const uint8_t planes[4] = {1, 2, 4, 0};
        return put(a, planes, 3, [&a](int x, int y) { return std::max<int>(0, a.px[size_t(y * a.w + x)]); },
                   scr_x, scr_y);
    }
    // The mask: one bitplane over planes 0-2, set where the art is empty.
    FarPtr mask(const EnhArt& a, int scr_x = 0, int scr_y = 0) {
        const uint8_t planes[4] = {7, 0, 0, 0};
        return put(a, planes, 1, [&a](int x, int y) { return a.px[size_t(y * a.w + x)] < 0 ? 1 : 0; }, scr_x,
                   scr_y);
    }
    // An XOR shape: the values are XORed into the material.
    FarPtr xor_shape(const EnhArt& a) {
        const uint8_t planes[4] = {1, 2, 4, 0};
        return put(a, planes, 3, [&a](int x, int y) { return std::max<int>(0, a.px[size_t(y * a.w + x)]); });
    }
};

// The kit's shapes from its road archives and car 0's archive, laid out from
// ENH_TEST_SHAPE_SEG with their far pointers in the game's shape tables, the
// way the stage installation leaves them.
inline void enh_install_kit_shapes() {
    uint16_t seg = ENH_TEST_SHAPE_SEG;
    auto place = [&seg](uint16_t table, const std::vector<std::string>& names, const std::vector<KitResource>& res) {
        for (size_t i = 0; i < names.size(); ++i) {
            for (const KitResource& r : res) {
                if (r.name != names[i]) continue;
                std::memcpy(mem + mem_addr(seg, 0), r.data.data(), r.data.size());
                dg_wfar(uint16_t(table + 4 * i), far_make(seg, 0));
                seg = uint16_t(seg + (r.data.size() + 15) / 16 + 1);
                break;
            }
        }
    };
    place(DG_SHAPES_1, kit_shape_list(0), kit_road_archive_resources(0));
    place(DG_SHAPES_2, kit_shape_list(1), kit_road_archive_resources(1));
    place(DG_SHAPES_3, kit_shape_list(2), kit_road_archive_resources(2));
    place(DG_SHAPES_4, kit_shape_list(3), kit_car_archive_resources(0));
}

// ---- The driving state of one moment ----------------------------------------------
inline uint16_t enh_stage_first_seg(int stage) { return dg_rw(uint16_t(DG_STAGE_STARTS + 2 * stage)); }
inline int8_t enh_curve_at(uint16_t seg) {
    const uint8_t t = dg_rb(seg);
    return t >= ROAD_TYPE_COUNT ? 0 : int8_t(dg_rb(uint16_t(DG_ROAD_TYPES + 4 * t + ROAD_TYPE_CURVE)));
}
inline int8_t enh_slope_at(uint16_t seg) {
    const uint8_t t = dg_rb(seg);
    return t >= ROAD_TYPE_COUNT ? 0 : int8_t(dg_rb(uint16_t(DG_ROAD_TYPES + 4 * t + ROAD_TYPE_SLOPE)));
}
// The first segment of the stage (after the lead-in) that passes the test.
inline uint16_t enh_find_seg(int stage, const std::function<bool(uint16_t)>& ok) {
    const uint16_t first = uint16_t(enh_stage_first_seg(stage) + SIM_LEAD_IN_SEGS);
    for (uint16_t s = first; dg_rb(uint16_t(s + 60)) != ROAD_END_BYTE && dg_rb(s) != ROAD_END_BYTE; ++s)
        if (ok(s)) return s;
    return first;
}
inline uint16_t enh_stage_last_seg(int stage) {
    uint16_t s = enh_stage_first_seg(stage);
    while (dg_rb(s) != ROAD_END_BYTE) ++s;
    return s;
}

inline void enh_put_slot(int i, uint16_t seg, int16_t sub, int kind) {
    const uint16_t slot = uint16_t(DG_SNAP_SLOTS + SLOT_SIZE * i);
    dg_ww(uint16_t(slot + SLOT_SEG), seg);
    dg_ww(uint16_t(slot + SLOT_SUB), uint16_t(sub));
    dg_ww(uint16_t(slot + SLOT_KIND), uint16_t(kind * SLOT_KIND_STRIDE));
}

// The player at segment seg, sub-position sub, lateral position lat (world
// units, positive towards the oncoming lane), heading yaw (1/256 degree).
inline void enh_put_player(uint16_t seg, int16_t sub, double lat, int16_t yaw) {
    dg_ww(DG_ROAD_SEG, seg);
    dg_ww(DG_SNAP_ROAD_SEG, seg);
    dg_ww(DG_SNAP_ROAD_SEG2, seg);
    dg_ww(DG_SEG_SUB, uint16_t(sub));
    dg_ww(DG_SNAP_SEG_SUB, uint16_t(sub));
    dg_ww(DG_LATERAL, uint16_t(int16_t(std::lround(lat * 8))));
    dg_ww(DG_YAW_SHOWN, uint16_t(yaw));
}

// A fresh image with the kit's data, the game palette, the shapes and the decal table.
inline void enh_load_world() {
    std::memset(mem, 0, MEM_SIZE);
    const std::vector<uint8_t> module = kit_module_bytes(kit_demo_module());
    std::memcpy(mem + mem_addr(MEM_LOAD_SEG, 0), module.data(), module.size());
    mem_init();
    gfx_set_overlay(nullptr, nullptr);
    gfx_init();
    gfx_set_palette(ENH_TEST_GAME_PALETTE);
    enh_install_kit_shapes();
}

// Sets the scene's driving state (the world must be loaded).
inline void enh_set_scene(EnhScene s) {
    for (int i = 0; i < 10; ++i) enh_put_slot(i, 0, 0, 0);
    dg_wb(DG_SNAP_COP_STATE, COP_NONE);
    dg_wb(DG_COP_STATE, COP_NONE);
    dg_ww(DG_SNAP_ROADSIDE_SEG, 0);
    dg_wb(DG_DRIVE_STATE, DRIVE_DRIVING);
    dg_ww(DG_ROAD_END, 0x7FFF);
    dg_wb(DG_SEG_COUNTER, 5);
    dg_ww(DG_ELAPSED, 1234 & ~8);
    const double right_lane = -33.75;
    switch (s) {
    case EnhScene::straight: {
        const uint16_t g = uint16_t(enh_stage_first_seg(3) + SIM_LEAD_IN_SEGS + 30);
        enh_put_player(g, 40, right_lane, 0);
        enh_put_slot(6, uint16_t(g + 14), 50, 6);
        break;
    }
    case EnhScene::s_bends: {
        const uint16_t g = enh_find_seg(2, [](uint16_t s) {
            if (enh_curve_at(uint16_t(s + 6)) < 12) return false;
            for (int k = 10; k < 30; ++k)
                if (enh_curve_at(uint16_t(s + 6 + k)) <= -12) return true;
            return false;
        });
        enh_put_player(g, 60, right_lane, -300);
        enh_put_slot(1, uint16_t(g + 20), 30, 1);
        break;
    }
    case EnhScene::crest: {
        const uint16_t g = enh_find_seg(1, [](uint16_t s) {
            return enh_slope_at(s) > 0 && enh_slope_at(uint16_t(s + 3)) > 0 && enh_slope_at(uint16_t(s + 9)) < 0;
        });
        enh_put_player(g, 20, right_lane + 6, 150);
        enh_put_slot(7, uint16_t(g + 12), 45, 7);
        break;
    }
    case EnhScene::busy: {
        const uint16_t g = uint16_t(enh_stage_first_seg(1) + SIM_LEAD_IN_SEGS + 8);
        enh_put_player(g, 45, right_lane, 0);
        enh_put_slot(0, uint16_t(g + 7), 30, 0);
        enh_put_slot(1, uint16_t(g + 19), 70, 3);
        enh_put_slot(5, uint16_t(g + 9), 60, 5);
        enh_put_slot(6, uint16_t(g + 15), 20, 6);
        enh_put_slot(7, uint16_t(g + 24), 50, 7);
        enh_put_slot(8, uint16_t(g + 33), 10, 8);
        enh_put_slot(9, uint16_t(g + 46), 80, 9);
        dg_wb(DG_SNAP_COP_STATE, COP_PASSING);
        dg_wb(DG_COP_STATE, COP_PASSING);
        dg_ww(DG_SNAP_COP_SEG, uint16_t(g + 4));
        dg_ww(DG_SNAP_COP_SUB, 50);
        dg_ww(DG_SNAP_COP_LATERAL, 14);
        dg_ww(DG_SNAP_ROADSIDE_SEG, uint16_t(g + 12));
        dg_ww(DG_SNAP_ROADSIDE_KIND, 0x0210);
        break;
    }
    case EnhScene::end_of_road: {
        const uint16_t g = uint16_t(enh_stage_last_seg(0) - 30);
        enh_put_player(g, 50, right_lane, 0);
        dg_wb(DG_DRIVE_STATE, DRIVE_FINISHING);
        dg_ww(DG_ROAD_END, uint16_t(g + 20));
        break;
    }
    }
}

// The headless host with a fake clock and cpu_count cores (the pool has cpu_count - 1 workers).
inline void enh_use_headless(int cpu_count) {
    headless_reset();
    plat_select(plat_headless());
    headless_set_cpu_count(cpu_count);
    headless_set_sleep_advances(false);
}

// Runs n frames 1/60 s apart on the fake clock.
inline void enh_run_frames(int n) {
    for (int i = 0; i < n; ++i) {
        headless_advance_ns(16666667);
        enh_frame();
    }
}

// The scene ready to draw at output scale L: stage begun, every car seen
// before (no fade starts), and settled after `frames` frames (the look-ahead
// needs a step's time, 5 frames, to come to rest).
inline void enh_prepare_scene(EnhScene s, int L, int frames = 6) {
    enh_load_world();
    gfx_set_output_scale(L);
    enh_init();
    enh_set_scene(s);
    enh_stage_begin();
    for (int i = 0; i < 10; ++i)
        enh::fades[i].last = dg_rw(uint16_t(DG_SNAP_SLOTS + SLOT_SIZE * i + SLOT_SEG));
    enh_run_frames(frames);
}

inline uint32_t enh_crc32(const uint32_t* px, size_t n) {
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) crc = table[(crc ^ (px[i] >> (8 * b))) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
