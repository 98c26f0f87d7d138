// The shape compiler: turns small pictures (ASCII art or drawn by code) into
// the game's planar shapes: a 16-byte header (width in bytes, height, hot spot,
// own position, plane list) and the stored planes, each padded to 16 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture of colour indices 0-15; -1 is a transparent pixel.
struct KitPicture {
    int w = 0;
    int h = 0;
    std::vector<int8_t> px;

    KitPicture() = default;
    KitPicture(int width, int height, int fill = -1)
        : w(width), h(height), px(size_t(width) * size_t(height), int8_t(fill)) {}
    int at(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? -1 : px[size_t(y) * w + x]; }
    void set(int x, int y, int c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = int8_t(c);
    }
    void fill_rect(int x, int y, int rw, int rh, int c);
    void line(int x0, int y0, int x1, int y1, int c);
    void disc(int cx, int cy, int r, int c);
};

// Rows of equal length. '.' and ' ' are transparent, '0'-'9' and 'A'-'F' (or
// 'a'-'f') are colours 0-15; any other character is looked up in extra_key
// ("x=12,#=15" style pairs, char then colour).
KitPicture kit_picture_from_ascii(const std::vector<std::string>& rows, const std::string& extra_key = "");

struct KitShapePlace {
    int hot_x = 0;
    int hot_y = 0;
    int own_x = 0;
    int own_y = 0;
};

// One stored plane and where it goes.
struct KitStoredPlane {
    uint8_t dest_planes = 0;        // bit p = destination plane p
    std::vector<uint8_t> bytes;     // width_bytes * height, rows top to bottom
};

// The general form: any plane list, zero set and one set.
std::vector<uint8_t> kit_shape_build(int width_bytes, int height, const KitShapePlace& place,
                                     const std::vector<KitStoredPlane>& planes, uint8_t zero_set = 0,
                                     uint8_t one_set = 0);

// Picture form: four stored planes, planes 0-3; transparent pixels are colour 0.
std::vector<uint8_t> kit_shape_picture(const KitPicture& pic, const KitShapePlace& place = {});
// Mask form for AND blits: one stored plane routed to all four planes, 0 where
// the picture is opaque and 1 where it is transparent.
std::vector<uint8_t> kit_shape_mask(const KitPicture& pic, const KitShapePlace& place = {});
// Constant-plane form: the same picture as the picture form under a copy blit
// (transparent pixels are colour 0), but planes that are 0 (or 1) at every
// pixel go to the zero (one) set and equal planes share one stored plane.
std::vector<uint8_t> kit_shape_compact(const KitPicture& pic, const KitShapePlace& place = {});

// One plane of a picture as bytes: bit set where the pixel is opaque and has bit p.
std::vector<uint8_t> kit_picture_plane(const KitPicture& pic, int plane);
// Bytes set where the pixel is opaque.
std::vector<uint8_t> kit_picture_opaque(const KitPicture& pic);
