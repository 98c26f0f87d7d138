// Clipped lines, the eight-step dissolve and the one-row window scroll.
#include <algorithm>
#include <cstdlib>

#include "platform/gfx.h"
#include "platform/gfx_internal.h"

using namespace gfx_detail;

namespace {

// The low three bits pick the mask from the table in segment 0x1000. They give the right pixel for
// a negative x too: -1 & 7 is 7.
uint8_t pixel_mask(int x) { return mem_rb(CS, uint16_t(CS_LINE_MASKS + (x & 7))); }

// The arithmetic shift rounds towards minus infinity, so x = 17 lands 2 bytes into the row and x =
// -1 lands one byte before it. The sum wraps at 64 KB like a segment offset.
uint16_t pixel_offset(const Target& t, int x, int y) {
    return uint16_t(t.row(uint16_t(y)) + (int16_t(x) >> 3));
}

}  // namespace

// ORs the pixel's bit into each plane that has a segment; a segment of 0 marks a plane to leave
// out. It takes no colour and does no clipping, so the caller must test the clip window first.
void line_plot_ram(int16_t y, int16_t x) {
    const Target t = current_target();
    const uint16_t off = pixel_offset(t, x, y);
    const uint8_t m = pixel_mask(x);
    for (int p = 0; p < 4; ++p)
        if (t.seg[p]) mem_wb(t.seg[p], off, uint8_t(mem_rb(t.seg[p], off) | m));
}

void gfx_draw_line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int colour) {
    const Target t = current_target();
    // The horizontal clip limits are kept in bytes and the right and bottom limits are exclusive.
    // Left 0 and right 40 become pixels 0 to 319.
    const int clip_l = 8 * t.left, clip_r = 8 * t.right - 1;
    const int clip_t = t.top, clip_b = t.bottom - 1;

    if (y0 == y1) {
        if (y0 < clip_t || y0 > clip_b) return;
        // The ends may come in either order. Both are included, so x from 10 to 3 becomes a = 3, b
        // = 10 and a width of 8.
        const int a = std::max<int>(std::min(x0, x1), clip_l);
        const int b = std::min<int>(std::max(x0, x1), clip_r);
        if (a > b) return;
        gfx_fill_rect(int16_t(a), y0, int16_t(b - a + 1), 1, colour);
        return;
    }
    if (x0 == x1) {
        if (x0 < clip_l || x0 > clip_r) return;
        const int a = std::max<int>(std::min(y0, y1), clip_t);
        const int b = std::min<int>(std::max(y0, y1), clip_b);
        if (a > b) return;
        gfx_fill_rect(x0, int16_t(a), 1, int16_t(b - a + 1), colour);
        return;
    }

    const int w = std::abs(x1 - x0) + 1, h = std::abs(y1 - y0) + 1;
    const bool x_major = w >= h;
    // Start at the left end (x-major) or the top end (y-major).
    const bool swap = x_major ? x0 > x1 : y0 > y1;
    int x = swap ? x1 : x0, y = swap ? y1 : y0;
    const int x_end = swap ? x0 : x1, y_end = swap ? y0 : y1;
    const int major = x_major ? w : h, minor = x_major ? h : w;
    // Only the minor axis can run backwards, because the swap makes the major axis always count
    // up.
    const int minor_dir = x_major ? (y_end > y ? 1 : -1) : (x_end > x ? 1 : -1);
    const bool diagonal = w == h;
    // A 16-bit fraction, minor/major. For 10 by 4 pixels it is 26214, and a downward line changes
    // row after its 3rd, 6th and 8th pixels, giving 4 rows. A diagonal would need 65536, which
    // does not fit, so it is handled apart.
    const uint16_t step = diagonal ? 0 : uint16_t((uint64_t(minor) << 16) / uint64_t(major));
    uint16_t acc = 0;

    if (t.card) {
        // In write mode 2 the low four bits of the byte written are the values for the four
        // planes, so one write carries the whole colour; the bit mask narrows it to a single
        // pixel.
        ega.write_mode = 2;
        ega.data_rotate = EGA_FN_OR;
        ega.map_mask = 0x0F;
    }
    bool drawing = false;
    for (int k = 0; k < major; ++k) {
        const bool inside = x >= clip_l && x <= clip_r && y >= clip_t && y <= clip_b;
        if (inside) {
            drawing = true;
            if (t.card) {
                ega.bit_mask = pixel_mask(x);
                ega_write(pixel_offset(t, x, y), uint8_t(colour));
            } else {
                line_plot_ram(int16_t(y), int16_t(x));
            }
        } else if (drawing) {
            // A straight line cannot re-enter the clip rectangle once it has left. Pixels before
            // the entry point are still stepped through, so a clipped line keeps the same
            // staircase as an unclipped one.
            break;
        }
        bool move;
        if (diagonal) {
            move = true;
        } else if (minor_dir > 0) {
            move = uint32_t(acc) + step > 0xFFFF;
            acc = uint16_t(acc + step);
        } else {
            // Starting from acc = 0 the first subtraction always borrows, so a line going up or
            // left makes its first minor step right after the first pixel.
            move = step > acc;   // the subtraction borrows
            acc = uint16_t(acc - step);
        }
        if (x_major) {
            ++x;
            if (move) y += minor_dir;
        } else {
            ++y;
            if (move) x += minor_dir;
        }
    }
    if (t.card) {
        // Restores plain byte writes for the drawing code that follows; the map mask stays at
        // 0x0F.
        ega.write_mode = 0;
        ega.data_rotate = EGA_FN_REPLACE;
        ega.bit_mask = 0xFF;
    }
}

