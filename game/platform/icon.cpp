/*
 * Draws a chequered flag on a grey pole from coordinate tests: icon_pixels maps each output pixel
 * to the master grid, and master_pixel gives its colour, 0 being transparent.
 */
#include "platform/icon.h"

#include <cstddef>

namespace {

uint32_t master_pixel(int x, int y) {
    constexpr uint32_t dark = 0xFF101010, white = 0xFFFFFFFF;
    if (x == 2) return 0xFF606060;
    if (x == 3) return 0xFF909090;
    if (x >= 4 && x <= 15 && (y == 1 || y == 10)) return dark;
    if ((x == 4 || x == 15) && y >= 2 && y <= 9) return dark;
    // Squares are 2 × 2: (5, 2) compares 0 with 1 and is dark.
    if (x >= 5 && x <= 14 && y >= 2 && y <= 9)
        return (((x - 1) / 2) % 2) != ((y / 2) % 2) ? dark : white;
    return 0;
}

}   // namespace

std::vector<uint32_t> icon_pixels(int size) {
    if (size <= 0) return {};
    std::vector<uint32_t> out(std::size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            out[std::size_t(y) * size + x] =
                master_pixel(x * ICON_MASTER_SIZE / size, y * ICON_MASTER_SIZE / size);
    return out;
}
