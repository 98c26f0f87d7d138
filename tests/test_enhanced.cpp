// The enhanced road view's model and layers: tables, resolution, the road
// model and look-ahead, the stage end, sprite placement and fades, the raster
// tables, reduced levels and the shape cache, the item order, the cover mask,
// the overlay's paste rules, box and cracks, the gear-box wrapper, the crash
// sequence and the statistics line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "enh_scenes.h"
#include "headless_fixture.h"

namespace {

using enh::DrawItem;
using enh::LutEntry;
using enh::SpriteEntry;

// The world loaded, output scale 1, renderer initialised, on the fake clock.
class EnhModel : public ::testing::Test {
protected:
    // Leaves the renderer initialised but without a scene. A test picks one with begin(), then
    // writes its own values into DGROUP and runs frames on top of them.
    void SetUp() override {
        enh_use_headless(2);
        enh_load_world();
        gfx_set_output_scale(1);
        enh_init();
    }
    // The scene has to be in place first, because enh_stage_begin() derives values such as
    // stage_end from it.
    void begin(EnhScene s) {
        enh_set_scene(s);
        enh_stage_begin();
    }
    // The camera's place along the road in segments: the whole segment plus the part of the next
    // one.
    static double camera_pos() { return double(enh::base_pos) + enh::frac; }
};

// ---- Tables and resolution ------------------------------------------------------
TEST(EnhTables, LinearAndSrgbInvertEachOther) {
    enh_init();
    // The trip goes from 8 bits to a 0..4095 value and back. Only this direction can be exact,
    // since 4096 linear values share 256 results.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(enh::to_srgb[enh::to_linear[i]], i) << i;
    EXPECT_EQ(enh::to_linear[0], 0);
    EXPECT_EQ(enh::to_linear[255], 4095);
    EXPECT_EQ(enh::to_srgb[4095], 255);
}

TEST(EnhTables, HazeStartsAt300AndSaturatesAt2000) {
    enh_init();
    EXPECT_EQ(enh::haze_lut[0], 0.0f);
    // The table has one entry for every 4 units of distance: entry 75 is 300, entry 76 is 304 and
    // entry 500 is 2000.
    EXPECT_EQ(enh::haze_lut[75], 0.0f);          // distance 300
    EXPECT_GT(enh::haze_lut[76], 0.0f);
    EXPECT_FLOAT_EQ(enh::haze_lut[500], 0.6f);   // distance 2000
    for (int i = 1; i < enh::HAZE_ENTRIES; ++i) EXPECT_GE(enh::haze_lut[i], enh::haze_lut[i - 1]) << i;
}

// The rows agree with Q = SSF * L, RW = 320 * Q, RH = M * Q, OW = 320 * L and OH = M * L. For L =
// 3 and M = 92, SSF is 2, so Q is 6 and the sizes are 1920 x 552 and 960 x 276.
TEST(EnhTables, ResolutionForEveryScaleAndWindow) {
    struct Case {
        int L, M, Q, SSF, RW, RH, OW, OH;
        float sharpen;
    };
    const Case cases[] = {
        {1, 92, 4, 4, 1280, 368, 320, 92, 0.4f},     {2, 92, 4, 2, 1280, 368, 640, 184, 0.25f},
        {3, 92, 6, 2, 1920, 552, 960, 276, 0.25f},   {4, 92, 8, 2, 2560, 736, 1280, 368, 0.25f},
        {8, 92, 16, 2, 5120, 1472, 2560, 736, 0.25f}, {1, 117, 4, 4, 1280, 468, 320, 117, 0.4f},
        {5, 117, 10, 2, 3200, 1170, 1600, 585, 0.25f}, {8, 117, 16, 2, 5120, 1872, 2560, 936, 0.25f},
    };
    for (const Case& c : cases) {
        const enh::Resolution r = enh::resolution_for(c.L, c.M);
        EXPECT_EQ(r.Q, c.Q) << c.L;
        EXPECT_EQ(r.SSF, c.SSF) << c.L;
        EXPECT_EQ(r.RW, c.RW) << c.L;
        EXPECT_EQ(r.RH, c.RH) << c.L;
        EXPECT_EQ(r.OW, c.OW) << c.L;
        EXPECT_EQ(r.OH, c.OH) << c.L;
        EXPECT_EQ(r.sharpen, c.sharpen) << c.L;
    }
    for (int L = 1; L <= 8; ++L)
        for (int M : {92, 117}) {
            const enh::Resolution r = enh::resolution_for(L, M);
            EXPECT_EQ(r.Q, r.SSF * L);
            EXPECT_EQ(r.RH, r.SSF * r.OH);
        }
    // Scales outside 1 to 8 give a zero Q.
    EXPECT_EQ(enh::resolution_for(0, 92).Q, 0);
    EXPECT_EQ(enh::resolution_for(9, 92).Q, 0);
}

TEST_F(EnhModel, BuffersFollowTheOutputScale) {
    begin(EnhScene::straight);
    enh_run_frames(1);
    EXPECT_EQ(enh::OK, 1);
    EXPECT_EQ(enh::RW, 1280);
    // The scale changes between two frames with no new init or stage begin, so the next frame
    // itself must notice it and set up its buffers again.
    gfx_set_output_scale(3);
    enh_run_frames(1);
    EXPECT_EQ(enh::OK, 3);
    EXPECT_EQ(enh::RW, 1920);
    EXPECT_EQ(enh::RH, 6 * 92);
}

// ---- Road model ----------------------------------------------------------------------
TEST_F(EnhModel, StraightFlatRoadProjectsAsTheGeometrySays) {
    begin(EnhScene::straight);
    dg_ww(DG_SNAP_SEG_SUB, 89);                    // at the start of the segment: frac 0
    enh_run_frames(1);
    // nrows counts the steps between rows, so rows[120] is still a valid entry and the bend test
    // below reads it.
    ASSERT_EQ(enh::nrows, 120);
    EXPECT_EQ(enh::frac, 0.0);
    for (int l = 0; l <= 120; l += 17) {
        const enh::RoadRow& r = enh::rows[l];
        // Rows are 15 units apart and the first is 34 ahead. Row 0 therefore has sx = 120 - 5062.5
        // / 34 = -28.9 and sy = 70 + 2160 / 34 = 133.5; with growing z both move towards the
        // vanishing point (120, 70).
        const double z = 34 + 15.0 * l;
        EXPECT_DOUBLE_EQ(r.z, z);
        EXPECT_DOUBLE_EQ(r.x, -33.75);
        EXPECT_DOUBLE_EQ(r.y, -12);
        EXPECT_NEAR(r.sx, 120 - 150 * 33.75 / z, 1e-9);
        EXPECT_NEAR(r.sy, 70 + 180 * 12 / z, 1e-9);
        EXPECT_NEAR(r.scale, 10125 / z, 1e-9);
    }
    double x, y, z;
    // Between rows the values are interpolated: 2.5 is halfway from row 2 at 64 to row 3 at 79,
    // which is 71.5.
    ASSERT_TRUE(enh::sample_road(2.5, &x, &y, &z));
    EXPECT_DOUBLE_EQ(z, 34 + 15 * 2.5);
    // The accepted range starts at 0 and stops short of nrows. Outside it the function returns
    // false.
    EXPECT_FALSE(enh::sample_road(120.0, &x, &y, &z));
    EXPECT_FALSE(enh::sample_road(-0.1, &x, &y, &z));
}

TEST_F(EnhModel, SharpBendSaturatesAtSeventyFiveDegrees) {
    struct Case {
        uint8_t type;     // kit road types 5 and 10: curve +32 and -32
        // The sideways step from one row to the next at full turn: 30 * sin(75 degrees) = 28.9778,
        // negative for the other direction.
        double step;
    };
    for (const Case& c : {Case{5, 28.97777478867205}, Case{10, -28.97777478867205}}) {
        // Begun anew for each case, so the second bend is not written over a road and camera left
        // from the first.
        begin(EnhScene::straight);
        const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
        // 125 segments are more than the 120 that the rows look ahead, so the bend does not end in
        // view.
        for (int i = 0; i < 125; ++i) dg_wb(uint16_t(g + i), c.type);
        dg_ww(DG_SNAP_SEG_SUB, 89);
        enh_run_frames(1);
        // Neighbouring rows are compared, as the total x keeps growing; only the step stays
        // constant once the angle is held at its limit.
        for (int l = 12; l <= 120; l += 9) EXPECT_NEAR(enh::rows[l].x - enh::rows[l - 1].x, c.step, 1e-9) << l;
    }
}

// Frames come every 16.7 ms and simulation steps every 80 ms, so about 4.8 frames share one
// simulated position and the camera must be carried forward between steps. 100 frames span 20
// steps, enough for an error that builds up to show.
TEST_F(EnhModel, LookAheadFollowsTheStepsWithoutDrift) {
    begin(EnhScene::straight);
    uint16_t seg = dg_rw(DG_SNAP_ROAD_SEG2);
    const int16_t sub = 40;
    dg_ww(DG_SNAP_SEG_SUB, uint16_t(sub));
    double last = -1;
    uint64_t next_step = headless_time_ns() + 80000000;
    for (int frame = 0; frame < 100; ++frame) {
        // The clock moves first, then the step that has become due is applied, and only then is
        // the frame drawn, so the frame sees the newest segment.
        headless_advance_ns(16666667);
        if (headless_time_ns() >= next_step) {     // the simulation moves one segment a step
            seg = uint16_t(seg + 1);
            dg_ww(DG_SNAP_ROAD_SEG2, seg);
            next_step += 80000000;
        }
        enh_frame();
        // The place in the segment counts down from 89, so sub 40 is 49/90 = 0.544 of a segment
        // past its start.
        const double truth = seg + (89.0 - sub) / 90;
        const double pos = camera_pos();
        EXPECT_GE(pos, last - 1e-9) << frame;      // never backwards
        EXPECT_GE(pos, truth - 1e-9) << frame;     // never behind the simulation
        EXPECT_LE(pos, truth + 1.0 + 1e-9) << frame;  // at most one step ahead
        last = pos;
    }
}

// A step of 1 to 8 segments is taken as the speed. 9 is treated as a jump and -1 as going back,
// and both give rate 0, so the camera stands still instead of running on.
TEST_F(EnhModel, StepsOutsideTheRateLimitsGiveNoLookAhead) {
    struct Case {
        int segs;
        double want_rate;
    };
    for (const Case& c : {Case{1, 1}, Case{8, 8}, Case{9, 0}, Case{-1, 0}}) {
        begin(EnhScene::straight);
        const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
        dg_ww(DG_SNAP_SEG_SUB, 60);
        enh_run_frames(1);
        dg_ww(DG_SNAP_ROAD_SEG2, uint16_t(g + c.segs));
        enh_run_frames(1);
        EXPECT_DOUBLE_EQ(enh::trk_player.rate, c.want_rate) << c.segs;
        headless_advance_ns(40000000);              // half a step later
        enh_frame();
        // Half of an 80 ms step is half of the rate: 8 segments a step gives 4. The distance can
        // be split between the two variables, so their sum is checked.
        EXPECT_NEAR(enh::view_ahead + enh::pos_carry, c.want_rate * 0.5, 1e-6) << c.segs;
    }
}

TEST_F(EnhModel, FracStaysBelowOne) {
    begin(EnhScene::straight);
    // By (89 - sub) / 90 these are 0, 0.989, 1.044 and -1.233. The last two lie outside a segment
    // and have to be held within 0 and 0.999. The value -5 is stored as 0xFFFB and counts as
    // negative.
    for (int16_t sub : {int16_t(89), int16_t(0), int16_t(-5), int16_t(200)}) {
        dg_ww(DG_SNAP_SEG_SUB, uint16_t(sub));
        enh_run_frames(1);
        EXPECT_GE(enh::frac, 0.0) << sub;
        EXPECT_LE(enh::frac, 0.999) << sub;
    }
}

TEST_F(EnhModel, FarJumpResetsTheWorldWithoutASweep) {
    begin(EnhScene::s_bends);
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    enh_run_frames(1);
    // A move of 30 segments is still followed one segment at a time.
    dg_ww(DG_SNAP_ROAD_SEG2, uint16_t(g + 30));     // a bend: the heading turns
    enh_run_frames(1);
    double turned = 0;
    // Each segment passed turns the world by a quarter of its curve value.
    for (int i = 0; i < 30; ++i) turned += enh_curve_at(uint16_t(g + i)) * 0.25;
    EXPECT_NEAR(enh::world_head, turned, 1e-9);
    // Makes sure the route really bends; on a straight one the heading check above would pass with
    // no turning at all.
    EXPECT_NE(turned, 0.0);
    const double x = enh::world_x, head = enh::world_head;
    // 401 segments are too many to follow. The position is taken over at once while x and heading
    // keep their values, so the background does not sweep round.
    dg_ww(DG_SNAP_ROAD_SEG2, uint16_t(g + 30 + 401));
    enh_run_frames(1);
    EXPECT_EQ(enh::world_pos, uint16_t(g + 431));
    EXPECT_EQ(enh::world_x, x);
    EXPECT_EQ(enh::world_head, head);
}

TEST_F(EnhModel, StageEndIsFortyBeforeTheEndByte) {
    begin(EnhScene::straight);
    EXPECT_EQ(enh::stage_end, uint16_t(enh_stage_last_seg(3) - 40));
    // Only 31 segments are left above 0xFFE0 before the 16-bit number wraps. With no search the
    // start segment itself becomes the stage end.
    dg_ww(DG_ROAD_SEG, 0xFFE0);                     // too near the top of the segment: none searched
    enh_stage_begin();
    EXPECT_EQ(enh::stage_end, 0xFFE0);
}

TEST_F(EnhModel, RoadEndCutsOffOnlyWhileFinishing) {
    begin(EnhScene::s_bends);
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    // The first frame runs with the cut-off in place but in the ordinary drive state, to show that
    // the state and not road_end alone switches it on.
    dg_ww(DG_ROAD_END, uint16_t(g));                // every row at or past road_end reads type 0
    enh_run_frames(1);
    const double bent = enh::rows[40].x;
    dg_wb(DG_DRIVE_STATE, DRIVE_FINISHING);
    enh_run_frames(1);
    // Straight from there on: the rows step sideways by one constant amount.
    EXPECT_NEAR(enh::rows[40].x - enh::rows[39].x, enh::rows[2].x - enh::rows[1].x, 1e-9);
    // The straight-line check alone would also pass if the road had been straight all along, so
    // the row must have moved as well.
    EXPECT_NE(enh::rows[40].x, bent);
}

// ---- Sprite placement and fades -----------------------------------------------------
std::vector<const DrawItem*> items_with(int priority, int raster) {
    // The pointers lead into enh::items and are good only until the next frame fills that list
    // again. Group 1 alone is kept, which leaves out the decals of group 0.
    std::vector<const DrawItem*> v;
    for (int i = 0; i < enh::nitems; ++i)
        if (enh::items[i].priority == priority && enh::items[i].raster == raster && enh::items[i].group == 1)
            v.push_back(&enh::items[i]);
    return v;
}

TEST_F(EnhModel, TrafficSitsInItsLanePoliceWithItsLightBar) {
    begin(EnhScene::busy);
    enh_run_frames(1);
    // Raster 1 is the picture and raster 2 its mask; each car needs one of both, hence the same
    // count of 7 twice.
    const std::vector<const DrawItem*> cars = items_with(3, 1);
    ASSERT_EQ(cars.size(), 7u);
    EXPECT_EQ(items_with(3, 2).size(), 7u);
    for (const DrawItem* it : cars) {
        // The road centre at the car's distance, interpolated between the rows around it.
        int l = 0;
        while (l + 1 < enh::nrows && enh::rows[l + 1].z < it->z) ++l;
        // The share of the way from row l to row l + 1 at which the car stands, used to find the
        // road centre there.
        const double t = (it->z - enh::rows[l].z) / (enh::rows[l + 1].z - enh::rows[l].z);
        const double cx = enh::rows[l].x + (enh::rows[l + 1].x - enh::rows[l].x) * t;
        // The same projection as for the road rows: 150 over the distance, around screen column
        // 120.
        const double centre = cx * 150 / it->z + 120;
        // The direction is told from the picture: the far pointers at offset 32 of records 0 and
        // 3, of 40 bytes each, belong to oncoming cars.
        const bool oncoming = it->shape->key == dg_rfar(uint16_t(enh::DG_CAR_PICTURES + 32)) ||
                              it->shape->key == dg_rfar(uint16_t(enh::DG_CAR_PICTURES + 3 * 40 + 32));
        // Each lane lies 33.75 units from the centre, oncoming traffic on the left. At a distance
        // of 150 that is 33.75 pixels.
        if (oncoming) EXPECT_NEAR(it->x, centre - 33.75 * 150 / it->z, 1e-6);
        else EXPECT_NEAR(it->x, centre + 33.75 * 150 / it->z, 1e-6);
    }
    EXPECT_EQ(items_with(0, 1).size(), 1u);        // police body
    EXPECT_EQ(items_with(1, 1).size(), 1u);        // light bar: elapsed bit 3 clear
    EXPECT_EQ(items_with(2, 1).size(), 1u);        // the extra piece at the nearest level
    // 8 sets bit 3, which hides the light bar, so the bar changes state every 8 counts of the
    // elapsed time.
    dg_ww(DG_ELAPSED, 8);
    enh_run_frames(1);
    EXPECT_EQ(items_with(1, 1).size(), 0u);
}

TEST_F(EnhModel, FarNewCarFadesInNearOneAtOnce) {
    begin(EnhScene::straight);
    // The slots are emptied and two frames run without cars, so that both cars added below count
    // as newly seen.
    for (int i = 0; i < 10; ++i) enh_put_slot(i, 0, 0, 0);
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    enh_run_frames(2);
    enh_put_slot(6, uint16_t(g + 40), 45, 6);       // first seen 40 segments ahead
    enh_put_slot(7, uint16_t(g + 10), 45, 7);       // and 10 ahead
    enh_run_frames(1);
    // Takes a place in far-to-near order, 0 being the farthest, because the items carry no slot
    // number. at() throws if the car is missing.
    auto alpha_of = [](uint16_t seg_z_order) {
        std::vector<const DrawItem*> cars = items_with(3, 1);
        std::sort(cars.begin(), cars.end(), [](const DrawItem* a, const DrawItem* b) { return a->z > b->z; });
        return cars.at(seg_z_order)->alpha;
    };
    EXPECT_FLOAT_EQ(alpha_of(0), 0.0f);             // the far one, just appeared
    EXPECT_FLOAT_EQ(alpha_of(1), 1.0f);
    // After 175 ms the car is half visible, so a complete fade takes 350 ms.
    headless_advance_ns(175000000);
    enh_frame();
    EXPECT_NEAR(alpha_of(0), 0.5f, 1e-6);
    enh_run_frames(11);
    EXPECT_FLOAT_EQ(alpha_of(0), 1.0f);
    // The far car moves to another slot: it keeps its state, no new fade.
    enh_put_slot(6, 0, 0, 0);
    // The same car one segment further on, now in slot 5. It must be recognised by more than its
    // slot number, or its alpha would drop back to 0 in the next frame.
    enh_put_slot(5, uint16_t(g + 41), 45, 6);
    enh_run_frames(1);
    EXPECT_FLOAT_EQ(alpha_of(0), 1.0f);
}

TEST_F(EnhModel, RoadsideRowsGetPostsSignsAndDecals) {
    begin(EnhScene::straight);
    enh_run_frames(1);
    int posts = 0, decals = 0;
    for (int i = 0; i < enh::nitems; ++i) {
        const DrawItem& it = enh::items[i];
        if (it.priority == 7) posts++;
        if (it.raster == 3) {
            decals++;
            // Group 0 is sorted ahead of group 1, so the decals lie on the road before upright
            // sprites are drawn over them.
            EXPECT_EQ(it.group, 0);
            EXPECT_GE(it.material, 1);
        }
    }
    // The expected counts come from the rows themselves: a post wherever the phase is a multiple
    // of 16, and a decal where the 16-word table has a low byte below 6, within the first 39 rows
    // only. Row 0 gets neither.
    int want_posts = 0, want_decals = 0;
    for (int l = 1; l < enh::nrows; ++l) {
        if ((enh::rows[l].phase & 15) == 0) want_posts++;
        const uint16_t d = dg_rw(uint16_t(enh::DG_DECALS + 2 * (enh::rows[l].phase & 15)));
        if (l <= 39 && (d & 0xFF) < 6) want_decals++;
    }
    EXPECT_EQ(posts, want_posts);
    EXPECT_EQ(decals, want_decals);
    // Without this a scene that has no posts at all would pass, with 0 equal to 0.
    EXPECT_GT(posts, 5);
}

// ---- Raster tables, the shape cache and reduced levels -------------------------------------
TEST(EnhSprites, RasterTablesKeepMaterialsBelowEight) {
    struct Case {
        uint8_t planes[4];
        int nplanes, raster, value;
        LutEntry want;
    };
    // The wanted entry lists the AND, OR and XOR masks and the draw flag. The index holds one bit
    // per plane: with planes 1, 2, 4 the picture value 5 has bits 0 and 2 set, so OR is 1 | 4 = 5,
    // and the XOR value 6 gives 2 | 4 = 6.
    const Case cases[] = {
        {{1, 2, 4, 0}, 3, 1, 5, {7, 5, 0, 1}},      // picture: OR of the planes set
        {{1, 2, 4, 0}, 3, 1, 0, {7, 0, 0, 0}},      // nothing set: not drawn
        {{7, 0, 0, 0}, 1, 2, 0, {0, 0, 0, 1}},      // mask bit clear: clears every plane
        {{7, 0, 0, 0}, 1, 2, 1, {7, 0, 0, 0}},      // mask bit set: keeps, not drawn
        {{1, 2, 4, 0}, 3, 3, 6, {7, 0, 6, 1}},      // XOR
        {{0xF7, 0, 0, 0}, 1, 2, 1, {0, 0, 0, 1}},   // zero-set nibble 15 clears 0-2 only
        {{0x01, 0x82, 4, 0}, 3, 1, 1, {7, 1, 0, 1}},// one-set nibble 8: plane 3 dropped
        {{0x01, 0xA2, 4, 0}, 3, 1, 0, {7, 2, 0, 1}},// one-set nibble 10 keeps plane 1
        {{0x01, 0xF2, 4, 0}, 3, 3, 0, {7, 0, 7, 1}},// XOR with the one-set nibble
    };
    for (const Case& c : cases) {
        SpriteEntry e;
        std::copy(c.planes, c.planes + 4, e.planes);
        e.nplanes = c.nplanes;
        LutEntry lut[16];
        enh::make_lut(e, c.raster, lut);
        const LutEntry& l = lut[c.value];
        EXPECT_EQ(l.and_mask, c.want.and_mask) << c.raster << "/" << c.value;
        EXPECT_EQ(l.or_mask, c.want.or_mask) << c.raster << "/" << c.value;
        EXPECT_EQ(l.xor_mask, c.want.xor_mask) << c.raster << "/" << c.value;
        EXPECT_EQ(l.draw, c.want.draw) << c.raster << "/" << c.value;
        // All 16 entries are checked, also those beyond the planes in use. The OR of the three
        // masks is below 8 only if each of them is.
        for (const LutEntry& x : lut) {
            EXPECT_LT(x.and_mask | x.or_mask | x.xor_mask, 8);
        }
    }
}

class EnhShapes : public ::testing::Test {
protected:
    // Sprites are cached by their far pointer, so a shape that an earlier test had at the same
    // address would be returned if only the memory were cleared.
    void SetUp() override {
        std::memset(mem, 0, MEM_SIZE);
        enh::cache_clear();
    }
    EnhShapeWriter sw;
};

TEST_F(EnhShapes, ReducedLevelsHalveDownToOneCell) {
    EnhArt thin(8, 1, 0, 0);
    for (int x = 0; x < 8; ++x) thin.at(x, 0) = 7;
    const SpriteEntry* e = enh::spr_get(sw.picture(thin));
    ASSERT_NE(e, nullptr);
    // nlevels counts the reduced levels and not the full size at level 0: 8 pixels go to 4, 2 and
    // 1. The height is 1 already and stays there.
    ASSERT_EQ(e->nlevels, 3);
    EXPECT_EQ(e->lw[1], 4);
    EXPECT_EQ(e->lw[2], 2);
    EXPECT_EQ(e->lw[3], 1);
    EXPECT_EQ(e->lh[3], 1);

    // A checker: every 2 x 2 cell has two drawn pixels of value 5 out of four.
    EnhArt checker(16, 16, 0, 0);
    // -1 marks a pixel that is not drawn.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) checker.at(x, y) = int8_t((x + y) % 2 ? 5 : -1);
    const SpriteEntry* c = enh::spr_get(sw.picture(checker));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nlevels, 4);
    // A cell is two bytes, the value and how much of it is covered, and loff counts cells, hence
    // the factor of 2. level_data is indexed by raster, 1 for the picture and 2 for the mask.
    const uint8_t* cell = c->level_data[1].get() + 2 * c->loff[1];
    EXPECT_EQ(cell[0], 5);
    // Two drawn pixels of 255 over four, rounded: 512 / 4 = 128. The value stays 5, since the
    // empty pixels dim the coverage and not the colour.
    EXPECT_EQ(cell[1], (2 + 255 * 2) / 4);
    // The mask of the same art: the empty half is not drawn, the other half clears.
    const SpriteEntry* m = enh::spr_get(sw.mask(checker));
    const uint8_t* mcell = m->level_data[2].get() + 2 * m->loff[1];
    EXPECT_EQ(mcell[0], 0);
    EXPECT_EQ(mcell[1], 128);
}

