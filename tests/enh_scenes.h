// Driving scenes for the enhanced road view, shared by its tests and its
// benchmark: the demo kit's image (road types, stage maps, palette) with the
// driving state of one moment set by hand, and a set of shapes drawn here in
// the DOS shape format (cars, police, posts, signs, decals, roadside objects,
// the road window mask) whose far pointers go into the game's shape tables.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "enhanced/enh_internal.h"
#include "enhanced/enhanced.h"
#include "kit/kit.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/mem.h"
#include "platform/platform_headless.h"
#include "platform/res.h"
#include "port/sim.h"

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

inline int enh_round8(double w) { return std::max(8, int(std::lround(w / 8)) * 8); }

// A car seen from behind (or, oncoming, from the front) in body colour body.
inline EnhArt enh_car_art(int w, int body, bool oncoming) {
    const int h = std::max(4, int(std::lround(w * 0.58)));
    EnhArt a(w, h, w / 2, h - 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w, v = (y + 0.5) / h;
            const double cu = std::fabs(u - 0.5);
            int c = -1;
            if (v > 0.80 && cu > 0.30 && cu < 0.47) c = 0;                      // tyres
            if (v > 0.40 && v <= 0.84 && cu < 0.48) {                          // body
                c = body;
                if (v > 0.76) c = 0;                                           // bumper
                else if (v > 0.50 && v < 0.62 && cu > 0.30 && cu < 0.45) c = oncoming ? 7 : (body == 4 ? 6 : 4);
                else if (v > 0.63 && v < 0.74 && cu < 0.09) c = 7;             // plate
            }
            const double hw = 0.30 + 0.13 * std::min(1.0, v / 0.42);
            if (v > 0.06 && v <= 0.42 && cu < hw) {                            // cabin and glass
                c = body;
                if (v > 0.13 && v < 0.39 && cu < hw - 0.05) c = 1;
            }
            if (v > 0.84 && cu < 0.30) c = 0;                                  // shadow under the car
            a.at(x, y) = int8_t(c);
        }
    }
    return a;
}

inline EnhArt enh_cop_art(int w) {
    EnhArt a = enh_car_art(w, 7, false);
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            const double v = (y + 0.5) / a.h;
            if (a.at(x, y) == 7 && v > 0.55 && v < 0.70) a.at(x, y) = 0;       // dark band on the doors
        }
    return a;
}

// The light bar (or the extra piece) on the police car's roof: same canvas as the car.
inline EnhArt enh_cop_bar_art(int w, bool extra) {
    const int h = std::max(4, int(std::lround(w * 0.58)));
    EnhArt a(w, h, w / 2, h - 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w, v = (y + 0.5) / h;
            if (!extra && v < 0.08 && std::fabs(u - 0.5) < 0.22) a.at(x, y) = int8_t(u < 0.5 ? 4 : 1);
            if (extra && v > 0.86 && std::fabs(u - 0.5) < 0.12) a.at(x, y) = 6;     // spot lamps
        }
    return a;
}

inline EnhArt enh_post_art(int f) {
    const int h = 10 + 6 * f;
    EnhArt a(8, h, 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 3; x < 5 + (f >= 2 ? 1 : 0); ++x) a.at(x, y) = int8_t(y > 1 && y < 2 + h / 6 ? 4 : 7);
    return a;
}

inline EnhArt enh_pole_art(int f) {
    const int h = 16 + 8 * f;
    EnhArt a(8, h, 4, 0);
    for (int y = 0; y < h; ++y) a.at(4, y) = 7;
    return a;
}

inline EnhArt enh_sign_art(int kind, int f) {
    const int w = 8 * (f + 1) + 8, h = w * 3 / 4;
    EnhArt a(w, h, w / 2, h - 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w, v = (y + 0.5) / h;
            const bool border = u < 0.08 || u > 0.92 || v < 0.1 || v > 0.9;
            int c;
            if (kind <= 2) {                                 // warning: yellow with a dark arrow
                c = border ? 0 : 6;
                const double du = kind == 1 ? 1 - u : u;
                if (!border && kind < 2 && std::fabs(v - 0.5) < 0.1 && du > 0.25 && du < 0.7) c = 0;
                if (!border && kind < 2 && du > 0.55 && du < 0.75 && std::fabs(v - 0.5) < 0.75 - du) c = 0;
                if (!border && kind == 2 && std::fabs(u - 0.5 - 0.15 * std::sin(v * 9)) < 0.06) c = 0;
            } else if (kind <= 5) {                          // limits: white with a red ring and a dark bar
                c = border ? 4 : 7;
                if (!border && std::fabs(v - 0.5) < 0.12 && std::fabs(u - 0.5) < 0.1 + 0.08 * (kind - 3)) c = 0;
            } else {                                         // gas: red with a white panel
                c = border ? 7 : 4;
                if (!border && u > 0.3 && u < 0.7 && v > 0.3 && v < 0.7) c = 7;
            }
            a.at(x, y) = int8_t(c);
        }
    return a;
}

