// A small PNG writer for the game program's shots: 8-bit RGB, the image data
// in stored (uncompressed) deflate blocks, and the CRC-32 that checks it.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 (the polynomial of PNG and zlib), continued from crc (0 to start).
uint32_t pngout_crc32(const uint8_t* data, size_t len, uint32_t crc = 0);
// The CRC-32 of a 0x00RRGGBB picture's pixels as R, G, B bytes, row by row.
uint32_t pngout_pixels_crc32(const uint32_t* pixels, int w, int h);
// Writes a 0x00RRGGBB picture (rows top to bottom) as an RGB PNG file.
bool pngout_write(const char* path, const uint32_t* pixels, int w, int h);
