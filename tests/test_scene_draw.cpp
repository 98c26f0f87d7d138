// The road drawing into the road buffer: span fills, row colours at their
// pixel boundaries, the background split, the display list's order and clips
// with opaque probe shapes, the traffic and police mapping, the mirror's
// isolation and the centre dashes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform_headless.h"
#include "scene_fixture.h"

namespace {

constexpr int ROAD = 0;          // planes 0-2 of the road surface (screen colour 8)
constexpr int EDGE = 1;          // edge stripe, colour 9
constexpr int RIGHT_GROUND = 2;  // colour 10
constexpr int LEFT_GROUND = 4;   // colour 12
constexpr int DASH = 7;          // colour 15

class SceneDraw : public ::testing::Test {
protected:
    void SetUp() override {
        scene_test_init();
        select_road_buffer();
        gfx_clear_clip(8);
    }
    TestTarget buf() const { return scene_road_buffer(); }
};

// One frame as pushed: full frames carry their clip, picture-only frames none.
struct Frame {
    int16_t x, y;
    FarPtr pic;
    bool full;
    uint16_t clip_byte, clip_row;
};

std::vector<Frame> frames(const DrawList& list) {
    std::vector<Frame> out;
    int i = 1;   // past the end mark
    while (i < list.count) {
        // A picture-only frame ends in its marker, five words on.
        if (i + 4 < list.count && list.words[i + 4] == LIST_PICTURE_ONLY) {
            out.push_back({int16_t(list.words[i + 1]), int16_t(list.words[i]),
                           far_make(list.words[i + 2], list.words[i + 3]), false, 0, 0});
            i += 5;
        } else {
            out.push_back({int16_t(list.words[i + 1]), int16_t(list.words[i]),
                           far_make(list.words[i + 2], list.words[i + 3]), true, list.words[i + 8],
                           list.words[i + 9]});
            i += 10;
        }
    }
    return out;
}

// ---- Span fill ------------------------------------------------------------

struct SpanFillCase {
    bool mirror;
    uint16_t fill_bit;
    int16_t col;
    uint8_t first_byte;        // the cursor byte before the fill
    int16_t x;
    std::vector<uint8_t> want;  // bytes 0-39 from the cursor's row start, only those listed
    bool complete;
    int16_t col_after;
    uint16_t fill_bit_after;
};

TEST_F(SceneDraw, FillSpanToTable) {
    const SpanFillCase cases[] = {
        {false, 0, 0, 0, 0, {0, 0}, false, 0, 0},                          // nothing at x <= 0
        {false, 0, 0, 0, 1, {0x80, 0}, false, 0, 1},                       // one pixel
        {false, 0, 0, 0, 8, {0xFF, 0}, false, 1, 0},                       // a whole byte moves on
        {false, 3, 0, 0, 20, {0x1F, 0xFF, 0xF0, 0}, false, 2, 4},          // three bytes, masked ends
        {false, 2, 0, 0xC0, 6, {0xFC, 0}, false, 0, 6},                    // within the cursor byte
        {false, 5, 2, 0, 10, {0, 0, 0}, false, 2, 5},                      // ends left of the cursor
        {false, 0, 0, 0, 400, std::vector<uint8_t>(40, 0xFF), true, 40, 0},  // beyond 319: to byte 39
        {false, 4, 39, 0, 320, {}, true, 40, 0},                           // the last pixel completes the row
        {true, 0, 30, 0, 240, {}, false, 30, 0},                           // mirror: nothing up to 240
        {true, 0, 30, 0, 241, {}, false, 30, 1},
    };
    const TestTarget t = buf();
    for (const SpanFillCase& c : cases) {
        for (int col = 0; col < 40; ++col) *t.byte(0, 8 * col, 50) = 0;
        SpanCursor cur{t.seg(0), uint16_t(t.row(50) + c.col), c.col};
        *t.byte(0, 8 * (c.col < 40 ? c.col : 39), 50) = c.first_byte;
        dg_ww(DG_FILL_BIT, c.fill_bit);
        const bool done = c.mirror ? fill_span_to_mirror(cur, c.x) : fill_span_to(cur, c.x);
        SCOPED_TRACE(testing::Message() << "x " << c.x << " from col " << c.col << " bit " << c.fill_bit);
        EXPECT_EQ(done, c.complete);
        EXPECT_EQ(cur.col, c.col_after);
        EXPECT_EQ(cur.off, uint16_t(t.row(50) + c.col_after));
        EXPECT_EQ(dg_rw(DG_FILL_BIT), c.fill_bit_after);
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(*t.byte(0, 8 * int(i), 50), c.want[i]) << "byte " << i;
    }
    // The mirror's first pixel.
    EXPECT_EQ(*t.byte(0, 240, 50), 0x80);
}

// ---- Road rows ------------------------------------------------------------

void set_row(int r, int16_t le, int16_t ll, int16_t rl, int16_t re, const uint16_t* proj = PROJ_MAIN) {
    dg_ww(uint16_t(proj[PW_ROW_LEFT_EDGE] + 2 * r), uint16_t(le));
    dg_ww(uint16_t(proj[PW_ROW_LEFT_LINE] + 2 * r), uint16_t(ll));
    dg_ww(uint16_t(proj[PW_ROW_RIGHT_LINE] + 2 * r), uint16_t(rl));
    dg_ww(uint16_t(proj[PW_ROW_RIGHT_EDGE] + 2 * r), uint16_t(re));
}

// The main view with the given top and no segments to draw objects for.
void main_rows_only(int top) {
    dg_wb(DG_MAIN_TOP, uint8_t(top));
    dg_ww(DG_MAIN_PROJ_END, 2);
    dg_ww(DG_MAIN_MIN_LEFT, 321);
    dg_ww(DG_MAIN_LIMIT_ROW, 140);
    for (int r = top; r <= 110; ++r) set_row(r, 37, 50, 203, 219);
}

struct Boundary {
    int x, colour;
};

TEST_F(SceneDraw, RowColoursAtExactPixelBoundaries) {
    main_rows_only(40);
    set_row(60, 37, 50, 330, 340);     // right line beyond 319: the rest is road
    set_row(70, 37, 50, 203, 219);
    set_row(80, -9, -5, -2, 3);        // only the right edge stripe shows, at pixels 0-2
    dg_ww(DG_MAIN_MIN_LEFT, 20);       // near face of the left ground from x 20 ...
    dg_ww(DG_MAIN_LIMIT_ROW, 65);      // ... on rows below 65
    draw_road_main();
    const TestTarget t = buf();
    const Boundary normal[] = {{0, LEFT_GROUND},  {36, LEFT_GROUND}, {37, EDGE},          {49, EDGE},
                               {50, ROAD},        {202, ROAD},       {203, EDGE},         {218, EDGE},
                               {219, RIGHT_GROUND}, {319, RIGHT_GROUND}};
    for (const Boundary& b : normal) EXPECT_EQ(t.pixel(b.x, 50), b.colour) << "x " << b.x;
    for (int x : {50, 203, 300, 319}) EXPECT_EQ(t.pixel(x, 60), ROAD) << "x " << x;
    const Boundary face[] = {{19, LEFT_GROUND}, {20, RIGHT_GROUND}, {36, RIGHT_GROUND}, {37, EDGE}};
    for (const Boundary& b : face) EXPECT_EQ(t.pixel(b.x, 70), b.colour) << "x " << b.x;
    for (int x = 0; x < 3; ++x) EXPECT_EQ(t.pixel(x, 80), EDGE) << "x " << x;
    EXPECT_EQ(t.pixel(3, 80), RIGHT_GROUND);
    // The left-of-screen line did not reach into the row above.
    EXPECT_EQ(t.pixel(319, 79), RIGHT_GROUND);
    EXPECT_EQ(t.pixel(312, 79), RIGHT_GROUND);
    // Rows above the top stay the cleared colour.
    EXPECT_EQ(t.pixel(0, 39), ROAD);
}

// ---- Background above the road ---------------------------------------------

TEST_F(SceneDraw, BackgroundSplitsAtTheVanishingColumn) {
    struct Case {
        int16_t min_right;
        int split_bytes;         // bytes of plane 2 (left ground) on ordinary rows
        int split_mirror_rows;   // on rows 27-44
    };
    const Case cases[] = {
        {300, 40, 30},   // s = 20
        {-33, 0, 0},     // s < 0
        {-32, 0, 0},     // s = 0
        {128, 20, 20},   // s = 10
        {224, 32, 30},   // s = 16: beside the mirror all 30 bytes
        {32760, 0, 0},   // the sum wraps negative
    };
    const TestTarget t = buf();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min_right);
        select_road_buffer();
        gfx_clear_clip(8);
        for (int y = 27; y <= 44; ++y)
            for (int x = 240; x < 320; ++x) t.set_pixel(x, y, 5);
        dg_ww(DG_MAIN_MIN_RIGHT, uint16_t(c.min_right));
        dg_wb(DG_MAIN_TOP, 50);
        fill_scenery_above_road();
        for (int y : {19, 26, 27, 44, 45, 49}) {
            const bool beside = y >= 27 && y <= 44;
            const int split = beside ? c.split_mirror_rows : c.split_bytes;
            const int n = beside ? 30 : 40;
            for (int col = 0; col < n; ++col)
                EXPECT_EQ(t.pixel(8 * col + 3, y), col < split ? LEFT_GROUND : RIGHT_GROUND) << y << " " << col;
            if (beside) { EXPECT_EQ(t.pixel(250, y), 5) << y; }
        }
        EXPECT_EQ(t.pixel(0, 50), ROAD);
        EXPECT_EQ(t.pixel(0, 18), ROAD);
    }
}

