// Shape blits against a per-pixel reference model, and their edge cases.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gfx_fixture.h"
#include "kit/kit_shape.h"

namespace {

// Every shape in these tests is put in this segment, linear 0x30000 to 0x3FFFF, and the bounds
// test below allows changes there.
constexpr uint16_t SHAPE_SEG = 0x3000;

// The reference: what a blit does to each pixel, written pixel by pixel from
// the header, independent of bytes, shifts and carries.
struct ModelClip {
    // Left and right count byte columns, top and bottom count pixel rows; right and bottom are
    // exclusive, so right = 12 ends at pixel 95.
    int left, right, top, bottom;
};

// Applies the blit to px, one plane-bit colour per pixel, using t only for its size and planes. It
// settles position, then clip, then plane order, and only then walks the pixels, because the order
// list decides which stored plane wins when two of them feed the same plane.
void model_blit(const TestTarget& t, std::vector<int>& px, const std::vector<uint8_t>& shape, int x, int y,
                BlitOp op, BlitPos pos, bool clipped, const ModelClip& clip) {
    // Header words are little-endian and signed, so a hot spot or own position may be negative: FC
    // FF reads as -4.
    auto word = [&](int i) { return int16_t(shape[size_t(i)] | (shape[size_t(i) + 1] << 8)); };
    const int w = shape[0], h = shape[2];
    // Sizes come from the low bytes alone, so a width word of 0x100 counts as zero and nothing is
    // drawn.
    if (!w || !h) return;
    int px0 = x, py0 = y;
    if (pos == BlitPos::hot) {
        px0 = x - word(4);
        py0 = y - word(6);
    } else if (pos == BlitPos::own) {
        // The own x loses its low two bits: 7 draws at 4, and -1 draws at -4. The x and y
        // arguments play no part here.
        px0 = word(8) & ~3;
        py0 = word(10);
    }
    // The shift rounds down, so x = -1 lies in column -1 and not 0. e is the exclusive end of the
    // unshifted bytes; the extra byte that a shift spills into is not counted.
    const int col = px0 >> 3, e = col + w;
    int x_min = -100000, x_max = 100000;
    if (clipped) {
        // A shape whose bytes end at the left edge is dropped whole, even the
        // pixels its shift carries over the edge.
        if (col < clip.left && e <= clip.left) return;
        if (col < clip.left) x_min = 8 * clip.left;           // the right edge is not tested
        else if (e >= clip.right) x_max = 8 * clip.right - 1;
    }
    // Pixels per row, used both as the stride of px and as the bound for the assertion below.
    const int pw = 8 * t.bpr();
    auto has_plane = [&](int p) { return t.card() || t.seg(p) != 0; };
    // (plane, stored plane) applications in drawing order.
    std::vector<std::pair<int, int>> order;
    // Stored planes lie this far apart: the bitmap plus up to 15 padding bytes from the high half
    // of header byte 15.
    const int plane_bytes = w * h + (shape[15] >> 4);
    if (t.card()) {
        // The card walks the stored planes forwards and stops at the first empty plane set. Under
        // copy a later stored plane therefore overwrites an earlier one that feeds the same plane.
        for (int k = 0; k < 4 && (shape[size_t(12 + k)] & 15); ++k)
            for (int p = 0; p < 4; ++p)
                if (shape[size_t(12 + k)] & (1 << p)) order.push_back({p, k});
    } else {
        // Memory targets gather pairs the same way, skip planes the buffer lacks, and stop after
        // the stored plane that brings the count to four or more. That stored plane is still taken
        // in full, so the list can exceed four entries.
        std::vector<std::pair<int, int>> g;
        for (int k = 0; k < 4 && (shape[size_t(12 + k)] & 15); ++k) {
            for (int p = 0; p < 4; ++p)
                if ((shape[size_t(12 + k)] & (1 << p)) && has_plane(p)) g.push_back({p, k});
            if (g.size() >= 4) break;
        }
        // Reversing the list makes the first stored plane the last one applied, so under copy the
        // earlier one wins, opposite to the card.
        order.assign(g.rbegin(), g.rend());
    }
    // The high halves of header bytes 12 and 13 name planes that get a constant 0 or 1 over the
    // whole rectangle, without any stored bits.
    const int zero = shape[12] >> 4, one = shape[13] >> 4;
    for (int i = 0; i < h; ++i) {
        const int yy = py0 + i;
        if (clipped && (yy < clip.top || yy >= clip.bottom)) continue;
        for (int u = 0; u < 8 * w; ++u) {
            const int xx = px0 + u;
            if (xx < x_min || xx > x_max) continue;
            // A stray pixel stops the model here before it can index outside px. The assertion
            // leaves only this function, so the caller still goes on to its own comparison.
            ASSERT_TRUE(xx >= 0 && xx < pw && yy >= 0 && yy < t.height()) << xx << "," << yy;
            int& c = px[size_t(yy) * pw + xx];
            // Constants go in before the stored planes, so a stored plane can still change the
            // same bit. OR and XOR skip the zero set, and AND skips the one set, since those
            // constants would leave the pixel as it is.
            for (int p = 0; p < 4; ++p) {
                if (!has_plane(p)) continue;
                const int bit = 1 << p;
                if ((op == BlitOp::copy || op == BlitOp::band) && (zero & bit)) c &= ~bit;
                if ((op == BlitOp::copy || op == BlitOp::bor) && (one & bit)) c |= bit;
                if (op == BlitOp::bxor && (one & bit)) c ^= bit;
            }
            for (const auto& [p, k] : order) {
                const int bit = 1 << p;
                const uint8_t b = shape[size_t(16 + k * plane_bytes + i * w + u / 8)];
                // The leftmost pixel of a byte is its high bit, so u = 0 tests 0x80 and u = 7
                // tests 0x01.
                const bool s = b & (0x80 >> (u & 7));
                const bool d = c & bit;
                bool r = d;
                switch (op) {
                case BlitOp::copy: r = s; break;
                case BlitOp::bor: r = d || s; break;
                case BlitOp::band: r = d && s; break;
                case BlitOp::bxor: r = d != s; break;
                }
                c = r ? (c | bit) : (c & ~bit);
            }
        }
    }
}

// Builds a header and random data for one to four stored planes. The caller must overwrite bytes 8
// to 11 before drawing at the own position, as the random values here could place the shape
// outside the target.
std::vector<uint8_t> random_shape(std::mt19937& rng, int w, int h) {
    auto r = [&](int n) { return int(rng() % unsigned(n)); };
    const int pad = r(16);
    const int stored = 1 + r(4);
    // The 16 spare bytes at the end hold random data too, like the padding, so a wrong plane
    // distance picks up wrong bits.
    std::vector<uint8_t> s(size_t(16 + stored * (w * h + pad)) + 16, 0);
    s[0] = uint8_t(w);
    s[2] = uint8_t(h);
    s[4] = uint8_t(r(9));
    s[6] = uint8_t(r(5));
    s[8] = uint8_t(r(256));
    s[10] = uint8_t(r(64));
    // Each set is 1 to 15, never empty; the zero left after the last one ends the list when fewer
    // than four planes are stored.
    for (int k = 0; k < stored; ++k) s[size_t(12 + k)] = uint8_t(1 + r(15));
    if (r(3) == 0) s[12] |= uint8_t(r(16) << 4);
    if (r(3) == 0) s[13] |= uint8_t(r(16) << 4);
    // Byte 15 is shared: its low half may already hold the fourth stored plane's set, so only the
    // high half is replaced.
    s[15] = uint8_t((s[15] & 15) | (pad << 4));
    for (size_t i = 16; i < s.size(); ++i) s[i] = uint8_t(rng());
    return s;
}

// Fills one byte, eight pixels, at a time. A null from byte() marks a plane that the target lacks,
// and it uses up no random number.
void random_fill(const TestTarget& t, std::mt19937& rng) {
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < 8 * t.bpr(); x += 8)
            for (int p = 0; p < 4; ++p)
                if (uint8_t* b = t.byte(p, x, y)) *b = uint8_t(rng());
}

