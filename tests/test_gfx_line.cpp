// Lines, the dissolve and the window scroll.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "gfx_fixture.h"
#include "kit/kit_shape.h"

namespace {

using Points = std::set<std::pair<int, int>>;

// The closed form: pixel k of a line lies k steps along its major axis and
// floor(k*s/65536) (growing) or ceil(k*s/65536) (falling) across it.
Points closed_form(int x0, int y0, int x1, int y1) {
    // Both counts include the end pixels. Callers pass only slanted lines: with equal y values dir
    // would be -1 and the points would leave their row.
    const int w = std::abs(x1 - x0) + 1, h = std::abs(y1 - y0) + 1;
    const bool xm = w >= h;
    // The walk always goes upwards along the major axis, so a line and its reverse give the same
    // points. A tie between w and h counts as x-major.
    if (xm ? x0 > x1 : y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int major = xm ? w : h, minor = xm ? h : w;
    const int dir = xm ? (y1 > y0 ? 1 : -1) : (x1 > x0 ? 1 : -1);
    // The slope is a 16.16 fraction. From (0, 10) to (9, 14), w = 10 and h = 5 give s = 32768, and
    // k = 9 gives 294912 >> 16 = 4, which is row 14.
    const int64_t s = (int64_t(minor) << 16) / major;
    Points pts;
    for (int k = 0; k < major; ++k) {
        int64_t off;
        if (w == h) off = k;
        else if (dir > 0) off = (k * s) >> 16;
        else off = (k * s + 65535) >> 16;
        const int m = int(off) * dir;
        pts.insert(xm ? std::make_pair(x0 + k, y0 + m) : std::make_pair(x0 + m, y0 + k));
    }
    return pts;
}

// Any nonzero colour counts as lit, so the target must be blank before the line is drawn.
Points lit(const TestTarget& t) {
    Points p;
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < 8 * t.bpr(); ++x)
            if (t.pixel(x, y)) p.insert({x, y});
    return p;
}

TEST(GfxLine, AllOctantsFollowTheStepFormula) {
    // One end in each of the eight octants, then two exact diagonals, one nearly flat line and one
    // nearly upright.
    const int ends[][2] = {{30, 10}, {10, 30}, {-10, 30}, {-30, 10}, {-30, -10}, {-10, -30},
                           {10, -30}, {30, -10}, {20, 20}, {20, -20}, {37, -3}, {-2, 41}};
    for (const auto& e : ends) {
        // Reloading for each line clears the previous one, which lit would otherwise collect as
        // well.
        gfx_test_load_kit();
        gfx_draw_line(160, 100, int16_t(160 + e[0]), int16_t(100 + e[1]), 15);
        EXPECT_EQ(lit(test_target(GFX_SCREEN)), closed_form(160, 100, 160 + e[0], 100 + e[1]))
            << e[0] << "," << e[1];
        // Plain byte writes by later drawing code need write mode 0, no rotate and a full bit
        // mask, so the line has to put them back.
        EXPECT_EQ(ega.write_mode, 0);
        EXPECT_EQ(ega.data_rotate, 0);
        EXPECT_EQ(ega.bit_mask, 0xFF);
    }
}

TEST(GfxLine, FallingLineEndsOneRowPastItsEnd) {
    gfx_test_load_kit();
    gfx_draw_line(0, 10, 9, 14, 15);
    Points p = lit(test_target(GFX_SCREEN));
    EXPECT_TRUE(p.count({9, 14}));
    gfx_test_load_kit();
    // Falling offsets round up: s is 32768 again, k = 1 gives (32768 + 65535) >> 16 = 1, and k = 9
    // gives (294912 + 65535) >> 16 = 5, so the line ends on row 5.
    gfx_draw_line(0, 10, 9, 6, 15);
    p = lit(test_target(GFX_SCREEN));
    EXPECT_TRUE(p.count({1, 9})) << "moves on the first step";
    EXPECT_TRUE(p.count({9, 5})) << "one row past (9, 6)";
    EXPECT_FALSE(p.count({9, 6}));
}

TEST(GfxLine, ClipEntryAndExit) {
    // All four lines start and end outside the clip and cross it; the first two are the same line
    // drawn in both directions.
    const int lines[][4] = {{100, 60, 220, 140}, {220, 140, 100, 60}, {150, 20, 170, 180}, {90, 130, 230, 70}};
    for (const auto& l : lines) {
        gfx_test_load_kit();
        gfx_set_clip(GFX_SCREEN, 18, 22, 90, 110);   // x 144-175, y 90-109
        gfx_draw_line(int16_t(l[0]), int16_t(l[1]), int16_t(l[2]), int16_t(l[3]), 15);
        Points want;
        // The expected points are those of the unclipped line, so clipping must keep the slope's
        // fraction at the entry point. Restarting it at the edge would shift later pixels.
        for (const auto& q : closed_form(l[0], l[1], l[2], l[3]))
            if (q.first >= 144 && q.first <= 175 && q.second >= 90 && q.second <= 109) want.insert(q);
        // An empty set would match a line that was never drawn.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(lit(test_target(GFX_SCREEN)), want) << l[0] << "," << l[1];
    }
}

TEST(GfxLine, StraightRunsAndPointsAreClippedFills) {
    gfx_test_load_kit();
    const TestTarget scr = test_target(GFX_SCREEN);
    // Columns 2 to 37 are pixels 16 to 303, and rows 10 to 189 are open.
    gfx_set_clip(GFX_SCREEN, 2, 38, 10, 190);
    gfx_draw_line(5, 20, 40, 20, 4);      // cut to x >= 16
    gfx_draw_line(330, 30, 300, 30, 4);   // cut to x <= 303
    gfx_draw_line(100, 0, 100, 15, 4);    // cut to y >= 10
    gfx_draw_line(50, 50, 50, 50, 4);
    gfx_draw_line(50, 5, 60, 5, 4);       // row outside the clip
    EXPECT_EQ(scr.pixel(15, 20), 0);
    EXPECT_EQ(scr.pixel(16, 20), 4);
    EXPECT_EQ(scr.pixel(40, 20), 4);
    EXPECT_EQ(scr.pixel(303, 30), 4);
    EXPECT_EQ(scr.pixel(304, 30), 0);
    EXPECT_EQ(scr.pixel(100, 9), 0);
    EXPECT_EQ(scr.pixel(100, 10), 4);
    EXPECT_EQ(scr.pixel(100, 15), 4);
    EXPECT_EQ(scr.pixel(50, 50), 4);
    EXPECT_EQ(scr.pixel(55, 5), 0);
    // The runs are 16-40, 300-303 and rows 10-15, plus the single point; the line on row 5 adds
    // nothing.
    EXPECT_EQ(lit(scr).size(), size_t(25 + 4 + 6 + 1));
}

TEST(GfxLine, PixelsAreOredOnTheCardAndSetInMemory) {
    gfx_test_load_kit();
    const TestTarget scr = test_target(GFX_SCREEN);
    gfx_fill_rect(0, 0, 64, 64, 5);
    gfx_draw_line(0, 0, 30, 30, 3);
    // 5 | 3 = 7, where a plain set would leave 3.
    EXPECT_EQ(scr.pixel(10, 10), 7);
    EXPECT_EQ(scr.pixel(11, 10), 5);
    const FarPtr buf = gfx_create_buffer(8, 40, 0x0B);
    gfx_select_target(buf);
    gfx_draw_line(0, 0, 20, 10, 1);
    const TestTarget b = test_target(buf);
    // The colour passed is 1, yet planes 0, 1 and 3 are all set, so a memory target ignores the
    // colour.
    EXPECT_EQ(b.pixel(0, 0), 0x0B) << "every plane the buffer has";
    EXPECT_EQ(b.pixel(20, 10), 0x0B);
}

// A random picture, its shape, and the complement on the target, so that
// every bit has to change.
TEST(GfxDissolve, EightStepsRevealThePictureOnceEachCardEqualsMemory) {
    gfx_test_load_kit();
    std::mt19937 rng(3);
    KitPicture pic(40, 30);
    for (int8_t& c : pic.px) c = int8_t(rng() % 16);
    const std::vector<uint8_t> shape = kit_shape_picture(pic, {0, 0, 16, 10});
    const FarPtr s = test_put_bytes(0x3000, 0, shape);
    const FarPtr buf = gfx_create_buffer(10, 50, 0x0F);
    // Both targets run the same eight steps and must end with the same picture.
    for (FarPtr target : {GFX_SCREEN, buf}) {
        gfx_select_target(target);
        const TestTarget t = test_target(target);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) t.set_pixel(16 + x, 10 + y, 15 - pic.at(x, y));
        // One entry per pixel and plane holds the step that changed the bit, with -1 for not yet.
        // Together with the check after the loop this proves exactly one change per bit.
        std::vector<int> changed_at(40 * 30 * 4, -1);
        for (int k = 0; k < 8; ++k) {
            std::vector<int> before;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) before.push_back(t.pixel(16 + x, 10 + y));
            gfx_dissolve(s, k);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const int diff = before[size_t(y * 40 + x)] ^ t.pixel(16 + x, 10 + y);
                    for (int p = 0; p < 4; ++p) {
                        if (!(diff & (1 << p))) continue;
                        int& at = changed_at[size_t((y * 40 + x) * 4 + p)];
                        EXPECT_EQ(at, -1) << "bit changed twice";
                        at = k;
                    }
                }
        }
        for (int v : changed_at) ASSERT_NE(v, -1);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(t.pixel(16 + x, 10 + y), pic.at(x, y));
        // Pixels 15 and 56 lie directly beside the picture, which covers 16 to 55.
        EXPECT_EQ(t.pixel(15, 10), 0);
        EXPECT_EQ(t.pixel(56, 10), 0);
    }
    // The map mask is a set of bits and the read map is a plane number, so 0x08 and 3 both mean
    // plane 3.
    EXPECT_EQ(ega.map_mask, 0x08) << "the last operation's plane";
    EXPECT_EQ(ega.read_map, 3);
}