TEST_F(SceneDraw, NoBackgroundWhenTheTopIsAtTheWindow) {
    dg_wb(DG_MAIN_TOP, 19);
    fill_scenery_above_road();
    for (int y = 0; y < 112; ++y) EXPECT_EQ(buf().pixel(100, y), ROAD);
}

// ---- Display list -----------------------------------------------------------

// Four hand-made segments: rows 100, 80, 90 (behind the crest at 80) and 60.
void four_segments() {
    dg_wb(DG_MAIN_TOP, 111);   // no road rows: the objects stand on a cleared buffer
    dg_ww(DG_MAIN_PROJ_END, 10);
    const int rows[] = {0, 100, 80, 90, 60};
    for (int k = 1; k <= 4; ++k) {
        const int j = 2 * k;
        dg_wb(uint16_t(DG_MAIN_ROW + j), uint8_t(rows[k]));
        dg_ww(uint16_t(DG_MAIN_CENTRE + j), 160);
        dg_ww(uint16_t(DG_MAIN_LEFT_LINE + j), uint16_t(k == 4 ? 80 : 120));
        dg_ww(uint16_t(DG_MAIN_RIGHT_LINE + j), 200);
        dg_ww(uint16_t(DG_MAIN_LEFT_EDGE + j), 100);
        dg_ww(uint16_t(DG_MAIN_RIGHT_EDGE + j), 220);
        dg_wb(uint16_t(DG_MAIN_OBJECT + j), 0);
    }
    dg_ww(DG_MAIN_MIN_RIGHT, 100);       // the vanishing column: byte (100 + 32) >> 3 = 16
    dg_ww(DG_MAIN_MIN_RIGHT_ROW, 60);
    dg_ww(DG_MAIN_MIN_RIGHT_J, 8);
    dg_wb(DG_SEG_COUNTER, 8);            // phases 8-11: no dashes, no posts
}

