// The EGA layer's part of the demo game kit: where it puts what it invents.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/kit.h"

constexpr uint16_t KIT_DG_GAME_PALETTE = 0x00CC;     // 17-byte palette record
constexpr uint16_t KIT_DG_DEFAULT_PALETTE = 0x637C;  // 17-byte palette record
constexpr uint16_t KIT_DG_FONT_TABLE = 0x66EA;       // 256 words, DGROUP offsets of the glyphs
constexpr uint16_t KIT_DG_FONT_GLYPHS = 0x707E;      // 8 bytes per glyph, codes 32-126
constexpr uint16_t KIT_CS_FONT_SHAPES = 0x0100;      // draw_glyph shapes in segment 0x1000

// Adds the EGA layer's items (the contributor's item function).
void kit_gfx_items(KitModule& m);
// The 8 rows of the kit font's glyph for code c (all zero outside 32-126).
std::vector<uint8_t> kit_font_glyph(uint8_t c);
