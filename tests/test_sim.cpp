// The driving simulation's car: engine, gearbox, pedals, steering, the drift
// across the road and its edges, the skid test, the end of the road and the
// demo, driven step by step on the harness.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/input.h"
#include "platform/mem.h"
#include "platform/timer.h"
#include "port/sim.h"
#include "sim_harness.h"

namespace {

// Drive directions of the drive code.
constexpr uint16_t DIR_UP = 1;
constexpr uint16_t DIR_RIGHT = 3;
constexpr uint16_t DIR_DOWN = 5;
constexpr uint16_t DIR_LEFT = 7;
constexpr uint16_t BUTTON = DRIVE_FIRE;

// These are the car indices passed to sim_harness_load through start; the tests that work the
// stick between several gears, or the gate, load BRAVO.
constexpr int ALPHA = 0, BRAVO = 1;

// Each test begins on a freshly loaded ALPHA. Table-driven tests call start again for every row,
// so that speed, engine, gear and squeal left by one row cannot leak into the next; anything a row
// changes must therefore be written after start.
class Sim : public ::testing::Test {
protected:
    void SetUp() override { start(ALPHA); }
    static void start(int car) {
        sim_harness_load(car);
        sim_harness_start_stage(3);
    }
    static void no_drag() { sim_harness_no_drag(); }
    static void engage(uint8_t gear) { sim_harness_engage(gear); }
    // A stick entry is four bytes, the x word and then the y word. The low entries are indexed by
    // gear, with 0 for neutral; the gate positions have their own entries from 7 on, as the
    // joystick test below reads them.
    static void set_stick(uint8_t entry, uint16_t x, uint16_t y) {
        dg_ww(uint16_t(DG_CAR_STICK + 4 * entry), x);
        dg_ww(uint16_t(DG_CAR_STICK + 4 * entry + 2), y);
    }
    // Places the knob itself, not its target. A shift travels from wherever the knob stands, so a
    // test that engages a gear directly must also call this, or the travel would start from
    // another gear's place.
    static void put_stick_at(uint8_t entry) {
        dg_ww(DG_KNOB_X, dg_rw(uint16_t(DG_CAR_STICK + 4 * entry)));
        dg_ww(DG_KNOB_Y, dg_rw(uint16_t(DG_CAR_STICK + 4 * entry + 2)));
    }
    static uint8_t state() { return dg_rb(DG_DRIVE_STATE); }
};

// The engine idles at 800, so the first step cannot fall and gives 800 + 800 = 1600; each later
// one nets 800 - 300 = 500. The tenth step reaches 5600 - 300 + 800 = 6100, past the red line of
// 6000, and only then does the state change.
TEST_F(Sim, GasInNeutralRevsTheEngineAndBlowsItAboveTheRedLine) {
    // Each step the free engine first falls by 300 (not below 800), then the gas adds 800.
    for (uint16_t rpm : {1600, 2100, 2600, 3100, 3600, 4100, 4600, 5100, 5600}) {
        sim_harness_step(DIR_UP);
        EXPECT_EQ(dg_rw(DG_RPM), rpm);
        EXPECT_EQ(state(), DRIVE_DRIVING) << rpm;
    }
    EXPECT_EQ(dg_rw(DG_SPEED), 0) << "gas in neutral does not move the car";
    sim_harness_step(DIR_UP);
    EXPECT_EQ(dg_rw(DG_RPM), 6100);
    EXPECT_EQ(state(), DRIVE_CRASHED);
}

// A harness step is eight timer ticks, with the simulation step on the last one. The smoothing of
// that last tick still sees the old engine speed, so the needle lags a whole step behind: 800
// after the first call, 1312 after the second.
TEST_F(Sim, TheTachometerFollowsTheEngineBySixtyFourATick) {
    sim_harness_step(DIR_UP);   // the step at the eighth tick revs to 1600
    EXPECT_EQ(dg_rw(DG_RPM_SHOWN), 800);
    sim_harness_step(DIR_UP);   // eight ticks of smoothing, then the step
    EXPECT_EQ(dg_rw(DG_RPM_SHOWN), 800 + 8 * 64);
    // The tone table holds one word for every 64 of the shown engine speed: 1312 >> 6 = 20, so the
    // word at byte 40. The tone follows the needle, not the true engine speed.
    EXPECT_EQ(dg_rw(DG_ENGINE_TONE), dg_rw(uint16_t(DG_ENGINE_TONES + 2 * ((800 + 8 * 64) >> 6))));
    EXPECT_EQ(dg_rw(DG_TICK_COUNT), 2 * SIM_TICKS_PER_STEP);
}

// The engine speed is compared with the speed the road would give it, which is never taken below
// 800. In first, 4400 - 800 = 3600 is over the 3500 limit and throws the car to 30 mph (7680). The
// other way, 15360 / 4 = 3840 is 3040 above an engine at 800, which costs 5 mph (1280) and a short
// squeal; 2440 costs nothing.
TEST_F(Sim, ReleasingTheClutchPutsTheEngineBackOnTheRoad) {
    no_drag();
    const struct {
        const char* what;
        uint8_t gear;
        uint16_t speed, rpm;
        uint16_t speed_after;
        uint8_t squeal_after;   // after this step's count-down
    } rows[] = {
        {"dump in first, engine 3600 above the road", 1, 0, 4400, 7680, 17},
        {"3500 above is no dump", 1, 0, 4300, 0, 0},
        {"no dump outside first", 2, 0, 4400, 0, 0},
        {"engine forced 3040 faster", 1, 15360, 800, 15360 - 1280, 2},
        {"engine forced 2440 faster", 1, 15360, 1400, 15360, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        start(ALPHA);
        no_drag();
        engage(r.gear);
        dg_ww(DG_SPEED, r.speed);
        dg_ww(DG_RPM, r.rpm);
        // The clutch is set by hand and the step carries no button, so this single step is the
        // release.
        dg_wb(DG_CLUTCH, 1);
        sim_harness_step(0);
        EXPECT_EQ(dg_rw(DG_SPEED), r.speed_after);
        EXPECT_EQ(dg_rb(DG_SQUEAL_TIMER), r.squeal_after);
        EXPECT_EQ(dg_rb(DG_CLUTCH), 0);
        if (r.squeal_after) { EXPECT_EQ(dg_rw(DG_EFFECT_TONE), TONE_SQUEAL); }
    }
}

// The button alone only opens the clutch: the engine runs free, 5000 - 300 = 4700, while the gear
// stays in. On release it snaps to 15360 / 4 = 3840; the gap of 860 is too small for a jump or a
// loss of speed.
TEST_F(Sim, TheButtonWithoutADirectionChangesNoGear) {
    no_drag();
    engage(1);
    dg_ww(DG_SPEED, 15360);
    dg_ww(DG_RPM, 5000);
    sim_harness_step(BUTTON);
    EXPECT_EQ(dg_rb(DG_GEAR), 1);
    EXPECT_EQ(dg_rb(DG_SHIFTING), 0);
    EXPECT_EQ(dg_rb(DG_CLUTCH), 1);
    EXPECT_EQ(dg_rw(DG_RPM), 4700) << "the free engine falls";
    sim_harness_step(0);
    EXPECT_EQ(dg_rb(DG_CLUTCH), 0);
    EXPECT_EQ(dg_rw(DG_RPM), 15360 / 4) << "released in gear, the engine turns with the road";
}

// The step counts come from the stick places set below, at 6 units a step along one axis at a
// time. From 2 to 3 the knob goes from y 54 to the neutral row at 30 (4 steps), from x 48 to 72
// (4), then up to y 6 (4): 12 in all.
TEST_F(Sim, TheStickTravelsTheGateSixUnitsAStep) {
    const struct {
        uint8_t from;
        uint16_t code;
        uint8_t to;
        int steps;
    } rows[] = {
        {0, DIR_UP | BUTTON, 1, 6},     // left 2, up 4
        {1, DIR_DOWN | BUTTON, 0, 6},   // down 4, right 2
        {2, DIR_DOWN | BUTTON, 1, 8},   // straight up the column
        {2, DIR_UP | BUTTON, 3, 12},    // up to neutral, across, up
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.from) << " -> " << int(r.to));
        start(BRAVO);
        set_stick(0, 60, 30);
        set_stick(1, 48, 6);
        set_stick(2, 48, 54);
        set_stick(3, 72, 6);
        engage(r.from);
        put_stick_at(r.from);
        int steps = 0;
        uint16_t code = r.code;
        // The shift code is given for one step only; the stick must finish its travel without
        // further input. The bound of 100 keeps a shift that never ends from hanging the test.
        do {
            sim_harness_step(code);
            code = 0;
            ++steps;
        } while (dg_rb(DG_SHIFTING) && steps < 100);
        EXPECT_EQ(steps, r.steps);
        EXPECT_EQ(dg_rb(DG_GEAR), r.to);
        EXPECT_EQ(dg_rw(DG_KNOB_X), dg_rw(uint16_t(DG_CAR_STICK + 4 * r.to)));
        EXPECT_EQ(dg_rw(DG_KNOB_Y), dg_rw(uint16_t(DG_CAR_STICK + 4 * r.to + 2)));
        EXPECT_EQ(dg_rb(DG_CLOCK_RUNNING), 1);
        // The ratio is compared for real gears only; a shift into neutral makes no promise about
        // it.
        if (r.to != 0) { EXPECT_EQ(dg_rw(DG_GEAR_RATIO), dg_rw(uint16_t(DG_CAR_RATIOS + 2 * r.to))); }
    }
}

