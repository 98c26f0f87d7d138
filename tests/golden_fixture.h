// Golden pictures: a composed picture compared exactly with a committed PNG
// in the test data. A mismatch (or a missing file) writes the actual picture
// beside the expected one as NAME.actual.png for review.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "png_write.h"

namespace golden {

inline bool read_png(const std::string& path, std::vector<uint32_t>& px, int& w, int& h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    w = int(img.width);
    h = int(img.height);
    px.resize(size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (uint32_t(buf[i * 3]) << 16) | (uint32_t(buf[i * 3 + 1]) << 8) | buf[i * 3 + 2];
    return true;
}

}  // namespace golden

// Compares px (w x h, 0x00RRGGBB) with VN_TEST_DATA/name.png.
inline void check_golden_picture(const std::string& name, const std::vector<uint32_t>& px, int w, int h) {
    const std::string base = std::string(VN_TEST_DATA) + "/" + name;
    std::vector<uint32_t> want;
    int ww = 0, wh = 0;
    const bool loaded = golden::read_png(base + ".png", want, ww, wh);
    const bool same = loaded && ww == w && wh == h && want == px;
    if (!same) {
        write_png(base + ".actual.png", px, w, h);
        FAIL() << (loaded ? "picture differs from " : "no golden picture ") << base
               << ".png; the actual picture is in " << base << ".actual.png";
    }
}
