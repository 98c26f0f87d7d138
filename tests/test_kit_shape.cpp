// The shape compiler and the kit's EGA content.
#include <gtest/gtest.h>

#include <string>

#include "gfx_fixture.h"
#include "kit/kit_gfx.h"
#include "kit/kit_shape.h"

namespace {

// Each character is one pixel: hex digits give the EGA colour, so C is 12, and a dot is
// transparent, stored as -1. The 0 wheels are opaque black, which only the mask can tell from a
// dot.
const std::vector<std::string> CAR = {
    "....CCCCCCCC....",
    "...CC99999CCC...",
    "CCCCCCCCCCCCCCCC",
    "C44CCCCCCCCC44CC",
    ".00..........00.",
};

TEST(KitShape, FormsDrawThePicture) {
    gfx_test_load_kit();
    const KitPicture car = kit_picture_from_ascii(CAR);
    ASSERT_EQ(car.w, 16);
    ASSERT_EQ(car.at(4, 0), 12);
    ASSERT_EQ(car.at(0, 0), -1);
    const TestTarget scr = test_target(GFX_SCREEN);
    // Mask then picture over a coloured background: transparent pixels keep it.
    gfx_fill_rect(0, 0, 64, 16, 6);
    // The 3, 2 pair is the hot spot, subtracted when drawing: a blit at 13, 4 puts the top left
    // corner at 10, 2.
    const FarPtr pic = test_put_bytes(0x3000, 0, kit_shape_picture(car, {3, 2, 0, 0}));
    const FarPtr mask = test_put_bytes(0x3000, 0x100, kit_shape_mask(car, {3, 2, 0, 0}));
    // The mask must go first: it clears the opaque pixels so the OR can set exact colours. Without
    // it, 12 over background 6 would give 14.
    blit_and_hot(mask, 13, 4);
    blit_or_hot(pic, 13, 4);
    for (int y = 0; y < car.h; ++y)
        for (int x = 0; x < car.w; ++x) {
            const int c = car.at(x, y);
            EXPECT_EQ(scr.pixel(10 + x, 2 + y), c < 0 ? 6 : c) << x << "," << y;
        }
    // The constant-plane form copies the same picture (transparent = 0) with
    // fewer stored planes.
    KitPicture two(12, 3, 9);
    // Colour 9 sets planes 0 and 3, and colour 11 adds plane 1 in the middle row only, so two
    // stored planes cover all four.
    two.fill_rect(0, 1, 12, 1, 11);
    const std::vector<uint8_t> compact = kit_shape_compact(two, {0, 0, 40, 20});
    EXPECT_EQ(compact[12] & 15, 0x09) << "planes 0 and 3 share a stored plane";
    EXPECT_EQ(compact[13] & 15, 0x02);
    EXPECT_EQ(compact[14] & 15, 0x00);
    EXPECT_EQ(compact[12] >> 4, 0x04) << "plane 2 always 0";
    blit_copy_own(test_put_bytes(0x3000, 0x200, compact));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(scr.pixel(40 + x, 20 + y), x < 12 ? two.at(x, y) : 0) << x;
}

TEST(KitShape, ExtraKeyAndPadding) {
    const KitPicture p = kit_picture_from_ascii({"x#.", "#x."}, "x=12,#=3");
    EXPECT_EQ(p.at(0, 0), 12);
    EXPECT_EQ(p.at(1, 0), 3);
    EXPECT_EQ(p.at(2, 1), -1);
    const std::vector<uint8_t> s = kit_shape_picture(p, {1, 2, 3, 4});
    EXPECT_EQ(s.size(), 16u + 4 * 16);
    // Three pixels take one byte per row, so two rows fill 2 bytes of the 16-byte plane.
    EXPECT_EQ(s[15] >> 4, 14) << "2 bytes used, 14 padding";
    EXPECT_EQ(s[4], 1);
    EXPECT_EQ(s[10], 4);
}

TEST(KitGfx, ItemsFitAndTheFontIsComplete) {
    KitModule m;
    kit_gfx_items(m);
    std::string err;
    EXPECT_TRUE(kit_check(m, &err)) << err;
    EXPECT_TRUE(kit_check(kit_demo_module(), &err)) << err;
    gfx_test_load_kit();
    const uint16_t table = dg_rw(DG_GLYPH_TABLE);
    for (int c = 33; c < 127; ++c) {
        const uint16_t g = dg_rw(uint16_t(table + 2 * c));
        // Stops the test here, since the row reads below would otherwise follow a zero offset.
        ASSERT_NE(g, 0) << c;
        int bits = 0;
        for (int r = 0; r < 8; ++r) bits += __builtin_popcount(dg_rb(uint16_t(g + r)));
        EXPECT_GT(bits, 0) << "glyph " << char(c) << " is blank";
    }
    EXPECT_EQ(dg_rw(uint16_t(table + 2 * 10)), 0) << "line feed has no glyph";
    // The dissolve masks partition a byte; the phases are a permutation of 0-11.
    unsigned all = 0, phases = 0;
    for (int n = 0; n < 8; ++n) {
        const uint8_t mk = mem_rb(0x1000, uint16_t(0x7633 + n));
        // No bit may repeat between masks; together with the 0xFF total below, each pixel of a
        // byte belongs to exactly one step.
        EXPECT_EQ(all & mk, 0u);
        all |= mk;
    }
    // Twelve values can fill twelve bits only if none repeats.
    for (int n = 0; n < 12; ++n) phases |= 1u << mem_rb(0x1000, uint16_t(0x7627 + n));
    EXPECT_EQ(all, 0xFFu);
    EXPECT_EQ(phases, 0xFFFu);
    EXPECT_EQ(mem_rfar(0x1000, 0x5A60), GFX_SCREEN);
    EXPECT_EQ(mem_rw(0x1000, 0x528E), 0x5290);
}

}  // namespace