// Forty steps leave time for more than one shift, so only the latch keeps the held button from
// going on to second.
TEST_F(Sim, AHeldShiftButtonShiftsOnce) {
    start(BRAVO);
    int steps = 0;
    while (steps < 40) {
        sim_harness_step(DIR_UP | BUTTON);
        ++steps;
    }
    EXPECT_EQ(dg_rb(DG_GEAR), 1) << "one gear per press";
    EXPECT_EQ(dg_rb(DG_SHIFT_LATCHED), 1);
}

TEST_F(Sim, ADownshiftTooLowForTheSpeedTakesFiveMphOff) {
    start(BRAVO);
    no_drag();
    engage(2);
    put_stick_at(2);
    dg_ww(DG_SPEED, 80 * 256);
    // The ratio is a fraction of 65536, so speed times ratio, shifted down by 16, is the engine
    // speed that matches the road. Starting matched means that the loss of speed comes from the
    // lower gear alone.
    dg_ww(DG_RPM, uint16_t((80u * 256 * dg_rw(DG_GEAR_RATIO)) >> 16));
    sim_harness_step(DIR_DOWN | BUTTON);
    while (dg_rb(DG_SHIFTING)) sim_harness_step(0);
    // DG_GEAR already names the new gear while the stick is still moving, so the loop has to wait
    // on DG_SHIFTING; the speed and engine corrections are made when the travel ends.
    EXPECT_EQ(dg_rb(DG_GEAR), 1);
    // 75 mph, then the brake of the same step.
    EXPECT_EQ(dg_rw(DG_SPEED), 75 * 256 - 772);
    EXPECT_EQ(dg_rw(DG_RPM), uint16_t(((75u * 256 - 772) * 0x4000) >> 16));
    EXPECT_EQ(dg_rb(DG_SQUEAL_TIMER), 2);
}

