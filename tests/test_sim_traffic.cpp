// The road's objects, the traffic, the radar and the police, and the per-frame
// snapshot, on the step harness. Traffic stands still (speed 0) unless a test
// says otherwise, and the player drives stage 3's straight.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "amiga/amiga_opts.h"
#include "platform/input.h"
#include "platform/mem.h"
#include "platform/res.h"
#include "port/sim.h"
#include "sim_harness.h"

namespace {

constexpr uint16_t DIR_UP = 1;
constexpr uint8_t OBJECT_TYPE = 109;   // the road type the tests give an object

// Each test patches words of the game's data group through the dg_ accessors, runs whole
// simulation steps, and reads the same memory back. A scenario is therefore valid only if the test
// writes every value that belongs together, such as a car slot and the count of its list.
class SimTraffic : public ::testing::Test {
protected:
    // Segment numbers double as data-group offsets of the road bytes, which is why object_ahead
    // can write at R + 41 directly. R is only refreshed by start(), so after a step it still names
    // the old segment.
    uint16_t R = 0;   // the player's segment before the step

    void SetUp() override { start(); }
    // Separate from SetUp so that a table-driven test can begin each row from a fresh stage.
    // Whatever a test patched has to be written again after calling it.
    void start() {
        sim_harness_load(0);
        sim_harness_start_stage(3);
        sim_harness_no_drag();
        for (uint16_t i = 0; i < 3; ++i) dg_ww(uint16_t(DG_TRAFFIC_SPEEDS + 2 * i), 0);
        R = dg_rw(DG_ROAD_SEG);
    }
    // Speed is held in 1/256 mph, so 90 mph is stored as 23040. The high byte is the whole mph,
    // which limits this helper to 255.
    static void player_mph(uint16_t mph) { dg_ww(DG_SPEED, uint16_t(mph * 256)); }
    // Both traffic lists share one slot array: oncoming cars start at slot 0 and cars ahead at
    // ONCOMING_SLOTS. The index k here counts over the whole array.
    static uint16_t seg_of(int k) { return dg_rw(uint16_t(DG_CAR_SLOTS + SLOT_SIZE * k + SLOT_SEG)); }
    static int16_t sub_of(int k) { return dg_rs(uint16_t(DG_CAR_SLOTS + SLOT_SIZE * k + SLOT_SUB)); }
    static uint16_t kind_of(int k) { return dg_rw(uint16_t(DG_CAR_SLOTS + SLOT_SIZE * k + SLOT_KIND)); }
    // Fills the slot only. The test must also set DG_ONCOMING_COUNT or DG_AHEAD_COUNT, and must
    // fill a list from the farthest car to the nearest, the order in which the simulation keeps
    // it.
    static void put_car(int k, uint16_t seg, uint16_t kind = 0) {
        dg_ww(uint16_t(DG_CAR_SLOTS + SLOT_SIZE * k + SLOT_SEG), seg);
        dg_ww(uint16_t(DG_CAR_SLOTS + SLOT_SIZE * k + SLOT_SUB), 0);
        dg_ww(uint16_t(DG_CAR_SLOTS + SLOT_SIZE * k + SLOT_KIND), kind);
    }
    // A road object 41 segments ahead: the look-ahead of the next crossing.
    void object_ahead(uint8_t object) {
        // The object belongs to the road type, not to the segment, so the type's record is patched
        // first and a single segment is then given that type.
        dg_wb(uint16_t(DG_ROAD_TYPES + 4 * OBJECT_TYPE + ROAD_TYPE_OBJECT), object);
        dg_wb(uint16_t(R + 41), OBJECT_TYPE);
    }
    // The next rand8 draws the table byte b.
    static void next_rand_byte(uint8_t byte) {
        // A draw lowers the counter before it is used, so 1 becomes 0 and table entry 0 is read.
        // The counter left behind also tells a test whether a number was drawn at all.
        dg_ww(DG_RAND8_COUNTER, 1);
        dg_wb(DG_RAND8_TABLE, byte);
    }
    static uint8_t cop() { return dg_rb(DG_COP_STATE); }
    static uint8_t state() { return dg_rb(DG_DRIVE_STATE); }
};

// The low six bits of the object byte choose what is made. For traffic the top two bits are a
// minimum for the random byte: 0xC0 demands at least 192, 0x40 at least 64. For roadside objects
// those bits go into the kind instead, and no random test is made.
TEST_F(SimTraffic, RoadObjectsFortySegmentsAheadCreateTrafficRadarAndRoadside) {
    enum Made { none, oncoming, ahead, radar, roadside };
    // Kinds of cars advance in steps of 40: object 20 gives (20 - 16) * 40, and 26 gives (26 - 24
    // + 5) * 40. A roadside kind holds the top two bits in its high byte and the object less 32
    // shifted left by four, so 0x80 | 34 becomes 0x0220.
    const struct {
        uint8_t object, rand_byte;
        Made made;
        uint16_t kind;
    } rows[] = {
        {16, 0x00, oncoming, 0},
        {20 | 0xC0, 0xE0, oncoming, 4 * 40},   // rand8 192: at the threshold
        {20 | 0xC0, 0x5F, none, 0},            // rand8 191
        {16 | 0x40, 0x90, none, 0},            // rand8 0x120: its byte 0x20 is below 64
        {26, 0x00, ahead, 7 * 40},
        {OBJ_RADAR, 0x00, radar, 0},
        {0x80 | 34, 0x00, roadside, 2 << 8 | 2 << 4},
        {0xC0 | 33, 0x00, roadside, 3 << 8 | 1 << 4},   // no random test
        {9, 0x00, none, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "object " << int(r.object));
        start();
        object_ahead(r.object);
        next_rand_byte(r.rand_byte);
        // Even 1 mph crosses into the next segment from the stage's start position. The crossing
        // is what triggers the look-ahead, and the object at R + 41 is then 40 segments in front.
        player_mph(1);
        sim_harness_step(0);
        const uint16_t seg = dg_rw(DG_ROAD_SEG);
        ASSERT_EQ(seg, R + 1);
        EXPECT_EQ(dg_rb(DG_ONCOMING_COUNT), r.made == oncoming ? 1 : 0);
        EXPECT_EQ(dg_rb(DG_AHEAD_COUNT), r.made == ahead ? 1 : 0);
        // Distances count from the new segment: a radar is placed 80 ahead, a roadside object 40
        // and a car 55.
        EXPECT_EQ(dg_rw(DG_RADAR_SEG), r.made == radar ? seg + 80 : 0);
        EXPECT_EQ(dg_rw(DG_ROADSIDE_SEG), r.made == roadside ? seg + 40 : 0);
        if (r.made == oncoming) {
            EXPECT_EQ(seg_of(0), seg + 55);
            EXPECT_EQ(sub_of(0), 0);
            EXPECT_EQ(kind_of(0), r.kind);
        }
        if (r.made == ahead) {
            EXPECT_EQ(seg_of(ONCOMING_SLOTS), seg + 55);
            EXPECT_EQ(kind_of(ONCOMING_SLOTS), r.kind);
            // DG_COP_SLOT counts the cars ahead that are in front of the police. A new car enters
            // at the front of the list, so the value has to rise from 0 to 1 even though there is
            // no chase.
            EXPECT_EQ(dg_rb(DG_COP_SLOT), 1);
        }
        if (r.made == roadside) { EXPECT_EQ(dg_rw(DG_ROADSIDE_KIND), r.kind); }
    }
}

// Each row changes one condition that decides whether an object may appear. The last row is the
// counterexample: a passing police car does not hold back new cars ahead, whereas one alongside
// does.
TEST_F(SimTraffic, FullListsAndThePoliceCreateNothingAndDrawNoNumber) {
    const struct {
        const char* what;
        uint8_t object;
        uint8_t oncoming, ahead, cop_state;
        bool demo;
        bool made;
    } rows[] = {
        {"a third oncoming car", 16, 2, 0, COP_NONE, false, false},
        {"a sixth car ahead", 24, 0, 5, COP_NONE, false, false},
        {"oncoming during a chase", 16, 0, 0, COP_CHASING, false, false},
        {"a radar during a chase", OBJ_RADAR, 0, 0, COP_TRIPPED, false, false},
        {"a car ahead while pulled over", 24, 0, 0, COP_ALONGSIDE, false, false},
        {"a car ahead in the demo", 24, 0, 0, COP_NONE, true, false},
        {"a car ahead while the police passes", 24, 0, 0, COP_PASSING, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        start();
        object_ahead(r.object);
        // The traffic objects used here have clear top bits, so their minimum is 0 and no random
        // value can refuse them. A refusal must come from the condition named in the row.
        next_rand_byte(0);
        for (int k = 0; k < r.oncoming; ++k) put_car(k, uint16_t(R + 100 - 10 * k));
        for (int k = 0; k < r.ahead; ++k) put_car(ONCOMING_SLOTS + k, uint16_t(R + 58 - 8 * k));
        dg_wb(DG_ONCOMING_COUNT, r.oncoming);
        dg_wb(DG_AHEAD_COUNT, r.ahead);
        dg_wb(DG_COP_STATE, r.cop_state);
        // Keeps the police well behind the player, away from the distances at which it would
        // change state by itself.
        dg_ww(DG_COP_SEG, uint16_t(R - 20));
        dg_ww(DG_DEMO_MODE, r.demo ? 2 : 0);   // 2: the demo without its perfect steering
        player_mph(1);
        sim_harness_step(0);
        EXPECT_EQ(dg_rb(DG_ONCOMING_COUNT), r.oncoming + (r.made && r.object == 16 ? 1 : 0));
        EXPECT_EQ(dg_rb(DG_AHEAD_COUNT), r.ahead + (r.made && r.object == 24 ? 1 : 0));
        EXPECT_EQ(dg_rw(DG_RADAR_SEG), 0);
        // The counter stays at 1 when creation is refused, so a refused object does not shift the
        // random sequence for later draws.
        EXPECT_EQ(dg_rw(DG_RAND8_COUNTER), r.made ? 0 : 1) << "rand8 is drawn only when all else allows";
    }
}

// The rows straddle both lane limits by one unit. A car ahead is hit up to lateral 108, an
// oncoming one from 37 upward, so between 37 and 108 the player is in the way of both.
TEST_F(SimTraffic, CarsInThePlayersWayAreHitAndOthersPassed) {
    const struct {
        const char* what;
        bool ahead;
        int16_t lateral;
        bool crash;
    } rows[] = {
        {"car ahead, player in its lane", true, 108, true},
        {"car ahead, player beside it", true, 109, false},
        {"oncoming, player in their own lane", false, 36, false},
        {"oncoming, player in its lane", false, 37, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        start();
        const int k = r.ahead ? ONCOMING_SLOTS : 0;
        // One segment is 90 sub-units, so the 90 mph step below brings the player level with this
        // car.
        put_car(k, uint16_t(R + 1));
        dg_wb(r.ahead ? DG_AHEAD_COUNT : DG_ONCOMING_COUNT, 1);
        dg_ww(DG_LATERAL, uint16_t(r.lateral));
        player_mph(90);   // exactly one segment
        sim_harness_step(0);
        ASSERT_EQ(dg_rw(DG_ROAD_SEG), R + 1);
        EXPECT_EQ(state(), r.crash ? DRIVE_CRASHED : DRIVE_DRIVING);
        if (r.crash) {
            // Being moved to the player's sub-position one segment on leaves the car exactly one
            // segment in front, wherever in the segment the collision happened.
            EXPECT_EQ(seg_of(k), R + 2) << "the car is put just ahead of the player";
            EXPECT_EQ(sub_of(k), dg_rs(DG_SEG_SUB));
        }
    }
}

// A passed car stays in the list instead of falling away. After two 90 mph steps the player is at
// R + 2, so the car that stood at R + 1 must now be at R - 4. Lateral 109 is the first value that
// clears it.
TEST_F(SimTraffic, APassedCarAheadIsHeldSixSegmentsBehind) {
    put_car(ONCOMING_SLOTS, uint16_t(R + 1));
    dg_wb(DG_AHEAD_COUNT, 1);
    dg_ww(DG_LATERAL, 109);
    player_mph(90);
    sim_harness_step(0);
    sim_harness_step(0);
    EXPECT_EQ(state(), DRIVE_DRIVING);
    EXPECT_EQ(seg_of(ONCOMING_SLOTS), dg_rw(DG_ROAD_SEG) - 6);
}

// Sub-positions count down within a segment: 50 mph from 0 gives -50, and adding 90 yields 40 in
// the next segment. Both lists use this arithmetic, but oncoming cars lower their segment while
// cars ahead raise it.
TEST_F(SimTraffic, TrafficMovesAndKeepsItsSpacing) {
    dg_ww(DG_TRAFFIC_SPEEDS, 50);
    put_car(0, uint16_t(R + 20));
    put_car(1, uint16_t(R + 15));
    dg_wb(DG_ONCOMING_COUNT, 2);
    put_car(ONCOMING_SLOTS, uint16_t(R + 30));
    put_car(ONCOMING_SLOTS + 1, uint16_t(R + 28));
    dg_wb(DG_AHEAD_COUNT, 2);
    sim_harness_step(0);
    // Oncoming cars come back one segment (sub-position 40); the first keeps 8
    // beyond where the second stood.
    EXPECT_EQ(seg_of(0), R + 23);
    // This car moves from R + 15 to R + 14, yet the first car's limit was 15 + 8 = 23. The spacing
    // of oncoming cars is thus measured from the next car's position before its own move.
    EXPECT_EQ(seg_of(1), R + 14);
    EXPECT_EQ(sub_of(1), 40);
    // Cars ahead go on one segment; the second keeps 6 behind the first.
    EXPECT_EQ(seg_of(ONCOMING_SLOTS), R + 31);
    EXPECT_EQ(sub_of(ONCOMING_SLOTS), 40);
    // Moving alone would bring this car to R + 29. The limit is 31 - 6 = 25, taken from the
    // leader's position after its move, unlike in the oncoming list.
    EXPECT_EQ(seg_of(ONCOMING_SLOTS + 1), R + 25);

    start();
    dg_ww(DG_TRAFFIC_SPEEDS, 100);
    put_car(ONCOMING_SLOTS, uint16_t(R + 30));
    dg_wb(DG_AHEAD_COUNT, 1);
    sim_harness_step(0);
    // The sum is 0 - 100 = -100, which needs two additions of 90 and leaves 80. A single
    // correction would leave an invalid negative sub-position.
    EXPECT_EQ(seg_of(ONCOMING_SLOTS), R + 32) << "below -90: two segments";
    EXPECT_EQ(sub_of(ONCOMING_SLOTS), 80);
}

// Dropping the farthest car ahead shifts the others down one slot and clears the last. The spare
// slot, the radar and the roadside object are filled beforehand to show that the shift stops at
// the end of the list.
TEST_F(SimTraffic, CarsLeftFarBehindOrFarAheadAreDropped) {
    const uint16_t spare[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    for (uint16_t i = 0; i < 4; ++i) dg_ww(uint16_t(DG_SPARE_SLOT + 2 * i), spare[i]);
    dg_ww(DG_RADAR_SEG, uint16_t(R + 30));
    dg_ww(DG_ROADSIDE_SEG, uint16_t(R + 10));
    dg_ww(DG_ROADSIDE_KIND, 0x0130);
    const uint16_t ahead[5] = {uint16_t(R + 61), uint16_t(R + 50), uint16_t(R + 40), uint16_t(R + 30),
                               uint16_t(R + 20)};
    // Every car gets its own kind, so the check below shows that whole slots moved and not just
    // their segments.
    for (int k = 0; k < 5; ++k) put_car(ONCOMING_SLOTS + k, ahead[k], uint16_t(40 * (5 + k)));
    dg_wb(DG_AHEAD_COUNT, 5);
    put_car(0, uint16_t(R - 30));
    put_car(1, uint16_t(R - 41));
    dg_wb(DG_ONCOMING_COUNT, 2);
    sim_harness_step(0);

    EXPECT_EQ(dg_rb(DG_AHEAD_COUNT), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(seg_of(ONCOMING_SLOTS + k), ahead[k + 1]);
        EXPECT_EQ(kind_of(ONCOMING_SLOTS + k), 40 * (6 + k));
    }
    // The vacated slot must be zero. A shift that read one slot too far would bring in the spare
    // slot's pattern here.
    EXPECT_EQ(seg_of(ONCOMING_SLOTS + 4), 0);
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(dg_rw(uint16_t(DG_SPARE_SLOT + 2 * i)), spare[i]);
    EXPECT_EQ(dg_rw(DG_RADAR_SEG), R + 30);
    EXPECT_EQ(dg_rw(DG_ROADSIDE_SEG), R + 10);
    EXPECT_EQ(dg_rw(DG_ROADSIDE_KIND), 0x0130);
    // The last oncoming car, 41 behind, is dropped.
    EXPECT_EQ(dg_rb(DG_ONCOMING_COUNT), 1);
    EXPECT_EQ(seg_of(1), 0);
    EXPECT_EQ(seg_of(0), R - 30);

    // Together with the car at R - 41 above, this fixes the limit: a distance of 40 stays, 41
    // goes.
    start();
    put_car(0, uint16_t(R - 40));
    dg_wb(DG_ONCOMING_COUNT, 1);
    sim_harness_step(0);
    EXPECT_EQ(dg_rb(DG_ONCOMING_COUNT), 1) << "40 behind is kept";
}

// Both steps cover one segment. The object survives the first, which ends level with it, and is
// cleared by the second, when it is one segment behind.
TEST_F(SimTraffic, ARoadsideObjectLeftBehindIsDropped) {
    dg_ww(DG_ROADSIDE_SEG, uint16_t(R + 1));
    player_mph(90);
    sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_ROADSIDE_SEG), R + 1) << "level with the player";
    sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_ROADSIDE_SEG), 0);
}