TEST_F(EnhShapes, BadHeadersFullCacheAndNullGiveNoSprite) {
    EXPECT_EQ(enh::spr_get(0), nullptr);
    const FarPtr bad = far_make(0x5000, 0);
    struct Case {
        uint16_t wb, h;
    };
    // Just outside the limits on each side: a width of 1 to 40 bytes, at most 320 pixels, and a
    // height of 1 to 200 rows.
    for (const Case& c : {Case{0, 4}, Case{41, 4}, Case{2, 0}, Case{2, 201}}) {
        far_ww(bad, c.wb);
        far_ww(far_add(bad, 2), c.h);
        EXPECT_EQ(enh::spr_get(bad), nullptr) << c.wb << "x" << c.h;
    }
    EnhArt dot(8, 1, 0, 0);
    dot.at(0, 0) = 1;
    std::vector<FarPtr> shapes;
    // Each copy has its own address and so needs its own cache entry, although the art is the
    // same.
    for (int i = 0; i < enh::SHAPES_MAX + 1; ++i) shapes.push_back(sw.picture(dot));
    for (int i = 0; i < enh::SHAPES_MAX; ++i) ASSERT_NE(enh::spr_get(shapes[size_t(i)]), nullptr) << i;
    // A full cache refuses the new shape and does not drop an old one, which keeps entries already
    // handed out in place.
    EXPECT_EQ(enh::spr_get(shapes.back()), nullptr);
    EXPECT_NE(enh::spr_get(shapes[3]), nullptr);     // cached ones still found
    enh::cache_clear();
    EXPECT_NE(enh::spr_get(shapes.back()), nullptr);
}