TEST_F(Sim, EngagingFirstWithTheEngineRacingJumpsThirtyMph) {
    no_drag();
    // The red line is raised first, since 8000 would otherwise blow the engine before the gear is
    // in.
    dg_ww(DG_CAR_RED_LINE, 9000);
    dg_ww(DG_RPM, 8000);
    sim_harness_step(DIR_UP | BUTTON);
    while (dg_rb(DG_SHIFTING)) sim_harness_step(0);
    // The free engine fell 5 x 300 to 6500 on the way: 5700 above the road.
    EXPECT_EQ(dg_rw(DG_SPEED), 30 * 256 - 772);
    EXPECT_EQ(dg_rb(DG_SQUEAL_TIMER), 17);
}

TEST_F(Sim, FirstGearPullsHalfAsHardAgain) {
    // Same ratio and torque in gears 1 and 2: force 128 x 64 = 8192, in first 12288.
    const struct {
        uint8_t gear;
        uint16_t gain;
    } rows[] = {{1, 192}, {2, 128}};
    // Both rows must use one ratio, so gear 2 is given first's 0x4000 before it is engaged. The
    // speed gained is the force divided by 64: 8192 gives 128 and 12288 gives 192.
    for (const auto& r : rows) {
        start(ALPHA);
        no_drag();
        dg_ww(uint16_t(DG_CAR_RATIOS + 4), 0x4000);
        engage(r.gear);
        dg_ww(DG_SPEED, 1000);
        sim_harness_step(DIR_UP);
        EXPECT_EQ(dg_rw(DG_SPEED), 1000 + r.gain) << int(r.gear);
    }
}

