// The flag icon of the game window and the launcher, drawn rather than loaded.
#pragma once

#include <cstdint>
#include <vector>

constexpr int ICON_MASTER_SIZE = 16;
// size × size pixels, rows top to bottom, each 0xAARRGGBB; the 16 × 16 master
// scaled with nearest-neighbour sampling.
std::vector<uint32_t> icon_pixels(int size);
// The icon set's sizes.
constexpr int icon_sizes[] = {16, 20, 24, 32, 48, 64, 256};
