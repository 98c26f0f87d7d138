// The shape compiler.
#include "kit/kit_shape.h"

#include <cstdlib>

// Draws colour-number pictures, by primitives or from text rows, and compiles them into planar
// shapes: a 16-byte header followed by bit planes, each padded to 16 bytes. A pixel below 0 is
// transparent. Three compilers share this path: they extract one-bit planes from the picture,
// decide which are stored and for which destination planes, then hand them to one builder that
// lays out the header and data.
void KitPicture::fill_rect(int x, int y, int rw, int rh, int c) {
    for (int j = y; j < y + rh; ++j)
        for (int i = x; i < x + rw; ++i) set(i, j, c);
}

void KitPicture::line(int x0, int y0, int x1, int y1, int c) {
    // The error term holds dx and negative dy together, so one pass may step both axes, which
    // gives the diagonal moves. Both end points are drawn, and equal end points give one pixel.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        set(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The limit r * r + r acts as a radius of r + 0.5 in whole numbers: for r = 2 it is 6, so (1, 2)
// with 5 is inside and (2, 2) with 8 is not.
void KitPicture::disc(int cx, int cy, int r, int c) {
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            if (x * x + y * y <= r * r + r) set(cx + x, cy + y, c);
}

KitPicture kit_picture_from_ascii(const std::vector<std::string>& rows, const std::string& extra_key) {
    int w = 0;
    for (const std::string& r : rows) w = std::max<int>(w, int(r.size()));
    KitPicture pic(w, int(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char ch = rows[y][x];
            int c = -1;
            if (ch >= '0' && ch <= '9') c = ch - '0';
            else if (ch >= 'A' && ch <= 'F') c = ch - 'A' + 10;
            else if (ch >= 'a' && ch <= 'f') c = ch - 'a' + 10;
            else if (ch != '.' && ch != ' ') {
                // Key entries read as character, '=', decimal number: "#=12" makes '#' colour 12.
                // Hex digits, '.' and space never get here, so the key can't redefine them; a
                // character without an entry stays -1.
                for (size_t k = 0; k + 2 < extra_key.size(); ++k) {
                    if (extra_key[k] == ch && extra_key[k + 1] == '=') {
                        c = std::atoi(extra_key.c_str() + k + 2) & 15;
                        break;
                    }
                }
            }
            pic.set(int(x), int(y), c);
        }
    }
    return pic;
}

// Low byte first; a negative value is stored as two's complement, so -28 becomes E4 FF.
static void put_word(std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(unsigned(v) >> 8);
}

std::vector<uint8_t> kit_shape_build(int width_bytes, int height, const KitShapePlace& place,
                                     const std::vector<KitStoredPlane>& planes, uint8_t zero_set,
                                     uint8_t one_set) {
    const size_t used = size_t(width_bytes) * size_t(height);
    // For example, 3 bytes by 7 rows use 21 bytes and are padded to 32; the 11 spare bytes are
    // recorded in the high nibble of byte 15, where 0 to 15 always fits.
    const size_t padded = (used + 15) & ~size_t(15);
    std::vector<uint8_t> b(16 + padded * planes.size(), 0);
    put_word(b, 0, width_bytes);
    put_word(b, 2, height);
    put_word(b, 4, place.hot_x);
    put_word(b, 6, place.hot_y);
    put_word(b, 8, place.own_x);
    put_word(b, 10, place.own_y);
    for (size_t k = 0; k < planes.size() && k < 4; ++k) {
        b[12 + k] = planes[k].dest_planes & 15;
        for (size_t i = 0; i < used && i < planes[k].bytes.size(); ++i) b[16 + k * padded + i] = planes[k].bytes[i];
    }
    b[12] = uint8_t(b[12] | (zero_set << 4));
    b[13] = uint8_t(b[13] | (one_set << 4));
    b[15] = uint8_t(b[15] | ((padded - used) << 4));
    return b;
}

static std::vector<uint8_t> plane_bits(const KitPicture& pic, int plane, bool opaque_only) {
    const int wb = (pic.w + 7) / 8;
    std::vector<uint8_t> out(size_t(wb) * pic.h, 0);
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
            const int c = pic.at(x, y);
            // The test for c >= 0 must come first, since -1 has every bit set and would turn
            // transparent pixels on in all planes.
            const bool on = opaque_only ? c >= 0 : (c >= 0 && (c & (1 << plane)));
            if (on) out[size_t(y) * wb + x / 8] |= uint8_t(0x80 >> (x & 7));
        }
    return out;
}

std::vector<uint8_t> kit_picture_plane(const KitPicture& pic, int plane) { return plane_bits(pic, plane, false); }
std::vector<uint8_t> kit_picture_opaque(const KitPicture& pic) { return plane_bits(pic, 0, true); }

std::vector<uint8_t> kit_shape_picture(const KitPicture& pic, const KitShapePlace& place) {
    std::vector<KitStoredPlane> planes;
    for (int p = 0; p < 4; ++p) planes.push_back({uint8_t(1 << p), kit_picture_plane(pic, p)});
    return kit_shape_build((pic.w + 7) / 8, pic.h, place, planes);
}

std::vector<uint8_t> kit_shape_mask(const KitPicture& pic, const KitShapePlace& place) {
    std::vector<uint8_t> m = kit_picture_opaque(pic);
    for (uint8_t& b : m) b = uint8_t(~b);
    // Bits past the picture's right edge stay transparent.
    const int wb = (pic.w + 7) / 8;
    if (pic.w % 8)
        for (int y = 0; y < pic.h; ++y) m[size_t(y) * wb + wb - 1] |= uint8_t(0xFF >> (pic.w % 8));
    // One stored plane serves all four destination planes; a set bit means transparent, the
    // inverse of the opaque bits.
    return kit_shape_build(wb, pic.h, place, {{0x0F, m}});
}

std::vector<uint8_t> kit_shape_compact(const KitPicture& pic, const KitShapePlace& place) {
    const int wb = (pic.w + 7) / 8;
    uint8_t zero = 0, one = 0;
    std::vector<KitStoredPlane> planes;
    for (int p = 0; p < 4; ++p) {
        std::vector<uint8_t> bits = kit_picture_plane(pic, p);
        bool all0 = true, all1 = true;
        for (int y = 0; y < pic.h; ++y)
            for (int x = 0; x < wb * 8; ++x) {
                // Padding columns count as 0, so a 12-pixel-wide picture filled with colour 15 is
                // not all ones: its four equal planes merge into one stored plane instead.
                const bool on = x < pic.w && (bits[size_t(y) * wb + x / 8] & (0x80 >> (x & 7)));
                (on ? all0 : all1) = false;
            }
        if (all0) {
            zero |= uint8_t(1 << p);
            continue;
        }
        if (all1) {
            one |= uint8_t(1 << p);
            continue;
        }
        bool merged = false;
        for (KitStoredPlane& sp : planes) {
            if (sp.bytes == bits) {
                sp.dest_planes |= uint8_t(1 << p);
                merged = true;
                break;
            }
        }
        if (!merged) planes.push_back({uint8_t(1 << p), std::move(bits)});
    }
    return kit_shape_build(wb, pic.h, place, planes, zero, one);
}
