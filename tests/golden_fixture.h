// Golden pictures: a composed picture compared exactly with a committed PNG
// in the test data. A mismatch (or a missing file) writes the actual picture
// beside the expected one as NAME.actual.png for review.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace golden {

inline bool write_png(const std::string& path, const std::vector<uint32_t>& px, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = px[size_t(y) * w + x];
            row[size_t(x) * 3] = png_byte(c >> 16);
            row[size_t(x) * 3 + 1] = png_byte(c >> 8);
            row[size_t(x) * 3 + 2] = png_byte(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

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
        golden::write_png(base + ".actual.png", px, w, h);
        FAIL() << (loaded ? "picture differs from " : "no golden picture ") << base
               << ".png; the actual picture is in " << base << ".actual.png";
    }
}
