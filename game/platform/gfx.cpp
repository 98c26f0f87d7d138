// The emulated EGA card, palette, mode set, composition, buffers and targets,
// fills and text.
#include "platform/gfx.h"

#include <cstring>

#include "platform/gfx_internal.h"
#include "platform/host.h"
#include "platform/res.h"

using namespace gfx_detail;

// Keeps the picture as four bit planes in ega and turns it into true colour on request. Drawing
// calls fetch the current target and write either to the card, through ega_write and its
// registers, or straight into the plane segments of a memory buffer. Card writes and palette
// changes set ega.dirty; gfx_compose, which gfx_init hands to the host, then rebuilds the 320 x
// 200 picture, scales it and lets the overlay draw on top. The registers are shared state: the
// fills set write mode 0 again when they finish, because text output depends on it.
Ega ega;

namespace {

int out_scale = 1;
// The last composed 320 x 200 picture, and the scale it was last shown at
// (0 = nothing composed yet). The scaled picture is rebuilt from it on demand.
uint32_t base[GFX_W * GFX_H];
// Compared with out_scale in gfx_compose. As out_scale is at least 1, the initial 0 makes the
// first call compose a full picture.
int cache_scale = 0;
GfxOverlayDirty overlay_dirty = nullptr;
GfxOverlayDraw overlay_draw = nullptr;

// expand[b]: byte k (k = 0 the leftmost pixel) holds bit 7 - k of b.
struct ExpandTable {
    uint64_t v[256] = {};
    constexpr ExpandTable() {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k)
                if (b & (0x80 >> k)) v[b] |= uint64_t(1) << (8 * k);
    }
};
// Spreading a plane byte over eight bytes lets compose_base build eight colour indexes at once.
// For b = 0x81 bytes 0 and 7 are 1 and the others 0.
constexpr ExpandTable expand;

// Reads 17 bytes of the data group: 16 palette registers, then the overscan colour. Sets dirty
// because a new palette changes the picture even when no plane has changed.
void load_palette(uint16_t dg_off) {
    for (int i = 0; i < 16; ++i) ega.palette[i] = dg_rb(uint16_t(dg_off + i));
    ega.overscan = dg_rb(uint16_t(dg_off + 16));
    ega.dirty = 1;
}

// Plain writes: all four planes, whole bytes, no logic function, set/reset off. The latches and
// the palette are left alone.
void reset_registers() {
    ega.map_mask = 0x0F;
    ega.set_reset = 0;
    ega.enable_sr = 0;
    ega.data_rotate = 0;
    ega.read_map = 0;
    ega.write_mode = 0;
    ega.bit_mask = 0xFF;
}

// The mode set and the mode reset share everything but the palette load.
// The card's own clear of the shown offsets (colour 0 in write mode 2) leaves
// nothing that zeroing every plane does not, so only the latter is done.
void mode_set(bool load_default_palette) {
    // The equipment word's video bits say 40x25 colour from here on.
    constexpr uint16_t VIDEO_BITS = 0x30;
    constexpr uint16_t VIDEO_COLOUR_40 = 0x10;
    const uint16_t equipment = mem_rw(MEM_BIOS_SEG, MEM_BIOS_EQUIPMENT);
    // Replaces just the two video bits and keeps the rest: 0x0021 becomes 0x0011.
    mem_ww(MEM_BIOS_SEG, MEM_BIOS_EQUIPMENT, uint16_t((equipment & ~VIDEO_BITS) | VIDEO_COLOUR_40));
    std::memset(ega.planes, 0, sizeof ega.planes);
    reset_registers();
    if (load_default_palette) load_palette(DG_DEFAULT_PALETTE);
    ega.dirty = 1;
}