// Draws 300 random shapes on one kind of target and compares the whole target with the model after
// each. Random numbers are reduced by plain modulo from a fixed seed, so a failing iteration can
// be reproduced.
void run_random_blits(bool card, uint32_t seed) {
    gfx_test_load_kit();
    std::mt19937 rng(seed);
    auto r = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    // The low bits select the buffer's planes: all four, then 0 to 2, then 0, 1 and 3, so the
    // blits also meet a missing plane.
    const uint16_t flag_choices[] = {0x0F, 0x07, 0x0B};
    for (int iter = 0; iter < 300; ++iter) {
        FarPtr handle = GFX_SCREEN;
        FarPtr buf = 0;
        if (!card) handle = buf = gfx_create_buffer(12, 40, flag_choices[iter % 3]);
        gfx_select_target(handle);
        const TestTarget t = test_target(handle);
        const int bpr = t.bpr(), rows = t.height();
        random_fill(t, rng);
        const bool clipped = r(0, 2) != 0;
        ModelClip clip{0, bpr, 0, rows};
        if (clipped) {
            clip.left = r(0, bpr - 1);
            // Starting at left + 1 keeps at least one column inside the clip; bottom does the same
            // for rows.
            clip.right = r(clip.left + 1, bpr);
            clip.top = r(0, rows - 1);
            clip.bottom = r(clip.top + 1, rows);
            gfx_set_clip(handle, int16_t(clip.left), int16_t(clip.right), int16_t(clip.top),
                         int16_t(clip.bottom));
        }
        const int w = r(1, 4), h = r(1, 12);
        std::vector<uint8_t> shape = random_shape(rng, w, h);
        const BlitOp op = BlitOp(r(0, 3));
        const BlitPos pos = BlitPos(r(0, 2));
        // Pick the drawn position inside the range whose writes stay in the target.
        int px0 = clipped ? r(-8 * w - 8, 8 * (bpr - w - 1)) : r(0, 8 * (bpr - w - 1));
        // Clipped shapes may lie wholly above or below the target, from -h - 2 to rows + 2.
        // Unclipped ones must fit completely, as nothing would cut their rows.
        int py0 = clipped ? r(-h - 2, rows + 2) : r(0, rows - h);
        int x = px0, y = py0;
        // The hot spot is added here because the blit subtracts it again, which brings the shape
        // back to px0, py0. One byte is enough, since random_shape leaves the high bytes zero.
        if (pos == BlitPos::hot) {
            x = px0 + shape[4];
            y = py0 + shape[6];
        } else if (pos == BlitPos::own) {
            px0 &= ~3;
            if (px0 < 0) px0 += 4;
            // Random low bits check that they are ignored: with px0 = 20 the header holds 20 to 23
            // and all four draw at 20.
            const int own_x = px0 | r(0, 3);
            shape[8] = uint8_t(own_x);
            // The high byte carries the sign, so -4 is stored as FC FF.
            shape[9] = uint8_t(uint16_t(own_x) >> 8);
            shape[10] = uint8_t(py0);
            shape[11] = uint8_t(uint16_t(py0) >> 8);
        }
        // The pixels must be read before the real blit, as the model needs the same starting
        // picture.
        std::vector<int> expect = t.pixels();
        model_blit(t, expect, shape, x, y, op, pos, clipped, clip);
        const FarPtr sp = test_put_bytes(SHAPE_SEG, 0x10, shape);
        gfx_blit(sp, int16_t(x), int16_t(y), op, pos, clipped);
        const std::vector<int> got = t.pixels();
        // bad counts every mismatch, but only the first three are printed; the header and clip
        // follow once for the whole iteration.
        int bad = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != expect[i] && bad++ < 3)
                ADD_FAILURE() << "iter " << iter << " op " << int(op) << " pos " << int(pos) << " clipped "
                              << clipped << " pixel (" << i % (8 * bpr) << "," << i / (8 * bpr) << ") got "
                              << got[i] << " want " << expect[i];
        if (bad) {
            std::string hdr;
            for (int i = 0; i < 16; ++i) hdr += std::to_string(shape[size_t(i)]) + " ";
            ADD_FAILURE() << "header " << hdr << " x " << x << " y " << y << " clip " << clip.left << ","
                          << clip.right << "," << clip.top << "," << clip.bottom;
        }
        ASSERT_EQ(bad, 0);
        // A rotate count or logic function left in this register would alter later plain writes to
        // the card.
        EXPECT_EQ(ega.data_rotate, 0);
        if (buf) gfx_free_buffer(buf);
    }
}

