// The Amiga driving rules, as tables over the feature flags and a small road in
// DGROUP.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "amiga/amiga_opts.h"
#include "platform/mem.h"
#include "port/sim.h"
#include "port/sim_amiga.h"

namespace {

constexpr uint16_t SEG = 0x4000;          // the player's segment in these roads
constexpr uint8_t TYPE_NO_WIDTH = 1;      // a road type without a width code
constexpr uint8_t TYPE_WIDE = 2;          // width code 9: factor 2.0
constexpr uint8_t TYPE_NARROW = 4;        // width code 0: factor 5/7
constexpr uint8_t TYPE_LAST = ROAD_TYPE_COUNT - 1;

// The fixture zeroes the whole memory before each test. A segment outside the road laid here
// therefore reads as type 0, which has no width code either.
class SimAmiga : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(mem, 0, MEM_SIZE);
        // Every road type without a width code, and a road of such types.
        for (int t = 0; t < ROAD_TYPE_COUNT; ++t) set_width(uint8_t(t), 0xFF);
        // These two codes have to follow the loop above, which writes 0xFF (no code) into every
        // type's record.
        set_width(TYPE_WIDE, 9);
        set_width(TYPE_NARROW, 0);
        // The road runs from 0x3000 to 0x4FFF, so a look 600 segments back or 441 ahead from SEG
        // stays on prepared bytes.
        for (uint16_t s = 0x3000; s < 0x5000; ++s) dg_wb(s, TYPE_NO_WIDTH);
        dg_ww(DG_ROAD_SEG, SEG);
        use("");
    }
    // A road type's record is four bytes long, and the width code sits at a fixed offset inside
    // it.
    static void set_width(uint8_t t, uint8_t w) { dg_wb(uint16_t(DG_ROAD_TYPES + 4 * t + ROAD_TYPE_WIDTH), w); }
    static void use(const char* features) {
        // Clearing the flags first keeps one row's features out of the next. The stage is begun
        // last, so a sign seen in an earlier row is forgotten too.
        for (bool& f : amiga) f = false;
        ASSERT_TRUE(amiga_parse(features));
        sim_amiga_stage_begin();
    }
};

TEST_F(SimAmiga, RulesAreOnWithAnyOfTheFourDrivingFeatures) {
    const struct {
        const char* features;
        bool on;
    } rows[] = {
        {"", false},
        {"intro,menu,dashboards,music,projection,sky,cliffs", false},
        {"traffic", true},
        {"cops", true},
        {"signs", true},
        {"wide-roads", true},
        {"sky,wide-roads", true},
        {"all", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.features);
        use(r.features);
        EXPECT_EQ(sim_amiga_rules() != 0, r.on);
    }
}

TEST_F(SimAmiga, ExtraRightRoomByWidthCode) {
    // The values are 540 * (code - 2) / 7 cut towards zero: code 2 gives 0, code 6 gives 308 (from
    // 308.57) and code 0 gives -154 (from -154.28).
    const int16_t extra[16] = {-154, -77, 0, 77, 154, 231, 308, 385, 462, 540, 617, 694, 771, 848, 925, 1002};
    use("wide-roads");
    for (int w = 0; w < 16; ++w) {
        // Only the low four bits of the code count.
        for (uint8_t code : {uint8_t(w), uint8_t(w | 0x40)}) {
            SCOPED_TRACE(code);
            // A whole byte of 0xFF means no code, but 0x4F still counts as code 15 because its
            // upper bits are ignored.
            set_width(3, code);
            dg_wb(SEG, 3);
            EXPECT_EQ(sim_amiga_extra_right(), extra[w]);
            EXPECT_DOUBLE_EQ(amiga_road_width(SEG), (w + 5) / 7.0);
        }
    }
}

TEST_F(SimAmiga, WithoutWideRoadsTheRoadHasItsDosWidth) {
    dg_wb(SEG, TYPE_WIDE);
    use("all,");
    // The flag is cleared by hand after parsing, so the other features stay on. The segment still
    // carries code 9, so the plain width can come from nothing but the flag.
    amiga[AMIGA_WIDE_ROADS] = false;
    EXPECT_EQ(sim_amiga_extra_right(), 0);
    EXPECT_EQ(amiga_road_width(SEG), 1.0);
    use("wide-roads");
    EXPECT_EQ(sim_amiga_extra_right(), 540);
}