void compose_base() {
    // Cleared by composing, so a card write after this asks for another picture.
    ega.dirty = 0;
    uint32_t pal[16];
    // The 16 registers are converted once per picture, which leaves one table lookup per pixel.
    for (int i = 0; i < 16; ++i) pal[i] = gfx_ega_colour_rgb(ega.palette[i]);
    const uint8_t* p0 = ega.planes[0];
    const uint8_t* p1 = ega.planes[1];
    const uint8_t* p2 = ega.planes[2];
    const uint8_t* p3 = ega.planes[3];
    uint32_t* out = base;
    for (int off = 0; off < 8000; ++off) {
        // Each expanded byte is 0 or 1, so shifts by up to 3 stay inside their byte and the planes
        // become index bits 0 to 3. If only planes 0 and 2 have their top bit set, byte 0 is 1 + 4
        // = 5 and the leftmost pixel takes pal[5].
        const uint64_t idx = expand.v[p0[off]] | (expand.v[p1[off]] << 1) |
                             (expand.v[p2[off]] << 2) | (expand.v[p3[off]] << 3);
        for (int k = 0; k < 8; ++k) out[k] = pal[(idx >> (8 * k)) & 15];
        out += 8;
    }
}

// Writes base into the host picture at scale s: each row is widened once,
// straight into its first output row, and copied for the other s - 1 rows.
template <int S>
void emit_scaled(uint32_t* pixels) {
    constexpr int out_w = GFX_W * S;
    for (int y = 0; y < GFX_H; ++y) {
        const uint32_t* src = base + y * GFX_W;
        uint32_t* row = pixels + size_t(y) * S * out_w;
        uint32_t* d = row;
        for (int x = 0; x < GFX_W; ++x) {
            const uint32_t c = src[x];
            for (int k = 0; k < S; ++k) d[k] = c;
            d += S;
        }
        for (int r = 1; r < S; ++r) std::memcpy(row + size_t(r) * out_w, row, out_w * sizeof(uint32_t));
    }
}

// Turns the run-time scale into a template argument. A scale without its own case is drawn at 8,
// so raising GFX_MAX_SCALE beyond 8 needs new cases here, or the picture no longer matches the
// size given to the host.
void emit(uint32_t* pixels, int s) {
    switch (s) {
    case 1: std::memcpy(pixels, base, sizeof base); break;
    case 2: emit_scaled<2>(pixels); break;
    case 3: emit_scaled<3>(pixels); break;
    case 4: emit_scaled<4>(pixels); break;
    case 5: emit_scaled<5>(pixels); break;
    case 6: emit_scaled<6>(pixels); break;
    case 7: emit_scaled<7>(pixels); break;
    default: emit_scaled<8>(pixels); break;
    }
}

uint8_t fill_left_mask(int n) { return dg_rb(uint16_t(DG_FILL_LEFT + (n & 7))); }
uint8_t fill_right_mask(int n) { return dg_rb(uint16_t(DG_FILL_RIGHT + (n & 7))); }

}  // namespace

// ---------------------------------------------------------------- the card

void ega_write(uint16_t off, uint8_t data) {
    const uint8_t fn = ega.data_rotate & 0x18;
    // Write mode 3 is handled as mode 0.
    const int mode = ega.write_mode == 3 ? 0 : ega.write_mode;
    for (int p = 0; p < 4; ++p) {
        if (!(ega.map_mask & (1 << p))) continue;
        uint8_t& cell = ega.planes[p][off];
        const uint8_t old = cell;
        // Mode 1 copies the latches and skips the logic function and the bit mask.
        // ega_load_latches must have run for the source offset first.
        if (mode == 1) {
            cell = ega.latch[p];
            continue;
        }
        uint8_t d;
        if (mode == 2)
            d = (data & (1 << p)) ? 0xFF : 0x00;
        else if (ega.enable_sr & (1 << p))
            d = (ega.set_reset & (1 << p)) ? 0xFF : 0x00;
        else
            d = data;
        uint8_t n = d;
        if (fn == EGA_FN_AND) n = d & old;
        else if (fn == EGA_FN_OR) n = d | old;
        else if (fn == EGA_FN_XOR) n = d ^ old;
        // Bits outside bit_mask keep their old value. With old 0xF0, new 0xFF and mask 0x03 the
        // cell becomes 0xF3.
        cell = uint8_t((n & ega.bit_mask) | (old & ~ega.bit_mask));
    }
    ega.dirty = 1;
}