TEST_F(SimTraffic, TheRadarTripsAtExactlyTheTrapSpeed) {
    // The index is a byte offset into a table of words, hence 0, 2 and 4. The comparison uses the
    // full 1/256 mph value: 8960 is exactly 35 mph and trips, while 8959 does not.
    const struct {
        uint16_t limit_index, speed;
        bool tripped;
    } rows[] = {{0, 8960, true}, {0, 8959, false}, {2, 9000, true}, {2, 8999, false}, {4, 0xFFFF, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.limit_index << " " << r.speed);
        start();
        dg_ww(DG_TRAP_SPEEDS, 8960);
        dg_ww(DG_TRAP_SPEEDS + 2, 9000);
        dg_ww(DG_TRAP_SPEEDS + 4, 0xFF00);   // unsigned: 0xFFFF is above
        dg_ww(DG_LIMIT_INDEX, r.limit_index);
        dg_ww(DG_RADAR_SEG, uint16_t(R + 9));
        dg_ww(DG_SPEED, r.speed);
        dg_ww(DG_SEG_SUB, 89);
        sim_harness_step(0);   // stays in its segment: the trap is 9 ahead
        EXPECT_EQ(cop(), COP_NONE) << "more than 8 segments before the trap";
        // The distance is set from the current segment, not from R, and speed and sub-position are
        // written again because the first step may have changed them.
        dg_ww(DG_RADAR_SEG, uint16_t(dg_rw(DG_ROAD_SEG) + 8));
        dg_ww(DG_SPEED, r.speed);
        dg_ww(DG_SEG_SUB, 89);
        sim_harness_step(0);
        EXPECT_EQ(cop(), r.tripped ? COP_TRIPPED : COP_NONE);
    }
}