TEST(GfxDissolve, StepsAloneMatchBetweenCardAndMemory) {
    gfx_test_load_kit();
    std::mt19937 rng(8);
    KitPicture pic(24, 20);
    for (int8_t& c : pic.px) c = int8_t(rng() % 16);
    const FarPtr s = test_put_bytes(0x3000, 0, kit_shape_picture(pic));
    const FarPtr buf = gfx_create_buffer(3, 20, 0x0F);
    // Two steps on their own compare the partial patterns; after all eight, the pictures would
    // agree whatever order the pixels came in.
    for (int k : {2, 5}) {
        gfx_select_target(GFX_SCREEN);
        gfx_dissolve(s, k);
        gfx_select_target(buf);
        gfx_dissolve(s, k);
    }
    const TestTarget a = test_target(GFX_SCREEN), b = test_target(buf);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y;
}

TEST(GfxScroll, MovesRowsAndDrawsTheNewRow) {
    gfx_test_load_kit();
    std::mt19937 rng(21);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 400; ++i) ega.planes[p][i] = uint8_t(rng());
    uint8_t before[4][400];
    for (int p = 0; p < 4; ++p) std::copy(ega.planes[p], ega.planes[p] + 400, before[p]);
    // A shape of 3 bytes x 4 rows, planes 0 and 2 from one stored plane and plane 1.
    std::vector<uint8_t> rows0 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint8_t> rows1 = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    const FarPtr s = test_put_bytes(0x3000, 0, kit_shape_build(3, 4, {}, {{0x05, rows0}, {0x02, rows1}}));
    // Pixel 8 is column 1, and the window is 3 bytes wide from row 2. Rows 2 to 5 take the row
    // below them, and row 6 is filled from row 2 of the shape.
    gfx_scroll_window(8, 2, 3, 4, 40, s, 2);
    for (int p = 0; p < 4; ++p) {
        // Comparing with the saved copy shows that each source row was read before it was
        // overwritten.
        for (int r = 2; r < 6; ++r)
            for (int j = 1; j < 4; ++j) EXPECT_EQ(ega.planes[p][40 * r + j], before[p][40 * (r + 1) + j]);
        EXPECT_EQ(ega.planes[p][40 * 2], before[p][40 * 2]) << "left of the window";
        EXPECT_EQ(ega.planes[p][40 * 2 + 4], before[p][40 * 2 + 4]) << "right of the window";
    }
    // Row 2 of the shape starts at byte 6, so the stored planes supply 7, 8, 9 and 27, 28, 29.
    EXPECT_EQ(ega.planes[0][40 * 6 + 1], 7);
    EXPECT_EQ(ega.planes[2][40 * 6 + 3], 9);
    EXPECT_EQ(ega.planes[1][40 * 6 + 2], 28);
    // No stored plane feeds plane 3, so its bottom row keeps the old bytes.
    EXPECT_EQ(ega.planes[3][40 * 6 + 1], before[3][40 * 6 + 1]);
    EXPECT_EQ(ega.write_mode, 0);
    // The last stored plane drawn goes to plane 1 alone, and its mask stays set.
    EXPECT_EQ(ega.map_mask, 0x02);
    // Upwards with no shape and a zero row count: one row moves.
    for (int p = 0; p < 4; ++p) std::copy(ega.planes[p], ega.planes[p] + 400, before[p]);
    // With a step of -40, row 8 takes row 7. Row 7 stays as it was, since a second move would have
    // filled it from row 6 and there is no shape to draw.
    gfx_scroll_window(0, 8, 2, 0, -40, 0, 0);
    EXPECT_EQ(ega.planes[1][40 * 8], before[1][40 * 7]);
    EXPECT_EQ(ega.planes[1][40 * 7], before[1][40 * 7]);
}

}  // namespace
