// EGA graphics: the emulated card, planar bitmaps and their target
// descriptors, palette, fills, text, shape blits, lines, screen effects and
// the composition of the four planes into a true-colour picture.
//
// All drawing state the DOS game kept in its own data stays in mem at the
// game's addresses: descriptors, row tables and the current target in segment
// 0x1000, the text state and the palettes in DGROUP.
#pragma once

#include <cstdint>

#include "platform/mem.h"

// The emulated EGA card, zeroed at start.
struct Ega {
    uint8_t planes[4][65536] = {};
    uint8_t latch[4] = {};
    uint8_t map_mask = 0;       // bit p enables writes to plane p
    uint8_t set_reset = 0;
    uint8_t enable_sr = 0;
    uint8_t data_rotate = 0;    // bits 3-4: 0 replace, 0x08 AND, 0x10 OR, 0x18 XOR
    uint8_t read_map = 0;
    uint8_t write_mode = 0;     // 0, 1, 2 (3 behaves as 0)
    uint8_t bit_mask = 0;
    uint8_t palette[16] = {};
    uint8_t overscan = 0;
    uint8_t dirty = 0;
};
extern Ega ega;

constexpr uint16_t GFX_CARD_SEG = 0xA000;
constexpr uint16_t GFX_CODE_SEG = 0x1000;
constexpr uint16_t GFX_SCREEN_OFF = 0x5A7C;          // the screen descriptor
constexpr FarPtr GFX_SCREEN = far_make(GFX_CODE_SEG, GFX_SCREEN_OFF);
constexpr int GFX_W = 320;
constexpr int GFX_H = 200;
constexpr int GFX_MAX_SCALE = 8;

// Data-rotate functions.
constexpr uint8_t EGA_FN_REPLACE = 0x00;
constexpr uint8_t EGA_FN_AND = 0x08;
constexpr uint8_t EGA_FN_OR = 0x10;
constexpr uint8_t EGA_FN_XOR = 0x18;

// One CPU write to segment 0xA000 through the write registers.
void ega_write(uint16_t off, uint8_t data);
// Loads the four latches from the planes at off.
void ega_load_latches(uint16_t off);
// A CPU read: the byte of the plane named by the read map.
uint8_t ega_read(uint16_t off);

// The colour an EGA colour value (I-R-G-B in bits 4, 2, 1, 0) shows, 0x00RRGGBB.
uint32_t gfx_ega_colour_rgb(uint8_t value);

using GfxOverlayDirty = bool (*)();
using GfxOverlayDraw = void (*)(uint32_t* pixels, int scale);

void gfx_set_output_scale(int scale);
int gfx_output_scale();
void gfx_init();
void gfx_init_ega();
void gfx_shutdown();
void gfx_set_palette(uint16_t dg_off);
uint32_t gfx_palette_rgb(int reg);
uint8_t* gfx_ega_plane(int plane);
void gfx_set_overlay(GfxOverlayDirty dirty, GfxOverlayDraw draw);
// The frame source: (320*scale) x (200*scale) pixels; false when nothing was written.
bool gfx_compose(uint32_t* pixels);

// Buffers, targets and clip.
FarPtr gfx_create_buffer(uint16_t width_bytes, uint16_t height_rows, uint16_t plane_flags);
void gfx_free_buffer(FarPtr handle);
// The far pointer of a buffer's bitmap header: the buffer as a shape, for blits
// and dissolves.
FarPtr gfx_buffer_bitmap(FarPtr handle);
void gfx_select_target(FarPtr handle);
void gfx_set_clip(FarPtr handle, int16_t left, int16_t right, int16_t top, int16_t bottom);

// The palette record the mode set loads: 16 palette registers and the overscan.
constexpr uint16_t DG_DEFAULT_PALETTE = 0x637C;   // 17 bytes