TEST(GfxBlit, MatchesThePixelModelOnTheCard) { run_random_blits(true, 1234); }
TEST(GfxBlit, MatchesThePixelModelInMemory) { run_random_blits(false, 987); }

// A one-byte picture of colour c in every pixel.
std::vector<uint8_t> solid_shape(int w, int h, int c, KitShapePlace place = {}) {
    // The picture is measured in pixels while w is in bytes, hence the factor of eight.
    KitPicture pic(8 * w, h, c);
    return kit_shape_picture(pic, place);
}

TEST(GfxBlit, ShiftedCopyKeepsNeighbours) {
    gfx_test_load_kit();
    const TestTarget scr = test_target(GFX_SCREEN);
    gfx_fill_rect(0, 0, 24, 1, 3);
    const FarPtr s = test_put_bytes(SHAPE_SEG, 0, solid_shape(1, 1, 12));
    // Pixels 4 to 11 take half of column 0 and half of column 1. Going from 3 to 12 flips all four
    // planes, so a wrong mask on either side would show.
    blit_copy_hot(s, 4, 0);
    for (int x = 0; x < 24; ++x) EXPECT_EQ(scr.pixel(x, 0), (x >= 4 && x <= 11) ? 12 : 3) << x;
    // XOR on the card leaves the pixels beside the shape alone.
    blit_xor_clip_hot(s, 4, 0);
    // Inside the shape 12 ^ 12 gives 0.
    for (int x = 0; x < 24; ++x) EXPECT_EQ(scr.pixel(x, 0), (x >= 4 && x <= 11) ? 0 : 3) << x;
}