TEST_F(EnhShapes, ReadsWrapInsideTheSegment) {
    // Header at the top of the segment: the bitplane wraps to offset 0 of the same segment.
    const uint16_t seg = 0x5000;
    // The pixel data starts 16 bytes after the header's first byte: 0xFFF0 + 16 wraps to offset 0.
    // The plane byte at offset 12 still lies below the top.
    const FarPtr p = far_make(seg, 0xFFF0);
    far_ww(p, 1);
    far_ww(far_add(p, 2), 2);
    far_wb(far_add(p, 12), 1);
    mem_wb(seg, 0x0000, 0xF0);                    // row 0, wrapped
    mem_wb(seg, 0x0001, 0x0F);                    // row 1
    mem[mem_addr(seg, 0xFFFF) + 1] = 0xFF;        // what a read past the segment would see
    const SpriteEntry* e = enh::spr_get(p);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pixels[0], 1);
    // 0xF0 lights pixels 0 to 3 of the first row and 0x0F pixels 4 to 7 of the second. Read from
    // behind the segment, 0xFF would set pixels 4 and 8 as well.
    EXPECT_EQ(e->pixels[4], 0);
    EXPECT_EQ(e->pixels[8], 0);
    EXPECT_EQ(e->pixels[15], 1);
}

TEST(EnhItems, OrderIsGroupFarFirstPriorityThenInsertion) {
    const double nan = std::nan("");
    struct Item {
        int group;
        double z;
        int priority;
    };
    const Item cases[] = {{1, 50, 3}, {0, 10, 0}, {1, 50, 1}, {1, 80, 7}, {1, nan, 0},
                          {1, 50, 1}, {0, 90, 5}, {1, nan, 2}, {1, 20, 0}};
    enh::nitems = 0;
    for (const Item& s : cases) {
        DrawItem& it = enh::items[enh::nitems];
        // Clears what an earlier frame left in the entry, so that only the fields set here decide
        // the order.
        it = DrawItem{};
        it.group = s.group;
        it.z = s.z;
        it.priority = s.priority;
        it.seq = enh::nitems++;
    }
    // The comparison must be a strict order for the sort to work: no item comes before itself, and
    // of two different items exactly one comes first. NaN depths would break this under a plain
    // less-than.
    for (int i = 0; i < enh::nitems; ++i) {
        EXPECT_FALSE(enh::item_cmp(enh::items[i], enh::items[i]));
        for (int j = 0; j < enh::nitems; ++j)
            if (i != j) { EXPECT_NE(enh::item_cmp(enh::items[i], enh::items[j]), enh::item_cmp(enh::items[j], enh::items[i])); }
    }
    enh::sort_items();
    std::vector<int> order;
    for (int i = 0; i < enh::nitems; ++i) order.push_back(enh::items[i].seq);
    // Group 0 comes first with depth 90 before 10. In group 1 follows 80, then the three at 50
    // with priorities 1, 1 and 3, where the equal pair keeps its insertion order, then 20, and the
    // NaN depths at the end by priority.
    EXPECT_EQ(order, (std::vector<int>{6, 1, 3, 2, 5, 0, 8, 4, 7}));
    enh::nitems = 0;
}