void put_car(int slot, uint16_t seg, uint16_t sub, int kind) {
    const uint16_t base = uint16_t(DG_SNAP_SLOTS + SLOT_SIZE * slot);
    dg_ww(uint16_t(base + SLOT_SEG), seg);
    dg_ww(uint16_t(base + SLOT_SUB), sub);
    dg_ww(uint16_t(base + SLOT_KIND), uint16_t(kind * SLOT_KIND_STRIDE));
}

// Kind k's pictures at every level: a 4-byte-wide, 40-row probe of colour c.
void put_car_probe(int kind, int colour, uint16_t pics = DG_CAR_PICS) {
    for (int l = 0; l <= 32; l += 8)
        scene_put_probe(uint16_t(pics + SLOT_KIND_STRIDE * kind + l),
                        uint16_t(pics + SLOT_KIND_STRIDE * kind + l + SHAPE_MASK_AFTER_PIC), 4, 40, colour);
}

TEST_F(SceneDraw, DisplayListDrawsFarToNearWithinCrestAndVanishingClips) {
    four_segments();
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    const uint16_t p = dg_rw(DG_SNAP_SEG_SUB);
    for (int kind = 0; kind < 4; ++kind) put_car_probe(kind, kind + 1);
    put_car(5, uint16_t(g + 2), p, 0);        // j = 4, y 80, lane x 180
    put_car(6, uint16_t(g + 1), p, 1);        // j = 2: y 118, clipped at 111
    put_car(0, uint16_t(g + 3), p, 2);        // j = 6, behind the crest: oncoming lane x 140
    put_car(1, uint16_t(g + 4), p, 3);        // j = 8, beyond the vanishing column: x (160 + 80) / 2 = 120
    draw_road_main();
    const TestTarget t = buf();
    EXPECT_EQ(t.pixel(180, 60), 1);           // the far car ...
    EXPECT_EQ(t.pixel(180, 79), 2);           // ... under the near one where they overlap
    EXPECT_EQ(t.pixel(180, 110), 2);
    EXPECT_EQ(t.pixel(180, 111), ROAD);       // the window's last row is 110
    EXPECT_EQ(t.pixel(140, 79), 3);           // behind the crest: cut at row 80
    EXPECT_EQ(t.pixel(140, 85), ROAD);
    EXPECT_EQ(t.pixel(127, 40), 4);           // beyond the vanishing segment: cut at pixel 128
    EXPECT_EQ(t.pixel(128, 40), ROAD);
    EXPECT_EQ(t.pixel(104, 40), 4);

    const std::vector<Frame> f = frames(scene_main_list());
    ASSERT_EQ(f.size(), 5u);                  // four cars and the vanishing shape
    EXPECT_EQ(f[0].clip_row, 111);            // the nearest car keeps the window's bottom
    EXPECT_EQ(f[0].y, 118);
    EXPECT_EQ(f[1].clip_row, 80);
    EXPECT_EQ(f[2].clip_row, 80);             // j = 6 is hidden below the crest row of j = 4
    EXPECT_EQ(f[3].clip_byte, 16);
    EXPECT_EQ(f[3].clip_row, 60);
    EXPECT_EQ(f[4].pic, dg_rfar(DG_VANISH_PIC));
    EXPECT_EQ(f[4].x, 100);
}