// The player ends at R + 1, so the police starts at R - 9. The cars at R + 30 and about R - 4 are
// in front of it and the one at R - 20 is not, which makes the slot index 2.
TEST_F(SimTraffic, PassingATrippedRadarStartsTheChase) {
    put_car(ONCOMING_SLOTS, uint16_t(R + 30));
    put_car(ONCOMING_SLOTS + 1, uint16_t(R - 4));    // passed: held behind, still ahead of the police
    put_car(ONCOMING_SLOTS + 2, uint16_t(R - 20));   // behind the police's start
    dg_wb(DG_AHEAD_COUNT, 3);
    dg_wb(DG_COP_STATE, COP_TRIPPED);
    dg_ww(DG_RADAR_SEG, R);
    // These leftovers are deliberately non-zero, so the zeros expected below prove that starting a
    // chase resets them.
    dg_ww(DG_COP_LATERAL, 5);
    dg_ww(DG_COP_SUB, 5);
    dg_wb(DG_COP_TIMER, 5);
    player_mph(90);
    sim_harness_step(0);
    const uint16_t seg = dg_rw(DG_ROAD_SEG);
    EXPECT_EQ(dg_rw(DG_RADAR_SEG), 0);
    EXPECT_EQ(cop(), COP_CHASING);
    EXPECT_EQ(dg_rw(DG_COP_SEG), seg - 10);
    EXPECT_EQ(dg_rw(DG_COP_SPEED), 60);
    EXPECT_EQ(dg_rb(DG_COP_SLOT), 2);
    EXPECT_EQ(dg_rw(DG_COP_LATERAL), 0);
    EXPECT_EQ(dg_rw(DG_COP_SUB), 0);
    EXPECT_EQ(dg_rb(DG_COP_TIMER), 0);
    EXPECT_EQ(dg_rw(DG_COP_DRAW_INDEX), 10);

    // Without the tripped state, passing clears the radar just the same but leaves the police
    // idle.
    start();
    dg_ww(DG_RADAR_SEG, R);
    player_mph(90);
    sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_RADAR_SEG), 0);
    EXPECT_EQ(cop(), COP_NONE) << "an untripped radar passed";
}

