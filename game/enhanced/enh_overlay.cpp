// The overlay of the enhanced road view: pasted by the EGA composer over its
// picture, it puts the enhanced road into the road window, keeps every EGA
// pixel the game drew over the view since the enhanced frame was made, and adds
// the windscreen cracks and the small box with the distance left and the time.
#include <algorithm>
#include <cstdlib>

#include "enhanced/enh_internal.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "port/sim.h"

namespace enh {

// Segment ends are EGA pixels of the whole 320 x 200 screen, not of the road window. Only the
// first ncracks entries are valid.
Crack cracks[CRACKS_MAX];
int ncracks = 0;

namespace {

// The box's own small font: MILES, the decimal point and the colon ('#' lit).
constexpr int TIME_ROWS = 5;
constexpr int TIME_COLS = 58;
// Column c of a string lands at EGA x 248 + c. The dots leave room for the digits that draw_box
// adds: the decimal point at index 14 falls on x 262, just left of the tenths digit.
constexpr const char* VN2_TIME[TIME_ROWS] = {
    "......................#...#.#.#...###.###.................",
    "......................##.##.#.#...#...#..................#",
    "......................#.#.#.#.#...##..###.................",
    "......................#...#.#.#...#.....#................#",
    "..............#.......#...#.#.###.###.###.................",
};
// Digits 0-9, 4 x 5, one byte per row, bit 3 the leftmost pixel.
constexpr uint8_t VN2_DIGITS[10][5] = {
    {15, 9, 9, 9, 15}, {1, 1, 1, 1, 1},  {15, 1, 15, 8, 15}, {15, 1, 15, 1, 15}, {9, 9, 15, 1, 1},
    {15, 8, 15, 1, 15}, {8, 8, 15, 9, 15}, {15, 1, 1, 1, 1},  {15, 9, 15, 9, 15}, {15, 9, 15, 1, 1},
};
constexpr uint32_t BOX_BACK = 0x000000;
constexpr uint32_t BOX_LINE = 0xAA0000;
constexpr uint32_t BOX_TEXT = 0x55FF55;
constexpr uint32_t BOX_DIGIT = 0x5555FF;
constexpr int BOX_X0 = 246, BOX_X1 = 319, BOX_Y1 = 10;
constexpr int SEGS_PER_TENTH = 48;               // segments per tenth of a mile
constexpr int STEPS_PER_SECOND = 12;
constexpr int DOS_WIN_TOP = 19, DOS_WIN_BOTTOM = 110;

// Fills the s x s block of EGA pixel (x, y).
void block(uint32_t* frame, int s, int x, int y, uint32_t c) {
    const int W = GFX_W * s;
    for (int dy = 0; dy < s; ++dy) std::fill_n(frame + size_t(y * s + dy) * size_t(W) + size_t(x * s), s, c);
}

// XORs the live plane byte with the snapshot and tests one bit in each plane, bit 7 being the
// leftmost pixel. For x = 10 that is byte 1 of the row and bit 0x20. The result is relative to the
// last update_cover, which takes the snapshot.
bool ega_changed(int x, int y) {
    const int off = y * (GFX_W / 8) + (x >> 3);
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    for (int p = 0; p < 4; ++p)
        if ((gfx_ega_plane(p)[off] ^ vram_snap[p][off]) & bit) return true;
    return false;
}

// Decides per EGA pixel and copies per s x s block. A kept pixel is simply not written, so the
// composer's picture shows through there.
void paste_road(uint32_t* frame, int s) {
    const int W = GFX_W * s;
    bool keep[GFX_W];
    for (int y = win_y0; y < win_y1; ++y) {
        // Outside the DOS road rows neither the cover mask nor the snapshot is consulted, so a
        // taller window is pasted there without gaps.
        const bool dos_rows = y >= DOS_WIN_TOP && y <= DOS_WIN_BOTTOM;
        for (int x = 0; x < GFX_W; ++x) keep[x] = dos_rows && (cover[y * COVER_W + x] || ega_changed(x, y));
        for (int dy = 0; dy < s; ++dy) {
            uint32_t* dst = frame + size_t(y * s + dy) * size_t(W);
            // out begins at the top of the window while frame begins at the top of the screen,
            // hence the subtraction of win_y0 on the source side only.
            const uint32_t* src = out + size_t((y - win_y0) * s + dy) * size_t(OW);
            for (int x = 0; x < GFX_W; ++x)
                if (!keep[x]) std::copy_n(src + x * s, s, dst + x * s);
        }
    }
}

// Walks each segment with Bresenham's algorithm in output pixels, so the lines are finer than EGA
// pixels at larger scales.
void draw_cracks(uint32_t* frame, int s) {
    const int W = GFX_W * s;
    const uint32_t white = gfx_palette_rgb(15);
    const int w = s < 4 ? 1 : s / 2;
    const int ytop = s * win_y0, ybot = s * win_y1 - 1;
    // Clipping to the window comes first, which keeps the cover index in range. Covered pixels are
    // skipped one by one, so a crack passes behind whatever the cover mask protects.
    auto brush = [&](int x, int y) {
        for (int py = y - w / 2; py < y - w / 2 + w; ++py) {
            if (py < ytop || py > ybot) continue;
            for (int px = x - w / 2; px < x - w / 2 + w; ++px) {
                if (px < 0 || px >= W) continue;
                if (cover[(py / s) * COVER_W + px / s]) continue;
                frame[size_t(py) * size_t(W) + size_t(px)] = white;
            }
        }
    };
    for (int i = 0; i < ncracks; ++i) {
        const Crack& c = cracks[i];
        // Adding s / 2 aims at the middle of the EGA pixel: with s = 4, x0 = 10 becomes 42.
        int x = s * c.x0 + s / 2, y = s * c.y0 + s / 2;
        const int x1 = s * c.x1 + s / 2, y1 = s * c.y1 + s / 2;
        const int dx = std::abs(x1 - x), dy = std::abs(y1 - y);
        const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
        int err = dx - dy;
        for (;;) {
            brush(x, y);
            // Testing for the end after the brush makes a segment of zero length still leave one
            // dab.
            if (x == x1 && y == y1) break;
            const int e2 = 2 * err;
            if (e2 >= -dy) {
                err -= dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
}

void draw_box(uint32_t* frame, int s) {
    for (int y = 0; y <= BOX_Y1; ++y)
        for (int x = BOX_X0; x <= BOX_X1; ++x) block(frame, s, x, y, BOX_BACK);
    for (int y = 1; y <= 9; ++y) {
        block(frame, s, 247, y, BOX_LINE);
        block(frame, s, 318, y, BOX_LINE);
    }
    for (int x = 247; x <= 318; ++x) {
        block(frame, s, x, 1, BOX_LINE);
        block(frame, s, x, 9, BOX_LINE);
    }
    for (int r = 0; r < TIME_ROWS; ++r)
        for (int c = 0; c < TIME_COLS && VN2_TIME[r][c]; ++c)
            if (VN2_TIME[r][c] == '#') block(frame, s, 248 + c, 3 + r, BOX_TEXT);
    const uint16_t seg = dg_rw(DG_ROAD_SEG);
    // Tenths of a mile, capped to fit three digits. With 6000 segments left this gives 125, shown
    // as 12.5. Past the stage end it stays 0 instead of going negative.
    const int w = seg >= stage_end ? 0 : std::min(999, (stage_end - seg) / SEGS_PER_TENTH);
    vn2_digit(frame, s, 251, w / 100);
    vn2_digit(frame, s, 256, (w / 10) % 10);
    vn2_digit(frame, s, 263, w % 10);
    const int t = dg_rw(DG_ELAPSED);
    // The clock counts simulation steps: 720 make a minute and 7200 ten minutes. A count of 8000
    // shows as 11:06.
    const int secs = (t / STEPS_PER_SECOND) % 60;
    vn2_digit(frame, s, 294, (t / 7200) % 10);
    vn2_digit(frame, s, 299, (t / 720) % 10);
    vn2_digit(frame, s, 306, secs / 10);
    vn2_digit(frame, s, 311, secs % 10);
}

}  // namespace

// Reading the flag also clears it, so a second call returns false until something sets it again.
bool ov_dirty() {
    const bool d = dirty;
    dirty = false;
    return d;
}

void ov_draw(uint32_t* frame, int s) {
    // out is laid out for scale OK, so a frame of another scale cannot take it.
    if (!active || s != OK || !out) return;
    const uint64_t t0 = stats_on ? host_time_ns() : 0;
    // The road goes first because it overwrites the window; cracks drawn earlier would be lost.
    paste_road(frame, s);
    // The Amiga cockpit layer joins here once the Amiga side is open.
    draw_cracks(frame, s);
    // The opaque box comes last, so no crack runs across its figures.
    draw_box(frame, s);
    if (stats_on) stats_overlay_ms += double(host_time_ns() - t0) / 1e6;
}

// a and b are DGROUP offsets of two-byte points, x then y. The x byte counts in steps of two
// pixels, so 150 means column 300. When the list is full the segment is dropped.
void add_crack(uint16_t a, uint16_t b) {
    if (ncracks >= CRACKS_MAX) return;
    cracks[ncracks++] = Crack{int16_t(2 * dg_rb(a)), int16_t(dg_rb(uint16_t(a + 1))), int16_t(2 * dg_rb(b)),
                              int16_t(dg_rb(uint16_t(b + 1)))};
}

// The digit's pixels start one column right of the given column: 251 lights 252 to 255. Values
// outside 0..9 are clamped to keep the table index valid.
void vn2_digit(uint32_t* frame, int s, int column, int digit) {
    const uint8_t* rows = VN2_DIGITS[std::clamp(digit, 0, 9)];
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            if (rows[i] & (8 >> j)) block(frame, s, column + 1 + j, 3 + i, BOX_DIGIT);
}

}  // namespace enh