TEST_F(SceneDraw, SignPolePostAndVanishingColumnLeftOfTheScreen) {
    four_segments();
    dg_wb(DG_SEG_COUNTER, 0);                              // phase 0 at j = 2: a post
    dg_wb(uint16_t(DG_MAIN_OBJECT + 4), 0x80 | 3);         // sign 1 on the left line of j = 4
    dg_wb(uint16_t(DG_MAIN_OBJECT + 8), 2);                // sign 0 at j = 8
    draw_road_main();
    std::vector<Frame> f = frames(scene_main_list());
    auto scale_at = [](int j) {
        const uint16_t w = dg_rw(uint16_t(DG_HALF_WIDTH + j + 2));
        return int16_t(w >= 512 ? 31 : w >> 4);
    };
    const int16_t scale2 = scale_at(2), scale4 = scale_at(4);
    EXPECT_EQ(scale2, 31);   // a half-width of 512 or more is the largest scale
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].pic, dg_rfar(uint16_t(DG_POST_PIC + 4 * (scale2 >> 3))));
    EXPECT_EQ(f[0].x, 100);
    EXPECT_EQ(f[0].y, 100 - scale2);
    EXPECT_FALSE(f[1].full);                               // the pole, drawn after its sign
    EXPECT_EQ(f[1].pic, dg_rfar(uint16_t(DG_POLE_PICS + 4 * (scale4 >> 3))));
    EXPECT_EQ(f[2].pic, dg_rfar(uint16_t(DG_SIGN_PICS + 32 + 8 * (scale4 >> 3))));
    EXPECT_EQ(f[2].x, 120);
    EXPECT_EQ(f[2].y, 80 - scale4);
    // The far sign stands at x 200, beyond the vanishing column of j = 8: only the vanishing shape follows.
    EXPECT_EQ(f[3].pic, dg_rfar(DG_VANISH_PIC));

    // A road turning out to the left hides everything from the vanishing segment on.
    select_road_buffer();
    dg_ww(DG_MAIN_MIN_RIGHT, uint16_t(-33));
    draw_road_main();
    f = frames(scene_main_list());
    for (const Frame& fr : f) EXPECT_LT(fr.y, 100);       // nothing at j = 8 (row 60)...
    EXPECT_EQ(f.size(), 3u);                               // post, pole and sign of j = 2 and 4
}

// ---- Traffic and police mapping ----------------------------------------------

struct MapCase {
    uint16_t seg_ahead;   // segments ahead of the player
    uint16_t sub;         // relative to the player's 45
    int want_j;           // 0: not drawn
};