// The step that starts the chase already shows 60, so entry i is 60 + 2 * i. Entry 29 reaches 118
// and later ones stay there. The average on the way up is 89, close enough to the player's 90 to
// keep the state unchanged for all 32 steps.
TEST_F(SimTraffic, ThePoliceGainsTwoMphAStepUpTo118) {
    dg_wb(DG_COP_STATE, COP_TRIPPED);
    dg_ww(DG_RADAR_SEG, R);
    player_mph(90);   // as fast on average as the police: it neither catches up nor drops back
    std::vector<uint16_t> speeds;
    for (int i = 0; i < 32; ++i) {
        sim_harness_step(0);
        ASSERT_EQ(cop(), COP_CHASING) << i;
        speeds.push_back(dg_rw(DG_COP_SPEED));
    }
    for (int i = 0; i < 32; ++i) EXPECT_EQ(speeds[size_t(i)], i < 30 ? 60 + 2 * i : 118) << i;
}

TEST_F(SimTraffic, ThePoliceTailsThePlayerThenPullsAlongside) {
    // The patience drops by one for each step of tailing, so 5 lasts five steps. A standing player
    // ends the tailing in one step, however much patience is left.
    const struct {
        uint16_t mph;
        uint8_t patience;
        int steps;
    } rows[] = {{90, 5, 5}, {0, 100, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mph);
        start();
        dg_wb(DG_COP_STATE, COP_CHASING);
        dg_ww(DG_COP_SEG, uint16_t(R - 3));
        dg_ww(DG_COP_SPEED, 118);
        dg_wb(DG_COP_PATIENCE, r.patience);
        player_mph(r.mph);
        int steps = 0;
        while (cop() == COP_CHASING && steps < 200) {
            sim_harness_step(0);
            ++steps;
            // At 118 mph the police would overrun the player. It is held at the player's segment
            // less three, with the same sub-position, so the gap is exact.
            EXPECT_EQ(dg_rw(DG_COP_SEG), dg_rw(DG_ROAD_SEG) - 3) << "rides three segments behind";
            EXPECT_EQ(dg_rw(DG_COP_SUB), dg_rw(DG_SEG_SUB));
        }
        EXPECT_EQ(steps, r.steps);
        EXPECT_EQ(cop(), COP_ALONGSIDE);
    }
    // While the police is still farther back, the patience is set to its full 120, so the
    // countdown begins only once it has caught up.
    start();
    dg_wb(DG_COP_STATE, COP_CHASING);
    dg_ww(DG_COP_SEG, uint16_t(R - 20));
    dg_ww(DG_COP_SPEED, 60);
    sim_harness_step(0);
    EXPECT_EQ(dg_rb(DG_COP_PATIENCE), 120) << "still closing in";
}

