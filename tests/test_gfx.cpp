// The emulated card, palette, mode set, composition, buffers, fills and text.
#include <gtest/gtest.h>

#include <vector>

#include "gfx_fixture.h"
#include "platform/platform_headless.h"

namespace {

// One row is a single ega_write: the register values to load, the data byte, and the byte that
// each of the four planes must hold afterwards. The initialisers are positional, so set_reset
// comes before enable_sr, and swapping these fields would silently change the meaning of the rows.
struct WriteCase {
    const char* name;
    uint8_t mode, fn, map_mask, bit_mask, set_reset, enable_sr, data;
    uint8_t expect[4];
};

// Each row starts from the same old bytes and latches, so its expected values can be worked out by
// hand. In "mode0 set/reset" enable_sr 05 picks planes 0 and 2, which become FF and 00 from the
// bits of set_reset 01, while planes 1 and 3 take the data byte 3C. In mode 2 the low four data
// bits give each plane a solid FF or 00 before the function and the bit mask apply.
TEST(GfxCard, EgaWriteTable) {
    // Old plane bytes 5A A5 0F F0, latches 11 22 33 44.
    const WriteCase cases[] = {
        {"mode0 replace", 0, EGA_FN_REPLACE, 0x0F, 0xFF, 0, 0, 0x3C, {0x3C, 0x3C, 0x3C, 0x3C}},
        {"mode0 bit mask", 0, EGA_FN_REPLACE, 0x0F, 0xF0, 0, 0, 0x3C, {0x3A, 0x35, 0x3F, 0x30}},
        {"mode0 and", 0, EGA_FN_AND, 0x0F, 0xFF, 0, 0, 0x3C, {0x18, 0x24, 0x0C, 0x30}},
        {"mode0 or", 0, EGA_FN_OR, 0x0F, 0xFF, 0, 0, 0x3C, {0x7E, 0xBD, 0x3F, 0xFC}},
        {"mode0 xor masked", 0, EGA_FN_XOR, 0x0F, 0x0F, 0, 0, 0x3C, {0x56, 0xA9, 0x03, 0xFC}},
        {"mode0 set/reset", 0, EGA_FN_REPLACE, 0x0F, 0xFF, 0x01, 0x05, 0x3C, {0xFF, 0x3C, 0x00, 0x3C}},
        {"mode1 latches", 1, EGA_FN_XOR, 0x0F, 0x0F, 0, 0, 0x3C, {0x11, 0x22, 0x33, 0x44}},
        {"mode2 replace", 2, EGA_FN_REPLACE, 0x0F, 0xFF, 0, 0, 0x05, {0xFF, 0x00, 0xFF, 0x00}},
        {"mode2 or masked", 2, EGA_FN_OR, 0x0F, 0x81, 0, 0, 0x0A, {0x5A, 0xA5, 0x0F, 0xF1}},
        {"mode2 and", 2, EGA_FN_AND, 0x0F, 0xFF, 0, 0, 0x03, {0x5A, 0xA5, 0x00, 0x00}},
        {"mode2 ignores set/reset", 2, EGA_FN_REPLACE, 0x0F, 0xFF, 0x00, 0x0F, 0x0F, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"mode3 acts as mode0", 3, EGA_FN_REPLACE, 0x0F, 0xFF, 0, 0, 0x3C, {0x3C, 0x3C, 0x3C, 0x3C}},
        {"map mask", 0, EGA_FN_REPLACE, 0x06, 0xFF, 0, 0, 0x3C, {0x5A, 0x3C, 0x3C, 0xF0}},
        {"map mask high bits ignored", 0, EGA_FN_REPLACE, 0xF1, 0xFF, 0, 0, 0x3C, {0x3C, 0xA5, 0x0F, 0xF0}},
    };
    const uint8_t old[4] = {0x5A, 0xA5, 0x0F, 0xF0};
    const uint8_t latch[4] = {0x11, 0x22, 0x33, 0x44};
    for (const WriteCase& c : cases) {
        // Starts every row from a default card, so no register or plane byte carries over from the
        // row before.
        ega = Ega{};
        for (int p = 0; p < 4; ++p) {
            ega.planes[p][0x1234] = old[p];
            // The latches differ from the old bytes so that a result shows its source. With bit
            // mask F0, plane 0 must become 3A: the 3 comes from data 3C and the A from the old
            // byte 5A. Latch 11 would have given 31. Only the mode 1 row expects latch values.
            ega.latch[p] = latch[p];
        }
        ega.write_mode = c.mode;
        ega.data_rotate = c.fn;
        ega.map_mask = c.map_mask;
        ega.bit_mask = c.bit_mask;
        ega.set_reset = c.set_reset;
        ega.enable_sr = c.enable_sr;
        ega_write(0x1234, c.data);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(ega.planes[p][0x1234], c.expect[p]) << c.name << " plane " << p;
        // The byte just before the target must stay zero, which catches a write that spills to a
        // neighbouring offset.
        EXPECT_EQ(ega.planes[0][0x1233], 0) << c.name;
        EXPECT_EQ(ega.dirty, 1) << c.name;
    }
    ega = Ega{};
    ega.map_mask = 0;
    ega_write(0, 0xFF);
    EXPECT_EQ(ega.dirty, 1) << "dirty whatever the map mask";
    EXPECT_EQ(ega.planes[0][0], 0);
}

// A second derivation of the colours to compare with gfx_ega_colour_rgb. Bit 4 adds 55 to all
// three channels, and bits 2, 1 and 0 add AA to red, green and blue; bits 3 and 5 to 7 play no
// part. For 16 hex, red and green reach FF and blue stays at 55, giving FFFF55.
uint32_t palette_formula(int v) {
    const int i = (v >> 4) & 1, r = (v >> 2) & 1, g = (v >> 1) & 1, b = v & 1;
    uint32_t rr = 0xAA * r + 0x55 * i, gg = 0xAA * g + 0x55 * i, bb = 0xAA * b + 0x55 * i;
    // Dark yellow is the one exception: without intensity, red plus green has its green halved to
    // 55, so 06 gives the brown AA5500 rather than AAAA00.
    if (!i && r && g && !b) gg = 0x55;
    return (rr << 16) | (gg << 8) | bb;
}

TEST(GfxPalette, DecodesEveryRegisterValue) {
    EXPECT_EQ(gfx_ega_colour_rgb(0x06), 0xAA5500u);
    EXPECT_EQ(gfx_ega_colour_rgb(0x16), 0xFFFF55u);
    EXPECT_EQ(gfx_ega_colour_rgb(0x38), 0x555555u);
    EXPECT_EQ(gfx_ega_colour_rgb(0x0E), 0xAA5500u) << "bit 3 ignored";
    for (int v = 0; v < 256; ++v) EXPECT_EQ(gfx_ega_colour_rgb(uint8_t(v)), palette_formula(v)) << v;
}

TEST(GfxPalette, SetPaletteLoadsRecordAndRgbUsesLowBits) {
    gfx_test_load_kit();
    constexpr uint16_t record = 0x7B36;   // a free DGROUP area
    // The record is 17 bytes long: 16 palette registers, then the overscan colour. Entry 3 and the
    // overscan get values of their own, so a load that is off by one shows up.
    for (int i = 0; i < 17; ++i) dg_wb(uint16_t(record + i), uint8_t(i == 3 ? 0x06 : i == 16 ? 0x09 : 0x3F));
    ega.dirty = 0;
    gfx_set_palette(record);
    EXPECT_EQ(ega.dirty, 1);
    EXPECT_EQ(ega.overscan, 0x09);
    EXPECT_EQ(gfx_palette_rgb(3), 0xAA5500u);
    // Only the low four bits of the index count: 13 hex selects entry 3.
    EXPECT_EQ(gfx_palette_rgb(0x13), 0xAA5500u);
    EXPECT_EQ(gfx_palette_rgb(0), 0xFFFFFFu);
    // The plane number wraps in the same way, with 6 & 3 = 2.
    EXPECT_EQ(gfx_ega_plane(6), ega.planes[2]);
}

TEST(GfxMode, OutputScaleClamps) {
    // Pairs of requested and resulting scale. The range is 1 to 8, and both limits are tested
    // together with values beyond them.
    const int cases[][2] = {{0, 1}, {-5, 1}, {1, 1}, {3, 3}, {8, 8}, {9, 8}, {1000, 8}};
    for (const auto& c : cases) {
        gfx_set_output_scale(c[0]);
        EXPECT_EQ(gfx_output_scale(), c[1]) << c[0];
    }
}

TEST(GfxMode, InitAndModeSetReset) {
    gfx_test_load_kit();
    ega.planes[2][9000] = 0x77;
    ega.write_mode = 1;
    ega.read_map = 3;
    ega.palette[5] = 0x3F;
    // Bits 5-4 start as 10, so both must flip to reach 01. The other bits are all set and must
    // survive, which takes FFEF to FFDF.
    mem_ww(MEM_BIOS_SEG, MEM_BIOS_EQUIPMENT, 0xFFEF);
    gfx_init_ega();
    EXPECT_EQ(ega.planes[2][9000], 0);
    EXPECT_EQ(mem_rw(MEM_BIOS_SEG, MEM_BIOS_EQUIPMENT), 0xFFDF) << "bits 4-5 of the equipment word become 01";
    EXPECT_EQ(ega.write_mode, 0);
    EXPECT_EQ(ega.read_map, 0);
    EXPECT_EQ(ega.map_mask, 0x0F);
    EXPECT_EQ(ega.bit_mask, 0xFF);
    EXPECT_EQ(ega.palette[5], dg_rb(DG_DEFAULT_PALETTE + 5));
    // Init has just loaded entry 5 from the default palette, so the marker is planted again to see
    // whether shutdown leaves it alone.
    ega.palette[5] = 0x3F;
    gfx_shutdown();
    EXPECT_EQ(ega.palette[5], 0x3F) << "the mode reset keeps the palette";
    EXPECT_EQ(ega.dirty, 1);
}

// ------------------------------------------------------------ composition

int g_dirty_calls = 0;
bool g_dirty_answer = false;
int g_draw_calls = 0;
int g_draw_scale = 0;
// Stands in for the overlay's change query. It counts its calls and returns whatever the test put
// in g_dirty_answer; asking does not clear that answer, so the test must reset it itself.
bool overlay_dirty_hook() {
    ++g_dirty_calls;
    return g_dirty_answer;
}
// Marks only the first output pixel. A test can then read the overlay in px[0] and the picture
// beneath it in px[1].
void overlay_draw_hook(uint32_t* pixels, int scale) {
    ++g_draw_calls;
    g_draw_scale = scale;
    pixels[0] = 0x123456;
}

TEST(GfxCompose, SkipsWhenNothingChangedAndRecomposesAfterAnyWrite) {
    gfx_test_load_kit();
    gfx_set_output_scale(1);
    // The filler value makes it visible whether a compose call wrote to the buffer at all.
    std::vector<uint32_t> px(320 * 200, 0xDEADBEEF);
    ega.planes[0][0] = 0x80;   // pixel 0: colour 1
    EXPECT_TRUE(gfx_compose(px.data()));
    EXPECT_EQ(px[0], gfx_palette_rgb(1));
    EXPECT_EQ(px[1], gfx_palette_rgb(0));
    std::fill(px.begin(), px.end(), 0xDEADBEEF);
    EXPECT_FALSE(gfx_compose(px.data()));
    EXPECT_EQ(px[5], 0xDEADBEEFu) << "untouched when nothing changed";
    // The same byte written again still recomposes once.
    ega.map_mask = 0x0F;
    ega.write_mode = 0;
    ega.bit_mask = 0xFF;
    // The visible picture takes 200 rows of 40 bytes, offsets 0 to 7999, so this write lands just
    // below it. It still forces one recompose, because the dirty flag does not depend on where the
    // write went.
    ega_write(8000, 0);
    EXPECT_TRUE(gfx_compose(px.data()));
    EXPECT_FALSE(gfx_compose(px.data()));
}

TEST(GfxCompose, ScalesAndPlacesEveryPixel) {
    gfx_test_load_kit();
    for (int s : {1, 2, 3, 8}) {
        gfx_set_output_scale(s);
        // A pixel of colour 9 at (317, 198).
        ega.planes[0][40 * 198 + 39] = 0x04;
        // x = 317 is byte 39, pixel 5 of that byte, and 80 shifted right by 5 is 04. Setting that
        // bit in planes 0 and 3 gives colour 1 + 8 = 9.
        ega.planes[3][40 * 198 + 39] = 0x04;
        // Storing straight into the planes bypasses ega_write, so the flag has to be raised by
        // hand.
        ega.dirty = 1;
        std::vector<uint32_t> px(size_t(320 * s) * 200 * s, 0);
        ASSERT_TRUE(gfx_compose(px.data()));
        const size_t w = size_t(320 * s);
        for (int dy = 0; dy < s; ++dy)
            for (int dx = 0; dx < s; ++dx)
                EXPECT_EQ(px[(198 * s + dy) * w + 317 * s + dx], gfx_palette_rgb(9)) << s;
        // The output pixels just right of the scaled block and just above it must be background,
        // which catches a block that is too large or shifted.
        EXPECT_EQ(px[(198 * s) * w + 318 * s], gfx_palette_rgb(0)) << s;
        EXPECT_EQ(px[(197 * s + s - 1) * w + 317 * s], gfx_palette_rgb(0)) << s;
    }
}

TEST(GfxCompose, OverlayChangeAloneReusesTheCachedPicture) {
    gfx_test_load_kit();
    gfx_set_output_scale(3);
    g_dirty_calls = g_draw_calls = 0;
    g_dirty_answer = false;
    gfx_set_overlay(overlay_dirty_hook, overlay_draw_hook);
    std::vector<uint32_t> px(960 * 600, 0);
    ega.planes[1][0] = 0xFF;
    EXPECT_TRUE(gfx_compose(px.data()));
    EXPECT_EQ(g_draw_calls, 1);
    EXPECT_EQ(g_draw_scale, 3);
    EXPECT_EQ(px[0], 0x123456u);
    // At scale 3, output pixels 0 to 2 all come from source pixel 0, so px[1] shows its colour, 2,
    // beside the overlay's mark.
    EXPECT_EQ(px[1], gfx_palette_rgb(2));
    // The card changes behind the composer's back without the dirty flag:
    // the overlay-only path must not convert the planes again.
    ega.planes[1][0] = 0;
    // Clearing the buffer proves that the overlay-only path copies the whole picture out again,
    // instead of relying on what the caller's buffer still held.
    std::fill(px.begin(), px.end(), 0);
    g_dirty_answer = true;
    EXPECT_TRUE(gfx_compose(px.data()));
    EXPECT_EQ(px[1], gfx_palette_rgb(2)) << "the cached picture";
    EXPECT_EQ(px[959 * 1 + 960 * 599], gfx_palette_rgb(0));
    EXPECT_EQ(g_draw_calls, 2);
    g_dirty_answer = false;
    EXPECT_FALSE(gfx_compose(px.data()));
    EXPECT_EQ(g_draw_calls, 2);
}

TEST(GfxCompose, OverlayFlagIsConsumedEvenWhenTheCardIsDirty) {
    gfx_test_load_kit();
    gfx_set_output_scale(1);
    std::vector<uint32_t> px(320 * 200, 0);
    g_dirty_calls = g_draw_calls = 0;
    gfx_set_overlay(overlay_dirty_hook, overlay_draw_hook);
    // This first call uses up any pending change, so the count taken next is a clean baseline.
    gfx_compose(px.data());
    const int before = g_dirty_calls;
    ega.dirty = 1;
    g_dirty_answer = true;
    EXPECT_TRUE(gfx_compose(px.data()));
    // The hook must be asked once even though the dirty card already decides the result. If that
    // skipped the query, an overlay that clears its flag when asked would keep it and cause a
    // needless extra compose.
    EXPECT_EQ(g_dirty_calls, before + 1);
    // gfx_init keeps the hooks.
    gfx_init();
    g_draw_calls = 0;
    EXPECT_TRUE(gfx_compose(px.data()));
    EXPECT_EQ(g_draw_calls, 1);
    // The hooks outlast gfx_init, so they are removed here to keep them from painting over pixel 0
    // in later tests.
    gfx_set_overlay(nullptr, nullptr);
}

// ------------------------------------------------------------------ fills

TEST(GfxFill, ExactPixelsAndEdgeMasks) {
    gfx_test_load_kit();
    const TestTarget scr = test_target(GFX_SCREEN);
    // Pixels 3 and 4 lie in one byte, so the left and right edges must combine into the single
    // mask 18 hex.
    gfx_fill_rect(3, 10, 2, 1, 15);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(scr.pixel(x, 10), (x == 3 || x == 4) ? 15 : 0) << x;
    EXPECT_EQ(scr.pixel(3, 11), 0);
    // Pixels 6 to 9 cross a byte boundary: mask 03 in the first byte and C0 in the second.
    gfx_fill_rect(6, 0, 4, 1, 5);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(scr.pixel(x, 0), (x >= 6 && x <= 9) ? 5 : 0) << x;
    EXPECT_EQ(ega.write_mode, 0);
    EXPECT_EQ(ega.bit_mask, 0xFF);
    // Fills leave all eight bits set, although only the low four select planes. A later clip fill
    // depends on this value, because it does not set the map mask itself.
    EXPECT_EQ(ega.map_mask, 0xFF);
}

TEST(GfxFill, DegenerateRectanglesDrawNothing) {
    gfx_test_load_kit();
    ega.dirty = 0;
    ega.write_mode = 0;
    // An unusual mask serves as a marker: an empty shape must return before it touches the card's
    // registers, not just before it draws.
    ega.map_mask = 0x03;
    const int cases[][4] = {{10, 10, 0, 5}, {10, 10, -3, 5}, {10, 10, 5, 0}, {10, 10, 5, -1}};
    for (const auto& c : cases) gfx_fill_rect(int16_t(c[0]), int16_t(c[1]), int16_t(c[2]), int16_t(c[3]), 15);
    // Outlines take two inclusive corners, so a right or bottom edge one less than its opposite is
    // already empty, while equal corners still draw one point.
    draw_rect_outline(10, 10, 9, 20, 15);
    draw_rect_outline(10, 10, 20, 9, 15);
    // Clip arguments are left and right in byte columns, then top and bottom in rows, with right
    // and bottom exclusive. Rows 50 to 50 are therefore empty.
    gfx_set_clip(GFX_SCREEN, 2, 10, 50, 50);
    gfx_clear_clip(15);
    EXPECT_EQ(ega.dirty, 0);
    EXPECT_EQ(ega.map_mask, 0x03);
}

TEST(GfxFill, OutlineOfOnePoint) {
    gfx_test_load_kit();
    const TestTarget scr = test_target(GFX_SCREEN);
    draw_rect_outline(100, 50, 100, 50, 12);
    int count = 0;
    // The window is the whole byte holding pixel 100 (96 to 103) and two rows either side, so a
    // wrong edge mask or an extra row would raise the count.
    for (int y = 48; y < 53; ++y)
        for (int x = 96; x < 104; ++x) count += scr.pixel(x, y) != 0;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(scr.pixel(100, 50), 12);
}

TEST(GfxFill, FullWidthClipFillTouchesOnlyItsRows) {
    gfx_test_load_kit();
    const TestTarget scr = test_target(GFX_SCREEN);
    gfx_set_clip(GFX_SCREEN, 0, 40, 19, 200);
    gfx_clear_clip(6);
    EXPECT_EQ(scr.pixel(0, 18), 0);
    EXPECT_EQ(scr.pixel(319, 18), 0);
    EXPECT_EQ(scr.pixel(0, 19), 6);
    EXPECT_EQ(scr.pixel(319, 199), 6);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(ega.planes[p][8000], 0) << "nothing past the screen";
}

TEST(GfxFill, CardClipFillUsesTheMapMaskLeftBehind) {
    gfx_test_load_kit();
    const TestTarget scr = test_target(GFX_SCREEN);
    ega.map_mask = 0x01;   // as a plane-0 blit leaves it
    gfx_set_clip(GFX_SCREEN, 1, 2, 0, 1);
    // Colour 15 through map mask 1 reaches plane 0 alone and reads back as colour 1. Callers that
    // need the full colour must have the mask open beforehand.
    gfx_clear_clip(15);
    EXPECT_EQ(scr.pixel(8, 0), 1) << "only plane 0 is written";
    EXPECT_EQ(ega.map_mask, 0x01);
    EXPECT_EQ(ega.write_mode, 0);
}

TEST(GfxFill, ClearScreenFillsEveryPlane) {
    gfx_test_load_kit();
    // Unlike the clip fill, clearing the screen must not depend on this mask: colour 10 lives in
    // planes 1 and 3, which the mask shuts off.
    ega.map_mask = 0x01;
    gfx_clear_screen(10);
    const TestTarget scr = test_target(GFX_SCREEN);
    EXPECT_EQ(scr.pixel(0, 0), 10);
    EXPECT_EQ(scr.pixel(319, 199), 10);
    EXPECT_EQ(ega.planes[1][8000], 0);
}

// ---------------------------------------------------------- targets, buffers

TEST(GfxBuffer, CreateAndFreeKeepTheStoreExact) {
    gfx_test_load_kit();
    const uint16_t top = mem_rw(0x1000, 0x528E);
    const uint16_t buf_top = dg_rw(DG_BUF_TOP);
    const FarPtr h = gfx_create_buffer(40, 200, 0x0F);
    EXPECT_EQ(h, far_make(0x1000, top));
    // Four planes of 8000 bytes are 2000 paragraphs, and the request is two more; the 16-byte
    // bitmap header accounts for one of them. The buffer store grows downwards, so its top falls
    // by this amount.
    EXPECT_EQ(uint16_t(buf_top - dg_rw(DG_BUF_TOP)), 2002) << "paragraphs asked for";
    EXPECT_EQ(mem_rw(0x1000, uint16_t(top + 10)), top + 24);
    // A descriptor takes 24 bytes and is followed by its row table, one word for each of the 200
    // rows.
    EXPECT_EQ(mem_rw(0x1000, 0x528E), top + 24 + 400);
    const uint16_t seg = mem_rw(0x1000, uint16_t(top + 2));
    // Plane segments lie 500 paragraphs (8000 bytes) apart, so one row table serves all four
    // planes.
    EXPECT_EQ(mem_rw(0x1000, uint16_t(top + 4)), seg + 500);
    EXPECT_EQ(mem_rw(0x1000, uint16_t(top + 8)), seg + 1500);
    EXPECT_EQ(mem_rw(seg, 0), 40);
    EXPECT_EQ(mem_rw(seg, 2), 200);
    const uint8_t list[4] = {1, 2, 4, 8};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(mem_rb(seg, uint16_t(12 + k)), list[k]);
    // Row offsets count from the plane's segment and skip the 16-byte header: row 199 starts at 16
    // + 7960 = 7976.
    EXPECT_EQ(mem_rw(0x1000, uint16_t(top + 24 + 2 * 199)), 16 + 199 * 40);
    gfx_free_buffer(h);
    EXPECT_EQ(mem_rw(0x1000, 0x528E), top);
    EXPECT_EQ(dg_rw(DG_BUF_TOP), buf_top);
}

TEST(GfxBuffer, PartialPlanesAndPadding) {
    gfx_test_load_kit();
    const uint16_t top = mem_rw(0x1000, 0x528E);
    const uint16_t buf_top = dg_rw(DG_BUF_TOP);
    const FarPtr h = gfx_create_buffer(3, 5, 0x0A);   // planes 1 and 3, 15 bytes each
    const uint16_t d = far_off(h);
    // Plane 0 is absent, so the bitmap's segment is read from the slot of plane 1, the first one
    // present.
    const uint16_t seg = mem_rw(0x1000, uint16_t(d + 4));
    EXPECT_EQ(mem_rw(0x1000, uint16_t(d + 2)), 0);
    EXPECT_EQ(mem_rw(0x1000, uint16_t(d + 6)), 0);
    // Each plane's 15 bytes are padded to 16, one paragraph, so plane 3 follows plane 1 at the
    // next segment. Absent planes keep a zero segment.
    EXPECT_EQ(mem_rw(0x1000, uint16_t(d + 8)), seg + 1);
    EXPECT_EQ(mem_rb(seg, 12), 2);
    EXPECT_EQ(mem_rb(seg, 13), 8);
    EXPECT_EQ(mem_rb(seg, 15), 0x10) << "padding count 1 in the high nibble";
    EXPECT_EQ(mem_rw(0x1000, uint16_t(d + 22)), 1);
    // Without plane 0 the bitmap is found through its first present plane.
    gfx_free_buffer(h);
    EXPECT_EQ(mem_rw(0x1000, 0x528E), top);
    EXPECT_EQ(dg_rw(DG_BUF_TOP), buf_top);
}

TEST(GfxBuffer, FullStoreIsFatal) {
    headless_reset();
    plat_select(plat_headless());   // the fatal path shows its box through the backend
    // The statement runs in a death-test child process, so the kit is loaded inside it and the
    // exit does not end the test run. Each buffer here takes 24 + 2 * 200 = 424 bytes of
    // descriptor store, and ten of them must exhaust it.
    EXPECT_EXIT(
        {
            gfx_test_load_kit();
            for (int i = 0; i < 10; ++i) gfx_create_buffer(1, 200, 1);
        },
        ::testing::ExitedWithCode(3), "Out of buffer descriptors");
    // Sizes from a hostile shape header: the plane size wraps in 16 bits
    // (no overflow on the way) and the store check stops it.
    EXPECT_EXIT(
        {
            gfx_test_load_kit();
            gfx_create_buffer(0xFFFF, 0xFFFF, 0x0F);
        },
        ::testing::ExitedWithCode(3), "Out of buffer descriptors");
}

TEST(GfxTarget, SelectCopiesAndSetClipFollowsOnlyTheSamePlanes) {
    gfx_test_load_kit();
    const FarPtr h = gfx_create_buffer(10, 20, 0x0F);
    gfx_select_target(h);
    EXPECT_EQ(mem_rfar(0x1000, 0x5A60), h);
    // Selecting copies the descriptor to 5A64, where word 14 is the right clip column, at first
    // the full width of 10.
    EXPECT_EQ(mem_rw(0x1000, 0x5A64 + 14), 10);
    gfx_set_clip(GFX_SCREEN, 1, 2, 3, 4);
    EXPECT_EQ(mem_rw(0x1000, 0x5A64 + 14), 10) << "the current clip is the buffer's";
    // The screen's own descriptor sits at 5A7C, 24 bytes after the current copy, and takes the new
    // clip although the copy does not.
    EXPECT_EQ(mem_rw(0x1000, 0x5A7C + 14), 2);
    gfx_set_clip(h, 2, 5, 1, 9);
    // Now the target is the selected one, so its new clip must reach the copy as well; otherwise
    // drawing would go on with the old bounds.
    EXPECT_EQ(mem_rw(0x1000, 0x5A64 + 12), 2);
    EXPECT_EQ(mem_rw(0x1000, 0x5A64 + 18), 9);
}

// -------------------------------------------------------------------- text

TEST(GfxText, DrawsCellsInBothColoursAndAdvances) {
    gfx_test_load_kit();
    const TestTarget scr = test_target(GFX_SCREEN);
    gfx_set_text_colours(14, 1);
    gfx_draw_text("I", 13, 20);
    // Glyphs are drawn at the byte column 13 / 8 = 1, but the cursor keeps the exact position: 13
    // + 8 = 21.
    EXPECT_EQ(dg_rw(DG_CURSOR_X), 21) << "the cursor advances from 13";
    // Glyph 'I' row 0 is .###. in pixels 1-5 of byte column 1 (pixel 8).
    EXPECT_EQ(scr.pixel(8, 20), 1);
    EXPECT_EQ(scr.pixel(10, 20), 14);
    EXPECT_EQ(scr.pixel(15, 27), 1);
    EXPECT_EQ(scr.pixel(7, 20), 0);
    EXPECT_EQ(ega.enable_sr, 0);
}

TEST(GfxText, FontKindNotOneAndMissingGlyphs) {
    gfx_test_load_kit();
    dg_ww(DG_FONT_KIND, 2);
    ega.dirty = 0;
    gfx_draw_text("AB", 40, 40);
    EXPECT_EQ(ega.dirty, 0);
    // The position is still stored when the font kind prevents drawing; it just does not advance.
    EXPECT_EQ(dg_rw(DG_CURSOR_X), 40);
    dg_ww(DG_FONT_KIND, 1);
    gfx_draw_text("\x01", 40, 40);
    EXPECT_EQ(dg_rw(DG_CURSOR_X), 40) << "no glyph: no advance";
    dg_ww(DG_TEXT_MARGIN, 16);
    // A carriage return moves the cursor to the text margin and down 10 rows, from 40 to 50.
    gfx_draw_text("A\r", 40, 40);
    EXPECT_EQ(dg_rw(DG_CURSOR_X), 16);
    EXPECT_EQ(dg_rw(DG_CURSOR_Y), 50);
}

TEST(GfxText, CentredTextAssumesEightPixelGlyphs) {
    gfx_test_load_kit();
    draw_text_centered("ABCD", 7);
    // Four glyphs of 8 pixels start at (320 - 32) / 2 = 144, and the cursor ends 32 further on.
    EXPECT_EQ(dg_rw(DG_CURSOR_X), 144 + 32);
    const TestTarget scr = test_target(GFX_SCREEN);
    EXPECT_EQ(scr.pixel(144 + 2, 7), 15);   // A's top row .###.
}

// The same drawing script on the screen and on a 40-byte buffer.
void parity_script(FarPtr target) {
    // Covers every start bit with widths 1 to 17, so fills occur within one byte, across two, and
    // with whole bytes between the edges. The x base is a multiple of 32, which makes sb the start
    // bit: sb 4 with width 17 takes 4, 8 and 5 pixels from three bytes.
    for (int sb = 0; sb < 8; ++sb)
        for (int w = 1; w <= 17; ++w)
            gfx_fill_rect(int16_t(32 * ((w - 1) % 8) + sb), int16_t(sb * 18 + w - 1), int16_t(w),
                          int16_t(1 + w % 3), (sb * 7 + w) & 15);
    gfx_set_clip(target, 3, 17, 150, 158);
    gfx_clear_clip(9);
    // Spans the full width, unlike the narrower clip before it, so both kinds of clip fill are
    // compared.
    gfx_set_clip(target, 0, 40, 158, 161);
    gfx_clear_clip(5);
    gfx_set_clip(target, 0, 40, 0, 200);
    draw_rect_outline(5, 162, 100, 175, 12);
    draw_rect_outline(200, 165, 200, 165, 3);
    draw_rect_outline(203, 165, 250, 190, 10);
    // The pairs include colours that share planes, such as 4 and 12, which differ only in plane 3,
    // and one pair with equal colours, where the glyph vanishes into its cell.
    const int pairs[][2] = {{15, 0}, {0, 15}, {4, 12}, {6, 6}, {9, 1}, {2, 13}, {8, 7}};
    int x = 3;
    for (const auto& p : pairs) {
        gfx_set_text_colours(p[0], p[1]);
        gfx_draw_text("Ag5", int16_t(x), int16_t(178 + (x % 5)));
        x += 40;
    }
    gfx_fill_rect(300, 190, 9, 3, 11);
}

TEST(GfxParity, CardAndMemoryGiveTheSamePlanes) {
    gfx_test_load_kit();
    const FarPtr buf = gfx_create_buffer(40, 200, 0x0F);
    gfx_select_target(buf);
    parity_script(buf);
    // The screen pass runs second, so the register checks below see the state that card drawing
    // leaves behind.
    gfx_select_target(GFX_SCREEN);
    parity_script(GFX_SCREEN);
    EXPECT_EQ(ega.write_mode, 0);
    EXPECT_EQ(ega.bit_mask, 0xFF);
    EXPECT_EQ(ega.enable_sr, 0);
    EXPECT_EQ(ega.data_rotate, 0);
    EXPECT_EQ(ega.map_mask, 0xFF);
    int diffs = 0;
    for (int p = 0; p < 4; ++p) {
        // Finds the plane's segment in the buffer's descriptor; its pixels start 16 bytes in,
        // whereas the card's plane starts at 0. Only the first five differences are reported, but
        // all are counted.
        const uint16_t seg = mem_rw(0x1000, uint16_t(far_off(buf) + 2 + 2 * p));
        for (uint16_t i = 0; i < 8000; ++i)
            if (mem_rb(seg, uint16_t(16 + i)) != ega.planes[p][i] && diffs++ < 5)
                ADD_FAILURE() << "plane " << p << " offset " << i;
    }
    EXPECT_EQ(diffs, 0);
    // Two blank targets would match as well, so known pixels from the clip fills and the first
    // outline prove that the script really drew.
    const TestTarget scr = test_target(GFX_SCREEN);
    EXPECT_EQ(scr.pixel(3 * 8, 150), 9);
    EXPECT_EQ(scr.pixel(319, 159), 5);
    EXPECT_EQ(scr.pixel(5, 162), 12);
}

}  // namespace