TEST_F(SceneDraw, TrafficAndPoliceMapToSegments) {
    four_segments();
    dg_ww(DG_MAIN_MIN_RIGHT, 400);                         // no vanishing column
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    const int rows[] = {0, 118, 80, 90, 60};
    put_car_probe(5, 1);
    const MapCase cars[] = {
        {0, 45, 0}, {0, 50, 0}, {0, 40, 2}, {1, 45, 2}, {1, 46, 2}, {1, 44, 4}, {2, 45, 4}, {3, 0, 8},
    };
    for (const MapCase& c : cars) {
        SCOPED_TRACE(testing::Message() << "car " << c.seg_ahead << " " << c.sub);
        put_car(7, uint16_t(g + c.seg_ahead), c.sub, 5);
        draw_road_main();
        const std::vector<Frame> f = frames(scene_main_list());
        if (c.want_j == 0) {
            EXPECT_TRUE(f.empty());
            continue;
        }
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].y, rows[c.want_j / 2]);
        EXPECT_EQ(f[0].x, 180);
        EXPECT_EQ(f[0].pic, dg_rfar(uint16_t(DG_CAR_PICS + 5 * SLOT_KIND_STRIDE +
                                             dg_rb(uint16_t(DG_MAIN_LEVELS + c.want_j / 2)))));
    }
    put_car(7, 0, 0, 0);

    // The police: the reverse test of the sub-position; its lateral shifts it left.
    dg_wb(DG_SNAP_COP_STATE, COP_CHASING);
    dg_ww(DG_SNAP_COP_LATERAL, 16);
    const MapCase cops[] = {{1, 45, 2}, {1, 44, 2}, {1, 46, 4}, {0, 46, 2}, {0, 45, 0}, {2, 40, 4}};
    for (const MapCase& c : cops) {
        SCOPED_TRACE(testing::Message() << "police " << c.seg_ahead << " " << c.sub);
        dg_ww(DG_SNAP_COP_SEG, uint16_t(g + c.seg_ahead));
        dg_ww(DG_SNAP_COP_SUB, c.sub);
        dg_ww(DG_ELAPSED, 8);                              // light bar off
        dg_ww(DG_COP_DRAW_INDEX, 40);
        draw_road_main();
        const std::vector<Frame> f = frames(scene_main_list());
        if (c.want_j == 0) {
            EXPECT_TRUE(f.empty());
            continue;
        }
        ASSERT_FALSE(f.empty());
        const Frame& body = f.back();
        EXPECT_EQ(body.y, rows[c.want_j / 2]);
        EXPECT_EQ(body.x, 180 - 40 * 16 / 16);             // (160 + 200) / 2 - (40 * 16) / 16
        EXPECT_EQ(dg_rw(DG_COP_DRAW_INDEX), c.want_j);     // more than two off: resized here
    }

    // Level with the extra piece and the light bar: pushed extra, bar, body.
    dg_ww(DG_SNAP_COP_SEG, uint16_t(g + 1));
    dg_ww(DG_SNAP_COP_SUB, 45);
    dg_ww(DG_ELAPSED, 0);
    dg_ww(DG_COP_DRAW_INDEX, 2);
    dg_wb(uint16_t(DG_MAIN_LEVELS + 1), 32);
    draw_road_main();
    const std::vector<Frame> f = frames(scene_main_list());
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].pic, dg_rfar(DG_COP_EXTRA_PIC));
    EXPECT_EQ(f[1].pic, dg_rfar(DG_COP_BAR_PICS + 32));
    EXPECT_EQ(f[2].pic, dg_rfar(DG_COP_PICS + 32));
    EXPECT_EQ(f[2].y, 118);
    EXPECT_EQ(f[2].clip_row, 111);
}

TEST_F(SceneDraw, MirrorMapsCarsBehindToTheOtherDirectionsPictures) {
    scene_put_player(uint16_t(SCENE_ROAD_START + 50));
    project_road_mirror();
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    put_car_probe(1, 3, DG_MIRROR_ONCOMING_PICS);
    put_car_probe(6, 5, DG_MIRROR_AHEAD_PICS);
    put_car(0, uint16_t(g - 1), 45, 1);    // j = 2: level with the player's sub-position
    put_car(5, uint16_t(g - 2), 46, 6);    // j = 2 - m = 6: a larger sub-position is a segment nearer
    dg_wb(DG_SNAP_COP_STATE, COP_CHASING);
    dg_ww(DG_SNAP_COP_SEG, uint16_t(g - 2));
    dg_ww(DG_SNAP_COP_SUB, 44);            // j = m + 2 = 6
    dg_ww(DG_ELAPSED, 8);
    dg_ww(DG_COP_DRAW_INDEX, 12);
    scene_put_probe(DG_MIRROR_COP_PICS + 16, DG_MIRROR_COP_PICS + 16 + SHAPE_MASK_AFTER_PIC, 2, 10, 2);
    draw_mirror_background();
    draw_road_mirror();
    // Only the probes: posts and the vanishing shape are empty shapes here.
    std::vector<Frame> f;
    const FarPtr oncoming = dg_rfar(uint16_t(DG_MIRROR_ONCOMING_PICS + 40 + dg_rb(DG_MIRROR_LEVELS + 1)));
    const FarPtr ahead = dg_rfar(uint16_t(DG_MIRROR_AHEAD_PICS + 240 + dg_rb(DG_MIRROR_LEVELS + 3)));
    const FarPtr cop = dg_rfar(uint16_t(DG_MIRROR_COP_PICS + 16));
    for (const Frame& fr : frames(scene_mirror_list()))
        if (fr.pic == oncoming || fr.pic == ahead || fr.pic == cop) f.push_back(fr);
    ASSERT_EQ(f.size(), 3u);
    const int r2 = dg_rb(uint16_t(DG_MIRROR_ROW + 2)), r6 = dg_rb(uint16_t(DG_MIRROR_ROW + 6));
    EXPECT_EQ(f[0].pic, oncoming);
    EXPECT_EQ(f[0].y, r2 + 27);
    EXPECT_EQ(f[0].x, (dg_rs(uint16_t(DG_MIRROR_CENTRE + 2)) + dg_rs(uint16_t(DG_MIRROR_LEFT_LINE + 2))) / 2);
    EXPECT_EQ(f[1].pic, ahead);
    EXPECT_EQ(f[1].y, r6 + 27);
    EXPECT_EQ(f[2].pic, cop);
    EXPECT_EQ(f[2].y, r6 + 27);
    EXPECT_EQ(dg_rw(DG_COP_DRAW_INDEX), 12);   // only the main view resizes the police car
}