TEST(GfxBlit, LeftClipTakesTheClippedSourceBits) {
    gfx_test_load_kit();
    const TestTarget scr = test_target(GFX_SCREEN);
    // Two source bytes, plane 0 only: AA then 0F.
    const std::vector<uint8_t> shape = kit_shape_build(2, 1, {}, {{0x01, {0xAA, 0x0F}}});
    const FarPtr s = test_put_bytes(SHAPE_SEG, 0, shape);
    gfx_set_clip(GFX_SCREEN, 5, 40, 0, 200);
    blit_copy_clip_raw(s, int16_t(8 * 4 + 3), 0);   // col = left - 1, shift 3
    // First visible byte (column 5): top 3 bits are AA's low 3 bits (010), then 0F >> 3.
    EXPECT_EQ(ega.planes[0][5], uint8_t((0xAA << 5) | (0x0F >> 3)));
    // The last three source bits give 0xE0 in column 6, one past the two source bytes. They are
    // drawn because e = 6 is still below right = 40.
    EXPECT_EQ(ega.planes[0][6], uint8_t(0x0F << 5)) << "carry byte written";
    // The high five bits of AA belong to column 4, left of the clip, and are lost.
    EXPECT_EQ(ega.planes[0][4], 0);
    (void)scr;
}

TEST(GfxBlit, NoCarryByteAtTheRightEdge) {
    gfx_test_load_kit();
    const FarPtr s = test_put_bytes(SHAPE_SEG, 0, solid_shape(2, 1, 15));
    gfx_set_clip(GFX_SCREEN, 0, 12, 0, 200);
    blit_copy_clip_raw(s, 8 * 10 + 2, 0);   // e = 12 = right
    EXPECT_EQ(ega.planes[0][10], 0x3F);
    EXPECT_EQ(ega.planes[0][11], 0xFF);
    // The two shifted-out bits would make this byte 0xC0, but with e equal to right the spill
    // column is outside the clip.
    EXPECT_EQ(ega.planes[0][12], 0x00);
}

