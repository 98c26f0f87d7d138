// The road projection on hand-made tables: the height lookup, the row
// interpolation, a straight road, the reuse of unchanged segments and a bend
// that leaves the view.
#include <gtest/gtest.h>

#include <vector>

#include "scene_fixture.h"

namespace {

class SceneProject : public ::testing::Test {
protected:
    void SetUp() override { scene_test_init(); }
};

int16_t seg_x(const uint16_t* proj, int word, int j) { return dg_rs(uint16_t(proj[word] + j)); }
int row_of(const uint16_t* proj, int j) { return dg_rb(uint16_t(proj[PW_ROW] + j)); }
int16_t row_x(const uint16_t* proj, int word, int r) { return dg_rs(uint16_t(proj[word] + 2 * r)); }
int16_t var(const uint16_t* proj, int word) { return dg_rs(proj[word]); }

struct YCase {
    int16_t x, distance, height;
    uint16_t offset;
    uint8_t sign;
};

TEST_F(SceneProject, ProjYCoreTable) {
    // Values at o: 25600 - 100 (46 - o / 2), the x = 0 value 25600, thresholds 40 o.
    const YCase cases[] = {
        {0, 0, -12, PROJ_OFFSET_MAX, 1},   // no distance
        {5, -4, 12, PROJ_OFFSET_MAX, 0},
        {0, 100, -12, 12, 1},              // x = 0: 25600 * 12 / 100 = 3072
        {0, 100, 0, 0, 0},                 // height 0 is the horizon
        {300, 100, 12, 3, 0},              // q = 768 > 634: from 92 down to o = 18, value 21800
        {-300, 100, 12, 3, 0},
        {50, 100, 12, 10, 0},              // q = 512: from 48 down to o = 12, value 21500
        {1, 300, 12, 4, 0},                // q = 76800 > 65535: the x = 0 value
        {1, 200, 12, 6, 0},                // q = 51200 reads negative: starts at 48, compares unsigned
        {0, 1, 30000, PROJ_OFFSET_MAX, 0}, // r beyond 16 bits
        {0, 100, 200, PROJ_OFFSET_MAX, 0}, // r capped at 0x45FF
        {-32768, 1, -32768, PROJ_OFFSET_MAX, 1},
    };
    for (const YCase& c : cases) {
        uint8_t sign = 7;
        EXPECT_EQ(proj_y_core(c.x, c.distance, c.height, &sign), c.offset)
            << c.x << " " << c.distance << " " << c.height;
        EXPECT_EQ(sign, c.sign);
    }
}

TEST_F(SceneProject, ProjYCoreSearchStopsAtTheSecondThreshold) {
    for (int o = 0; o <= 92; o += 2) dg_ww(uint16_t(DG_PROJ_THRESHOLDS + o), 0xF000);
    dg_ww(DG_PROJ_VALUES, 12800);           // the first value word
    dg_ww(uint16_t(DG_PROJ_VALUES - 2), 1); // what an unbounded search would read
    uint8_t sign = 0;
    // q = 512 is below every threshold: the value below threshold 2, 12800 * 12 / 100 = 1536.
    EXPECT_EQ(proj_y_core(50, 100, 12, &sign), 6);
}

struct SpanCase {
    int16_t a, b, span, count;
    int16_t left_clamp, right_clamp;
    std::vector<int16_t> want;
};

TEST_F(SceneProject, InterpEdgeSpanCases) {
    const std::vector<int16_t> clamp_tail(12, 321);
    std::vector<int16_t> gentle_clamped = {315, 316, 316, 317, 318, 319, 319, 320};
    gentle_clamped.insert(gentle_clamped.end(), clamp_tail.begin(), clamp_tail.end());
    const SpanCase cases[] = {
        {10, 14, 8, 8, 0, 321, {10, 10, 11, 11, 12, 12, 13, 13}},      // gentle, rising
        {14, 10, 8, 8, 0, 321, {14, 14, 13, 13, 12, 12, 11, 11}},      // gentle, falling
        {10, 10, 4, 4, 0, 321, {10, 10, 10, 10}},                      // vertical
        {0, 10, 2, 2, 0, 321, {2, 7}},                                 // steep, rising
        {10, 0, 2, 2, -5, 321, {8, 3}},                                // steep, falling
        {0, 600, 3, 3, 0, 700, {100, 300, 500}},                       // steep: needs a 16-bit error
        {315, 330, 20, 20, 0, 321, gentle_clamped},                    // gentle edge runs into the clamp
        {321, 400, 2, 3, 0, 321, {321, 321, 321}},                     // steep, already at the clamp
        {300, 400, 4, 4, 0, 321, {312, 321, 321, 321}},                // steep edge runs into the clamp
        {20, -100, 4, 3, 0, 321, {5, 0, 0}},                           // steep edge runs into the left clamp
        {0, -100, 4, 3, 0, 321, {0, 0, 0}},                            // a - 1 beyond the left clamp
        {250, 244, 2, 2, 240, 321, {249, 246}},                        // mirror clamp not reached
    };
    for (const SpanCase& c : cases) {
        dg_ww(DG_ROW_CLAMP_LEFT, uint16_t(c.left_clamp));
        dg_ww(DG_ROW_CLAMP_RIGHT, uint16_t(c.right_clamp));
        for (int i = 0; i < 30; ++i) dg_ww(uint16_t(DG_MAIN_ROW_LEFT_EDGE + 2 * i), 0x5555);
        interp_edge_span(c.a, c.b, c.span, c.count, DG_MAIN_ROW_LEFT_EDGE);
        std::vector<int16_t> got;
        for (int i = 0; i < c.count; ++i) got.push_back(dg_rs(uint16_t(DG_MAIN_ROW_LEFT_EDGE + 2 * i)));
        EXPECT_EQ(got, c.want) << c.a << " -> " << c.b << " over " << c.span;
        EXPECT_EQ(dg_rw(uint16_t(DG_MAIN_ROW_LEFT_EDGE + 2 * c.count)), 0x5555) << "wrote past count";
    }
}

TEST_F(SceneProject, StraightFlatRoadIsSymmetricAndRises) {
    project_road_main();
    const int end = var(PROJ_MAIN, PW_END);
    EXPECT_EQ(end, PROJ_MAIN_STEPS);
    for (int j = 2; j < end; j += 2) {
        const int16_t c = seg_x(PROJ_MAIN, PW_CENTRE, j);
        EXPECT_EQ(c, 160) << j;
        EXPECT_EQ(c - seg_x(PROJ_MAIN, PW_LEFT_EDGE, j), seg_x(PROJ_MAIN, PW_RIGHT_EDGE, j) - c) << j;
        EXPECT_EQ(c - seg_x(PROJ_MAIN, PW_LEFT_LINE, j), seg_x(PROJ_MAIN, PW_RIGHT_LINE, j) - c) << j;
        EXPECT_LT(seg_x(PROJ_MAIN, PW_LEFT_EDGE, j), seg_x(PROJ_MAIN, PW_LEFT_LINE, j)) << j;
        if (j > 2) { EXPECT_LE(row_of(PROJ_MAIN, j), row_of(PROJ_MAIN, j - 2)) << j; }
    }
    EXPECT_LT(row_of(PROJ_MAIN, end - 2), row_of(PROJ_MAIN, 2));
    EXPECT_GT(row_of(PROJ_MAIN, end - 2), SCENE_HORIZON - 1);
    const int top = dg_rb(DG_MAIN_TOP);
    EXPECT_EQ(top, row_of(PROJ_MAIN, end - 2));
    // Every row from the top down holds a symmetric road that widens towards the car.
    int16_t last_width = 0;
    for (int r = top + 2; r <= 110; ++r) {
        const int16_t le = row_x(PROJ_MAIN, PW_ROW_LEFT_EDGE, r);
        const int16_t re = row_x(PROJ_MAIN, PW_ROW_RIGHT_EDGE, r);
        if (le > 0 && re < 320) { EXPECT_EQ(le + re, 320) << r; }
        EXPECT_GE(re - le, last_width) << r;
        last_width = int16_t(re - le);
    }
}

TEST_F(SceneProject, MirrorWalksAtMost24SegmentsNearItsHorizon) {
    project_road_mirror();
    const int end = var(PROJ_MIRROR, PW_END);
    EXPECT_EQ(end, PROJ_MIRROR_STEPS);
    EXPECT_EQ(dg_rw(DG_MIRROR_LAST_STEP), PROJ_MIRROR_STEPS);
    for (int j = 2; j < end; j += 2) {
        EXPECT_GE(row_of(PROJ_MIRROR, j), SCENE_MIRROR_HORIZON);
        EXPECT_LE(row_of(PROJ_MIRROR, j), 17);
        EXPECT_EQ(seg_x(PROJ_MIRROR, PW_CENTRE, j), SCENE_MIRROR_CENTRE_X4 / 4);
    }
    // The mirror walks backwards from two segments behind the player.
    EXPECT_EQ(dg_rw(DG_SNAP_ROAD_SEG), dg_rw(DG_ROAD_SEG) - 2 - 24);
}

TEST_F(SceneProject, MirrorPutsEveryRoadAtOrAboveTheCameraOnItsHorizon) {
    scene_put_road_type(SCENE_TYPE_STRAIGHT, 0, 100, 0);   // climbing behind the car
    project_road_mirror();
    bool reached = false;
    for (int j = 2; j < var(PROJ_MIRROR, PW_END); j += 2) {
        if (seg_x(PROJ_MIRROR, PW_Y, j) >= 0) {
            reached = true;
            EXPECT_EQ(row_of(PROJ_MIRROR, j), SCENE_MIRROR_HORIZON) << j;
        }
    }
    EXPECT_TRUE(reached);
}

// The places a projection writes for its drawing, compared between two runs.
std::vector<uint8_t> projection_outputs(const uint16_t* proj, int rows) {
    std::vector<uint8_t> v;
    const int end = dg_rw(proj[PW_END]);
    for (int j = 0; j < end; ++j) {
        v.push_back(dg_rb(uint16_t(proj[PW_ROW] + j)));
        v.push_back(dg_rb(uint16_t(proj[PW_OBJECT] + j)));
    }
    for (int w : {PW_X, PW_Y, PW_CENTRE, PW_LEFT_EDGE, PW_LEFT_LINE, PW_RIGHT_LINE, PW_RIGHT_EDGE})
        for (int j = 0; j < end; ++j) v.push_back(dg_rb(uint16_t(proj[w] + j)));
    const int top = dg_rb(proj[PW_TOP]);
    for (int w : {PW_ROW_LEFT_EDGE, PW_ROW_LEFT_LINE, PW_ROW_RIGHT_LINE, PW_ROW_RIGHT_EDGE})
        for (int r = top; r < rows; ++r) {
            v.push_back(dg_rb(uint16_t(proj[w] + 2 * r)));
            v.push_back(dg_rb(uint16_t(proj[w] + 2 * r + 1)));
        }
    for (int w = PW_END; w <= PW_LIMIT_ROW; ++w) {
        v.push_back(dg_rb(proj[w]));
        if (w != PW_TOP && w != PW_MIN_RIGHT_TOP) v.push_back(dg_rb(uint16_t(proj[w] + 1)));
    }
    return v;
}

void invalidate(const uint16_t* proj) {
    for (int j = 2; j < 80; j += 2) {
        dg_ww(uint16_t(proj[PW_X] + j), 0x7777);
        dg_ww(uint16_t(proj[PW_Y] + j), 0x7777);
    }
}

TEST_F(SceneProject, ReuseMatchesFullRecomputation) {
    // A hill and a bend far ahead; the second frame changes only segments from 20 on.
    constexpr uint8_t HILL = 2;
    scene_put_road_type(HILL, 20, 12, 0);
    for (int i = 70; i < 90; ++i) dg_wb(uint16_t(SCENE_ROAD_START + i), HILL);
    for (int i = 28; i < 36; ++i) dg_wb(uint16_t(SCENE_ROAD_START + i), HILL);
    for (const uint16_t* proj : {PROJ_MAIN, PROJ_MIRROR}) {
        SCOPED_TRACE(proj == PROJ_MAIN ? "main" : "mirror");
        const int rows = proj == PROJ_MAIN ? 111 : 18;
        for (int change : {0, 1}) {
            scene_put_road_type(HILL, 20, 12, 0);
            scene_put_player(uint16_t(SCENE_ROAD_START + 50));
            project_road(proj);
            // Frame 2: the same, or the hill turned the other way.
            if (change) scene_put_road_type(HILL, -20, 12, 0);
            std::vector<uint8_t> saved(mem + MEM_DGROUP_BASE, mem + MEM_DGROUP_BASE + 0x10000);
            scene_put_player(uint16_t(SCENE_ROAD_START + 50));
            project_road(proj);
            if (proj == PROJ_MAIN) {
                if (change) EXPECT_GT(dg_rw(DG_PROJ_FIRST_CHANGED), 2);
                else EXPECT_EQ(dg_rw(DG_PROJ_FIRST_CHANGED), 0);
            }
            const std::vector<uint8_t> reused = projection_outputs(proj, rows);
            std::copy(saved.begin(), saved.end(), mem + MEM_DGROUP_BASE);
            invalidate(proj);
            scene_put_player(uint16_t(SCENE_ROAD_START + 50));
            project_road(proj);
            EXPECT_EQ(dg_rw(DG_PROJ_FIRST_CHANGED), 2);
            EXPECT_EQ(reused, projection_outputs(proj, rows)) << "change " << change;
        }
    }
}

TEST_F(SceneProject, SharpBendLeavesTheViewAfterTheFourthSegment) {
    constexpr uint8_t BEND = 3;
    scene_put_road_type(BEND, -127, 0, 0);
    scene_put_road(200, BEND);
    project_road_main();
    EXPECT_EQ(var(PROJ_MAIN, PW_END), 10);
    EXPECT_EQ(var(PROJ_MAIN, PW_MIN_RIGHT), -33);
    EXPECT_LE(seg_x(PROJ_MAIN, PW_RIGHT_EDGE, var(PROJ_MAIN, PW_MIN_RIGHT_J)), 0);

    // The mirror's view ends at its left edge, pixel 240.
    project_road_mirror();
    EXPECT_EQ(var(PROJ_MIRROR, PW_MIN_RIGHT), 230);
    EXPECT_LE(var(PROJ_MIRROR, PW_END), 12);
}

TEST_F(SceneProject, NeighboursOnOneRowShareTheirXValues) {
    // Far segments crowd onto the horizon rows: each equal row copies the previous x values.
    project_road_main();
    int shared = 0;
    for (int j = 4; j < var(PROJ_MAIN, PW_END); j += 2) {
        if (row_of(PROJ_MAIN, j) != row_of(PROJ_MAIN, j - 2)) continue;
        ++shared;
        for (int w : {PW_CENTRE, PW_LEFT_EDGE, PW_LEFT_LINE, PW_RIGHT_LINE, PW_RIGHT_EDGE})
            EXPECT_EQ(seg_x(PROJ_MAIN, w, j), seg_x(PROJ_MAIN, w, j - 2)) << j;
    }
    EXPECT_GT(shared, 0);
}

}  // namespace