// ---- Cover mask -----------------------------------------------------------------------
class EnhCover : public EnhModel {
protected:
    int marked(int x0, int y0, int x1, int y1) {     // inclusive rectangle
        // A cover byte is 1 for a covered pixel and 0 otherwise, so adding them up counts pixels.
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += enh::cover[y * 320 + x];
        return n;
    }
    int total() { return marked(0, 0, 319, 199); }
};

TEST_F(EnhCover, MirrorAndWindowCornersOnly) {
    begin(EnhScene::straight);
    enh::update_cover();
    EXPECT_EQ(marked(240, 27, 319, 43), 80 * 17);
    EXPECT_EQ(enh::cover[19 * 320 + 0], 1);       // rounded windscreen corner
    EXPECT_EQ(enh::cover[60 * 320 + 160], 0);
}

TEST_F(EnhCover, ShapesBeyondTheScreenMarkOnlyInside) {
    begin(EnhScene::straight);
    // With no window mask the screen corners stay free, which leaves the space the shapes below
    // are counted in.
    dg_wfar(enh::DG_ROAD_WINDOW_MASK, 0);
    EnhShapeWriter sw;
    sw.next_seg = 0x9800;
    EnhArt block(40, 20, 0, 0);
    for (int8_t& v : block.px) v = 0;              // mask clear everywhere: all marks
    enh::update_cover();
    const int base = total();
    enh_cover_sprite(sw.mask(block, 300, 190));
    // Of the 40 x 20 block only columns 300 to 319 and rows 190 to 199 are on the screen. Counting
    // the whole mask also catches marks that wrapped to the next row.
    EXPECT_EQ(total() - base, 20 * 10);
    EXPECT_EQ(marked(300, 190, 319, 199), 200);
    enh_cover_sprite(sw.mask(block, 0, uint16_t(-5)));      // rows -5..14
    EXPECT_EQ(marked(0, 0, 39, 14), 40 * 15);
    const int before = total();
    // y is taken as signed but x is not: read as -16, 0xFFF0 would mark columns 0 to 23.
    enh_cover_sprite(sw.mask(block, 0xFFF0, 100));           // x is unsigned: far right, nothing
    EXPECT_EQ(total(), before);
}