// With one car in front of it, the police moves from R - 10 to R - 9, three segments behind that
// car, and changes to passing. The oncoming car at R + 30 then holds the manoeuvre at timer 0.
TEST_F(SimTraffic, ThePolicePassesACarAheadOfItWhenTheOncomingLaneIsClear) {
    put_car(ONCOMING_SLOTS, uint16_t(R - 6));   // a car the player has passed
    dg_wb(DG_AHEAD_COUNT, 1);
    put_car(0, uint16_t(R + 30));
    dg_wb(DG_ONCOMING_COUNT, 1);
    dg_wb(DG_COP_STATE, COP_CHASING);
    dg_ww(DG_COP_SEG, uint16_t(R - 10));
    dg_ww(DG_COP_SPEED, 60);
    dg_wb(DG_COP_SLOT, 1);
    sim_harness_step(0);
    ASSERT_EQ(cop(), COP_PASSING);
    EXPECT_EQ(dg_rw(DG_COP_SEG), R - 9);
    for (int i = 0; i < 5; ++i) sim_harness_step(0);
    EXPECT_EQ(dg_rb(DG_COP_TIMER), 0) << "waits while a car comes the other way";
    dg_wb(DG_ONCOMING_COUNT, 0);
    int steps = 0;
    while (cop() == COP_PASSING && steps < 100) {
        sim_harness_step(0);
        ++steps;
        const uint8_t t = dg_rb(DG_COP_TIMER);
        // The finishing step resets the timer and returns to the chase, so the formulas hold only
        // while the state is still passing.
        if (cop() == COP_PASSING) {
            // The timer alone drives the manoeuvre: the distance closes by one segment every eight
            // steps, from three behind at 0 to level at 24, and the same timer indexes the
            // sideways path.
            EXPECT_EQ(dg_rw(DG_COP_SEG), R - 6 - 3 + t / 8);
            EXPECT_EQ(dg_rw(DG_COP_LATERAL), dg_rb(uint16_t(DG_COP_PATH + t)));
        }
    }
    EXPECT_EQ(steps, 24);
    EXPECT_EQ(cop(), COP_CHASING);
    // The overtaken car is no longer in front of the police, so the slot index drops from 1 to 0.
    EXPECT_EQ(dg_rb(DG_COP_SLOT), 0);
    EXPECT_EQ(dg_rb(DG_COP_TIMER), 0);
}