void ega_load_latches(uint16_t off) {
    for (int p = 0; p < 4; ++p) ega.latch[p] = ega.planes[p][off];
}

uint8_t ega_read(uint16_t off) { return ega.planes[ega.read_map & 3][off]; }

// Bits 0, 1 and 2 add 0xAA to blue, green and red; bit 4 adds 0x55 to all three. 0x14 gives
// FF5555. Bits 3, 5, 6 and 7 have no effect.
uint32_t gfx_ega_colour_rgb(uint8_t v) {
    const uint32_t hi = (v & 0x10) ? 0x55 : 0x00;
    const uint32_t r = ((v & 4) ? 0xAA : 0) + hi;
    uint32_t g = ((v & 2) ? 0xAA : 0) + hi;
    const uint32_t b = ((v & 1) ? 0xAA : 0) + hi;
    // 0x06 would give AAAA00 and becomes AA5500. The bright form 0x16 has bit 4 set, fails the
    // test and stays FFFF55.
    if ((v & 0x17) == 0x06) g = 0x55;   // dim yellow shows brown
    return (r << 16) | (g << 8) | b;
}

// ------------------------------------------------------- mode and palette

void gfx_set_output_scale(int scale) {
    out_scale = scale < 1 ? 1 : scale > GFX_MAX_SCALE ? GFX_MAX_SCALE : scale;
}

int gfx_output_scale() { return out_scale; }

void gfx_init() {
    std::memset(ega.planes, 0, sizeof ega.planes);
    std::memset(ega.latch, 0, sizeof ega.latch);
    reset_registers();
    load_palette(DG_DEFAULT_PALETTE);
    ega.dirty = 1;
    host_set_frame_source(gfx_compose, GFX_W * out_scale, GFX_H * out_scale);
}

void gfx_init_ega() { mode_set(true); }

// Clears the planes and registers like a mode set, but leaves the palette as it is.
void gfx_shutdown() { mode_set(false); }

void gfx_set_palette(uint16_t dg_off) { load_palette(dg_off); }

uint32_t gfx_palette_rgb(int reg) { return gfx_ega_colour_rgb(ega.palette[reg & 15]); }

// Writes through this pointer bypass ega_write, so whoever makes them must set ega.dirty or the
// change may not be shown.
uint8_t* gfx_ega_plane(int plane) { return ega.planes[plane & 3]; }

void gfx_set_overlay(GfxOverlayDirty dirty, GfxOverlayDraw draw) {
    overlay_dirty = dirty;
    overlay_draw = draw;
    // Forces a new picture, so that an overlay just removed also disappears from the screen.
    ega.dirty = 1;
}

// Returns false when neither the card nor the overlay has changed; pixels is then left untouched.
bool gfx_compose(uint32_t* pixels) {
    const int s = out_scale;
    if (cache_scale == s) {
        const bool card_dirty = ega.dirty != 0;
        // The hook is asked every time so that its flag is consumed once.
        const bool overlay_changed = overlay_dirty && overlay_dirty();
        if (!card_dirty) {
            if (!overlay_changed) return false;
            // The card picture in base is still valid, but the old overlay must be covered before
            // the new one is drawn, so base is emitted again.
            emit(pixels, s);
            if (overlay_draw) overlay_draw(pixels, s);
            return true;
        }
    } else {
        cache_scale = s;
        // The full redraw below includes the overlay. Its flag is consumed here as well, or the
        // next call could repeat the work for nothing.
        if (overlay_dirty) (void)overlay_dirty();
    }
    compose_base();
    emit(pixels, s);
    if (overlay_draw) overlay_draw(pixels, s);
    return true;
}

