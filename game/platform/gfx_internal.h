// Shared between the gfx source files: the places in segment 0x1000 and
// DGROUP, and the current target as the drawing routines read it.
#pragma once

#include <cstdint>

#include "platform/gfx.h"
#include "platform/mem.h"

namespace gfx_detail {

constexpr uint16_t CS = GFX_CODE_SEG;
constexpr uint16_t CS_STORE_TOP = 0x528E;     // word: top of the descriptor store
constexpr uint16_t CS_STORE_LIMIT = 0x5A5F;   // a descriptor must end at or below this
constexpr uint16_t CS_CUR_HANDLE = 0x5A60;    // far pointer of the current target
constexpr uint16_t CS_CUR = 0x5A64;           // copy of the current descriptor (24 bytes)
constexpr uint16_t CS_GLYPH_SHAPES = 0x9A19;  // 256 words: glyph shape offsets
constexpr uint16_t CS_LINE_MASKS = 0x85CD;    // 8 bytes: the bit of pixel n of a byte
constexpr uint16_t CS_DISSOLVE_PHASES = 0x7627;  // 12 bytes, used last to first
constexpr uint16_t CS_DISSOLVE_MASKS = 0x7633;   // 8 bytes

// Descriptor fields.
constexpr uint16_t D_HEADER = 0;
constexpr uint16_t D_SEG0 = 2;
constexpr uint16_t D_ROWS = 10;
constexpr uint16_t D_CLIP_L = 12;
constexpr uint16_t D_CLIP_R = 14;
constexpr uint16_t D_CLIP_T = 16;
constexpr uint16_t D_CLIP_B = 18;
constexpr uint16_t D_BPR = 20;
constexpr uint16_t D_PAD = 22;
constexpr uint16_t D_SIZE = 24;

constexpr uint16_t DG_FILL_LEFT = 0x636C;
constexpr uint16_t DG_FILL_RIGHT = 0x6374;
constexpr uint16_t DG_STORE_FULL_TEXT = 0x638E;

// The current target, read from the copy at 0x1000:0x5A64.
struct Target {
    uint16_t seg[4] = {};
    uint16_t rows = 0;
    int16_t left = 0, right = 0, top = 0, bottom = 0;
    uint16_t bpr = 0;
    bool card = false;
    uint16_t row(uint16_t y) const { return mem_rw(CS, uint16_t(rows + 2 * y)); }
};

inline Target current_target() {
    Target t;
    for (int p = 0; p < 4; ++p) t.seg[p] = mem_rw(CS, uint16_t(CS_CUR + D_SEG0 + 2 * p));
    t.rows = mem_rw(CS, CS_CUR + D_ROWS);
    t.left = int16_t(mem_rw(CS, CS_CUR + D_CLIP_L));
    t.right = int16_t(mem_rw(CS, CS_CUR + D_CLIP_R));
    t.top = int16_t(mem_rw(CS, CS_CUR + D_CLIP_T));
    t.bottom = int16_t(mem_rw(CS, CS_CUR + D_CLIP_B));
    t.bpr = mem_rw(CS, CS_CUR + D_BPR);
    t.card = t.seg[0] == GFX_CARD_SEG;
    return t;
}

// Lowest plane of a destination set (bits 0-3); 0 for the empty set.
constexpr int lowest_plane(unsigned set) {
    return (set & 1) ? 0 : (set & 2) ? 1 : (set & 4) ? 2 : (set & 8) ? 3 : 0;
}

}  // namespace gfx_detail