// Up is held during every step, so an unchanged speed at the end shows that the throttle was
// ignored. The player also gives no steering, yet is moved to the shoulder.
TEST_F(SimTraffic, AlongsideTakes48StepsWithTheThrottleBlocked) {
    sim_harness_engage(1);
    player_mph(30);
    dg_ww(DG_LATERAL, 0);
    dg_wb(DG_COP_STATE, COP_ALONGSIDE);
    dg_wb(DG_COP_TIMER, 0);
    int steps = 0;
    while (cop() == COP_ALONGSIDE && steps < 100) {
        sim_harness_step(DIR_UP);
        ++steps;
        const uint8_t t = dg_rb(DG_COP_TIMER);
        // On the last step the timer is reloaded with 60 for the next state, which would make the
        // position formula below meaningless.
        if (cop() != COP_ALONGSIDE) break;
        // The police slides from three segments behind at timer 0 past the player at 24. At 48 it
        // would be three ahead, where the stopping state takes over.
        EXPECT_EQ(dg_rw(DG_COP_SEG), dg_rw(DG_ROAD_SEG) + t / 8 - 3);
        EXPECT_EQ(dg_rw(DG_COP_LATERAL), dg_rb(uint16_t(DG_COP_PATH + t)));
        EXPECT_EQ(dg_rw(DG_COP_SUB), dg_rw(DG_SEG_SUB));
    }
    EXPECT_EQ(steps, 48);
    EXPECT_EQ(cop(), COP_STOPPING);
    EXPECT_EQ(dg_rb(DG_COP_TIMER), 60);
    EXPECT_EQ(dg_rw(DG_COP_SPEED), 35);
    EXPECT_EQ(dg_rw(DG_SPEED), 30 * 256) << "no throttle";
    EXPECT_GE(dg_rs(DG_LATERAL), -149);
    EXPECT_LE(dg_rs(DG_LATERAL), -101) << "steered to the shoulder";
}

// Every step of the wait lowers the timer but not the speed. At 35 against 30 mph the gap grows by
// 300 units in 60 steps, a little over three segments, so the limit of 13 ahead does not
// interfere. Only the step after the timer has reached 0 starts to slow the car.
TEST_F(SimTraffic, TheStoppingPoliceWaits60StepsThenSlows) {
    sim_harness_engage(1);
    player_mph(30);
    dg_wb(DG_COP_STATE, COP_STOPPING);
    dg_wb(DG_COP_TIMER, 60);
    dg_ww(DG_COP_SEG, uint16_t(R + 3));
    dg_ww(DG_COP_SPEED, 35);
    for (int i = 1; i <= 60; ++i) {
        sim_harness_step(0);
        ASSERT_EQ(dg_rb(DG_COP_TIMER), 60 - i);
        ASSERT_EQ(dg_rw(DG_COP_SPEED), 35);
    }
    sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_COP_SPEED), 34);
    sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_COP_SPEED), 33);
    EXPECT_EQ(cop(), COP_STOPPING);
}