// The drag table has one byte for each 1024 of speed, hence entry 20 at 20 * 1024. The step in
// gear must leave the speed untouched, because the neutral step then starts from the same value.
TEST_F(Sim, CoastingInGearHoldsTheSpeedAndFreeRollingLosesTheDrag) {
    engage(1);
    dg_ww(DG_SPEED, 20 * 1024);   // drag entry 20
    sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_SPEED), 20 * 1024);
    engage(0);
    sim_harness_step(0);
    EXPECT_EQ(dg_rw(DG_SPEED), 20 * 1024 - dg_rb(uint16_t(DG_DRAG + 20)));
}

TEST_F(Sim, TheBrakeTakes772AStepAndStopsAtZero) {
    engage(1);
    dg_ww(DG_SPEED, 2000);
    sim_harness_step(DIR_DOWN);
    EXPECT_EQ(dg_rw(DG_SPEED), 2000 - 772);
    EXPECT_EQ(dg_rw(DG_LONG_LOAD), 772);
    // The speed goes from 1228 to 456, and the third brake would take it to -316; it must stop at
    // 0, as an unsigned speed would wrap to a very high one.
    sim_harness_step(DIR_DOWN);
    sim_harness_step(DIR_DOWN);
    EXPECT_EQ(dg_rw(DG_SPEED), 0);
}

// Steering moves the heading 230 a step towards the road's own and 115 a step away from it,
// stopping exactly on the road's heading when a step would pass it: -80 + 230 gives 0, not 150.
// With curve 640 that heading is -640, so -460 goes to -640 and then -755. The limit is 3776
// either way, and without steering the heading holds.
TEST_F(Sim, SteeringTurnsTheHeadingQuicklyBackToTheRoadsAndSlowlyBeyond) {
    // Positive steering (left) raises the heading.
    const struct {
        int16_t heading, curve;
        uint16_t code;
        std::vector<int16_t> headings;
    } rows[] = {
        {-1000, 0, DIR_LEFT, {-770, -540, -310, -80, 0, 115, 230}},
        {1000, 0, DIR_RIGHT, {770, 540, 310, 80, 0, -115, -230}},
        {3700, 0, DIR_LEFT, {3776, 3776}},
        {-3700, 0, DIR_RIGHT, {-3776}},
        {0, 640, DIR_RIGHT, {-230, -460, -640, -755}},   // the road's heading is -curve
        {0, 640, DIR_LEFT, {115}},
        {500, 0, 0, {500, 500}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.heading << " curve " << r.curve << " code " << r.code);
        start(ALPHA);
        dg_ww(DG_HEADING, uint16_t(r.heading));
        dg_ww(DG_CURVE, uint16_t(r.curve));
        for (int16_t h : r.headings) {
            sim_harness_step(r.code);
            EXPECT_EQ(dg_rs(DG_HEADING), h);
        }
    }
}

// One step at 1 mph from the end of a segment: exactly one boundary crossed
// with the car at angle v to the road. The sine table rises by 3 per entry, so
// the interpolation gives 3 x index + floor(3 x fraction / 256).
void cross_once(int16_t v, int16_t lateral, uint16_t speed = 256) {
    // The position in a segment counts down, so starting at 0 with speed 256 (one unit a step)
    // crosses just one boundary. The heading, curve, lateral place and speed are overwritten here,
    // so a caller cannot preset them; the car's grip, the road bytes and the drive state are left
    // as the caller set them.
    for (uint16_t i = 0; i < 90; ++i) dg_wb(uint16_t(DG_SINE + i), uint8_t(3 * i));
    dg_ww(DG_HEADING, uint16_t(v));
    dg_ww(DG_CURVE, 0);
    dg_ww(DG_LATERAL, uint16_t(lateral));
    dg_ww(DG_SPEED, speed);
    dg_ww(DG_SEG_SUB, 0);
    sim_harness_step(0);
}