TEST_F(SimAmiga, WidthScanFindsTheLastWidthSetBehind) {
    use("wide-roads");
    const double wide = 2.0, narrow = 5.0 / 7.0, none = 1.0;
    // The start segment counts as the first of the 600, so the last one looked at is SEG - 599. In
    // the wrapping row the scan starts at segment 2 and meets 0xFFF0 after 18 steps back.
    const struct {
        const char* what;
        uint16_t seg;
        std::vector<std::pair<uint16_t, uint8_t>> bytes;   // (segment, road-type byte)
        double factor;
    } rows[] = {
        {"nothing within reach", SEG, {}, none},
        {"the segment itself", SEG, {{SEG, TYPE_WIDE}}, wide},
        {"the nearest code wins", SEG, {{SEG - 3, TYPE_NARROW}, {SEG - 10, TYPE_WIDE}}, narrow},
        {"600 segments looked at", SEG, {{SEG - 599, TYPE_WIDE}}, wide},
        {"not 601", SEG, {{SEG - 600, TYPE_WIDE}}, none},
        {"an end byte at the start is passed over", SEG, {{SEG, ROAD_END_BYTE}, {SEG - 1, TYPE_WIDE}}, wide},
        {"an end byte behind ends the scan", SEG, {{SEG - 5, ROAD_END_BYTE}, {SEG - 6, TYPE_WIDE}}, none},
        {"types above 109 are passed over", SEG, {{SEG, 110}, {SEG - 1, 200}, {SEG - 2, TYPE_WIDE}}, wide},
        {"type 109 has a record", SEG, {{SEG - 1, TYPE_LAST}}, narrow},
        {"offsets wrap at 16 bits", 2, {{0xFFF0, TYPE_WIDE}}, wide},
    };
    // Code 0 on the last type makes its row expect 5/7, which differs from the 1.0 that a skipped
    // byte would give.
    set_width(TYPE_LAST, 0);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        for (const auto& [s, t] : r.bytes) dg_wb(s, t);
        EXPECT_DOUBLE_EQ(amiga_road_width(r.seg), r.factor);
        // Each byte goes back to what SetUp left there. A width code left at SEG would otherwise
        // answer the scans of the rows after it.
        for (const auto& [s, t] : r.bytes) dg_wb(s, s >= 0x3000 && s < 0x5000 ? TYPE_NO_WIDTH : 0);
    }
}

TEST_F(SimAmiga, TrapThresholds) {
    constexpr uint16_t DOS_TRAP = 0x1234;
    // A zero in the table stands for this value coming back unchanged. The rows with cops lie 16
    // mph above the limits in the traffic test below: 25 + 16 = 41, and with signs 30 + 16 = 46.
    const struct {
        const char* features;
        uint16_t mph[4];   // limit_index 0, 2, 4 and 6 (above 5: the top class)
    } rows[] = {
        {"", {0, 0, 0, 0}},
        {"traffic,wide-roads", {0, 0, 0, 0}},
        {"signs", {40, 70, 80, 80}},
        {"cops", {41, 66, 76, 76}},
        {"cops,signs,traffic", {46, 71, 81, 81}},
    };
    for (const auto& r : rows) {
        use(r.features);
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(std::string(r.features) + " class " + std::to_string(c));
            dg_ww(DG_LIMIT_INDEX, uint16_t(2 * c));
            // Speeds carry whole mph in the high byte, so 40 mph is 40 * 256 = 0x2800.
            EXPECT_EQ(sim_amiga_trap_speed(DOS_TRAP), r.mph[c] ? r.mph[c] * 256 : DOS_TRAP);
        }
    }
}