TEST_F(SceneDraw, MirrorLeavesTheMainViewAlone) {
    const TestTarget t = buf();
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 320; ++x) t.set_pixel(x, y, (x / 8 + y) % 7 + 1);
    const std::vector<int> before = t.pixels();
    // A bend that takes the mirror's road off its left edge, and a wide car in it.
    constexpr uint8_t BEND = 3;
    scene_put_road_type(BEND, 60, 0, 2);
    scene_put_road(200, BEND);
    project_road_mirror();
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    for (int kind = 0; kind < 10; ++kind) put_car_probe(kind, 6, DG_MIRROR_ONCOMING_PICS);
    scene_put_probe(DG_POLE_PICS, DG_SIGN_MASKS, 12, 30, 3);
    for (int s = 0; s < 5; ++s) put_car(s, uint16_t(g - 1 - s), 45, s);
    draw_mirror_background();
    draw_road_mirror();
    const std::vector<int> after = t.pixels();
    int changed = 0;
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 320; ++x) {
            const size_t i = size_t(y) * 320 + x;
            if (x >= 240 && y >= 27 && y < 44) {
                changed += before[i] != after[i];
                continue;
            }
            ASSERT_EQ(before[i], after[i]) << x << "," << y;
        }
    EXPECT_GT(changed, 0);
}

// ---- Dashes ------------------------------------------------------------------

TEST_F(SceneDraw, DashesFourOnFourOffMovingWithTheSegmentCounter) {
    project_road_main();
    for (uint8_t counter : {uint8_t(0), uint8_t(1), uint8_t(6), uint8_t(255)}) {
        SCOPED_TRACE(int(counter));
        select_road_buffer();
        gfx_clear_clip(8);
        dg_wb(DG_SEG_COUNTER, counter);
        draw_road_main();
        int crest = 111, seen = 0;
        for (int j = 2; j < dg_rw(DG_MAIN_PROJ_END); j += 2) {
            const int r = dg_rb(uint16_t(DG_MAIN_ROW + j));
            if (r >= crest) continue;
            crest = r;
            const uint8_t phase = uint8_t(counter + j / 2 - 1);
            const int x = dg_rs(uint16_t(DG_MAIN_CENTRE + j));
            EXPECT_EQ(buf().pixel(x, r) == DASH, (phase & 4) == 0) << "j " << j;
            seen += (phase & 4) == 0;
        }
        EXPECT_GT(seen, 2);
    }
}

}  // namespace