// ------------------------------------------------------ buffers and targets

FarPtr gfx_create_buffer(uint16_t w, uint16_t h, uint16_t flags) {
    int n = 0;
    for (int p = 0; p < 4; ++p)
        if (flags & (1 << p)) ++n;
    const uint16_t used = uint16_t(uint32_t(w) * h);
    // Planes are rounded up to 16 bytes so that each can start at its own segment. With w = 5 and
    // h = 5, used is 25, plane_size 32 and padding 7; four planes take (128 + 16) / 16 + 1 = 10
    // paragraphs.
    const uint16_t plane_size = uint16_t((used + 15) & ~15);
    const uint16_t padding = uint16_t(plane_size - used);
    const uint16_t paras = uint16_t(uint16_t(n * plane_size + 16) / 16 + 1);

    const uint16_t t = mem_rw(CS, CS_STORE_TOP);
    // Summed in 32 bits so that a full store cannot wrap past the limit test, which comes before
    // any memory is taken.
    const uint32_t new_top = uint32_t(t) + D_SIZE + 2u * h;
    if (new_top > CS_STORE_LIMIT) {
        char text[128];
        dg_text(DG_STORE_FULL_TEXT, text, sizeof text);
        fatal("%s", text);
    }
    const uint16_t seg = buf_alloc(paras);

    for (uint16_t i = 0; i < 16; ++i) mem_wb(seg, i, 0);
    mem_ww(seg, 0, w);
    mem_ww(seg, 2, h);
    uint16_t segs[4] = {};
    int k = 0;
    for (int p = 0; p < 4; ++p) {
        if (!(flags & (1 << p))) continue;
        // Header bytes 12 onward list the masks of the planes present, packed without gaps.
        mem_wb(seg, uint16_t(12 + k), uint8_t(1 << p));
        segs[p] = uint16_t(seg + k * (plane_size / 16));
        ++k;
    }
    // Byte 15 is shared: the fourth plane's mask sits in the low half, so the padding, at most 15,
    // is merged into the high half.
    mem_wb(seg, 15, uint8_t(mem_rb(seg, 15) | (padding << 4)));

    mem_ww(CS, uint16_t(t + D_HEADER), 0);
    for (int p = 0; p < 4; ++p) mem_ww(CS, uint16_t(t + D_SEG0 + 2 * p), segs[p]);
    const uint16_t rows = uint16_t(t + D_SIZE);
    mem_ww(CS, uint16_t(t + D_ROWS), rows);
    mem_ww(CS, uint16_t(t + D_CLIP_L), 0);
    mem_ww(CS, uint16_t(t + D_CLIP_R), w);
    mem_ww(CS, uint16_t(t + D_CLIP_T), 0);
    mem_ww(CS, uint16_t(t + D_CLIP_B), h);
    mem_ww(CS, uint16_t(t + D_BPR), w);
    mem_ww(CS, uint16_t(t + D_PAD), padding);
    // Row offsets begin at 16, behind the header. They serve every plane, because the plane
    // segments are themselves plane_size apart.
    for (uint16_t y = 0; y < h; ++y) mem_ww(CS, uint16_t(rows + 2 * y), uint16_t(16 + y * w));
    mem_ww(CS, CS_STORE_TOP, uint16_t(new_top));
    return far_make(CS, t);
}

FarPtr gfx_buffer_bitmap(FarPtr handle) {
    const uint16_t d = far_off(handle);
    // The bitmap and its header sit at the first present plane's segment:
    // plane 0's, unless the buffer was made without plane 0.
    uint16_t seg = 0;
    for (int p = 0; p < 4 && !seg; ++p) seg = mem_rw(CS, uint16_t(d + D_SEG0 + 2 * p));
    return far_make(seg, mem_rw(CS, uint16_t(d + D_HEADER)));
}