// Index and fraction are the high and low bytes of the angle, each negated for a negative angle.
// 300 is 1 and 44, but -300 is 0xFED4: high byte -2 gives 2, low byte 212 gives 44. The drift is
// twice the interpolated sine, so 300 moves the car by 6 and -300 by -12. A zero high byte means
// no drift.
TEST_F(Sim, TheDriftAcrossTheRoadTakesItsIndexAndFractionFromTheAngle) {
    const struct {
        int16_t v;
        int index, frac;   // 0, 0: no drift
    } rows[] = {
        {-300, 2, 44}, {-200, 1, 200}, {300, 1, 44}, {-255, 1, 255}, {-256, 1, 0},
        {511, 1, 255}, {255, 0, 0},    {100, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.v);
        start(ALPHA);
        cross_once(r.v, 0);
        ASSERT_EQ(dg_rb(DG_SEG_CROSSED), 1);
        const int s = 3 * r.index + 3 * r.frac / 256;
        EXPECT_EQ(dg_rs(DG_LATERAL), r.v < 0 ? -2 * s : 2 * s);
        EXPECT_EQ(dg_rs(DG_YAW_NET), r.v);
        EXPECT_EQ(dg_rs(DG_YAW_SHOWN), r.v);
    }
}

// An angle of 256 either way drifts 2 x 3 = 6. The last places still on the road are 612 and -566,
// so the limits are not symmetric. The edge is tested only together with a drift, which is why 700
// passes at angle 100.
TEST_F(Sim, LeavingTheRoadOnEitherSideCrashes) {
    const struct {
        int16_t v, lateral;
        bool crash;
    } rows[] = {
        {256, 606, false},     // to 612
        {256, 607, true},      // to 613
        {-256, -560, false},   // to -566
        {-256, -561, true},    // to -567
        {100, 700, false},     // no drift, no edge test
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.lateral);
        start(ALPHA);
        cross_once(r.v, r.lateral);
        EXPECT_EQ(state(), r.crash ? DRIVE_CRASHED : DRIVE_DRIVING);
    }
}

// The test looks at the heading's high byte: 0 to 255 have a zero there and are passed over, while
// -1 is 0xFFFF and is tested.
TEST_F(Sim, OnlyAHeadingOutsideZeroTo255IsSkidTested) {
    const struct {
        int16_t heading;
        bool skid;
    } rows[] = {{0, false}, {255, false}, {256, true}, {-1, true}, {-255, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.heading);
        start(ALPHA);
        dg_ww(DG_CAR_GRIP, 0);   // any load skids
        cross_once(r.heading, 0);
        EXPECT_EQ(dg_rb(DG_SKIDDING), r.skid ? 1 : 0);
        EXPECT_EQ(dg_rw(DG_EFFECT_TONE), r.skid ? TONE_SKID : TONE_NONE);
    }
}

TEST_F(Sim, ASkidBrakesBy48AndBlocksTheGas) {
    no_drag();
    engage(1);
    dg_wb(DG_SKIDDING, 1);
    dg_ww(DG_SPEED, 1000);
    // At 1000 - 48 = 952 the car moves 3 units, so from 80 it stays inside the segment. A boundary
    // would run the skid test again and could clear the flag.
    dg_ww(DG_SEG_SUB, 80);
    sim_harness_step(DIR_UP);
    EXPECT_EQ(dg_rw(DG_SPEED), 1000 - 48);
    EXPECT_EQ(dg_rb(DG_SKIDDING), 1) << "until the next boundary";
}