namespace {

// ---- Decals -----------------------------------------------------------------

TEST_F(SceneDraw, DecalsOnlyNearAndNeverBeyondTheVanishingSegment) {
    four_segments();
    dg_wb(DG_SEG_COUNTER, 0);
    dg_ww(DG_MAIN_MIN_RIGHT, 400);
    dg_ww(DG_MAIN_MIN_RIGHT_J, 4);
    dg_wb(uint16_t(DG_MAIN_ROW + 8), 40);                  // j = 8 visible above everything
    KitPicture d(8, 2, 5);
    for (int f = 0; f < 4; ++f)
        dg_wfar(uint16_t(DG_DECAL_PICS + 16 * 2 + 4 * f), scene_put_shape(kit_shape_picture(d, KitShapePlace{0, 2, 0, 0})));
    for (int p = 0; p < 16; ++p) dg_ww(uint16_t(DG_DECALS + 2 * p), 2);
    draw_road_main();
    const TestTarget t = buf();
    EXPECT_EQ(t.pixel(221, 99), 5);                        // j = 2
    EXPECT_EQ(t.pixel(221, 79), 5);                        // j = 4, the vanishing segment
    EXPECT_EQ(t.pixel(221, 39), ROAD);                     // j = 8 lies beyond it
    dg_ww(DG_MAIN_MIN_RIGHT_J, 8);
    dg_ww(DG_DECALS, 6);                                   // phase 0: decal number 6 is none
    select_road_buffer();
    gfx_clear_clip(8);
    draw_road_main();
    EXPECT_EQ(t.pixel(221, 99), ROAD);
    EXPECT_EQ(t.pixel(221, 39), 5);
}

// ---- Overlays, presentation and the ending ---------------------------------------

TEST_F(SceneDraw, OverlaysPulledOverAndFinishingMessages) {
    const TestTarget t = buf();
    KitPicture window(320, 112, 0);
    window.fill_rect(0, 19, 320, 92, -1);                  // the mask keeps rows 19-110
    window.fill_rect(240, 27, 80, 17, 0);                  // ... but not the mirror, for this test
    dg_wfar(DG_ROAD_WINDOW_MASK, scene_put_shape(kit_shape_mask(window)));
    dg_wfar(DG_PULLED_OVER_PIC, scene_put_shape(kit_shape_picture(KitPicture(16, 4, 6), KitShapePlace{0, 0, 96, 60})));
    test_put_bytes(MEM_DGROUP_SEG, DG_FINISH_TEXT, {'I', 0});
    test_put_bytes(MEM_DGROUP_SEG, DG_FINISH_TEXT_LAST, {'W', 'W', 'W', 'W', 0});
    auto text_pixels = [&] {
        int n = 0;
        for (int x = 0; x < 320; ++x)
            for (int y = 80; y < 88; ++y) n += t.pixel(x, y) == 3;
        return n;
    };
    struct Case {
        uint8_t cop_state, cop_timer, drive_state, ending_done;
        uint16_t stage;
        bool pulled_over;
        int text;   // 0 none, 1 the message, 2 the last stage's
    };
    const Case cases[] = {
        {COP_LEAVING, 0, DRIVE_DRIVING, 0, 0, true, 0},  {COP_LEAVING, 1, DRIVE_DRIVING, 0, 0, false, 0},
        {COP_STOPPING, 0, DRIVE_DRIVING, 0, 0, false, 0}, {COP_NONE, 0, DRIVE_FINISHING, 0, 0, false, 1},
        {COP_NONE, 0, DRIVE_FINISHING, 0, 4, false, 2},  {COP_NONE, 0, DRIVE_FINISHING, 1, 4, false, 0},
    };
    int message = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.cop_state) << " " << int(c.drive_state) << " " << c.stage);
        select_road_buffer();
        gfx_clear_clip(7);
        dg_wb(DG_COP_STATE, c.cop_state);
        dg_wb(DG_COP_TIMER, c.cop_timer);
        dg_wb(DG_DRIVE_STATE, c.drive_state);
        dg_wb(DG_ENDING_DONE, c.ending_done);
        dg_ww(DG_STAGE, c.stage);
        draw_buffer_overlays();
        EXPECT_EQ(t.pixel(100, 61), c.pulled_over ? 6 : 7);
        EXPECT_EQ(t.pixel(250, 30), 0);                    // the mask at its own position
        EXPECT_EQ(t.pixel(100, 30), 7);
        const int n = text_pixels();
        if (c.text == 0) { EXPECT_EQ(n, 0); }
        if (c.text == 1) message = n;
        if (c.text == 2) { EXPECT_GT(n, 2 * message); }
        if (c.text) { EXPECT_GT(n, 0); }
    }
}

TEST_F(SceneDraw, PresentCopiesTheRoadWindowOnly) {
    const TestTarget t = buf();
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 320; ++x) t.set_pixel(x, y, (x + y) % 8);
    gfx_clear_screen(8);
    gfx_set_clip(GFX_SCREEN, 0, 40, 19, 200);
    present_road_buffer();
    const TestTarget s = test_target(GFX_SCREEN);
    for (int x : {0, 123, 319}) {
        EXPECT_EQ(s.pixel(x, 18), 8);
        EXPECT_EQ(s.pixel(x, 19), 8 | ((x + 19) % 8));
        EXPECT_EQ(s.pixel(x, 110), 8 | ((x + 110) % 8));
        EXPECT_EQ(s.pixel(x, 111), 8);
    }
    // The screen stays current with its clip bottom at 111.
    EXPECT_EQ(mem_rd(0x1000, 0x5A60), GFX_SCREEN);
    EXPECT_EQ(mem_rw(0x1000, GFX_SCREEN_OFF + 18), 111);
}

TEST_F(SceneDraw, EndingAndFireWaitDoNotBlockADemoDrive) {
    plat_select(plat_headless());             // the waits pump the host
    dg_ww(DG_DEMO_MODE, 1);
    dg_wfar(DG_ENDING_PIC1, scene_put_shape(kit_shape_picture(KitPicture(16, 4, 5), KitShapePlace{0, 0, 40, 40})));
    dg_wfar(DG_ENDING_PIC2, scene_put_shape(kit_shape_picture(KitPicture(16, 4, 6), KitShapePlace{0, 0, 40, 40})));
    dg_wfar(DG_ROAD_WINDOW_MASK, scene_empty_shape());
    wait_fire_button();
    dealership_ending();
    EXPECT_EQ(dg_rb(DG_ENDING_DONE), 1);
    EXPECT_EQ(test_target(GFX_SCREEN).pixel(41, 41), 6);   // the second picture over the first
}

}  // namespace