TEST_F(SimAmiga, TrafficSpeedBySignsSeenKindAndClass) {
    constexpr uint16_t DOS_SPEED = 77;
    constexpr uint16_t U = DOS_SPEED;   // unchanged
    // Speeds for: oncoming kinds 0-4, then a car ahead (kind 7), in classes 0, 1, 2.
    const struct {
        // Where limit is set, the oncoming and ahead columns are not read and stay empty. Traffic
        // alone needs a sign before it follows the limit, while signs without traffic applies it
        // from the start.
        const char* features;
        bool sign;
        uint16_t oncoming[5];
        uint16_t ahead;
        uint16_t limit[3];   // every car, when not 0
    } rows[] = {
        {"", false, {U, U, U, U, U}, U, {0, 0, 0}},
        {"", true, {U, U, U, U, U}, U, {0, 0, 0}},
        {"wide-roads,cops", true, {U, U, U, U, U}, U, {0, 0, 0}},
        {"traffic", false, {43, 51, 59, 39, 31}, 43, {0, 0, 0}},
        {"traffic,signs", false, {43, 51, 59, 39, 31}, 43, {0, 0, 0}},
        {"traffic", true, {}, 0, {25, 50, 60}},
        {"traffic,signs", true, {}, 0, {30, 55, 65}},
        {"signs", false, {}, 0, {30, 55, 65}},
        {"signs", true, {}, 0, {30, 55, 65}},
    };
    for (const auto& r : rows) {
        use(r.features);
        // The sign has to come after use(), which begins a new stage and so forgets signs.
        if (r.sign) sim_amiga_sign();
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(std::string(r.features) + (r.sign ? " after a sign, class " : " class ") +
                         std::to_string(c));
            dg_ww(DG_LIMIT_INDEX, uint16_t(2 * c));
            for (uint16_t n = 0; n < 5; ++n)
                EXPECT_EQ(sim_amiga_traffic_speed(DOS_SPEED, n, 0), r.limit[c] ? r.limit[c] : r.oncoming[n]);
            for (uint16_t n = 5; n < 10; ++n)
                EXPECT_EQ(sim_amiga_traffic_speed(DOS_SPEED, n, 1), r.limit[c] ? r.limit[c] : r.ahead);
        }
    }
}

TEST_F(SimAmiga, FirstSignOfAStageSwitchesTrafficToTheLimit) {
    use("traffic");
    // Index 2 is class 1, whose limit without the signs feature is 50. Before the sign, kind 2
    // drives at its own speed of 59.
    dg_ww(DG_LIMIT_INDEX, 2);
    EXPECT_EQ(sim_amiga_traffic_speed(77, 2, 0), 59);
    sim_amiga_sign();
    EXPECT_EQ(sim_amiga_traffic_speed(77, 2, 0), 50);
    sim_amiga_stage_begin();
    EXPECT_EQ(sim_amiga_traffic_speed(77, 2, 0), 59);
}

// The rule's adjustments for cars ahead of kinds 0 and 1 (the step passes the
// kinds of cars ahead as 5-9, so only a caller passing kind - 5 reaches them).
TEST_F(SimAmiga, TrafficAdjustmentsForCarsAheadOfKindsZeroAndOne) {
    use("traffic,wide-roads");
    dg_ww(DG_LIMIT_INDEX, 2);
    // Code 5 is the narrowest road that counts as wide here; code 4 is tried at the end.
    set_width(3, 5);
    dg_wb(SEG, 3);
    EXPECT_EQ(sim_amiga_traffic_speed(77, 1, 1), 43);        // no sign yet
    EXPECT_EQ(sim_amiga_traffic_speed(77, 0, 1), 43 - 10);   // wide road
    EXPECT_EQ(sim_amiga_traffic_speed(77, 0, 0), 43);        // oncoming: no change
    sim_amiga_sign();
    EXPECT_EQ(sim_amiga_traffic_speed(77, 1, 1), 50 + 12);
    set_width(3, 4);
    EXPECT_EQ(sim_amiga_traffic_speed(77, 0, 1), 50);        // code 4 is not wide enough
}

TEST_F(SimAmiga, NearEndLooksAt441Segments) {
    EXPECT_FALSE(sim_amiga_near_end());
    // The player's own segment is the first of the 441, so the farthest one seen is 440 ahead. In
    // the last row 0xFF00 + 0x180 wraps to 0x0080.
    const struct {
        const char* what;
        uint16_t seg;
        int end_at;   // the end byte's distance from seg
        bool near;
    } rows[] = {
        {"the player's own segment", SEG, 0, true},
        {"440 ahead", SEG, 440, true},
        {"441 ahead", SEG, 441, false},
        {"one behind", SEG, -1, false},
        {"wrapping", 0xFF00, 0x180, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        dg_ww(DG_ROAD_SEG, r.seg);
        const uint16_t at = uint16_t(r.seg + r.end_at);
        // The old byte is saved because the wrapping row writes outside the prepared road, where
        // the filler is a different value.
        const uint8_t was = dg_rb(at);
        dg_wb(at, ROAD_END_BYTE);
        EXPECT_EQ(sim_amiga_near_end(), r.near);
        dg_wb(at, was);
    }
}

TEST_F(SimAmiga, CopSpeedGrowsByStage) {
    for (uint16_t s = 0; s < 5; ++s) {
        dg_ww(DG_STAGE, s);
        EXPECT_EQ(sim_amiga_cop_speed(), 108 + 4 * s);
    }
}

}  // namespace