TEST_F(Sim, PastTheEndOfTheRoadTheCarBrakesItselfAndTheClockStops) {
    engage(1);
    dg_ww(DG_SPEED, 20000);
    dg_ww(DG_RPM, 5000);
    dg_wb(DG_CLOCK_RUNNING, 1);
    dg_ww(DG_ELAPSED, 500);
    dg_wb(DG_DRIVE_STATE, DRIVE_FINISHING);
    // The end lies 40 segments ahead, the distance at which a crossing starts the finish. The
    // three braking steps cover only two or three segments, so the end itself is not reached.
    dg_ww(DG_ROAD_END, uint16_t(dg_rw(DG_ROAD_SEG) + 40));
    for (uint16_t speed : {20000 - 772, 20000 - 2 * 772, 20000 - 3 * 772}) {
        sim_harness_step(DIR_UP);   // the player's input does not count
        EXPECT_EQ(dg_rw(DG_SPEED), speed);
    }
    EXPECT_EQ(dg_rw(DG_ELAPSED), 500);
    EXPECT_EQ(state(), DRIVE_FINISHING);
}

TEST_F(Sim, FinishingInAHighGearShiftsDown) {
    start(BRAVO);
    engage(3);
    put_stick_at(3);
    dg_wb(DG_DRIVE_STATE, DRIVE_FINISHING);
    dg_ww(DG_ROAD_END, uint16_t(dg_rw(DG_ROAD_SEG) + 40));
    sim_harness_step(0);
    // The gear number changes on the first step of the shift, while the stick still has its way to
    // go.
    EXPECT_EQ(dg_rb(DG_GEAR), 2);
    EXPECT_EQ(dg_rb(DG_SHIFTING), 1);
}

TEST_F(Sim, PastTheEndEverySegmentIsAPlainOne) {
    const uint16_t seg = dg_rw(DG_ROAD_SEG);
    dg_wb(uint16_t(seg + 1), 5);   // a bend, beyond the end
    dg_wb(DG_DRIVE_STATE, DRIVE_FINISHING);
    dg_ww(DG_ROAD_END, uint16_t(seg + 1));
    cross_once(0, -117, 1000);   // the car brakes itself to 228: one unit
    ASSERT_EQ(dg_rw(DG_ROAD_SEG), seg + 1);
    // Type 0 stands in for the byte 5 written above. A type's curve is a signed byte, scaled by
    // 64.
    EXPECT_EQ(dg_rs(DG_CURVE), int8_t(dg_rb(DG_ROAD_TYPES + ROAD_TYPE_CURVE)) * 64);
}

TEST_F(Sim, RoadTypeBytesAbove109ReadType0) {
    const uint8_t type0_curve = 7;
    // A curve of 7 makes type 0 recognisable: cross_once clears the curve first, so 448 can only
    // come from the segment just entered. The segment is read anew on each pass, as every crossing
    // moves the car on by one.
    dg_wb(uint16_t(DG_ROAD_TYPES + ROAD_TYPE_CURVE), type0_curve);
    for (uint8_t byte : {uint8_t(110), uint8_t(0x80), uint8_t(0xFE)}) {
        SCOPED_TRACE(int(byte));
        dg_wb(uint16_t(dg_rw(DG_ROAD_SEG) + 1), byte);
        cross_once(0, -117);
        EXPECT_EQ(dg_rs(DG_CURVE), type0_curve * 64);
    }
}

// The look ahead is made from the segment just entered: seg + 1 plus 40 is seg + 41.
TEST_F(Sim, TheEndOfTheRoadFortySegmentsAheadStartsTheFinish) {
    const uint16_t seg = dg_rw(DG_ROAD_SEG);
    dg_wb(uint16_t(seg + 41), ROAD_END_BYTE);
    cross_once(0, -117);
    EXPECT_EQ(state(), DRIVE_FINISHING);
    EXPECT_EQ(dg_rw(DG_ROAD_END), seg + 41);
}

TEST_F(Sim, ASpeedLimitSignSetsTheLimitClass) {
    // 109 is the highest type byte that is not read as type 0.
    const uint8_t sign_type = 109;
    for (uint8_t o : {OBJ_SIGN_FIRST, uint8_t(OBJ_SIGN_FIRST + 1), OBJ_SIGN_LAST}) {
        dg_wb(uint16_t(DG_ROAD_TYPES + 4 * sign_type + ROAD_TYPE_OBJECT), o);
        dg_wb(uint16_t(dg_rw(DG_ROAD_SEG) + 1), sign_type);
        cross_once(0, -117);
        // The limit index is a byte offset into a table of words, so it goes up by two for each
        // sign code.
        EXPECT_EQ(dg_rw(DG_LIMIT_INDEX), 2 * (o - OBJ_SIGN_FIRST));
    }
}