namespace {

TEST_F(SceneDraw, MirrorDashAtTheRightEdgeStaysInItsRow) {
    dg_wb(DG_MIRROR_TOP, 17);                 // no rows: only the segment's dash
    dg_ww(DG_MIRROR_PROJ_END, 6);
    dg_wb(uint16_t(DG_MIRROR_ROW + 2), 10);
    dg_wb(uint16_t(DG_MIRROR_ROW + 4), 8);
    dg_ww(uint16_t(DG_MIRROR_CENTRE + 2), 320);
    dg_ww(uint16_t(DG_MIRROR_CENTRE + 4), 319);
    dg_ww(DG_MIRROR_MIN_RIGHT, 400);
    dg_wb(DG_SEG_COUNTER, 3);                 // phases 1 and 0: both dashed
    draw_road_mirror();
    const TestTarget t = buf();
    for (int x = 0; x < 8; ++x) EXPECT_EQ(t.pixel(x, 38), ROAD) << x;
    EXPECT_EQ(t.pixel(319, 35), DASH);
}

}  // namespace

namespace {

TEST_F(SceneDraw, RoadsideObjectStandsInItsLateralSlot) {
    four_segments();
    dg_ww(DG_MAIN_MIN_RIGHT, 400);
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    dg_ww(DG_SNAP_ROADSIDE_SEG, uint16_t(g + 2));            // j = 4: row 80, centre 160, right line 200
    dg_wfar(uint16_t(DG_ROADSIDE_PICS + 4 * 3 + 2 * 16), scene_put_shape(scene_probe_picture(1, 4, 3)));
    const TestTarget t = buf();
    for (const auto& [slot, x] : {std::pair{0, 165}, std::pair{1, 175}, std::pair{3, 195}}) {
        SCOPED_TRACE(slot);
        select_road_buffer();
        gfx_clear_clip(8);
        dg_ww(DG_SNAP_ROADSIDE_KIND, uint16_t(slot << 8 | 2 * 16));
        draw_road_main();
        EXPECT_EQ(t.pixel(x, 78), 3);
        EXPECT_EQ(t.pixel(x - 5, 78), ROAD);
        EXPECT_EQ(t.pixel(x, 80), ROAD);
    }
}

TEST_F(SceneDraw, OneCarBeyondTheViewAtItsTopWhenTheRoadRunsFullLength) {
    project_road_main();
    ASSERT_EQ(dg_rw(DG_MAIN_PROJ_END), PROJ_MAIN_STEPS);
    const int t = dg_rw(DG_MAIN_TOP_J);
    dg_ww(uint16_t(DG_MAIN_CENTRE + t), 160);
    dg_ww(DG_MAIN_MIN_RIGHT_J, uint16_t(t));
    dg_ww(DG_MAIN_MIN_RIGHT, 120);                           // x limit (120 + 32) / 8 * 8 = 152
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    for (int kind : {2, 7, 8}) put_car_probe(kind, kind - 1);
    put_car(0, uint16_t(g + 45), 0, 2);                      // oncoming, beyond the 39 segments
    put_car(5, uint16_t(g + 50), 0, 7);                      // ahead
    put_car(6, uint16_t(g + 38), 0, 8);                      // ahead, but within 38: not beyond
    dg_wb(DG_SNAP_COUNTS, 1);
    dg_wb(DG_SNAP_COUNTS + 1, 2);
    struct Case {
        int16_t left_line, right_line;
        int kind;   // the car drawn, -1 none
        int16_t x;
    };
    const Case cases[] = {
        {100, 220, 2, 130},   // the oncoming car passes the limit: the only one
        {300, 100, 7, 130},   // it fails: the car ahead is tried
        {300, 300, -1, 0},    // both fail
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        dg_ww(uint16_t(DG_MAIN_LEFT_LINE + t), uint16_t(c.left_line));
        dg_ww(uint16_t(DG_MAIN_RIGHT_LINE + t), uint16_t(c.right_line));
        draw_road_main();
        std::vector<Frame> distant;
        for (const Frame& f : frames(scene_main_list()))
            if (f.y == dg_rb(uint16_t(DG_MAIN_ROW + 78)) && f.pic != dg_rfar(DG_VANISH_PIC)) distant.push_back(f);
        if (c.kind < 0) {
            EXPECT_TRUE(distant.empty());
            continue;
        }
        ASSERT_EQ(distant.size(), 1u);
        EXPECT_EQ(distant[0].pic, dg_rfar(uint16_t(DG_CAR_PICS + SLOT_KIND_STRIDE * c.kind)));
        EXPECT_EQ(distant[0].x, c.x);
    }
    // A road that ended early draws no car beyond it.
    dg_ww(uint16_t(DG_MAIN_LEFT_LINE + t), 100);
    dg_ww(DG_MAIN_PROJ_END, 78);
    draw_road_main();
    for (const Frame& f : frames(scene_main_list())) EXPECT_NE(f.pic, dg_rfar(uint16_t(DG_CAR_PICS + 80)));
}

}  // namespace