// The store top drops by this buffer's size wherever its descriptor lies, so buffers must be freed
// in reverse order of creation. The height is read from the bitmap header before the block is
// released.
void gfx_free_buffer(FarPtr handle) {
    const FarPtr bitmap = gfx_buffer_bitmap(handle);
    const uint16_t h = far_rw(far_add(bitmap, 2));
    mem_ww(CS, CS_STORE_TOP, uint16_t(mem_rw(CS, CS_STORE_TOP) - D_SIZE - 2 * h));
    buf_free(far_seg(bitmap));
}

// Copies the descriptor to the current slot. Later changes to the original do not reach that copy,
// which is why gfx_set_clip writes to both.
void gfx_select_target(FarPtr handle) {
    mem_wfar(CS, CS_CUR_HANDLE, handle);
    for (uint16_t i = 0; i < D_SIZE; ++i)
        mem_wb(CS, uint16_t(CS_CUR + i), mem_rb(far_seg(handle), uint16_t(far_off(handle) + i)));
}

void gfx_set_clip(FarPtr handle, int16_t left, int16_t right, int16_t top, int16_t bottom) {
    const uint16_t s = far_seg(handle), d = far_off(handle);
    mem_ww(s, uint16_t(d + D_CLIP_L), uint16_t(left));
    mem_ww(s, uint16_t(d + D_CLIP_R), uint16_t(right));
    mem_ww(s, uint16_t(d + D_CLIP_T), uint16_t(top));
    mem_ww(s, uint16_t(d + D_CLIP_B), uint16_t(bottom));
    // Equal plane 0 segments mean that this buffer is the selected one, so its current copy needs
    // the new clip too.
    if (mem_rw(s, uint16_t(d + D_SEG0)) == mem_rw(CS, CS_CUR + D_SEG0)) {
        mem_ww(CS, CS_CUR + D_CLIP_L, uint16_t(left));
        mem_ww(CS, CS_CUR + D_CLIP_R, uint16_t(right));
        mem_ww(CS, CS_CUR + D_CLIP_T, uint16_t(top));
        mem_ww(CS, CS_CUR + D_CLIP_B, uint16_t(bottom));
    }
}

// ------------------------------------------------------------------- fills

void gfx_fill_rect(int16_t x, int16_t y, int16_t width, int16_t height, int colour) {
    if (width <= 0 || height <= 0) return;
    const Target t = current_target();
    const int16_t x_last = int16_t(x + width - 1);
    const int16_t first = int16_t(x >> 3), last = int16_t(x_last >> 3);
    const uint16_t span = uint16_t(last - first);   // bytes after the first
    uint8_t lmask = fill_left_mask(x & 7);
    const uint8_t rmask = fill_right_mask(x_last & 7);
    // The rectangle starts and ends in the same byte, so only bits in both masks may change. x = 3
    // with width 4 ends at pixel 6, and both ends fall in byte 0.
    if (span == 0) lmask &= rmask;
    const uint16_t start = uint16_t(t.row(uint16_t(y)) + first);
    const uint16_t rows = uint16_t(height);

    if (t.card) {
        ega.write_mode = 2;
        ega.map_mask = 0xFF;
        ega.bit_mask = lmask;
        for (uint16_t i = 0; i < rows; ++i) ega_write(uint16_t(start + 40 * i), uint8_t(colour));
        // x = 5 with width 10 covers bytes 0 and 1: span is 1, the middle loop has nothing to do
        // and just the right edge follows.
        if (span > 0) {
            ega.bit_mask = 0xFF;
            for (uint16_t i = 0; i < rows; ++i)
                for (uint16_t j = 1; j < span; ++j) ega_write(uint16_t(start + t.bpr * i + j), uint8_t(colour));
            ega.bit_mask = rmask;
            for (uint16_t i = 0; i < rows; ++i) ega_write(uint16_t(start + span + 40 * i), uint8_t(colour));
        }
        // Text output sets neither the write mode nor the bit mask, so both must be put back.
        ega.write_mode = 0;
        ega.bit_mask = 0xFF;
        return;
    }
    for (int p = 0; p < 4; ++p) {
        const uint16_t seg = t.seg[p];
        if (!seg) continue;
        const bool on = colour & (1 << p);
        // Changes just the bits in m: sets them if the colour has this plane's bit, otherwise
        // clears them.
        auto put = [&](uint16_t off, uint8_t m) {
            const uint8_t old = mem_rb(seg, off);
            mem_wb(seg, off, on ? uint8_t(old | m) : uint8_t(old & ~m));
        };
        for (uint16_t i = 0; i < rows; ++i) {
            const uint16_t r = uint16_t(start + t.bpr * i);
            put(r, lmask);
            if (span == 0) continue;
            for (uint16_t j = 1; j < span; ++j) mem_wb(seg, uint16_t(r + j), on ? 0xFF : 0x00);
            put(uint16_t(r + span), rmask);
        }
    }
}