TEST(GfxBlit, CrossingBothEdgesIsClippedOnTheLeftOnly) {
    gfx_test_load_kit();
    const FarPtr s = test_put_bytes(SHAPE_SEG, 0, solid_shape(4, 1, 15));
    gfx_set_clip(GFX_SCREEN, 1, 3, 0, 200);
    blit_copy_clip_raw(s, 0, 0);
    EXPECT_EQ(ega.planes[0][0], 0x00);
    EXPECT_EQ(ega.planes[0][1], 0xFF);
    // Column 0 is left of the clip, so only the left cut is applied and column 3 is drawn although
    // right is 3.
    EXPECT_EQ(ega.planes[0][3], 0xFF) << "written past right";
}

TEST(GfxBlit, ClippedAwayDrawsNothing) {
    gfx_test_load_kit();
    const FarPtr s = test_put_bytes(SHAPE_SEG, 0, solid_shape(2, 4, 15));
    // Each shape below touches the clip without entering it, so a bound that is off by one would
    // draw something.
    gfx_set_clip(GFX_SCREEN, 2, 10, 20, 40);
    ega.dirty = 0;
    blit_copy_clip_raw(s, 0, 16);     // rows 16-19, all above top
    blit_copy_clip_raw(s, 80, 25);    // columns 10-11, right of right
    blit_copy_clip_raw(s, 0, 25);     // columns 0-1, left of left
    EXPECT_EQ(ega.dirty, 0);
}

TEST(GfxBlit, ConstantSets) {
    gfx_test_load_kit();
    const TestTarget scr = test_target(GFX_SCREEN);
    // Zero set {3}, one stored plane for {0,1,2}.
    const std::vector<uint8_t> shape = kit_shape_build(1, 1, {}, {{0x07, {0xF0}}}, 0x08, 0);
    const FarPtr s = test_put_bytes(SHAPE_SEG, 0, shape);
    gfx_fill_rect(0, 0, 8, 1, 12);
    blit_copy_hot(s, 0, 0);
    // F0 sets planes 0 to 2 in the left four pixels and the zero set clears plane 3, so 12 becomes
    // 7 there and 0 on the right.
    EXPECT_EQ(scr.pixel(0, 0), 7);
    EXPECT_EQ(scr.pixel(7, 0), 0);
    gfx_fill_rect(0, 1, 8, 1, 12);
    blit_or_hot(s, 0, 1);
    EXPECT_EQ(scr.pixel(0, 1), 15) << "OR ignores the zero set";
    EXPECT_EQ(scr.pixel(7, 1), 12);
    // One set {1} under XOR inverts plane 1 over the rectangle.
    const FarPtr x = test_put_bytes(SHAPE_SEG, 0x40, kit_shape_build(1, 1, {}, {}, 0, 0x02));
    // With no stored planes only the constant is applied. The default own position is (0, 0), so
    // it lands on the first row drawn above.
    blit_xor_own(x);
    EXPECT_EQ(scr.pixel(3, 0), 7 ^ 2);
}

