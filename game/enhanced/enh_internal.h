// The enhanced road view's shared state: the per-frame model that enh_frame
// builds on the main thread, the buffers the band workers fill, the sprite
// caches and the item list, and the cover mask and snapshot of the overlay.
// Only the files of game/enhanced and the tests include this header.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/mem.h"

namespace enh {

// ---- DOS data the view reads (DGROUP offsets) ------------------------------
constexpr uint16_t DG_ROAD_DECALS = 0x203E;      // 16 words by phase & 15: low byte decal, high byte step
constexpr uint16_t DG_POST_MASKS = 0x0FA7;       // far pointers by level f
constexpr uint16_t DG_POST_PICTURES = 0x0FB7;
constexpr uint16_t DG_DECAL_PICS = 0x0FC7;           // decal d at level f: + 16 d + 4 f
constexpr uint16_t DG_PULLED_OVER = 0x103F;      // far pointer: pulled-over picture
constexpr uint16_t DG_SIGN_PICTURES = 0x1043;    // sign s at level f: + 32 s + 8 f (mask + 4)
constexpr uint16_t DG_SIGN_MASKS = 0x1047;
constexpr uint16_t DG_SIGN_POLES = 0x1123;       // pole by level f
constexpr uint16_t DG_ROADSIDE_PICTURES = 0x1133;// + 4 f + variant x 16
constexpr uint16_t DG_CAR_PICTURES = 0x1173;     // + kind offset + level offset (mask + 4)
constexpr uint16_t DG_CAR_MASKS = 0x1177;
constexpr uint16_t DG_COP_MASK_NEAREST = 0x134F; // police body mask at level offset 32 (picture - 4)
constexpr uint16_t DG_COP_BAR_PICTURES = 0x1353; // light bar + level offset (mask + 4)
constexpr uint16_t DG_COP_BAR_MASKS = 0x1357;
constexpr uint16_t DG_COP_EXTRA_PICTURE = 0x137B;
constexpr uint16_t DG_COP_EXTRA_MASK = 0x137F;
constexpr uint16_t DG_ROAD_WINDOW_MASK = 0x13BB; // far pointer: road window mask
constexpr uint16_t DG_FINISH_TEXT = 0x1FF7;      // text: finishing message
constexpr uint16_t DG_FINISH_TEXT_LAST = 0x2019; // text: finishing message of the last stage
constexpr uint16_t DG_GLYPH_HEIGHT = 0x691A;     // word: text glyph height in rows
constexpr uint16_t DG_CRACK_COUNTS = 0x2532;     // 7 bytes: crack segments per phase
constexpr uint16_t DG_CRACK_LISTS = 0x2539;      // 7 words: DGROUP offsets of point lists

// ---- Constants -------------------------------------------------------------
constexpr int ROW_COUNT = 121;          // rows 0..120
constexpr int ROWS_MAX = 120;
constexpr int ITEMS_MAX = 768;
constexpr int SHAPES_MAX = 400;
constexpr int IMAGES_MAX = 128;
constexpr int CRACKS_MAX = 128;
constexpr int LEVELS_MAX = 6;
constexpr int BANDS_MAX = 24;
constexpr int HAZE_ENTRIES = 512;
constexpr float EMPTY_DEPTH = 1e30f;
constexpr uint32_t HAZE_RGB = 0xC6E2EC;
constexpr double HORIZON_Y = 82.0;
constexpr int COVER_W = 320;
constexpr int COVER_H = 200;
constexpr int PLANE_BYTES = 8000;
constexpr int STAGE_WIN_Y0 = 19;        // the DOS road window, EGA rows 19..110
constexpr int STAGE_WIN_Y1 = 111;
constexpr int DASH_WIN_Y0 = 0;          // with the Amiga cockpit, rows 0..116
constexpr int DASH_WIN_Y1 = 117;

// Material codes (EGA colour index - 8).
constexpr uint8_t MAT_ROAD = 0;
constexpr uint8_t MAT_EDGE = 1;
constexpr uint8_t MAT_GROUND = 2;
constexpr uint8_t MAT_SKY = 4;
constexpr uint8_t MAT_MARK = 7;

// ---- Road model --------------------------------------------------------------
struct RoadRow {
    double z = 0, x = 0, y = 0;
    double sx = 0, sy = 0, scale = 0;
    double width = 1;
    uint8_t scenery = 0;
    uint8_t phase = 0;
};

// A tracked car (player, police or a traffic slot) between simulation steps.
struct Track {
    bool shown = false;
    uint16_t seg = 0;
    int16_t sub = 0;
    double rate = 0;            // segments per simulation step
};

struct Fade {
    uint16_t last = 0;          // segment seen last frame, 0 = none
    uint64_t start_ns = 0;
    bool fading = false;
};

// ---- Sprites -------------------------------------------------------------------
struct LutEntry {
    uint8_t and_mask = 7, or_mask = 0, xor_mask = 0, draw = 0;
};

struct SpriteEntry {
    FarPtr key = 0;
    int w = 0, h = 0;
    int hot_x = 0, hot_y = 0;
    int scr_x = 0, scr_y = 0;
    uint8_t planes[4] = {};
    int nplanes = 0;
    std::unique_ptr<uint8_t[]> pixels;                   // w x h values 0..15
    int nlevels = 0;
    int lw[LEVELS_MAX + 1] = {}, lh[LEVELS_MAX + 1] = {}, loff[LEVELS_MAX + 1] = {};
    std::unique_ptr<uint8_t[]> level_data[4];            // by raster type 1..3: (value, coverage) per cell
};

// An Amiga picture as the picture loader hands it out (0xAARRGGBB pixels).
struct EnhPicture {
    int w = 0, h = 0;
    int ox = 0, oy = 0;
    const uint32_t* pixels = nullptr;
};

struct ImageEntry {
    const EnhPicture* picture = nullptr;
    int nlevels = 0;
    int lw[LEVELS_MAX + 1] = {}, lh[LEVELS_MAX + 1] = {};
    std::unique_ptr<uint32_t[]> level[LEVELS_MAX + 1];
};

struct DrawItem {
    const SpriteEntry* shape = nullptr;
    const ImageEntry* image = nullptr;
    int raster = 1;
    int group = 0;
    int priority = 0;
    int seq = 0;
    uint8_t anchored = 0;
    double x = 0, y = 0;
    double size = 1;
    double z = 1;
    float alpha = 1;
    int material = -1;
    double clip_y = 0;
    LutEntry lut[16];
    uint32_t colours[8] = {};
};

// ---- Switches for tests and the benchmark ------------------------------------------
struct Tuning {
    int bands = 0;                  // 0: by the output height
    bool reverse = false;           // hand the bands out last first
    bool serial = false;            // run every band on the calling thread
    bool valley_everywhere = false; // straightforward valley: every output pixel below the horizon
    bool cliff_direct_depth = false;// straightforward cliff depth: 1/z worked out per pixel
    int stats_frames = 300;         // frames per statistics line
};
extern Tuning tuning;

// ---- Tables (made once) -------------------------------------------------------
extern float haze_lut[HAZE_ENTRIES];
extern uint16_t to_linear[256];
extern uint8_t to_srgb[4096];
extern uint32_t cliff_tab[HAZE_ENTRIES];

// ---- Resolution and buffers -----------------------------------------------------
struct Resolution {
    int Q = 0, SSF = 0, RW = 0, RH = 0, OW = 0, OH = 0;
    float sharpen = 0;
};
Resolution resolution_for(int scale, int window_rows);

extern int OK, Q, SSF, RW, RH, OW, OH;
extern float sharpen;
extern uint32_t* col;
extern uint8_t* mat;
extern float* zbuf;
extern uint8_t* row_claimed;
extern int* row_filled;
extern int* row_suffix;
extern uint32_t* sky;
extern float* mist;
extern double* cliff_jag;
extern double* hill_jag;
extern float* far_top;
extern float* near_top;
extern float* snow;
extern uint32_t* valley;
extern uint32_t* soft;
extern uint32_t* out;

// ---- Per-frame model ----------------------------------------------------------------
extern RoadRow rows[ROW_COUNT];
extern int nrows;
extern double frac, view_ahead, step_alpha;
extern uint16_t base_pos;
extern int pos_carry;
extern uint64_t step_ns;
extern Track trk_player, trk_cop, trk_car[10];
extern Fade fades[10];
extern double sm_carx, sm_head;
extern bool sm_valid;
extern uint64_t last_ns;
extern uint16_t world_pos;
extern double world_x, world_z, world_head;
extern double cam_x, cam_z, view_deg, bg_sv, bg_cv;
extern int emu_frame;
extern uint64_t emu_next_ns;
extern double cloud_x[4], cloud_view;
extern uint64_t cloud_ns;
extern double cliff_lean;
extern uint32_t cliff_colour;
extern uint16_t stage_end;
extern int win_y0, win_y1;
extern int nbands;
extern int band_edge[BANDS_MAX + 1];
extern const EnhPicture* clouds[4];

extern bool active;
extern bool dirty;
extern bool stats_on;
extern double stats_overlay_ms;

// ---- Items and caches ------------------------------------------------------------------
extern DrawItem items[ITEMS_MAX];
extern int nitems;
extern int ncache;
extern int nimages;

// ---- Cover mask and overlay ---------------------------------------------------------------
extern uint8_t cover[COVER_W * COVER_H];
extern uint8_t vram_snap[4][PLANE_BYTES];
struct Crack {
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
extern Crack cracks[CRACKS_MAX];
extern int ncracks;

// ---- Building blocks (enh_band.cpp) ------------------------------------------------------
uint32_t blend(uint32_t a, uint32_t b, double t);
uint32_t pack(float r, float g, float b);
double noise1(double x, int period, uint32_t seed);
double noise2(double x, double y, uint32_t seed);
inline int haze_index(double z) {
    const double q = z / 4;
    if (!(q >= 0)) return 0;
    if (q >= HAZE_ENTRIES - 1) return HAZE_ENTRIES - 1;
    return int(q);
}
inline float haze_of(double z) { return haze_lut[haze_index(z)]; }
void span(int row, double a, double b, uint32_t colour, uint8_t code, float depth);
bool strip_offscreen(double eN, double yN, double eF, double yF, double lean, int k0, int k1);
// Output rows [o0, o1) of soft from the internal picture, in linear light.
void downsample(int o0, int o1);
void render_band(int index);
void sharpen_band(int index);

// ---- Road model (enhanced.cpp) ------------------------------------------------------------
double project(RoadRow& r);
bool sample_road(double d, double* x, double* y, double* z);
void build_rows();

// ---- Sprites and cover (enh_sprite.cpp) ------------------------------------------------------
const SpriteEntry* spr_get(FarPtr p);
void cache_clear();
void image_cache_clear();
void make_lut(const SpriteEntry& e, int raster, LutEntry lut[16]);
DrawItem* add_item(uint16_t table_off, int raster, int group, int priority, int anchored, double x, double y,
                   double size, double z, float alpha);
DrawItem* add_image(const EnhPicture* pic, int priority, double x, double y, double size, double z,
                    double clip_y);
bool item_cmp(const DrawItem& a, const DrawItem& b);
void sort_items();
void draw_items(int k0, int k1);
void cover_mask(FarPtr p, int x, int y);
void update_cover();

// ---- Overlay (enh_overlay.cpp) ----------------------------------------------------------------
bool ov_dirty();
void ov_draw(uint32_t* frame, int s);
void add_crack(uint16_t a, uint16_t b);
void vn2_digit(uint32_t* frame, int s, int column, int digit);

}  // namespace enh