// Small stones on the verge (XOR 2 turns the ground into material 0).
inline EnhArt enh_decal_art(int d, int f) {
    const int w = 8 * (1 + (f + 1) / 2), h = 2 + f;
    EnhArt a(w, h, 0, h - 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (((x * 7 + y * 3 + d * 5) % 5) < 2) a.at(x, y) = 2;
    return a;
}

// Roadworks cones in the lane (OR: yellow with white stripes).
inline EnhArt enh_roadside_art(int variant, int f) {
    const int w = 8 * (1 + f / 2), h = 6 + 4 * f;
    EnhArt a(w, h, w / 2, h - 1);
    for (int y = 0; y < h; ++y) {
        const double v = (y + 0.5) / h, half = 0.12 + 0.36 * v;
        for (int x = 0; x < w; ++x)
            if (std::fabs((x + 0.5) / w - 0.5) < half) a.at(x, y) = int8_t((int(v * 5) + variant) % 3 == 1 ? 7 : 6);
    }
    return a;
}

// The road window mask: rounded top corners of the windscreen.
inline EnhArt enh_window_mask_art() {
    EnhArt a(320, 92, 0, 0);
    for (int y = 0; y < 92; ++y)
        for (int x = 0; x < 320; ++x) {
            const int r = 14;
            const int cx = x < r ? r : x > 319 - r ? 319 - r : x;
            const bool out = y < r && (x < r || x > 319 - r) && (x - cx) * (x - cx) + (r - y) * (r - y) > r * r;
            a.at(x, y) = int8_t(out ? 0 : -1);
        }
    return a;
}

inline void enh_install_shapes() {
    EnhShapeWriter sw;
    auto pair = [&sw](uint16_t pic_off, uint16_t mask_off, const EnhArt& a) {
        dg_wfar(pic_off, sw.picture(a));
        dg_wfar(mask_off, sw.mask(a));
    };
    for (int f = 0; f < 4; ++f) {
        pair(uint16_t(enh::DG_POST_PICTURES + 4 * f), uint16_t(enh::DG_POST_MASKS + 4 * f), enh_post_art(f));
        dg_wfar(uint16_t(enh::DG_SIGN_POLES + 4 * f), sw.picture(enh_pole_art(f)));
        for (int d = 0; d < 6; ++d) dg_wfar(uint16_t(enh::DG_DECAL_PICS + 16 * d + 4 * f), sw.xor_shape(enh_decal_art(d, f)));
        for (int k = 0; k < 7; ++k)
            pair(uint16_t(enh::DG_SIGN_PICTURES + 32 * k + 8 * f), uint16_t(enh::DG_SIGN_MASKS + 32 * k + 8 * f),
                 enh_sign_art(k, f));
        for (int v = 0; v < 4; ++v)
            dg_wfar(uint16_t(enh::DG_ROADSIDE_PICTURES + 4 * f + 16 * v), sw.picture(enh_roadside_art(v, f)));
    }
    constexpr int BODY[10] = {4, 6, 5, 7, 4, 6, 5, 7, 4, 6};
    for (int L = 0; L <= 32; L += 8) {
        const int w = enh_round8(L == 0 ? 12 : L == 8 ? 22 : L == 16 ? 34 : L == 24 ? 52 : 80);
        for (int kind = 0; kind < 10; ++kind) {
            const uint16_t at = uint16_t(kind * SLOT_KIND_STRIDE + L);
            pair(uint16_t(enh::DG_CAR_PICTURES + at), uint16_t(enh::DG_CAR_MASKS + at),
                 enh_car_art(w, BODY[kind], kind < ONCOMING_SLOTS));
        }
        pair(uint16_t(enh::DG_COP_MASK_NEAREST - 36 + L), uint16_t(enh::DG_COP_MASK_NEAREST - 32 + L), enh_cop_art(w));
        pair(uint16_t(enh::DG_COP_BAR_PICTURES + L), uint16_t(enh::DG_COP_BAR_MASKS + L), enh_cop_bar_art(w, false));
    }
    pair(enh::DG_COP_EXTRA_PICTURE, enh::DG_COP_EXTRA_MASK, enh_cop_bar_art(80, true));
    const EnhArt win = enh_window_mask_art();
    dg_wfar(enh::DG_ROAD_WINDOW_MASK, sw.mask(win, 0, enh::STAGE_WIN_Y0));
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
    enh_install_shapes();
    for (int i = 0; i < 16; ++i) {
        const uint16_t d = i == 3 ? 0x0002 : i == 9 ? 0x0104 : i == 13 ? 0x0003 : 0x00FF;
        dg_ww(uint16_t(enh::DG_ROAD_DECALS + 2 * i), d);
    }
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

// The scene ready to draw at output scale L: stage begun and settled (fades done).
inline void enh_prepare_scene(EnhScene s, int L) {
    enh_load_world();
    gfx_set_output_scale(L);
    enh_init();
    enh_set_scene(s);
    enh_stage_begin();
    enh_run_frames(30);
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