TEST_F(EnhCover, FinishingMessageIsClippedAndCapped) {
    begin(EnhScene::straight);
    dg_wfar(enh::DG_ROAD_WINDOW_MASK, 0);
    dg_wb(DG_DRIVE_STATE, DRIVE_FINISHING);
    dg_ww(DG_STAGE, 1);
    dg_ww(enh::DG_GLYPH_HEIGHT, 8);
    const char* msg = "FINISH";
    // Runs to 6 inclusive to write the ending zero after the six letters.
    for (int i = 0; i <= 6; ++i) dg_wb(uint16_t(enh::DG_FINISH_TEXT + i), uint8_t(i < 6 ? msg[i] : 0));
    enh::update_cover();
    // Six letters of 8 pixels are 48 wide and centred: (320 - 48) / 2 = 136. The height is the
    // glyph height set above.
    EXPECT_EQ(marked(136, 80, 183, 87), 48 * 8);
    EXPECT_EQ(marked(0, 80, 135, 87), 0);
    EXPECT_EQ(marked(136, 88, 183, 88), 0);
    // A text with no end within reach and a huge glyph height: clipped to the screen.
    for (int i = 0; i < 300; ++i) dg_wb(uint16_t(enh::DG_FINISH_TEXT + i), 'A');
    dg_ww(enh::DG_GLYPH_HEIGHT, 0xFFFF);
    enh::update_cover();
    // From row 80 down the whole width is marked, and neither the text nor the height may carry
    // the marks beyond the 320 x 200 bytes.
    EXPECT_EQ(marked(0, 80, 319, 199), 320 * 120);
    // The last stage shows its own text, and none once the ending has run.
    dg_ww(DG_STAGE, 4);
    dg_wb(DG_ENDING_DONE, 1);
    enh::update_cover();
    EXPECT_EQ(marked(0, 80, 239, 199), 0);
}

