// The kit's results content, read the way the game reads it: the comment
// tables through their DGROUP offsets and the results archive through the
// resource manager; its pictures are drawn on the emulated card and written
// as a PNG file for review.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "kit/kit_stage.h"
#include "platform/host.h"
#include "png_write.h"
#include "port/flow.h"

namespace fs = std::filesystem;

namespace {

constexpr int TEXT_COLUMNS = 40;      // 8-pixel characters across the screen

std::string dg_string(uint16_t off) {
    char text[128];
    dg_text(off, text, sizeof text);
    return text;
}

void save_screen(const char* name) {
    std::vector<uint32_t> px(size_t(GFX_W) * GFX_H);
    gfx_compose(px.data());
    fs::create_directories(VN_TEST_OUT);
    EXPECT_TRUE(write_png(std::string(VN_TEST_OUT) + "/" + name, px, GFX_W, GFX_H));
}

class KitStage : public ::testing::Test {
protected:
    void SetUp() override {
        gfx_test_load_kit();
        gfx_init_ega();
        gfx_set_palette(DG_GAME_PALETTE);
    }
};

}  // namespace

TEST_F(KitStage, CommentTablesPointAtShortTexts) {
    for (int cls = 0; cls < COMMENT_CLASSES; ++cls) {
        for (int k = 0; k < COMMENTS_PER_CLASS; ++k) {
            const uint16_t entry = uint16_t(DG_COMMENTS + cls * COMMENT_CLASS_STRIDE + 2 * k);
            const std::string first = dg_string(dg_rw(entry));
            const std::string second = dg_string(dg_rw(uint16_t(entry + COMMENT_SECOND_LINE)));
            EXPECT_EQ(first, kit_results_comments[cls][k].first);
            EXPECT_EQ(second, kit_results_comments[cls][k].second);
            EXPECT_FALSE(first.empty());
            EXPECT_LE(first.size(), size_t(TEXT_COLUMNS));
            EXPECT_LE(second.size(), size_t(TEXT_COLUMNS));
        }
    }
    for (int k = 0; k < COMMENTS_PER_CLASS; ++k) {
        const std::string closing = dg_string(dg_rw(uint16_t(DG_CLOSING_COMMENTS + 2 * k)));
        EXPECT_EQ(closing, kit_results_closing[k]);
        EXPECT_LE(closing.size(), size_t(TEXT_COLUMNS));
    }
    EXPECT_EQ(dg_string(DG_RESULTS_LAST_LINE), kit_results_last_line);
    for (int s = 0; s < STAGE_COUNT; ++s)
        EXPECT_EQ(dg_string(dg_rw(uint16_t(DG_STAGE_PIC_NAMES + 2 * s))), kit_results_stage_picture_name(s));
}

TEST_F(KitStage, ResultsArchiveHoldsTheBackgroundAndEveryStagePicture) {
    const fs::path dir = fs::path(VN_TEST_OUT) / ("kit_stage_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string err;
    ASSERT_TRUE(kit_stage_files(dir.string(), &err)) << err;
    host_set_game_dir(dir.c_str());
    char name[16];
    dg_text(DG_RESULTS_ARCHIVE_NAME, name, sizeof name);
    const FarPtr archive = load_archive(name, 0);
    char bg[5];
    dg_text(DG_RESULTS_PIC2, bg, sizeof bg);
    const FarPtr background = res_find(archive, bg);

    // The results screen of stage 2 as the player sees it before the text.
    gfx_select_target(GFX_SCREEN);
    gfx_clear_screen(0);
    blit_copy_own(background);
    for (int s = 0; s < STAGE_COUNT; ++s) {
        char pic[5];
        dg_text(dg_rw(uint16_t(DG_STAGE_PIC_NAMES + 2 * s)), pic, sizeof pic);
        const FarPtr p = res_find(archive, pic);
        EXPECT_EQ(far_rw(p), 17) << pic;   // 136 pixels wide
        if (s == 2) blit_copy_own(p);
    }
    save_screen("kit_stage_results.png");
    fs::remove_all(dir);
}