// A segment is 90 units long: -190 becomes -100, -10 and then 80, adding one segment each time.
// The counter is a byte and may wrap, hence the cast below.
TEST_F(Sim, AFastCarCrossesSeveralSegmentsInOneStep) {
    no_drag();
    dg_ww(DG_SPEED, 200 * 256);
    dg_ww(DG_SEG_SUB, 10);
    const uint16_t seg = dg_rw(DG_ROAD_SEG);
    const uint8_t counter = dg_rb(DG_SEG_COUNTER);
    sim_harness_step(0);
    // 10 - 200 = -190: three boundaries, 80 into the third segment.
    EXPECT_EQ(dg_rw(DG_ROAD_SEG), seg + 3);
    EXPECT_EQ(dg_rs(DG_SEG_SUB), 80);
    EXPECT_EQ(dg_rb(DG_SEG_COUNTER), uint8_t(counter + 3));
}

TEST_F(Sim, TheRedLineIsAnUnsignedEngineSpeed) {
    engage(1);
    const struct {
        uint16_t red_line, speed;
        bool blown;
    } rows[] = {
        {40000, 15360, false},    // 3840 is below 40000, not above -25536
        {0x8000, 0xFFFF, false},  // 16383 below 32768
        {3000, 15360, true},
    };
    for (const auto& r : rows) {
        start(ALPHA);
        engage(1);
        dg_ww(DG_CAR_RED_LINE, r.red_line);
        dg_ww(DG_SPEED, r.speed);
        // The skid also makes the engine speed exact: 15360 - 48 = 15312, a quarter of which is
        // 3828, above 3000 but far below 40000.
        dg_wb(DG_SKIDDING, 1);   // decelerate by 48, then the engine from the road
        sim_harness_step(0);
        EXPECT_EQ(state(), r.blown ? DRIVE_CRASHED : DRIVE_DRIVING) << r.red_line;
    }
}

// Upper and lower case act as the same switch. Turning the gate on looks for the engaged gear from
// position 0 upwards and takes the first match, since several positions may carry the same gear;
// the zero written beforehand shows that the key set the position.
TEST_F(Sim, EscQuitsAndTypedKeysSwitchTheDashboardAndTheGate) {
    sim_harness_step(DRIVE_KEY | 'd');
    EXPECT_EQ(dg_rb(DG_DASH_TOGGLE), 1);
    sim_harness_step(DRIVE_KEY | 'D');
    EXPECT_EQ(dg_rb(DG_DASH_TOGGLE), 0);

    start(BRAVO);
    engage(2);
    dg_wb(DG_GATE_POS, 0);
    sim_harness_step(DRIVE_KEY | 'o');
    EXPECT_EQ(dg_rb(DG_GATE_MODE), 1);
    const uint8_t pos = dg_rb(DG_GATE_POS);
    EXPECT_EQ(dg_rb(uint16_t(DG_CAR_GATE_GEAR + pos)), 2) << "the gate position of the gear engaged";
    for (uint8_t p = 0; p < pos; ++p) EXPECT_NE(dg_rb(uint16_t(DG_CAR_GATE_GEAR + p)), 2);
    sim_harness_step(DRIVE_KEY | 'O');
    EXPECT_EQ(dg_rb(DG_GATE_MODE), 0);

    sim_harness_step(DRIVE_ESC);
    EXPECT_EQ(state(), DRIVE_QUIT);
}

TEST_F(Sim, TheGateMovesTheStickOnEveryStepWithTheJoystick) {
    start(BRAVO);
    dg_wb(DG_GATE_MODE, 1);
    dg_wb(DG_JOYSTICK_ON, 1);
    dg_wb(DG_GATE_POS, 1);
    // The gate table has 16 bytes for each direction code, indexed by the present position, and
    // gives the next position. A second table turns that position into a gear.
    const uint8_t expect = dg_rb(uint16_t(DG_CAR_GATE + 16 * DIR_LEFT + 1));
    sim_harness_step(DIR_LEFT | BUTTON);
    EXPECT_EQ(dg_rb(DG_GATE_POS), expect);
    EXPECT_EQ(dg_rb(DG_GEAR), dg_rb(uint16_t(DG_CAR_GATE_GEAR + expect)));
    EXPECT_EQ(dg_rw(DG_KNOB_TX), dg_rw(uint16_t(DG_CAR_STICK + 4 * (expect + 7))));
}