// ---- Overlay ---------------------------------------------------------------------------
class EnhOverlay : public EnhModel {
protected:
    // The scale is set before the scene begins, so the frame and px have the same size. px is
    // filled with a colour that stands for pixels the overlay has not touched.
    void frame_at(int L) {
        gfx_set_output_scale(L);
        begin(EnhScene::straight);
        enh_run_frames(1);
        px.assign(size_t(320 * L) * size_t(200 * L), 0xABCDEF);
    }
    uint32_t at(int L, int x, int y) const { return px[size_t(y) * size_t(320 * L) + size_t(x)]; }
    std::vector<uint32_t> px;
};

TEST_F(EnhOverlay, PastesTheViewAndKeepsCoveredAndChangedEgaPixels) {
    frame_at(2);
    // Flips one bit of one plane: row 60 starts at byte 60 * 40, and column 50 is bit 0x20 of byte
    // 6 in it.
    ega.planes[1][60 * 40 + 50 / 8] ^= uint8_t(0x80 >> (50 % 8));   // drawn after the snapshot
    enh::ov_draw(px.data(), 2);
    // The view's first row is screen row 19, so screen row 60 is row 2 * 41 = 82 of the 640-wide
    // picture.
    EXPECT_EQ(at(2, 2 * 100, 2 * 60), enh::out[size_t(2 * (60 - 19)) * 640 + 200]);
    EXPECT_EQ(at(2, 2 * 100 + 1, 2 * 60 + 1), enh::out[size_t(2 * (60 - 19) + 1) * 640 + 201]);
    EXPECT_EQ(at(2, 2 * 50, 2 * 60), 0xABCDEFu);                     // changed EGA pixel
    // Column 51 shares its EGA byte with the changed column 50 and is still pasted, so the
    // comparison goes by pixel and not by byte.
    EXPECT_EQ(at(2, 2 * 51, 2 * 60), enh::out[size_t(2 * (60 - 19)) * 640 + 102]);
    EXPECT_EQ(at(2, 2 * 260, 2 * 30), 0xABCDEFu);                    // mirror
    EXPECT_EQ(at(2, 2 * 100, 2 * 150), 0xABCDEFu);                   // dashboard rows
    EXPECT_EQ(at(2, 2 * 100, 2 * 18), 0xABCDEFu);
}

