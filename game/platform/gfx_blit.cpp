// Shape blits: one blitter for every operation, position rule and clip, the
// save-under grab and the XOR glyph.
#include "platform/gfx.h"
#include "platform/gfx_internal.h"

using namespace gfx_detail;

namespace {

// How one row of one plane meets its destination: the visible source bytes,
// the first byte's span mask and whether the carry byte is written.
struct Geometry {
    uint16_t rows = 0;          // rows drawn
    int16_t dest_y = 0;         // first row drawn
    int16_t col = 0;            // first byte column drawn
    uint16_t src_skip = 0;      // bytes skipped at the start of each stored plane
    uint16_t skip_left = 0;     // source bytes skipped at the start of each row
    uint16_t visible = 0;       // source bytes drawn per row
    int shift = 0;
    bool left_clipped = false;
    bool carry_out = false;     // the carry byte is written
};

uint8_t combine(BlitOp op, uint8_t dst, uint8_t v, uint8_t m) {
    switch (op) {
    case BlitOp::copy: return uint8_t((dst & ~m) | (v & m));
    case BlitOp::bor: return uint8_t(dst | (v & m));
    case BlitOp::band: return uint8_t(dst & (v | ~m));
    case BlitOp::bxor: return uint8_t(dst ^ (v & m));
    }
    return dst;
}

uint8_t card_function(BlitOp op) {
    switch (op) {
    case BlitOp::copy: return EGA_FN_REPLACE;
    case BlitOp::bor: return EGA_FN_OR;
    case BlitOp::band: return EGA_FN_AND;
    case BlitOp::bxor: return EGA_FN_XOR;
    }
    return EGA_FN_REPLACE;
}

// The byte the card is given so that its function yields combine(op, ...).
uint8_t card_data(BlitOp op, uint8_t dst, uint8_t v, uint8_t m) {
    switch (op) {
    case BlitOp::copy: return uint8_t((dst & ~m) | (v & m));
    case BlitOp::bor: return uint8_t(v & m);
    case BlitOp::band: return uint8_t(v | ~m);
    case BlitOp::bxor: return uint8_t(v & m);
    }
    return v;
}

// One destination plane: on the card (plane p through the write registers) or
// in memory (segment seg).
struct Dest {
    bool card = false;
    int plane = 0;
    uint16_t seg = 0;
    uint16_t start = 0;     // offset of the first drawn byte of the first row
    uint16_t stride = 0;    // 40 on the card, bytes per row in memory

    void put(uint16_t off, BlitOp op, uint8_t v, uint8_t m) const {
        if (card) {
            ega.data_rotate = card_function(op);
            ega_load_latches(off);
            ega_write(off, card_data(op, ega_read(off), v, m));
        } else {
            mem_wb(seg, off, combine(op, mem_rb(seg, off), v, m));
        }
    }
};

// Draws one stored plane (src_seg:src, already past the clipping skip) or, with
// constant set, the constant value into one destination plane.
void draw_plane(const Geometry& g, const Dest& d, BlitOp op, uint16_t src_seg, uint16_t src,
                uint8_t shape_w, bool constant, uint8_t constant_value) {
    const int s = g.shift;
    const uint8_t first_mask = g.left_clipped ? 0xFF : uint8_t(0xFF >> s);
    const uint8_t carry_mask = uint8_t(0xFF << (8 - s));
    for (uint16_t i = 0; i < g.rows; ++i) {
        const uint16_t row_src = uint16_t(src + i * shape_w + g.skip_left);
        const uint16_t row_dst = uint16_t(d.start + i * d.stride);
        auto byte_at = [&](int j) -> uint8_t {
            return constant ? constant_value : mem_rb(src_seg, uint16_t(row_src + j));
        };
        uint8_t carry = 0;
        if (s && g.left_clipped) carry = uint8_t(byte_at(-1) << (8 - s));
        for (uint16_t j = 0; j < g.visible; ++j) {
            const uint8_t b = byte_at(j);
            uint8_t v = b;
            if (s) {
                v = uint8_t((b >> s) | carry);
                carry = uint8_t(b << (8 - s));
            }
            d.put(uint16_t(row_dst + j), op, v, j == 0 ? first_mask : 0xFF);
        }
        if (g.carry_out) d.put(uint16_t(row_dst + g.visible), op, carry, carry_mask);
    }
}

bool clip_geometry(Geometry& g, uint8_t w, uint8_t h, const Target& t) {
    const int16_t y = g.dest_y;
    const int16_t y_end = int16_t(y + h);
    if (y < t.top) {
        if (y_end <= t.top) return false;
        const int16_t skip = int16_t(t.top - y);
        int16_t n = int16_t(h - skip);
        if (y_end > t.bottom) {
            if (int16_t(y_end - t.bottom) >= n) return false;
            n = int16_t(t.bottom - t.top);
        }
        g.src_skip = uint16_t(uint8_t(skip) * w);
        g.rows = uint16_t(n);
        g.dest_y = t.top;
    } else if (y_end > t.bottom) {
        if (int16_t(y_end - t.bottom) >= h) return false;
        g.rows = uint16_t(int16_t(t.bottom - y));
    }
    const int16_t col = g.col;
    const int16_t e = int16_t(col + w);
    if (col < t.left) {
        if (e <= t.left) return false;
        // Clipped on the left only: the right edge is not tested again.
        g.skip_left = uint16_t(t.left - col);
        g.visible = uint16_t(e - t.left);
        g.col = t.left;
        g.left_clipped = true;
    } else if (e < t.right) {
        // whole width
    } else {
        if (int16_t(e - t.right) >= w) return false;
        g.visible = uint16_t(t.right - col);
        g.carry_out = false;
    }
    return int16_t(g.rows) > 0 && g.visible > 0;
}

}  // namespace