// The text state in DGROUP (all words).
constexpr uint16_t DG_TEXT_FG = 0x690E;        // text colour
constexpr uint16_t DG_TEXT_BG = 0x6910;        // background colour
constexpr uint16_t DG_TEXT_MARGIN = 0x6912;    // x a line feed returns to
constexpr uint16_t DG_CURSOR_X = 0x6914;
constexpr uint16_t DG_CURSOR_Y = 0x6916;
constexpr uint16_t DG_GLYPH_HEIGHT = 0x691A;   // rows per glyph
constexpr uint16_t DG_GLYPH_TABLE = 0x691C;    // DGROUP offset of the glyph table (256 words, 0 = none)
constexpr uint16_t DG_ADVANCE_X = 0x6920;
constexpr uint16_t DG_ADVANCE_Y = 0x6922;
constexpr uint16_t DG_FONT_KIND = 0x6924;      // 1: glyph bitmaps in DGROUP (the only kind drawn)

// Fills and text.
void gfx_clear_clip(int colour);
void gfx_fill_rect(int16_t x, int16_t y, int16_t width, int16_t height, int colour);
void draw_rect_outline(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int colour);
void gfx_clear_screen(int colour);
void gfx_set_text_colours(int fg, int bg);
void gfx_draw_text(const char* text, int16_t x, int16_t y);
void draw_text_centered(const char* text, int16_t y);
void text_render(const char* text);

// Shape blits: one blitter, parameterised.
enum class BlitOp : uint8_t { copy, bor, band, bxor };
enum class BlitPos : uint8_t { hot, own, raw };
void gfx_blit(FarPtr shape, int16_t x, int16_t y, BlitOp op, BlitPos pos, bool clipped);

inline void blit_copy_hot(FarPtr s, int16_t x, int16_t y) { gfx_blit(s, x, y, BlitOp::copy, BlitPos::hot, false); }
inline void blit_or_hot(FarPtr s, int16_t x, int16_t y) { gfx_blit(s, x, y, BlitOp::bor, BlitPos::hot, false); }
inline void blit_and_hot(FarPtr s, int16_t x, int16_t y) { gfx_blit(s, x, y, BlitOp::band, BlitPos::hot, false); }
inline void blit_copy_own(FarPtr s) { gfx_blit(s, 0, 0, BlitOp::copy, BlitPos::own, false); }
inline void blit_or_own(FarPtr s) { gfx_blit(s, 0, 0, BlitOp::bor, BlitPos::own, false); }
inline void blit_and_own(FarPtr s) { gfx_blit(s, 0, 0, BlitOp::band, BlitPos::own, false); }
inline void blit_xor_own(FarPtr s) { gfx_blit(s, 0, 0, BlitOp::bxor, BlitPos::own, false); }
inline void blit_copy_clip_hot(FarPtr s, int16_t x, int16_t y) { gfx_blit(s, x, y, BlitOp::copy, BlitPos::hot, true); }
inline void blit_or_clip_hot(FarPtr s, int16_t x, int16_t y) { gfx_blit(s, x, y, BlitOp::bor, BlitPos::hot, true); }
inline void blit_and_clip_hot(FarPtr s, int16_t x, int16_t y) { gfx_blit(s, x, y, BlitOp::band, BlitPos::hot, true); }
inline void blit_xor_clip_hot(FarPtr s, int16_t x, int16_t y) { gfx_blit(s, x, y, BlitOp::bxor, BlitPos::hot, true); }
inline void blit_copy_clip_raw(FarPtr s, int16_t x, int16_t y) { gfx_blit(s, x, y, BlitOp::copy, BlitPos::raw, true); }
inline void blit_copy_clip_own(FarPtr s) { gfx_blit(s, 0, 0, BlitOp::copy, BlitPos::own, true); }
inline void blit_or_clip_own(FarPtr s) { gfx_blit(s, 0, 0, BlitOp::bor, BlitPos::own, true); }

// Copies card pixels at (x, y) into the shape's stored planes.
void grab_into_sprite_raw(FarPtr shape, int16_t x, int16_t y);
// XOR hot-spot blit of the glyph shape of character ch (table at 0x1000:0x9A19).
void draw_glyph(int16_t x, int16_t y, uint8_t ch);

// Lines and screen effects.
void gfx_draw_line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int colour);
void line_plot_ram(int16_t y, int16_t x);
void gfx_dissolve(FarPtr shape, int step);
void gfx_scroll_window(int16_t x, int16_t y, int16_t width_bytes, int16_t rows, int16_t step_bytes,
                       FarPtr shape, int16_t shape_row);