// The clip's left and right are byte columns, not pixels, and right and bottom are exclusive. An
// empty clip returns at once.
void gfx_clear_clip(int colour) {
    const Target t = current_target();
    if (t.bottom <= t.top || t.right <= t.left) return;
    const uint16_t rows = uint16_t(t.bottom - t.top);
    const uint16_t width = uint16_t(t.right - t.left);
    const uint16_t start = uint16_t(t.row(uint16_t(t.top)) + t.left);

    if (t.card) {
        ega.write_mode = 2;
        // At 40 bytes the rows follow each other without gaps, so a single run covers them all.
        if (width == 40) {
            const uint32_t n = uint32_t(rows) * 40;
            for (uint32_t i = 0; i < n; ++i) ega_write(uint16_t(start + i), uint8_t(colour));
        } else {
            for (uint16_t i = 0; i < rows; ++i)
                for (uint16_t j = 0; j < width; ++j)
                    ega_write(uint16_t(start + t.bpr * i + j), uint8_t(colour));
        }
        ega.write_mode = 0;
        return;
    }
    for (int p = 0; p < 4; ++p) {
        const uint16_t seg = t.seg[p];
        if (!seg) continue;
        const uint8_t v = (colour & (1 << p)) ? 0xFF : 0x00;
        if (width == t.bpr) {
            const uint32_t n = uint32_t(rows) * width;
            for (uint32_t i = 0; i < n; ++i) mem_wb(seg, uint16_t(start + i), v);
        } else {
            for (uint16_t i = 0; i < rows; ++i)
                for (uint16_t j = 0; j < width; ++j) mem_wb(seg, uint16_t(start + t.bpr * i + j), v);
        }
    }
}

// Both corners are inclusive: x0 = 10 and x1 = 19 give a width of 10. Reversed corners draw
// nothing.
void draw_rect_outline(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int colour) {
    const int16_t w = int16_t(x1 - x0 + 1), h = int16_t(y1 - y0 + 1);
    if (w <= 0 || h <= 0) return;
    gfx_fill_rect(x0, y0, w, 1, colour);
    gfx_fill_rect(x0, y1, w, 1, colour);
    gfx_fill_rect(x0, y0, 1, h, colour);
    gfx_fill_rect(x1, y0, 1, h, colour);
}

// Goes straight to the first 8000 bytes of the card, 40 for each of 200 rows, whatever target or
// clip is selected.
void gfx_clear_screen(int colour) {
    ega.write_mode = 2;
    ega.map_mask = 0x0F;
    ega.bit_mask = 0xFF;
    for (uint16_t off = 0; off < 8000; ++off) ega_write(off, uint8_t(colour));
    ega.write_mode = 0;
}

// -------------------------------------------------------------------- text

void gfx_set_text_colours(int fg, int bg) {
    dg_ww(DG_TEXT_FG, uint16_t(fg));
    dg_ww(DG_TEXT_BG, uint16_t(bg));
}