TEST(GfxBlit, StoredPlaneRoutingCardVersusMemory) {
    gfx_test_load_kit();
    // Stored plane 0 -> {0}, stored plane 1 -> {0}: the card keeps the later one.
    const std::vector<uint8_t> shape = kit_shape_build(1, 1, {}, {{0x01, {0xF0}}, {0x01, {0x0F}}});
    const FarPtr s = test_put_bytes(SHAPE_SEG, 0, shape);
    blit_copy_hot(s, 0, 0);
    EXPECT_EQ(ega.planes[0][0], 0x0F);
    const FarPtr buf = gfx_create_buffer(2, 2, 0x0F);
    gfx_select_target(buf);
    blit_copy_hot(s, 0, 0);
    // The word at offset 2 of the buffer's record is its first plane's segment, and the pixels
    // start after a 16-byte header.
    EXPECT_EQ(mem_rb(mem_rw(0x1000, uint16_t(far_off(buf) + 2)), 16), 0xF0) << "memory keeps the earlier";
}

TEST(GfxBlit, OwnPositionsAndBuffers) {
    gfx_test_load_kit();
    const TestTarget scr = test_target(GFX_SCREEN);
    const FarPtr s = test_put_bytes(SHAPE_SEG, 0, solid_shape(1, 1, 9, {0, 0, 7, 3}));
    blit_copy_own(s);
    EXPECT_EQ(scr.pixel(3, 3), 0);
    EXPECT_EQ(scr.pixel(4, 3), 9);
    EXPECT_EQ(scr.pixel(11, 3), 9);
    // A buffer is a shape at (0, 0).
    const FarPtr buf = gfx_create_buffer(2, 3, 0x0F);
    gfx_select_target(buf);
    gfx_clear_clip(6);
    gfx_select_target(GFX_SCREEN);
    const uint16_t seg = mem_rw(0x1000, uint16_t(far_off(buf) + 2));
    // The buffer's first segment starts with a header laid out like a shape's, so it can be drawn
    // directly; 2 bytes by 3 rows cover pixels 0 to 15 of rows 0 to 2.
    blit_copy_own(far_make(seg, 0));
    EXPECT_EQ(scr.pixel(0, 0), 6);
    EXPECT_EQ(scr.pixel(15, 2), 6);
    EXPECT_EQ(scr.pixel(16, 0), 0);
    EXPECT_EQ(scr.pixel(0, 3), 0);
}

TEST(GfxBlit, XorTwiceAndGlyphTwiceRestore) {
    gfx_test_load_kit();
    std::mt19937 rng(5);
    random_fill(test_target(GFX_SCREEN), rng);
    // 8000 bytes are the 40 x 200 visible bytes of one plane.
    std::vector<uint8_t> before(ega.planes[0], ega.planes[0] + 8000);
    std::vector<uint8_t> before3(ega.planes[3], ega.planes[3] + 8000);
    const FarPtr s = test_put_bytes(SHAPE_SEG, 0, random_shape(rng, 3, 9));
    blit_xor_clip_hot(s, 37, 41);
    draw_glyph(100, 50, 8);
    draw_glyph(103, 51, 2);
    // Without this check the test would also pass if none of the calls drew anything.
    EXPECT_NE(std::vector<uint8_t>(ega.planes[0], ega.planes[0] + 8000), before);
    draw_glyph(103, 51, 2);
    draw_glyph(100, 50, 8);
    blit_xor_clip_hot(s, 37, 41);
    EXPECT_EQ(std::vector<uint8_t>(ega.planes[0], ega.planes[0] + 8000), before);
    EXPECT_EQ(std::vector<uint8_t>(ega.planes[3], ega.planes[3] + 8000), before3);
}

