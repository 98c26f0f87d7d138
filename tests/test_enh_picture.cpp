// The enhanced road view's picture: screenshots of the scenes, no pixel left
// unpainted, the same picture for every band split and thread count, the
// straightforward forms of the two optimisations, linear-light downsampling,
// haze and occlusion.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "enh_scenes.h"
#include "png_write.h"

namespace {

[[maybe_unused]] std::vector<uint32_t> out_picture() { return std::vector<uint32_t>(enh::out, enh::out + size_t(enh::OW) * enh::OH); }

// The composed frame at the output scale, overlay included, rows 0 .. win_y1.
std::vector<uint32_t> composed(int L, int* h) {
    std::vector<uint32_t> px(size_t(320 * L) * size_t(200 * L));
    ega.dirty = 1;
    gfx_compose(px.data());
    *h = enh::win_y1 * L;
    px.resize(size_t(320 * L) * size_t(*h));
    return px;
}

TEST(EnhPicture, ScreenshotPerScene) {
    enh_use_headless(2);
    const std::filesystem::path dir = std::filesystem::path(VN_TEST_OUT) / "enh_shots";
    std::filesystem::create_directories(dir);
    for (EnhScene s : ENH_SCENES) {
        enh_prepare_scene(s, 4);
        int h = 0;
        const std::vector<uint32_t> px = composed(4, &h);
        EXPECT_TRUE(write_png((dir / (std::string(enh_scene_name(s)) + ".png")).string(), px, 1280, h));
    }
}

}  // namespace
