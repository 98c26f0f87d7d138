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

namespace {

constexpr int SETTLE = 6;    // frames until the look-ahead rests: the picture then stays the same

TEST(EnhPicture, EveryInternalPixelIsPainted) {
    enh_use_headless(2);
    for (EnhScene s : {EnhScene::busy, EnhScene::crest}) {
        enh_prepare_scene(s, 1, 2);
        const size_t n = size_t(enh::RW) * enh::RH;
        std::fill(enh::col, enh::col + n, 0xFF00FF00u);      // no painted colour has a top byte
        std::fill(enh::mat, enh::mat + n, uint8_t(0xEE));
        enh_run_frames(1);
        size_t left = 0, bad_mat = 0;
        for (size_t i = 0; i < n; ++i) {
            left += enh::col[i] >> 24 != 0;
            bad_mat += enh::mat[i] > 7;
        }
        EXPECT_EQ(left, 0u) << enh_scene_name(s);
        EXPECT_EQ(bad_mat, 0u) << enh_scene_name(s);
    }
}

TEST(EnhPicture, SameForEveryBandSplitOrderAndThreadCount) {
    enh_use_headless(2);
    enh_prepare_scene(EnhScene::busy, 2, SETTLE);
    const std::vector<uint32_t> base = out_picture();
    struct Case {
        const char* name;
        int bands;
        bool reverse, serial;
    };
    const Case cases[] = {{"one thread", 0, false, true},      {"reversed", 0, true, false},
                          {"one thread reversed", 0, true, true}, {"one band", 1, false, false},
                          {"24 bands", 24, false, false},         {"7 bands reversed", 7, true, false}};
    for (const Case& c : cases) {
        enh::tuning.bands = c.bands;
        enh::tuning.reverse = c.reverse;
        enh::tuning.serial = c.serial;
        enh_run_frames(1);
        EXPECT_TRUE(out_picture() == base) << c.name;
    }
    enh::tuning = enh::Tuning{};
}

TEST(EnhPicture, StraightforwardValleyAndCliffDepthGiveTheSamePicture) {
    enh_use_headless(2);
    for (EnhScene s : ENH_SCENES) {
        enh_prepare_scene(s, 1, SETTLE);
        const std::vector<uint32_t> fast = out_picture();
        enh::tuning.valley_everywhere = true;
        enh::tuning.cliff_direct_depth = true;
        enh_run_frames(1);
        EXPECT_TRUE(out_picture() == fast) << enh_scene_name(s);
        enh::tuning = enh::Tuning{};
    }
}

TEST(EnhPicture, DownsampleWorksInLinearLight) {
    enh_use_headless(2);
    for (int L : {1, 2}) {
        enh_prepare_scene(EnhScene::straight, L, 1);
        for (int k = 0; k < enh::RH; ++k)
            for (int c = 0; c < enh::RW; ++c) enh::col[size_t(k) * enh::RW + c] = (k + c) % 2 ? 0xFFFFFF : 0x000000;
        // The left quarter uniform: exact.
        for (int k = 0; k < enh::RH; ++k)
            for (int c = 0; c < enh::RW / 4; ++c) enh::col[size_t(k) * enh::RW + c] = 0x3A7F12;
        enh::downsample(0, enh::OH);
        for (int i = 0; i < enh::OH; ++i)
            for (int j = 0; j < enh::OW; ++j) {
                const uint32_t v = enh::soft[size_t(i) * enh::OW + j];
                if (j < enh::OW / 4) {
                    ASSERT_EQ(v, 0x3A7F12u) << L;
                    continue;
                }
                for (int sh : {0, 8, 16}) {
                    const uint32_t ch = (v >> sh) & 0xFF;
                    ASSERT_TRUE(ch == 187 || ch == 188) << L << " " << ch;
                }
            }
    }
}

int haze_distance(uint32_t c) {
    int d = 0;
    for (int sh : {0, 8, 16}) d += std::abs(int((c >> sh) & 0xFF) - int((enh::HAZE_RGB >> sh) & 0xFF));
    return d;
}

TEST(EnhPicture, HazeGrowsWithDistance) {
    enh_use_headless(2);
    enh_prepare_scene(EnhScene::straight, 1, 1);
    for (uint16_t off = DG_SHAPES_1; off < DG_SHAPES_5; ++off) dg_wb(off, 0);   // no sprites
    enh_run_frames(1);
    for (int i = 1; i < enh::HAZE_ENTRIES; ++i)
        EXPECT_LE(haze_distance(enh::cliff_tab[i]), haze_distance(enh::cliff_tab[i - 1])) << i;
    // The ground right of the road, row by row from the bottom up to the far end of the road.
    const int centre = int(120 * enh::Q);
    int last = 1 << 30, rows = 0;
    for (int k = enh::RH - 1; k >= 0; --k) {
        const uint8_t* m = enh::mat + size_t(k) * enh::RW;
        int c = centre;
        while (c < enh::RW && m[c] != enh::MAT_GROUND) ++c;
        bool road = false;
        for (int x = 0; x < c; ++x) road |= m[x] == enh::MAT_ROAD;
        if (!road || c == enh::RW) break;
        const int d = haze_distance(enh::col[size_t(k) * enh::RW + c]);
        EXPECT_LE(d, last) << k;
        last = d;
        rows++;
    }
    EXPECT_GT(rows, 100);
}

// One frame with a car ahead in slot 5 at seg (no fade); the car's picture item, if placed.
struct CarShot {
    std::vector<uint32_t> out;
    bool placed = false;
    double x = 0, y = 0;
};
CarShot shot_with_car(uint16_t seg) {
    enh_put_slot(5, seg, 45, 5);
    enh::fades[5] = enh::Fade{seg, 0, false};
    enh_run_frames(1);
    CarShot r;
    r.out = out_picture();
    for (int i = 0; i < enh::nitems; ++i)
        if (enh::items[i].priority == 3 && enh::items[i].raster == 1) {
            r.placed = true;
            r.x = enh::items[i].x;
            r.y = enh::items[i].y;
        }
    return r;
}

// Cars from near to far: the near ones show, at least one on the screen further on is hidden.
void expect_hidden_further_on(const char* what) {
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    enh_put_slot(5, 0, 0, 0);
    enh_run_frames(1);
    const std::vector<uint32_t> empty = out_picture();
    EXPECT_TRUE(shot_with_car(uint16_t(g + 2)).out != empty) << what;
    int hidden = 0;
    for (int d = 6; d < 60; d += 2) {
        const CarShot s = shot_with_car(uint16_t(g + d));
        if (!s.placed || s.x < 0 || s.x > 320 || s.y < enh::win_y0 || s.y > enh::win_y1) continue;
        if (s.out == empty) hidden++;
    }
    EXPECT_GT(hidden, 0) << what;
}

TEST(EnhPicture, CarsBehindACrestAreHidden) {
    enh_use_headless(2);
    enh_prepare_scene(EnhScene::straight, 1, 1);
    for (int i = 0; i < 10; ++i) enh_put_slot(i, 0, 0, 0);
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    for (int i = 0; i < 130; ++i) dg_wb(uint16_t(g + i), i < 10 ? 13 : 16);   // steep up, then down
    expect_hidden_further_on("crest");
}

TEST(EnhPicture, CarsBehindTheCliffAreHidden) {
    enh_use_headless(2);
    enh_prepare_scene(EnhScene::straight, 1, 1);
    for (int i = 0; i < 10; ++i) enh_put_slot(i, 0, 0, 0);
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    for (int i = 0; i < 130; ++i) dg_wb(uint16_t(g + i), 3);   // a long right bend (curve 18)
    expect_hidden_further_on("cliff");
}

}  // namespace