TEST_F(EnhOverlay, DrawsNothingAtAnotherScaleOrBeforeAFrame) {
    frame_at(2);
    std::vector<uint32_t> other(size_t(960) * 600, 0x123456);
    // The last frame was made at scale 2. Pasting it into a picture of scale 3 would use the wrong
    // row length, so nothing is drawn.
    enh::ov_draw(other.data(), 3);
    for (uint32_t v : other) ASSERT_EQ(v, 0x123456u);
    // Ending the stage makes the finished frame unusable, even at its own scale.
    enh_stage_end();
    enh::ov_draw(px.data(), 2);
    for (uint32_t v : px) ASSERT_EQ(v, 0xABCDEFu);
}

// Reads the digit whose cell starts at column b from the frame at scale 1.
int read_digit(const std::vector<uint32_t>& px, int b) {
    // The 4 x 5 font as rows of lit pixels, bit 3 the leftmost.
    static const uint8_t font[10][5] = {{15, 9, 9, 9, 15}, {1, 1, 1, 1, 1},  {15, 1, 15, 8, 15}, {15, 1, 15, 1, 15},
                                        {9, 9, 15, 1, 1},  {15, 8, 15, 1, 15}, {8, 8, 15, 9, 15}, {15, 1, 1, 1, 1},
                                        {15, 9, 15, 9, 15}, {15, 9, 15, 1, 1}};
    // Collects the lit pixels of a cell, which starts one column right of b and three rows down,
    // in the font's own form.
    uint8_t rows[5] = {};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            if (px[size_t(3 + i) * 320 + size_t(b + 1 + j)] == 0x5555FF) rows[i] = uint8_t(rows[i] | (8 >> j));
    for (int d = 0; d < 10; ++d)
        if (std::equal(rows, rows + 5, font[d])) return d;
    // No digit has exactly this pattern. The value differs from each real digit, so the comparison
    // in the test fails.
    return -1;
}

TEST_F(EnhOverlay, BoxShowsMilesLeftAndTime) {
    frame_at(1);
    enh::stage_end = 0xF000;
    struct Case {
        int left_segs;
        uint16_t elapsed;
        int digits[7];
    };
    // 48 segments are a tenth of a mile and 12 counts a second: 5909 / 48 = 123 reads 12.3, and
    // 2244 / 12 = 187 seconds reads 03:07. Past the stage end the distance stays at 0, and 1100
    // tenths are capped at 99.9.
    const Case cases[] = {
        {48 * 123 + 5, uint16_t(12 * (60 * 3 + 7)), {1, 2, 3, 0, 3, 0, 7}},
        {0, 0, {0, 0, 0, 0, 0, 0, 0}},
        {-100, 32760, {0, 0, 0, 4, 5, 3, 0}},
        {48 * 1100, 12 * 59, {9, 9, 9, 0, 0, 5, 9}},
    };
    for (const Case& c : cases) {
        dg_ww(DG_ROAD_SEG, uint16_t(enh::stage_end - c.left_segs));
        dg_ww(DG_ELAPSED, c.elapsed);
        enh::ov_draw(px.data(), 1);
        const int cols[7] = {251, 256, 263, 294, 299, 306, 311};
        for (int k = 0; k < 7; ++k) EXPECT_EQ(read_digit(px, cols[k]), c.digits[k]) << c.left_segs << " #" << k;
    }
    EXPECT_EQ(at(1, 248 + 14, 3 + 4), 0x55FF55u);  // the decimal point
    // The box has a red edge at column 247 and a black line outside it.
    EXPECT_EQ(at(1, 247, 5), 0xAA0000u);
    EXPECT_EQ(at(1, 246, 5), 0x000000u);
}

TEST_F(EnhOverlay, CrackBrushWidthFollowsTheScale) {
    struct Case {
        int s, width;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{4, 2}}) {
        frame_at(c.s);
        const uint16_t pts = 0x7000;                  // free DGROUP room: two points
        dg_wb(pts, 10);
        dg_wb(uint16_t(pts + 1), 50);
        dg_wb(uint16_t(pts + 2), 20);
        dg_wb(uint16_t(pts + 3), 50);
        enh::ncracks = 0;
        enh::add_crack(pts, uint16_t(pts + 2));
        // Crack points are byte pairs of x and y, and x is stored halved to fit a byte, so 10 and
        // 20 become columns 20 and 40.
        EXPECT_EQ(enh::cracks[0].x0, 20);
        EXPECT_EQ(enh::cracks[0].x1, 40);
        enh::ov_draw(px.data(), c.s);
        const uint32_t white = gfx_palette_rgb(15);
        // A column in the middle of the crack, away from its ends. The crack is level, so the
        // white pixels counted down this column are the brush width.
        const int x = c.s * 30 + c.s / 2;
        int painted = 0;
        for (int y = 0; y < 200 * c.s; ++y) painted += at(c.s, x, y) == white;
        EXPECT_EQ(painted, c.width) << c.s;
    }
}