// At 100 mph one step covers more than the segment that separates the police from its limit, so it
// is held at R + 13 and takes the player's speed of 0. The timer falls 2, 1, 0, and the third step
// finds both timer and speed at zero and changes to leaving.
TEST_F(SimTraffic, APoliceCarHeldForAStandingPlayerStopsAndLeaves) {
    dg_wb(DG_COP_STATE, COP_STOPPING);
    dg_wb(DG_COP_TIMER, 2);
    dg_ww(DG_COP_SEG, uint16_t(R + 12));
    dg_ww(DG_COP_SPEED, 100);
    sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_COP_SEG), R + 13) << "held 13 ahead";
    EXPECT_EQ(dg_rw(DG_COP_SPEED), 0) << "at the player's speed";
    sim_harness_step(0);
    sim_harness_step(0);
    EXPECT_EQ(cop(), COP_LEAVING);
    EXPECT_EQ(dg_rb(DG_COP_TIMER), 60);
    // It stands for 60 steps, then drives off, and is gone beyond 60 segments.
    for (int i = 0; i < 60; ++i) sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_COP_SEG), R + 13);
    EXPECT_EQ(dg_rw(DG_COP_SPEED), 0);
    sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_COP_SPEED), 1);
    int steps = 0;
    while (cop() != COP_NONE && steps < 400) {
        sim_harness_step(0);
        ++steps;
    }
    EXPECT_EQ(cop(), COP_NONE);
    // The segment keeps its last value after the police is gone, so the distance at which it
    // vanished can still be read.
    EXPECT_GT(int16_t(dg_rw(DG_COP_SEG) - dg_rw(DG_ROAD_SEG)), 60);
    sim_harness_step(DIR_UP);
    EXPECT_EQ(dg_rw(DG_RPM), 1600) << "the throttle works again";
}

// The player gains 25 units a step on a lead of 270, so they meet within about eleven steps, while
// the police is still in its 60-step wait at constant speed.
TEST_F(SimTraffic, DrivingIntoTheStoppingPoliceCarEndsTheGame) {
    sim_harness_engage(1);
    player_mph(60);
    dg_ww(DG_LIVES, 3);
    dg_wb(DG_COP_STATE, COP_STOPPING);
    dg_wb(DG_COP_TIMER, 60);
    dg_ww(DG_COP_SEG, uint16_t(R + 3));
    dg_ww(DG_COP_SPEED, 35);
    int steps = 0;
    while (state() == DRIVE_DRIVING && steps < 100) {
        sim_harness_step(0);
        ++steps;
    }
    EXPECT_EQ(state(), DRIVE_CRASHED);
    // The lives go from 3 straight to 1, not to 2, which sets this crash apart from one that costs
    // a single life.
    EXPECT_EQ(dg_rw(DG_LIVES), 1);
    EXPECT_EQ(dg_rw(DG_COP_SEG), dg_rw(DG_ROAD_SEG) + 1);
    EXPECT_EQ(dg_rw(DG_COP_SUB), dg_rw(DG_SEG_SUB));
}

// The distance of 500 is the probe: a leaving police car is removed beyond 60 segments, so both
// the state and the segment must come through the step untouched.
TEST_F(SimTraffic, AStateWithoutAHandlerDoesNothing) {
    dg_wb(DG_COP_STATE, COP_TRIPPED);
    dg_ww(DG_COP_SEG, uint16_t(R + 500));   // would be gone if a handler ran
    sim_harness_step(0);
    EXPECT_EQ(cop(), COP_TRIPPED);
    EXPECT_EQ(dg_rw(DG_COP_SEG), R + 500);
}

TEST_F(SimTraffic, WithTheCopsFeatureThePoliceStartsFurtherBackAtTheStagesSpeed) {
    ASSERT_TRUE(amiga_parse("cops"));
    dg_wb(DG_COP_STATE, COP_TRIPPED);
    dg_ww(DG_RADAR_SEG, R);
    player_mph(90);
    sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_COP_SEG), dg_rw(DG_ROAD_SEG) - 30);
    // The stage number sets the speed: 108 + 4 * 3 = 120. That is above the usual ceiling of 118,
    // so the next step must neither accelerate nor clamp it.
    EXPECT_EQ(dg_rw(DG_COP_SPEED), 108 + 4 * 3);
    sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_COP_SPEED), 120) << "the chase keeps its speed";

    start();
    ASSERT_TRUE(amiga_parse("cops"));
    dg_wb(DG_COP_STATE, COP_ALONGSIDE);
    // One step short of the end, so a single step completes the manoeuvre. The police then stands
    // 13 segments ahead instead of the usual 3.
    dg_wb(DG_COP_TIMER, 47);
    sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_COP_SEG), dg_rw(DG_ROAD_SEG) + 13);
    EXPECT_EQ(cop(), COP_STOPPING);
}