// The demo supplies its own gas, so an empty code revs the engine from 800 to 1600 as a player
// would. Any input at all, even a steering direction, ends it.
TEST_F(Sim, TheDemoDrivesItselfShiftsNearTheRedLineAndEndsOnAnyKey) {
    dg_ww(DG_DEMO_MODE, 1);
    sim_harness_step(0);
    EXPECT_EQ(dg_rb(DG_GEARBOX_MODE), 10);
    EXPECT_EQ(dg_rw(DG_RPM), 1600) << "gas";
    dg_ww(DG_RPM, 5000);   // within 1000 of 6000
    sim_harness_step(0);
    EXPECT_EQ(dg_rb(DG_GEAR), 1);
    EXPECT_EQ(dg_rb(DG_SHIFTING), 1);
    sim_harness_step(DIR_LEFT);
    EXPECT_EQ(state(), DRIVE_QUIT);
}

// A pause stops the simulation's ticks altogether. After a crash DG_TICK_COUNT stands still too,
// but DG_TICKS goes on, so the two counters must not be taken for each other.
TEST_F(Sim, NothingHappensWhilePausedOrCrashed) {
    dg_wb(DG_PAUSED, 1);
    sim_harness_step(DIR_UP);
    EXPECT_EQ(dg_rw(DG_TICK_COUNT), 0);
    EXPECT_EQ(dg_rw(DG_RPM), 800);
    dg_wb(DG_PAUSED, 0);
    dg_wb(DG_DRIVE_STATE, DRIVE_CRASHED);
    const uint16_t ticks = dg_rw(DG_TICKS);
    sim_harness_step(DIR_UP);
    EXPECT_EQ(dg_rw(DG_TICK_COUNT), 0);
    EXPECT_EQ(dg_rw(DG_TICKS), ticks + SIM_TICKS_PER_STEP) << "the timer's own work goes on";
}

// The difference of two neighbouring sine entries picks a word in the selector table, at byte 6
// for a difference of 3, and that word decides the multiplier. The result is entry + multiplier x
// fraction / 256, rounded down: with fraction 200, multiplier 1 still gives 100 and 6 gives 104.
TEST(SimInterp, TheMultiplierIsNamedByTheSelectorOfTheSineStep) {
    test_load_kit_module();
    const uint16_t skid[] = {0x40BD, 0x4044, 0x404C, 0x4057, 0x4062, 0x40B0};
    const uint16_t drift[] = {0x41C9, 0x416F, 0x417A, 0x4185, 0x4190, 0x41BC};
    dg_wb(DG_SINE + 10, 100);
    dg_wb(DG_SINE + 11, 103);   // step 3
    for (int k = 1; k <= 6; ++k) {
        dg_ww(uint16_t(DG_SKID_SELECT + 6), skid[k - 1]);
        dg_ww(uint16_t(DG_DRIFT_SELECT + 6), drift[k - 1]);
        EXPECT_EQ(sinq_interp(10, 200, DG_SKID_SELECT), 100 + k * 200 / 256) << k;
        EXPECT_EQ(sinq_interp(10, 200, DG_DRIFT_SELECT), 100 + k * 200 / 256) << k;
    }
    // A word of the other table names nothing here: the entry itself.
    dg_ww(uint16_t(DG_SKID_SELECT + 6), drift[5]);
    EXPECT_EQ(sinq_interp(10, 255, DG_SKID_SELECT), 100);
    // The result is taken modulo 256: 253 + 6 x 255 / 256 = 258.
    dg_wb(DG_SINE + 10, 253);
    // 0 - 253 is 3 in a byte, so the same selector word is used although the table appears to
    // fall.
    dg_wb(DG_SINE + 11, 0);   // a step of 3, modulo 256
    dg_ww(uint16_t(DG_SKID_SELECT + 6), skid[5]);
    EXPECT_EQ(sinq_interp(10, 255, DG_SKID_SELECT), 2);
}

}  // namespace