void gfx_blit(FarPtr shape, int16_t x, int16_t y, BlitOp op, BlitPos pos, bool clipped) {
    const uint16_t ss = far_seg(shape), so = far_off(shape);
    auto hb = [&](int i) { return mem_rb(ss, uint16_t(so + i)); };
    auto hw = [&](int i) { return mem_rw(ss, uint16_t(so + i)); };
    // Plane sizes come from the low bytes of the width and height.
    const uint8_t w = hb(0), h = hb(2);
    if (w == 0 || h == 0) return;
    int16_t px = x, py = y;
    if (pos == BlitPos::hot) {
        px = int16_t(x - hw(4));
        py = int16_t(y - hw(6));
    } else if (pos == BlitPos::own) {
        px = int16_t(hw(8) & 0xFFFC);
        py = int16_t(hw(10));
    }
    const Target t = current_target();
    Geometry g;
    g.rows = h;
    g.dest_y = py;
    g.col = int16_t(px >> 3);
    g.shift = px & 7;
    g.visible = w;
    g.carry_out = g.shift != 0;
    if (clipped && !clip_geometry(g, w, h, t)) return;

    const uint16_t first_row = t.row(uint16_t(g.dest_y));
    const uint16_t start = uint16_t(first_row + g.col);
    auto dest = [&](int p) {
        Dest d;
        d.card = t.card;
        d.plane = p;
        d.seg = t.seg[p];
        d.start = start;
        d.stride = t.card ? 40 : t.bpr;
        return d;
    };
    auto card_plane = [&](int p) {
        ega.map_mask = uint8_t(1 << p);
        ega.read_map = uint8_t(p);
    };

    // Constant planes first.
    const uint8_t zero_set = hb(12) >> 4, one_set = hb(13) >> 4;
    const bool use_zero = op == BlitOp::copy || op == BlitOp::band;
    const bool use_one = op != BlitOp::band;
    if (t.card) ega.data_rotate = EGA_FN_REPLACE;
    for (int p = 0; p < 4; ++p) {
        const bool zero = use_zero && (zero_set & (1 << p));
        const bool one = use_one && (one_set & (1 << p));
        if (!zero && !one) continue;
        const Dest d = dest(p);
        if (t.card) card_plane(p);
        else if (!d.seg) continue;
        if (zero) draw_plane(g, d, BlitOp::band, 0, 0, w, true, 0x00);
        if (one) draw_plane(g, d, op == BlitOp::bxor ? BlitOp::bxor : BlitOp::bor, 0, 0, w, true, 0xFF);
    }

    // Stored planes.
    const uint16_t plane_bytes = uint16_t(w * h + (hb(15) >> 4));
    if (t.card) {
        for (int k = 0; k < 4; ++k) {
            const uint8_t set = hb(12 + k) & 15;
            if (!set) break;
            const uint16_t src = uint16_t(so + 16 + k * plane_bytes + g.src_skip);
            // Later stored planes overwrite earlier ones on the card.
            for (int p = 0; p < 4; ++p) {
                if (!(set & (1 << p))) continue;
                card_plane(p);
                draw_plane(g, dest(p), op, ss, src, w, false, 0);
            }
        }
        ega.data_rotate = EGA_FN_REPLACE;
        return;
    }
    struct Gathered {
        int plane;
        uint16_t src;
    };
    Gathered gathered[8];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const uint8_t set = hb(12 + k) & 15;
        if (!set) break;
        const uint16_t src = uint16_t(so + 16 + k * plane_bytes + g.src_skip);
        for (int p = 0; p < 4; ++p)
            if ((set & (1 << p)) && t.seg[p] && n < 8) gathered[n++] = {p, src};
        if (n >= 4) break;
    }
    // Drawn last to first: in memory the earlier stored plane wins.
    for (int i = n - 1; i >= 0; --i)
        draw_plane(g, dest(gathered[i].plane), op, ss, gathered[i].src, w, false, 0);
}

void grab_into_sprite_raw(FarPtr shape, int16_t x, int16_t y) {
    const uint16_t ss = far_seg(shape), so = far_off(shape);
    const uint8_t w = mem_rb(ss, so), h = mem_rb(ss, uint16_t(so + 2));
    const uint16_t screen_rows = mem_rw(CS, uint16_t(GFX_SCREEN_OFF + D_ROWS));
    const uint16_t start = uint16_t(mem_rw(CS, uint16_t(screen_rows + 2 * uint16_t(y))) + (x >> 3));
    const uint16_t plane_bytes = uint16_t(w * h);
    for (int k = 0; k < 4; ++k) {
        const uint8_t set = mem_rb(ss, uint16_t(so + 12 + k)) & 15;
        if (!set) break;
        ega.read_map = uint8_t(lowest_plane(set));
        const uint16_t dst = uint16_t(so + 16 + k * plane_bytes);
        for (uint16_t i = 0; i < h; ++i) {
            for (uint16_t j = 0; j < w; ++j) {
                const uint8_t b = ega_read(uint16_t(start + 40 * i + j));
                const uint16_t at = uint16_t(dst + i * w + j);
                if (ss == GFX_CARD_SEG) {
                    ega.map_mask = set;
                    ega_write(at, b);
                } else {
                    mem_wb(ss, at, b);
                }
            }
        }
    }
}

void draw_glyph(int16_t x, int16_t y, uint8_t ch) {
    const uint16_t g = mem_rw(CS, uint16_t(CS_GLYPH_SHAPES + 2 * ch));
    gfx_blit(far_make(CS, g), x, y, BlitOp::bxor, BlitPos::hot, false);
}