TEST(GfxBlit, GrabAndRestoreIsIdentity) {
    gfx_test_load_kit();
    std::mt19937 rng(11);
    random_fill(test_target(GFX_SCREEN), rng);
    std::vector<uint8_t> before[4];
    for (int p = 0; p < 4; ++p) before[p].assign(ega.planes[p], ega.planes[p] + 8000);
    // A save shape: four stored planes, 3 bytes x 10 rows (30 bytes, no padding skip on grab).
    std::vector<uint8_t> save = kit_shape_build(3, 10, {}, {{1, {}}, {2, {}}, {4, {}}, {8, {}}});
    save[15] &= 0x0F;   // grab writes the planes back to back
    const FarPtr s = test_put_bytes(SHAPE_SEG, 0, save);
    // The grab starts at the byte column, 61 >> 3 = 7, so the copy back goes to pixel 56 and not
    // 61.
    grab_into_sprite_raw(s, 8 * 7 + 5, 60);
    // Overwrites exactly the grabbed 24 x 10 pixels, so the full-plane comparison fails if the
    // copy restores too little or spills outside.
    gfx_fill_rect(56, 60, 24, 10, 4);
    blit_copy_hot(s, 8 * 7, 60);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(std::vector<uint8_t>(ega.planes[p], ega.planes[p] + 8000) == before[p], true) << p;
}

TEST(GfxBlit, ExtremeCoordinatesAndHeadersStayInTheirSegments) {
    gfx_test_load_kit();
    std::mt19937 rng(77);
    const FarPtr buf = gfx_create_buffer(12, 30, 0x0F);
    const uint16_t bseg = mem_rw(0x1000, uint16_t(far_off(buf) + 2));
    // Taken after the buffer is created, so that its allocation does not count as a change.
    std::vector<uint8_t> snapshot(mem, mem + MEM_SIZE);
    const int16_t xs[] = {-32768, 32767, -1, 0, 32760, -32761};
    for (int iter = 0; iter < 200; ++iter) {
        std::vector<uint8_t> shape(64);
        for (uint8_t& b : shape) b = uint8_t(rng());
        shape[0] = uint8_t(1 + rng() % 8);
        shape[2] = uint8_t(1 + rng() % 8);
        // Starting in the last 16 bytes of the segment makes the 64-byte shape cross the 64K end,
        // where offsets have to wrap.
        const FarPtr s = test_put_bytes(SHAPE_SEG, uint16_t(0xFFF0 + rng() % 16), shape);
        const int16_t x = xs[rng() % 6], y = xs[rng() % 6];
        const bool card = iter % 2;
        gfx_select_target(card ? GFX_SCREEN : buf);
        gfx_blit(s, x, y, BlitOp(rng() % 4), BlitPos(rng() % 3), rng() % 2);
        if (card) draw_glyph(x, y, uint8_t(rng()));
    }
    // Outside the shape's segment, the target's four plane segments and the
    // current-target copy, nothing changed.
    auto inside = [&](uint32_t a, uint16_t seg) { return a >= seg * 16u && a < seg * 16u + 0x10000u; };
    int bad = 0;
    for (uint32_t a = 0; a < MEM_SIZE; ++a) {
        if (mem[a] == snapshot[a]) continue;
        if (inside(a, SHAPE_SEG)) continue;
        bool ok = false;
        // One plane is 12 x 30 = 360 bytes, rounded up to 23 paragraphs of 16, so the plane
        // segments are 23 apart.
        for (int p = 0; p < 4; ++p) ok |= inside(a, uint16_t(bseg + p * 23));
        ok |= a >= 0x15A60 && a < 0x15A7C;
        if (!ok && bad++ < 5) ADD_FAILURE() << std::hex << "mem 0x" << a << " changed";
    }
    EXPECT_EQ(bad, 0);
}

TEST(GfxBlit, ZeroSizeHeadersDrawNothing) {
    gfx_test_load_kit();
    std::vector<uint8_t> shape = solid_shape(2, 2, 15);
    shape[0] = 0;
    shape[1] = 1;   // width 0x100: low byte 0
    const FarPtr s = test_put_bytes(SHAPE_SEG, 0, shape);
    ega.dirty = 0;
    blit_copy_hot(s, 10, 10);
    shape[0] = 2;
    shape[2] = 0;
    // The blit reads emulated memory, so the changed header has to be copied there again.
    test_put_bytes(SHAPE_SEG, 0, shape);
    blit_copy_clip_hot(s, 10, 10);
    EXPECT_EQ(ega.dirty, 0);
}

}  // namespace
