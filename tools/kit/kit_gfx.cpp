// The EGA layer's content of the demo game: palettes, fill edge masks, the
// screen descriptor and its row table, the text state and an 8x8 font of our
// own drawing, the line editor's cursor glyphs, the dissolve tables, the line
// pixel masks and the blitter's plane tables.
#include "kit/kit.h"
#include "kit/kit_gfx.h"
#include "kit/kit_shape.h"

namespace {

constexpr const char* OWNER = "gfx";

// 5 x 8 designs for codes 32-126, placed in pixels 1-5 of each 8-pixel cell.
// Rows 0-6 carry the letter, row 7 the descenders.
const char* const FONT[95] = {
    "..... ..... ..... ..... ..... ..... ..... .....",  // space
    "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.. .....",  // !
    ".#.#. .#.#. ..... ..... ..... ..... ..... .....",  // "
    ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#. .....",  // #
    "..#.. .#### #.#.. .###. ..#.# ####. ..#.. .....",  // $
    "##..# ##..# ...#. ..#.. .#... #..## #..## .....",  // %
    ".##.. #..#. #.#.. .#... #.#.# #..#. .##.# .....",  // &
    "..#.. ..#.. ..... ..... ..... ..... ..... .....",  // '
    "...#. ..#.. .#... .#... .#... ..#.. ...#. .....",  // (
    ".#... ..#.. ...#. ...#. ...#. ..#.. .#... .....",  // )
    "..... ..#.. #.#.# .###. #.#.# ..#.. ..... .....",  // *
    "..... ..#.. ..#.. ##### ..#.. ..#.. ..... .....",  // +
    "..... ..... ..... ..... ..... ..#.. ..#.. .#...",  // ,
    "..... ..... ..... ##### ..... ..... ..... .....",  // -
    "..... ..... ..... ..... ..... ..... ..#.. .....",  // .
    "....# ....# ...#. ..#.. .#... #.... #.... .....",  // /
    ".###. #...# #..## #.#.# ##..# #...# .###. .....",  // 0
    "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###. .....",  // 1
    ".###. #...# ....# ...#. ..#.. .#... ##### .....",  // 2
    "####. ....# ....# .###. ....# ....# ####. .....",  // 3
    "...#. ..##. .#.#. #..#. ##### ...#. ...#. .....",  // 4
    "##### #.... ####. ....# ....# #...# .###. .....",  // 5
    ".###. #.... #.... ####. #...# #...# .###. .....",  // 6
    "##### ....# ...#. ..#.. .#... .#... .#... .....",  // 7
    ".###. #...# #...# .###. #...# #...# .###. .....",  // 8
    ".###. #...# #...# .#### ....# ....# .###. .....",  // 9
    "..... ..#.. ..#.. ..... ..#.. ..#.. ..... .....",  // :
    "..... ..#.. ..#.. ..... ..#.. ..#.. .#... .....",  // ;
    "...#. ..#.. .#... #.... .#... ..#.. ...#. .....",  // <
    "..... ..... ##### ..... ##### ..... ..... .....",  // =
    ".#... ..#.. ...#. ....# ...#. ..#.. .#... .....",  // >
    ".###. #...# ....# ..##. ..#.. ..... ..#.. .....",  // ?
    ".###. #...# #.### #.#.# #.### #.... .###. .....",  // @
    ".###. #...# #...# ##### #...# #...# #...# .....",  // A
    "####. #...# #...# ####. #...# #...# ####. .....",  // B
    ".###. #...# #.... #.... #.... #...# .###. .....",  // C
    "####. #...# #...# #...# #...# #...# ####. .....",  // D
    "##### #.... #.... ####. #.... #.... ##### .....",  // E
    "##### #.... #.... ####. #.... #.... #.... .....",  // F
    ".###. #...# #.... #.### #...# #...# .#### .....",  // G
    "#...# #...# #...# ##### #...# #...# #...# .....",  // H
    ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###. .....",  // I
    "..### ...#. ...#. ...#. ...#. #..#. .##.. .....",  // J
    "#...# #..#. #.#.. ##... #.#.. #..#. #...# .....",  // K
    "#.... #.... #.... #.... #.... #.... ##### .....",  // L
    "#...# ##.## #.#.# #.#.# #...# #...# #...# .....",  // M
    "#...# ##..# #.#.# #..## #...# #...# #...# .....",  // N
    ".###. #...# #...# #...# #...# #...# .###. .....",  // O
    "####. #...# #...# ####. #.... #.... #.... .....",  // P
    ".###. #...# #...# #...# #.#.# #..#. .##.# .....",  // Q
    "####. #...# #...# ####. #.#.. #..#. #...# .....",  // R
    ".#### #.... #.... .###. ....# ....# ####. .....",  // S
    "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. .....",  // T
    "#...# #...# #...# #...# #...# #...# .###. .....",  // U
    "#...# #...# #...# #...# #...# .#.#. ..#.. .....",  // V
    "#...# #...# #...# #.#.# #.#.# #.#.# .#.#. .....",  // W
    "#...# #...# .#.#. ..#.. .#.#. #...# #...# .....",  // X
    "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.. .....",  // Y
    "##### ....# ...#. ..#.. .#... #.... ##### .....",  // Z
    ".###. .#... .#... .#... .#... .#... .###. .....",  // [
    "#.... #.... .#... ..#.. ...#. ....# ....# .....",  // backslash
    ".###. ...#. ...#. ...#. ...#. ...#. .###. .....",  // ]
    "..#.. .#.#. #...# ..... ..... ..... ..... .....",  // ^
    "..... ..... ..... ..... ..... ..... ..... #####",  // _
    ".#... ..#.. ..... ..... ..... ..... ..... .....",  // `
    "..... ..... .###. ....# .#### #...# .#### .....",  // a
    "#.... #.... ####. #...# #...# #...# ####. .....",  // b
    "..... ..... .###. #.... #.... #.... .###. .....",  // c
    "....# ....# .#### #...# #...# #...# .#### .....",  // d
    "..... ..... .###. #...# ##### #.... .###. .....",  // e
    "..##. .#... .#... ###.. .#... .#... .#... .....",  // f
    "..... ..... .#### #...# #...# .#### ....# .###.",  // g
    "#.... #.... ####. #...# #...# #...# #...# .....",  // h
    "..#.. ..... .##.. ..#.. ..#.. ..#.. .###. .....",  // i
    "...#. ..... ..##. ...#. ...#. ...#. #..#. .##..",  // j
    "#.... #.... #..#. #.#.. ##... #.#.. #..#. .....",  // k
    ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###. .....",  // l
    "..... ..... ##.#. #.#.# #.#.# #.#.# #.#.# .....",  // m
    "..... ..... ####. #...# #...# #...# #...# .....",  // n
    "..... ..... .###. #...# #...# #...# .###. .....",  // o
    "..... ..... ####. #...# #...# ####. #.... #....",  // p
    "..... ..... .#### #...# #...# .#### ....# ....#",  // q
    "..... ..... #.##. ##..# #.... #.... #.... .....",  // r
    "..... ..... .#### #.... .###. ....# ####. .....",  // s
    ".#... .#... ###.. .#... .#... .#..# ..##. .....",  // t
    "..... ..... #...# #...# #...# #..## .##.# .....",  // u
    "..... ..... #...# #...# #...# .#.#. ..#.. .....",  // v
    "..... ..... #...# #...# #.#.# #.#.# .#.#. .....",  // w
    "..... ..... #...# .#.#. ..#.. .#.#. #...# .....",  // x
    "..... ..... #...# #...# #...# .#### ....# .###.",  // y
    "..... ..... ##### ...#. ..#.. .#... ##### .....",  // z
    "...## ..#.. ..#.. ##... ..#.. ..#.. ...## .....",  // {
    "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. .....",  // |
    "##... ..#.. ..#.. ...## ..#.. ..#.. ##... .....",  // }
    "..... ..... .#... #.#.# ...#. ..... ..... .....",  // ~
};

// The standard sixteen colours, overscan black.
const std::vector<uint8_t> DEFAULT_PALETTE = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10,
                                              0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x00};