void gfx_draw_text(const char* text, int16_t x, int16_t y) {
    dg_ww(DG_CURSOR_X, uint16_t(x));
    dg_ww(DG_CURSOR_Y, uint16_t(y));
    text_render(text);
}

// Assumes 8 pixels per character on a 320-pixel line: 10 characters start at 120. text_render
// rounds down to a byte column, so 5 characters give 140 and start at 136.
void draw_text_centered(const char* text, int16_t y) {
    const int16_t len = int16_t(std::strlen(text));
    gfx_draw_text(text, int16_t(160 - 4 * len), y);
}

// Draws from the cursor and leaves it behind the last character, so calls can be chained. Nothing
// is drawn unless the font kind is 1.
void text_render(const char* text) {
    const Target t = current_target();
    const uint8_t fg = uint8_t(dg_rw(DG_TEXT_FG));
    const uint8_t bg = uint8_t(dg_rw(DG_TEXT_BG));
    if (t.card) {
        // Planes on which both colours agree are filled with a constant by set/reset; the others
        // take the glyph bits. For fg 15 and bg 1 plane 0 is solid and planes 1 to 3 carry the
        // glyph.
        ega.enable_sr = uint8_t(~(fg ^ bg));
        ega.set_reset = uint8_t(fg & bg);
    }
    if (dg_rw(DG_FONT_KIND) == 1) {
        const uint16_t table = dg_rw(DG_GLYPH_TABLE);
        const uint16_t height = dg_rw(DG_GLYPH_HEIGHT);
        // Read as unsigned so that characters from 128 up index forwards into the glyph table.
        for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s) {
            const uint16_t glyph = dg_rw(uint16_t(table + 2 * *s));
            if (glyph == 0) {
                // Either character alone does both the return to the margin and the step down, so
                // a CR LF pair moves down two lines.
                if (*s == 13 || *s == 10) {
                    dg_ww(DG_CURSOR_X, dg_rw(DG_TEXT_MARGIN));
                    dg_ww(DG_CURSOR_Y, uint16_t(dg_rw(DG_CURSOR_Y) + dg_rw(DG_ADVANCE_Y)));
                }
                continue;
            }
            const uint16_t at = uint16_t(t.row(dg_rw(DG_CURSOR_Y)) + (dg_rw(DG_CURSOR_X) >> 3));
            if (t.card) {
                ega.map_mask = uint8_t(ega.enable_sr | fg);
                for (uint16_t r = 0; r < height; ++r)
                    ega_write(uint16_t(at + r * t.bpr), dg_rb(uint16_t(glyph + r)));
                // Planes set only in the background need the inverted glyph, hence a second pass.
                // For fg 2 and bg 1 the first pass draws plane 1 and this one plane 0.
                if (bg & ~fg) {
                    ega.map_mask = uint8_t(ega.enable_sr | bg);
                    for (uint16_t r = 0; r < height; ++r)
                        ega_write(uint16_t(at + r * t.bpr), uint8_t(~dg_rb(uint16_t(glyph + r))));
                }
            } else {
                for (int p = 0; p < 4; ++p) {
                    const uint16_t seg = t.seg[p];
                    if (!seg) continue;
                    const bool f = fg & (1 << p), b = bg & (1 << p);
                    for (uint16_t r = 0; r < height; ++r) {
                        const uint8_t g = dg_rb(uint16_t(glyph + r));
                        // The same rule for memory planes: glyph, inverted glyph, or a constant
                        // where the colours agree.
                        const uint8_t v = f != b ? (f ? g : uint8_t(~g)) : (f ? 0xFF : 0x00);
                        mem_wb(seg, uint16_t(at + r * t.bpr), v);
                    }
                }
            }
            dg_ww(DG_CURSOR_X, uint16_t(dg_rw(DG_CURSOR_X) + dg_rw(DG_ADVANCE_X)));
        }
    }
    // Left on, set/reset would replace the data of later mode 0 writes.
    ega.enable_sr = 0;
}