// Copies the pixels of the shape that the masks select for this step. Each row visit takes the
// mask after the one it took at the previous step, so eight consecutive steps use all eight table
// entries for it.
void gfx_dissolve(FarPtr shape, int step) {
    const Target t = current_target();
    const uint16_t ss = far_seg(shape), so = far_off(shape);
    auto hb = [&](int i) { return mem_rb(ss, uint16_t(so + i)); };
    const uint8_t w = hb(0), h = hb(2);
    // The high nibble of header byte 15 is padding after each plane. With w = 4, h = 10 and that
    // nibble 8, a plane takes 48 bytes and the second one starts at 16 + 48 = 64.
    const uint16_t plane_bytes = uint16_t(w * h + (hb(15) >> 4));
    const int16_t col = int16_t(int16_t(mem_rw(ss, uint16_t(so + 8))) >> 3);
    const int16_t top = int16_t(mem_rw(ss, uint16_t(so + 10)));

    struct Op {
        int plane;
        uint16_t src;
    };
    Op ops[16];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const uint8_t set = hb(12 + k) & 15;
        // An empty set ends the list of stored planes. One stored plane may go to several
        // destinations: set 5 makes two ops, for planes 0 and 2, with the same source.
        if (!set || n > 3) break;
        for (int p = 0; p < 4 && n < 16; ++p)
            if (set & (1 << p)) ops[n++] = {p, uint16_t(so + 16 + k * plane_bytes)};
    }

    unsigned counter = unsigned(step);
    for (int ph = 11; ph >= 0; --ph) {
        const int e = mem_rb(CS, uint16_t(CS_DISSOLVE_PHASES + ph));
        for (int r = e; r < h; r += 12) {
            uint8_t m = mem_rb(CS, uint16_t(CS_DISSOLVE_MASKS + (counter & 7)));
            ++counter;
            const uint16_t row = uint16_t(t.row(uint16_t(top + r)) + col);
            for (int i = 0; i < n; ++i) {
                const int p = ops[i].plane;
                const uint16_t src = uint16_t(ops[i].src + r * w);
                if (t.card) {
                    // The merge reads a plane back before writing it, so the read and write
                    // selections must name the same plane.
                    ega.map_mask = uint8_t(1 << p);
                    ega.read_map = uint8_t(p);
                }
                for (uint16_t j = 0; j < w; ++j) {
                    const uint8_t sb = mem_rb(ss, uint16_t(src + j));
                    const uint16_t off = uint16_t(row + j);
                    if (t.card) {
                        ega_load_latches(off);
                        const uint8_t db = ega_read(off);
                        ega_write(off, uint8_t(((sb ^ db) & m) ^ db));
                    } else if (t.seg[p]) {
                        const uint8_t db = mem_rb(t.seg[p], off);
                        // Takes the source where m has a 1 and keeps the old pixel elsewhere:
                        // source 0xF0, old 0x3C and mask 0x80 give 0xBC.
                        mem_wb(t.seg[p], off, uint8_t(((sb ^ db) & m) ^ db));
                    }
                    // Rotating right shifts the pattern by one pixel per byte; 0x81 becomes 0xC0.
                    m = uint8_t((m >> 1) | (m << 7));
                }
            }
        }
    }
}

// The sign of step_bytes sets the direction: positive copies from the row below and moves the
// picture up, negative moves it down. Each source row is read before it is overwritten. After the
// loop dst is the uncovered row, which the shape fills.
void gfx_scroll_window(int16_t x, int16_t y, int16_t width_bytes, int16_t rows, int16_t step_bytes,
                       FarPtr shape, int16_t shape_row) {
    const Target t = current_target();
    const uint16_t w = uint16_t(width_bytes);
    uint16_t dst = uint16_t(t.row(uint16_t(y)) + (x >> 3));
    uint16_t src = uint16_t(dst + step_bytes);
    // Write mode 1 stores the latches, so each read and write pair moves one byte of all four
    // planes and the 0 written is ignored.
    ega.write_mode = 1;
    ega.map_mask = 0x0F;
    const int n = rows <= 0 ? 1 : rows;   // 0 and 0x8000 or more stop after the first row
    for (int i = 0; i < n; ++i) {
        for (uint16_t j = 0; j < w; ++j) {
            ega_load_latches(uint16_t(src + j));
            ega_write(uint16_t(dst + j), 0);
        }
        dst = uint16_t(dst + step_bytes);
        src = uint16_t(src + step_bytes);
    }
    ega.write_mode = 0;
    if (far_seg(shape) == 0) return;
    const uint16_t ss = far_seg(shape), so = far_off(shape);
    const uint8_t sw = mem_rb(ss, so), sh = mem_rb(ss, uint16_t(so + 2));
    const uint16_t plane_bytes = uint16_t(sw * sh + (mem_rb(ss, uint16_t(so + 15)) >> 4));
    for (int k = 0; k < 4; ++k) {
        const uint8_t set = mem_rb(ss, uint16_t(so + 12 + k)) & 15;
        if (!set) break;
        // With the whole set in the map mask, one write reaches all the planes that share this
        // source.
        ega.map_mask = set;
        // The row is found by the window's width, so the shape must be as wide as the window for
        // shape_row to hit the start of a row.
        const uint16_t from = uint16_t(so + 16 + k * plane_bytes + shape_row * w);
        for (uint16_t j = 0; j < w; ++j) ega_write(uint16_t(dst + j), mem_rb(ss, uint16_t(from + j)));
    }
}
