// The kit's driving data: the values other tests rely on, and the bounds the
// simulation's reads need.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "kit/kit_sim.h"
#include "kit_fixture.h"
#include "platform/mem.h"
#include "port/sim.h"

namespace {

class KitSim : public ::testing::Test {
protected:
    void SetUp() override { test_load_kit_module(); }
};

uint16_t rec_w(const std::vector<uint8_t>& r, uint16_t dg) {
    return uint16_t(r.at(dg - DG_CAR) | r.at(dg - DG_CAR + 1) << 8);
}
uint8_t rec_b(const std::vector<uint8_t>& r, uint16_t dg) { return r.at(dg - DG_CAR); }

std::vector<uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

constexpr int CAR_ALPHA = 0, CAR_BRAVO = 1, CAR_COMET = 2;
constexpr int STICK_ENTRIES = 7 + 16;
constexpr uint16_t DIR_UP = 1;
// The stage loop's tables (no game header names them yet).
constexpr uint16_t STAGE_BASE_POINTS = 0x029E;   // s16 per stage
constexpr uint16_t STAGE_PAR_TIMES = 0x02A8;     // word per stage, seconds

TEST_F(KitSim, FixedTablesHoldTheirExactValues) {
    for (int i = 0; i < 15; ++i) EXPECT_EQ(dg_rb(uint16_t(DG_DRAG + i)), 0) << i;
    EXPECT_EQ(dg_rb(DG_DRAG + 15), 192);
    EXPECT_EQ(int8_t(dg_rb(DG_STEER_BY_DIR + DIR_UP)), 0);
    EXPECT_EQ(int8_t(dg_rb(DG_PEDAL_BY_DIR + DIR_UP)), 1);
    EXPECT_EQ(int8_t(dg_rb(DG_SHIFT_BY_DIR + DIR_UP)), 1);
    for (uint16_t table : {DG_STEER_BY_DIR, DG_PEDAL_BY_DIR, DG_SHIFT_BY_DIR}) EXPECT_EQ(dg_rb(table), 0);
    EXPECT_EQ(dg_rb(DG_GATE_MODE), 0);
    // Road type 0: the normal road, straight, flat and empty.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(dg_rb(uint16_t(DG_ROAD_TYPES + k)), k == ROAD_TYPE_WIDTH ? 2 : 0);
    // Par times and base points of stages 3 and 4.
    EXPECT_EQ(dg_rw(STAGE_PAR_TIMES + 2 * 3), 25);
    EXPECT_EQ(dg_rs(STAGE_BASE_POINTS + 2 * 3), 1);
    EXPECT_EQ(dg_rw(STAGE_PAR_TIMES + 2 * 4), 30);
    EXPECT_EQ(dg_rs(STAGE_BASE_POINTS + 2 * 4), 2);
}

TEST_F(KitSim, CarsHoldTheirExactValues) {
    const std::vector<uint8_t> alpha = kit_car_record(CAR_ALPHA);
    // The image's own record is Alpha's.
    EXPECT_TRUE(std::equal(alpha.begin(), alpha.end(), mem + MEM_DGROUP_BASE + DG_CAR));
    EXPECT_EQ(rec_b(alpha, DG_CAR_TOP_GEAR), 1);
    EXPECT_EQ(rec_w(alpha, DG_CAR_RATIOS + 2), 0x4000);
    for (int i = 0; i < 80; ++i) EXPECT_EQ(rec_b(alpha, uint16_t(DG_CAR_TORQUE + i)), 128) << i;
    EXPECT_EQ(rec_w(alpha, DG_CAR_RED_LINE), 6000);
    EXPECT_EQ(rec_w(alpha, DG_CAR_REV_LIMIT), 6000);
    EXPECT_EQ(int16_t(rec_w(alpha, DG_CAR_GRIP)), 0x7FFF);
    EXPECT_EQ(rec_b(alpha, DG_CAR_SPIN), 8);
    EXPECT_EQ(rec_w(alpha, DG_CAR_STICK), 60);
    EXPECT_EQ(rec_w(alpha, DG_CAR_STICK + 2), 30);
    EXPECT_EQ(rec_w(alpha, DG_CAR_STICK + 4), 48);
    EXPECT_EQ(rec_w(alpha, DG_CAR_STICK + 6), 6);
    EXPECT_EQ(rec_w(alpha, DG_CAR_DASH_KIND), 0);

    const std::vector<uint8_t> bravo = kit_car_record(CAR_BRAVO);
    EXPECT_EQ(rec_b(bravo, DG_CAR_TOP_GEAR), 4);
    const uint16_t ratios[4] = {0x4000, 0x2C00, 0x2000, 0x1800};
    for (int g = 1; g <= 4; ++g) EXPECT_EQ(rec_w(bravo, uint16_t(DG_CAR_RATIOS + 2 * g)), ratios[g - 1]);
    EXPECT_EQ(rec_w(bravo, DG_CAR_DASH_KIND), CAR_DASH_NEEDLES);
    EXPECT_EQ(rec_w(kit_car_record(CAR_COMET), DG_CAR_DASH_KIND), CAR_DASH_NEEDLES);

    for (int car = 0; car < KIT_CAR_COUNT; ++car) {
        const std::vector<uint8_t> r = kit_car_record(car);
        EXPECT_EQ(rec_w(r, DG_CAR_RATIOS), 0) << car;
        EXPECT_EQ(rec_w(r, DG_CAR_REV_LIMIT), rec_w(r, DG_CAR_RED_LINE)) << car;
    }
}

TEST_F(KitSim, FilesListTheCarsWithTheirRecords) {
    const std::filesystem::path dir =
        std::filesystem::path(VN_TEST_OUT) / ("kit_sim_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string err;
    ASSERT_TRUE(kit_sim_files(dir.string(), &err)) << err;
    const std::vector<uint8_t> list = read_file(dir / "CARS.TXT");
    EXPECT_EQ(std::string(list.begin(), list.end()), "Alpha\nBravo\nComet\n");
    for (int car = 0; car < KIT_CAR_COUNT; ++car) {
        const std::vector<uint8_t> rec = read_file(dir / (std::string(kit_car_names[car]) + ".bin"));
        EXPECT_EQ(rec.size(), CAR_RECORD_SIZE);
        EXPECT_EQ(rec, kit_car_record(car));
    }
    std::filesystem::remove_all(dir);
}

// Every map: an end byte before it, 45 lead-in segments of the normal road,
// road types 0-109 only, an end byte, and room after it below 0x8000.
TEST_F(KitSim, StageMapsEndAfterTheirLeadIn) {
    for (uint16_t s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        const uint16_t first = dg_rw(uint16_t(DG_STAGE_STARTS + 2 * s));
        EXPECT_EQ(dg_rb(uint16_t(first - 1)), ROAD_END_BYTE);
        uint16_t seg = first;
        while (seg < 0x8000 && dg_rb(seg) != ROAD_END_BYTE) {
            ASSERT_LT(dg_rb(seg), ROAD_TYPE_COUNT) << "segment " << seg;
            if (seg - first < SIM_LEAD_IN_SEGS) { EXPECT_EQ(dg_rb(seg), 0); }
            ++seg;
        }
        ASSERT_EQ(dg_rb(seg), ROAD_END_BYTE);
        const int length = seg - first;
        EXPECT_GT(length, SIM_LEAD_IN_SEGS + 2 * SIM_LOOKAHEAD_SEGS);
        EXPECT_LE(seg + 256, 0x8000);
        if (s < 3) {
            // Driven for a minute or two.
            EXPECT_GE(length, 1000);
            EXPECT_LE(length, 2500);
        } else {
            EXPECT_EQ(length, SIM_LEAD_IN_SEGS + 200);
        }
    }
    // The bytes a stray end byte reads as road type -1 stay zero.
    for (uint16_t a = 0x2B65; a < DG_ROAD_TYPES; ++a) EXPECT_EQ(dg_rb(a), 0);
}

// What the varied stages offer: bends both ways, climbs and drops, the three
// speed-limit signs, traffic both ways, a radar trap and roadside objects.
TEST_F(KitSim, VariedStagesHaveEveryKindOfRoad) {
    for (uint16_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        bool left = false, right = false, up = false, down = false, radar = false, roadside = false;
        bool oncoming = false, ahead = false, sign[3] = {};
        for (uint16_t seg = dg_rw(uint16_t(DG_STAGE_STARTS + 2 * s)); dg_rb(seg) != ROAD_END_BYTE; ++seg) {
            const uint16_t t = uint16_t(DG_ROAD_TYPES + 4 * dg_rb(seg));
            const int8_t curve = int8_t(dg_rb(t + ROAD_TYPE_CURVE));
            const int8_t slope = int8_t(dg_rb(t + ROAD_TYPE_SLOPE));
            const uint8_t obj = dg_rb(t + ROAD_TYPE_OBJECT);
            const uint8_t code = obj & 0x3F;
            left |= curve < 0;
            right |= curve > 0;
            up |= slope > 0;
            down |= slope < 0;
            radar |= code == OBJ_RADAR;
            roadside |= code >= OBJ_ROADSIDE_FIRST && code <= OBJ_ROADSIDE_LAST;
            oncoming |= code >= OBJ_ONCOMING_FIRST && code <= OBJ_ONCOMING_LAST;
            ahead |= code >= OBJ_AHEAD_FIRST && code <= OBJ_AHEAD_LAST;
            if (obj >= OBJ_SIGN_FIRST && obj <= OBJ_SIGN_LAST) sign[obj - OBJ_SIGN_FIRST] = true;
        }
        EXPECT_TRUE(left && right && up && down);
        EXPECT_TRUE(radar && roadside && oncoming && ahead);
        EXPECT_TRUE(sign[0] && sign[1] && sign[2]);
    }
}

TEST_F(KitSim, RoadTypesKeepWithinTheDrawingTables) {
    for (int t = 0; t < ROAD_TYPE_COUNT; ++t) {
        const int8_t curve = int8_t(dg_rb(uint16_t(DG_ROAD_TYPES + 4 * t + ROAD_TYPE_CURVE)));
        EXPECT_LE(curve, 59) << t;
        EXPECT_GE(curve, -59) << t;
    }
}

// The interpolation reads the selector word of the step d between neighbouring
// sine entries; it must name the multiplier d, so that the result runs
// straight from one entry to the next.
TEST_F(KitSim, SelectorsMakeTheInterpolationLinear) {
    const struct {
        uint16_t table;
        uint16_t words[7];   // selector of multiplier k = 0 (none) .. 6
    } tables[] = {
        {DG_SKID_SELECT, {0, 0x40BD, 0x4044, 0x404C, 0x4057, 0x4062, 0x40B0}},
        {DG_DRIFT_SELECT, {0, 0x41C9, 0x416F, 0x417A, 0x4185, 0x4190, 0x41BC}},
    };
    for (int i = 0; i < 90; ++i) {
        const int a = dg_rb(uint16_t(DG_SINE + i)), b = dg_rb(uint16_t(DG_SINE + i + 1));
        ASSERT_GE(b - a, 0) << i;
        ASSERT_LE(b - a, 5) << i;
        for (const auto& tab : tables) {
            const uint16_t word = dg_rw(uint16_t(tab.table + 2 * (b - a)));
            int k = 0;
            for (int j = 1; j <= 6; ++j)
                if (tab.words[j] == word) k = j;
            EXPECT_EQ(k, b - a) << "table " << tab.table << " entry " << i;
        }
    }
    EXPECT_EQ(dg_rb(DG_SINE + 90), 255);
}

// Stick positions lie on the 6-unit grid from neutral (else a shift never
// ends); the gate stays within its 16 positions and the car's gears; the
// engine stays inside the tone table; each car pulls through the 60 mph
// drag in first gear (one and a half times the force), and no gear's force
// overflows the step's 16-bit arithmetic.
TEST_F(KitSim, CarsWorkWithTheStep) {
    for (int car = 0; car < KIT_CAR_COUNT; ++car) {
        SCOPED_TRACE(car);
        const std::vector<uint8_t> r = kit_car_record(car);
        const int top = rec_b(r, DG_CAR_TOP_GEAR);
        ASSERT_GE(top, 1);
        ASSERT_LE(top, 6);
        const int nx = rec_w(r, DG_CAR_STICK), ny = rec_w(r, DG_CAR_STICK + 2);
        for (int k = 0; k < STICK_ENTRIES; ++k) {
            EXPECT_EQ((rec_w(r, uint16_t(DG_CAR_STICK + 4 * k)) - nx) % 6, 0) << k;
            EXPECT_EQ((rec_w(r, uint16_t(DG_CAR_STICK + 4 * k + 2)) - ny) % 6, 0) << k;
        }
        for (int i = 0; i < 9 * 16; ++i) EXPECT_LT(rec_b(r, uint16_t(DG_CAR_GATE + i)), 16) << i;
        for (int p = 0; p < 16; ++p) EXPECT_LE(rec_b(r, uint16_t(DG_CAR_GATE_GEAR + p)), top) << p;
        const uint16_t red = rec_w(r, DG_CAR_RED_LINE);
        EXPECT_LT(red, 9664);

        const uint16_t ratio1 = rec_w(r, DG_CAR_RATIOS + 2);
        const int whole1 = (ratio1 >> 8) + ((ratio1 >> 7) & 1);
        const int drag = 64 * dg_rb(DG_DRAG + 15);
        const uint16_t rpm_at_64 = uint16_t((uint32_t(64 * 256) * ratio1) >> 16);
        const int t = rec_b(r, uint16_t(DG_CAR_TORQUE + (rpm_at_64 >> 7)));
        const int force = t * whole1;
        if (car == CAR_ALPHA) EXPECT_EQ(force + (force >> 1), drag);   // Alpha holds 60 mph
        else EXPECT_GT(force + (force >> 1), drag);
        for (int g = 1; g <= top; ++g) {
            const uint16_t ratio = rec_w(r, uint16_t(DG_CAR_RATIOS + 2 * g));
            const int whole = (ratio >> 8) + ((ratio >> 7) & 1);
            for (int i = 0; i <= 80; ++i) {
                const int f = rec_b(r, uint16_t(DG_CAR_TORQUE + i)) * whole;
                EXPECT_LE(g == 1 ? f + (f >> 1) : f, 32767) << "gear " << g << " entry " << i;
            }
        }
    }
}

// In the gate every gear can be reached from neutral, and each gear's gate
// position shows the stick where the sequential shift puts it.
TEST_F(KitSim, GateReachesEveryGear) {
    for (int car = 0; car < KIT_CAR_COUNT; ++car) {
        SCOPED_TRACE(car);
        const std::vector<uint8_t> r = kit_car_record(car);
        const int top = rec_b(r, DG_CAR_TOP_GEAR);
        std::vector<bool> seen(16, false), gear_seen(size_t(top) + 1, false);
        std::vector<int> todo = {1};
        seen[1] = true;
        while (!todo.empty()) {
            const int p = todo.back();
            todo.pop_back();
            const int g = rec_b(r, uint16_t(DG_CAR_GATE_GEAR + p));
            gear_seen[size_t(g)] = true;
            const uint16_t at = uint16_t(DG_CAR_STICK + 4 * (7 + p)), seq = uint16_t(DG_CAR_STICK + 4 * g);
            if (g != 0) {   // the neutral row has points beside neutral itself
                EXPECT_EQ(rec_w(r, at), rec_w(r, seq)) << "position " << p;
                EXPECT_EQ(rec_w(r, uint16_t(at + 2)), rec_w(r, uint16_t(seq + 2))) << "position " << p;
            }
            for (int d = 1; d <= 8; ++d) {
                const int q = rec_b(r, uint16_t(DG_CAR_GATE + 16 * d + p)) & 15;
                if (!seen[size_t(q)]) {
                    seen[size_t(q)] = true;
                    todo.push_back(q);
                }
            }
        }
        for (int g = 0; g <= top; ++g) EXPECT_TRUE(gear_seen[size_t(g)]) << "gear " << g;
    }
}

}  // namespace
