// Golden pictures: a small test card composed at scales 1 and 3 and compared
// with the committed PNG files. A mismatch (or a missing file) writes the
// actual picture beside the expected one as NAME.actual.png for review.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "golden_fixture.h"
#include "kit/kit_shape.h"

namespace {

void draw_test_card() {
    gfx_test_load_kit();
    gfx_set_palette(0x637C);
    gfx_clear_screen(1);
    // Palette bars.
    for (int c = 0; c < 16; ++c) gfx_fill_rect(int16_t(c * 20), 0, 20, 24, c);
    draw_rect_outline(0, 24, 319, 199, 15);
    // Text in several colour pairs.
    gfx_set_text_colours(15, 1);
    gfx_draw_text("EGA TEST CARD 0123456789", 8, 28);
    gfx_set_text_colours(14, 4);
    draw_text_centered("The quick brown fox jumps!", 40);
    gfx_set_text_colours(0, 7);
    gfx_draw_text("abcdefghijklmnopqrstuvwxyz", 8, 52);
    gfx_set_text_colours(10, 1);
    gfx_draw_text("{[(<+-*/=>)]}?@#$%&", 8, 64);
    // Shapes: a ball as picture, mask and constant-plane forms.
    KitPicture ball(24, 24);
    ball.disc(12, 12, 10, 12);
    ball.disc(8, 8, 3, 15);
    ball.line(2, 22, 22, 2, 4);
    const FarPtr pic = test_put_bytes(0x3000, 0x0000, kit_shape_picture(ball, {12, 12, 0, 0}));
    const FarPtr mask = test_put_bytes(0x3000, 0x0200, kit_shape_mask(ball, {12, 12, 0, 0}));
    KitPicture bar(16, 8, 11);
    bar.fill_rect(0, 3, 16, 2, 9);
    const FarPtr compact = test_put_bytes(0x3000, 0x0400, kit_shape_compact(bar, {0, 0, 260, 180}));
    for (int i = 0; i < 4; ++i) {
        const int16_t x = int16_t(40 + 37 * i), y = 100;
        blit_and_hot(mask, x, y);
        blit_or_hot(pic, x, y);
    }
    gfx_set_clip(GFX_SCREEN, 1, 39, 25, 199);
    blit_copy_clip_hot(pic, 4, 130);
    blit_xor_clip_hot(pic, 300, 130);
    blit_copy_own(compact);
    // Lines: a fan in the lower left.
    for (int a = 0; a <= 60; a += 6) gfx_draw_line(20, 190, int16_t(20 + a * 2), int16_t(190 - 60 + a), 13);
    gfx_draw_line(150, 140, 150, 190, 12);
    // A dissolve half way: a striped panel, steps 0-3.
    const FarPtr buf = gfx_create_buffer(6, 40, 0x0F);
    gfx_select_target(buf);
    for (int i = 0; i < 8; ++i) gfx_fill_rect(0, int16_t(i * 5), 48, 5, 8 + i);
    gfx_select_target(GFX_SCREEN);
    const uint16_t seg = mem_rw(0x1000, uint16_t(far_off(buf) + 2));
    mem_ww(seg, 8, 200);
    mem_ww(seg, 10, 140);
    for (int k = 0; k < 4; ++k) gfx_dissolve(far_make(seg, 0), k);
}

void check_golden(int scale) {
    draw_test_card();
    gfx_set_output_scale(scale);
    const int w = 320 * scale, h = 200 * scale;
    std::vector<uint32_t> px(size_t(w) * h, 0);
    ASSERT_TRUE(gfx_compose(px.data()));
    check_golden_picture("gfx_test_card_s" + std::to_string(scale), px, w, h);
}

TEST(GfxGolden, TestCardAtScale1) { check_golden(1); }
TEST(GfxGolden, TestCardAtScale3) { check_golden(3); }

}  // namespace