TEST_F(EnhOverlay, CracksStayOffCoveredPixels) {
    frame_at(1);
    const uint16_t pts = 0x7000;
    // x is doubled here too, and the mirror covers columns 240 to 319 on rows 27 to 43, so the
    // whole crack lies on it.
    dg_wb(pts, 120);                                 // x 240..300 on row 30: the mirror
    dg_wb(uint16_t(pts + 1), 30);
    dg_wb(uint16_t(pts + 2), 150);
    dg_wb(uint16_t(pts + 3), 30);
    enh::ncracks = 0;
    enh::add_crack(pts, uint16_t(pts + 2));
    enh::ov_draw(px.data(), 1);
    for (int x = 240; x <= 300; ++x) EXPECT_NE(at(1, x, 30), gfx_palette_rgb(15)) << x;
}

// ---- Gear box and crash sequence ---------------------------------------------------------
int g_gear_step = 1;
int g_redraws = 0, g_waits = 0;
// Stands in for the game's drawing routine, which lowers the mode as it draws. The hook passes no
// context, so the step comes from a global.
void fake_gear_box() { dg_wb(DG_GEARBOX_MODE, uint8_t(dg_rb(DG_GEARBOX_MODE) - g_gear_step)); }
void fake_redraw() { g_redraws++; }
void fake_wait() { g_waits++; }

TEST_F(EnhModel, GearBoxStepsOnlyOnAnimationFrames) {
    EnhDosHooks hooks;
    hooks.gear_box_draw = fake_gear_box;
    enh_set_dos_hooks(&hooks);
    struct Case {
        int anim, before, step, after;
    };
    // Off the animation frame a step of one is taken back (13 to 12 becomes 13 again), with two
    // exceptions: reaching 0 is kept, so the box can finish, and a change by more than one is kept
    // too, as 13 to 11 shows.
    const Case cases[] = {{0, 13, 1, 13}, {1, 13, 1, 12}, {0, 1, 1, 0}, {0, 13, 2, 11}, {0, 2, 1, 2}};
    for (const Case& c : cases) {
        enh::emu_frame = c.anim;
        g_gear_step = c.step;
        dg_wb(DG_GEARBOX_MODE, uint8_t(c.before));
        enh_gear_box();
        EXPECT_EQ(dg_rb(DG_GEARBOX_MODE), c.after) << c.anim << " " << c.before << " " << c.step;
    }
}

// Unlike EnhModel, this fixture prepares only the host, so the test loads the world and
// initialises the renderer itself.
class EnhCrash : public HeadlessHostTest {};

TEST_F(EnhCrash, SevenPhasesOfCracksThenTheWait) {
    enh_load_world();
    enh_init();
    EnhDosHooks hooks;
    hooks.crash_redraw = fake_redraw;
    hooks.wait_fire = fake_wait;
    enh_set_dos_hooks(&hooks);
    const uint16_t lists = 0x7000;
    for (int i = 0; i < 7; ++i) {
        dg_ww(uint16_t(enh::DG_CRACK_LISTS + 2 * i), uint16_t(lists + 32 * i));
        dg_wb(uint16_t(enh::DG_CRACK_COUNTS + i), uint8_t(i == 0 ? 3 : 1));
        // Each list holds 16 bytes of a simple pattern, so that the lines expected below can be
        // worked out: byte b of list i is 10 * i + b.
        for (int b = 0; b < 16; ++b) dg_wb(uint16_t(lists + 32 * i + b), uint8_t(10 * i + b));
    }
    host_set_frame_rate(60);
    for (uint16_t lives : {uint16_t(2), uint16_t(1)}) {
        g_redraws = g_waits = 0;
        dg_ww(DG_LIVES, lives);
        enh_crash_sequence();
        // The frame rate set before the call must be in force again after it.
        EXPECT_EQ(host_frame_rate(), 60);
        EXPECT_EQ(g_redraws, 7);
        // With one life left there is no wait for the fire button.
        EXPECT_EQ(g_waits, lives == 1 ? 0 : 1);
        // Three lines from phase 0 and one from each of the other six. The second pass also ends
        // with 9 and not 18, so the sequence starts from an empty list.
        ASSERT_EQ(enh::ncracks, 3 + 6);
        // Phase 0 is a star from its first point to the next three.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(enh::cracks[k].x0, 0);
            EXPECT_EQ(enh::cracks[k].y0, 1);
            // The end points are byte pairs at 2, 4 and 6 in the list, and x is doubled: 4, 8 and
            // 12.
            EXPECT_EQ(enh::cracks[k].x1, 2 * (2 * (k + 1)));
        }
        EXPECT_EQ(enh::cracks[3].x0, 2 * 10);
        EXPECT_EQ(enh::cracks[3].x1, 2 * 12);
    }
    enh_life_reset();
    EXPECT_EQ(enh::ncracks, 0);
}

// ---- Statistics ----------------------------------------------------------------------------
TEST_F(EnhModel, StatisticsLineAfterTheCountedFrames) {
    ::setenv("VN_ENH_STATS", "1", 1);
    // Run again because SetUp() had called it before the variable was set. The variable is removed
    // right afterwards, so it must be read in here, and later tests are not affected.
    enh_init();
    ::unsetenv("VN_ENH_STATS");
    enh::tuning.stats_frames = 3;
    begin(EnhScene::straight);
    testing::internal::CaptureStderr();
    // Two of the three counted frames pass without a word; the report belongs to the third.
    enh_run_frames(2);
    const std::string none = testing::internal::GetCapturedStderr();
    EXPECT_EQ(none, "");
    testing::internal::CaptureStderr();
    enh_run_frames(1);
    const std::string line = testing::internal::GetCapturedStderr();
    // The whole capture has to match, so one line and nothing else may appear on stderr.
    EXPECT_TRUE(testing::internal::RE::FullMatch(
        line, "enh: render [0-9.]+ ms avg, [0-9.]+ ms max; overlay [0-9.]+ ms avg; 3 frames in 0\\.0 s = [0-9.]+ fps\n"))
        << line;
}

}  // namespace