// Both halves run the same position with and without the feature, and only the feature may change
// the outcome. The wider road data alone must still lead to a crash.
TEST_F(SimTraffic, WideRoadsMoveTheRightEdgeAndTheLaneOfTheCarsAhead) {
    dg_wb(uint16_t(DG_ROAD_TYPES + ROAD_TYPE_WIDTH), 9);   // type 0 twice as wide: 540 more room
    for (const char* features : {"", "wide-roads"}) {
        SCOPED_TRACE(features);
        const bool wide = *features != 0;
        start();
        dg_wb(uint16_t(DG_ROAD_TYPES + ROAD_TYPE_WIDTH), 9);
        ASSERT_TRUE(amiga_parse(features));
        // Negative lateral values lie on the right, away from the oncoming lane. At -1000 the
        // player is beyond the normal edge but within the additional 540 units.
        dg_ww(DG_HEADING, uint16_t(-256));
        dg_ww(DG_LATERAL, uint16_t(-1000));
        player_mph(1);
        sim_harness_step(0);
        EXPECT_EQ(state(), wide ? DRIVE_DRIVING : DRIVE_CRASHED);

        start();
        dg_wb(uint16_t(DG_ROAD_TYPES + ROAD_TYPE_WIDTH), 9);
        ASSERT_TRUE(amiga_parse(features));
        put_car(ONCOMING_SLOTS, uint16_t(R + 1));
        dg_wb(DG_AHEAD_COUNT, 1);
        player_mph(90);
        sim_harness_step(0);   // lateral -117: in the lane, or beside it on the wide road
        EXPECT_EQ(state(), wide ? DRIVE_DRIVING : DRIVE_CRASHED);
    }
}

// Random contents make a missed, misplaced or overlong copy visible, and the fixed seed makes a
// failure repeatable. No stage is loaded, since the snapshot works on any memory contents.
TEST(SimSnapshot, CopiesExactlyItsRanges) {
    std::mt19937 rng(12);
    for (uint32_t i = 0; i < 0x10000; ++i) mem[MEM_DGROUP_BASE + i] = uint8_t(rng());
    std::vector<uint8_t> before(mem + MEM_DGROUP_BASE, mem + MEM_DGROUP_BASE + 0x10000);
    snapshot_sim_state();
    // The expected image is built from the old contents, so every source range is taken as it was
    // before the snapshot wrote anything.
    std::vector<uint8_t> expect = before;
    auto copy = [&](uint16_t to, uint16_t from, uint16_t n) {
        for (uint16_t i = 0; i < n; ++i) expect[size_t(to + i)] = before[size_t(from + i)];
    };
    copy(DG_SNAP_SLOTS, DG_CAR_SLOTS, DG_SNAP_SLOTS_SIZE);
    copy(DG_SNAP_COUNTS, DG_ONCOMING_COUNT, 2);
    copy(DG_SNAP_COP_STATE, DG_COP_STATE, 1);
    copy(DG_SNAP_COP_SEG, DG_COP_SEG, 2);
    copy(DG_SNAP_COP_LATERAL, DG_COP_LATERAL, 2);
    copy(DG_SNAP_COP_SUB, DG_COP_SUB, 2);
    copy(DG_SNAP_ROAD_SEG, DG_ROAD_SEG, 2);
    // The player's segment is copied to two separate places, and both must hold the same word.
    copy(DG_SNAP_ROAD_SEG2, DG_ROAD_SEG, 2);
    copy(DG_SNAP_SEG_SUB, DG_SEG_SUB, 2);
    const std::vector<uint8_t> after(mem + MEM_DGROUP_BASE, mem + MEM_DGROUP_BASE + 0x10000);
    // Comparing the whole 64 KiB also catches writes outside the listed ranges. The assertion
    // stops at the first difference and prints its offset in hexadecimal.
    for (uint32_t i = 0; i < 0x10000; ++i) ASSERT_EQ(after[i], expect[i]) << std::hex << "DG:" << i;
    // The named places of the copy: the radar and the roadside object.
    EXPECT_EQ(dg_rw(DG_SNAP_RADAR_SEG), uint16_t(before[DG_RADAR_SEG] | before[DG_RADAR_SEG + 1] << 8));
    // These words have no copy of their own in the list above. They arrive with the block that
    // starts at the car slots, so shortening that block would lose them.
    EXPECT_EQ(dg_rw(DG_SNAP_ROADSIDE_SEG), uint16_t(before[DG_ROADSIDE_SEG] | before[DG_ROADSIDE_SEG + 1] << 8));
    EXPECT_EQ(dg_rw(DG_SNAP_ROADSIDE_KIND), uint16_t(before[DG_ROADSIDE_KIND] | before[DG_ROADSIDE_KIND + 1] << 8));
}

}  // namespace