// The game's own colours. Entries 8-15 are the road view's (its buffer has
// planes 0-2, the screen's plane 3 is set there): 8 the road, 9 the edge
// stripe, 10 the grass right of the road, 11 light green (what OR makes of
// 1 on the grass, for trees), 12 the sky and the open land left of the road,
// 13 red lights, 14 yellow, 15 the dashes.
const std::vector<uint8_t> GAME_PALETTE = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10,
                                           0x13, 0x02, 0x12, 0x11, 0x14, 0x16, 0x17, 0x00};

uint8_t lowest_bit(unsigned v) { return uint8_t(v & (0u - v)); }
uint8_t lowest_index(unsigned v) {
    for (int p = 0; p < 4; ++p)
        if (v & (1u << p)) return uint8_t(p);
    return 0;
}

std::vector<uint8_t> words(const std::vector<uint16_t>& v) {
    std::vector<uint8_t> b;
    for (uint16_t w : v) {
        b.push_back(uint8_t(w));
        b.push_back(uint8_t(w >> 8));
    }
    return b;
}

void put_blit_tables(KitModule& m, uint32_t at_index, uint32_t at_bit, uint32_t at_clear,
                     uint32_t at_rest) {
    std::vector<uint8_t> idx, bit, clear, rest;
    for (unsigned v = 0; v < 16; ++v) {
        idx.push_back(lowest_index(v));
        bit.push_back(lowest_bit(v));
        rest.push_back(uint8_t(v & (v - 1) & 15));
    }
    for (int p = 0; p < 4; ++p) clear.push_back(uint8_t(~(1u << p)));
    kit_code_put(m, at_index, idx, OWNER);
    kit_code_put(m, at_bit, bit, OWNER);
    kit_code_put(m, at_clear, clear, OWNER);
    kit_code_put(m, at_rest, rest, OWNER);
}

std::vector<uint8_t> descriptor(uint16_t segs, uint16_t rows, uint16_t w, uint16_t h) {
    return words({0, segs, segs, segs, segs, rows, 0, w, 0, h, w, 0});
}

}  // namespace

void kit_gfx_items(KitModule& m) {
    kit_dg_put(m, KIT_DG_GAME_PALETTE, GAME_PALETTE, OWNER);
    kit_dg_put(m, KIT_DG_DEFAULT_PALETTE, DEFAULT_PALETTE, OWNER);
    std::vector<uint8_t> left, right;
    for (int n = 0; n < 8; ++n) {
        left.push_back(uint8_t(0xFF >> n));
        right.push_back(uint8_t(0xFF80 >> n));
    }
    kit_dg_put(m, 0x636C, left, OWNER);
    kit_dg_put(m, 0x6374, right, OWNER);
    kit_dg_text(m, 0x638E, "Out of buffer descriptors", OWNER);

    // Text state: white on black at the top left, the font below.
    kit_dg_words(m, 0x690E, {15, 0, 0, 0, 0}, OWNER);
    kit_dg_word(m, 0x691A, 8, OWNER);
    kit_dg_word(m, 0x691C, KIT_DG_FONT_TABLE, OWNER);
    kit_dg_word(m, 0x6920, 8, OWNER);
    kit_dg_word(m, 0x6922, 10, OWNER);
    kit_dg_word(m, 0x6924, 1, OWNER);
    std::vector<uint16_t> table(256, 0);
    std::vector<uint8_t> glyphs;
    for (int c = 32; c < 127; ++c) {
        table[size_t(c)] = uint16_t(KIT_DG_FONT_GLYPHS + glyphs.size());
        for (uint8_t row : kit_font_glyph(uint8_t(c))) glyphs.push_back(row);
    }
    kit_dg_words(m, KIT_DG_FONT_TABLE, table, OWNER);
    kit_dg_put(m, KIT_DG_FONT_GLYPHS, glyphs, OWNER);

    // Descriptor store, current target and the screen.
    kit_code_put(m, 0x528E, words({0x5290}), OWNER);
    std::vector<uint8_t> cur = words({0x5A7C, 0x1000});
    const std::vector<uint8_t> screen = descriptor(0xA000, 0x5A94, 40, 200);
    cur.insert(cur.end(), screen.begin(), screen.end());
    kit_code_put(m, 0x5A60, cur, OWNER);
    kit_code_put(m, 0x5A7C, screen, OWNER);
    std::vector<uint16_t> rows;
    for (uint16_t y = 0; y < 200; ++y) rows.push_back(uint16_t(40 * y));
    kit_code_put(m, 0x5A94, words(rows), OWNER);

    // Blitter plane tables (clipped and unclipped) and the grab's plane table.
    put_blit_tables(m, 0x5D5C, 0x5D6C, 0x5D7C, 0x5D80);
    put_blit_tables(m, 0x6C96, 0x6CA6, 0x6CB6, 0x6CBA);
    std::vector<uint8_t> grab;
    std::vector<uint16_t> plane_word, last_op;
    for (unsigned v = 0; v < 16; ++v) {
        grab.push_back(lowest_index(v));
        plane_word.push_back(uint16_t((lowest_index(v) << 8) | lowest_bit(v)));
        last_op.push_back(uint16_t(v != 0 && (v & (v - 1)) == 0));
    }
    kit_code_put(m, 0x8BCC, grab, OWNER);
    kit_code_put(m, 0x764B, words(plane_word), OWNER);
    kit_code_put(m, 0x766B, words(last_op), OWNER);
    std::vector<uint8_t> keep;
    for (int s = 0; s < 8; ++s) keep.push_back(uint8_t(0xFF << (8 - s)));
    kit_code_put(m, 0x97CC, keep, OWNER);
    kit_code_put(m, 0x98BA, keep, OWNER);

    // Dissolve: row phases and eight one-bit masks that together cover a byte.
    kit_code_put(m, 0x7627, {7, 2, 10, 5, 0, 8, 3, 11, 6, 1, 9, 4}, OWNER);
    kit_code_put(m, 0x7633, {0x01, 0x10, 0x40, 0x04, 0x80, 0x08, 0x02, 0x20}, OWNER);
    std::vector<uint8_t> pixel;
    for (int n = 0; n < 8; ++n) pixel.push_back(uint8_t(0x80 >> n));
    kit_code_put(m, 0x85CD, pixel, OWNER);

    // The line editor's cursors for draw_glyph: 2 an underline, 8 a block,
    // both XORed over every plane.
    std::vector<uint16_t> shapes(256, 0);
    const std::vector<uint8_t> underline =
        kit_shape_build(1, 8, {}, {{0x0F, {0, 0, 0, 0, 0, 0, 0, 0xFE}}});
    const std::vector<uint8_t> block =
        kit_shape_build(1, 8, {}, {{0x0F, {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE}}});
    kit_code_put(m, KIT_CS_FONT_SHAPES, underline, OWNER);
    kit_code_put(m, uint32_t(KIT_CS_FONT_SHAPES + underline.size()), block, OWNER);
    shapes[2] = uint16_t(KIT_CS_FONT_SHAPES);
    shapes[8] = uint16_t(KIT_CS_FONT_SHAPES + underline.size());
    kit_code_put(m, 0x9A19, words(shapes), OWNER);
}

std::vector<uint8_t> kit_font_glyph(uint8_t c) {
    std::vector<uint8_t> rows(8, 0);
    if (c < 32 || c > 126) return rows;
    const char* art = FONT[c - 32];
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 5; ++k)
            if (art[r * 6 + k] == '#') rows[size_t(r)] |= uint8_t(0x40 >> k);
    return rows;
}
