// Setting up a drive and running it for long: the stage's installation (its
// buffers, shape lists, dashboard geometry and the timer hand-over), the road
// pointer and the car reset, the pause inside the tick handler, a run of
// Alpha on stage 3 against a model of the step, and random drives on every
// stage under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "amiga/amiga_opts.h"
#include "gfx_fixture.h"
#include "headless_fixture.h"
#include "kit/kit_codec.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/mem.h"
#include "platform/platform_headless.h"
#include "platform/res.h"
#include "platform/timer.h"
#include "port/sim.h"
#include "sim_harness.h"

namespace {

constexpr uint16_t DIR_UP = 1;

// ---- Installation -----------------------------------------------------------

struct Shape {
    // The sizes become words 0 and 1 of the shape's header, and the shape's own screen position
    // words 4 and 5, at byte offsets 8 and 10.
    uint16_t width, height, own_x, own_y;
};
std::vector<uint8_t> shape_bytes(const Shape& s) {
    // The data is a 16-byte header followed by width * height zero bytes. The header words are
    // stored low byte first.
    std::vector<uint8_t> b(16 + size_t(s.width) * s.height, 0);
    const uint16_t words[6] = {s.width, s.height, 0, 0, s.own_x, s.own_y};
    for (size_t i = 0; i < 6; ++i) {
        b[2 * i] = uint8_t(words[i]);
        b[2 * i + 1] = uint8_t(words[i] >> 8);
    }
    b[12] = 1;
    return b;
}

// An archive of n resources named <prefix>000 ... laid at segment seg and
// relocated; its names as one list; resource i's data from make(i).
template <typename Make>
std::string put_archive(uint16_t seg, char prefix, int n, uint16_t handle_at, Make make) {
    // Names are exactly four characters, such as C004, and are joined without separators. The list
    // readers rely on that and step through them four bytes at a time.
    std::vector<KitResource> res;
    std::string names;
    for (int i = 0; i < n; ++i) {
        char name[5];
        std::snprintf(name, sizeof name, "%c%03d", prefix, i);
        res.push_back({name, make(i)});
        names += name;
    }
    const std::vector<uint8_t> bytes = kit_archive_build(res);
    // The bytes must be in memory before the relocation, which is given just their far address and
    // size.
    std::memcpy(mem + mem_addr(seg, 0), bytes.data(), bytes.size());
    archive_relocate(far_make(seg, 0), uint32_t(bytes.size()));
    dg_wfar(handle_at, far_make(seg, 0));
    return names;
}

// Builds small archives with known resources and writes the matching name lists into DGROUP. A
// test can then run the installation and compare the far pointers it stores with a lookup by name.
class SimInstall : public ::testing::Test {
protected:
    const Shape dash{10, 20, 130, 150};
    const Shape gearbox{8, 40, 232, 150};
    // Keeps the names of all 16 car resources, so that a test can find the dashboard shape again
    // and change it before the installation.
    std::string names4;

    void SetUp() override {
        gfx_test_load_kit();
        sim_harness_use_car(0);
        // Two pivots as x, y pairs: (120, 168) for the speed needle and (200, 168) for the other
        // one.
        const uint8_t pivots[4] = {120, 168, 200, 168};
        for (uint16_t i = 0; i < 4; ++i) dg_wb(uint16_t(DG_CAR_PIVOTS + i), pivots[i]);
        // Filler resources differ in length and content, so no two of the same archive are alike.
        auto small = [](int i) { return std::vector<uint8_t>(size_t(4 + i), uint8_t(i)); };
        put_lists(DG_SHAPE_NAMES_1, put_archive(0x3000, 'R', 3, DG_ROAD_ARCHIVE_1, small));
        put_lists(DG_SHAPE_NAMES_2, put_archive(0x3100, 'S', 2, DG_ROAD_ARCHIVE_2, small));
        put_lists(DG_SHAPE_NAMES_3, put_archive(0x3200, 'T', 4, DG_ROAD_ARCHIVE_3, small));
        // The car archive serves lists 4 and 5; list 4's entries 4 and 13 are
        // the gear-box and instrument backgrounds.
        names4 = put_archive(0x3300, 'C', 16, DG_CAR_ARCHIVE, [&](int i) {
            if (i == 4) return shape_bytes(gearbox);
            if (i == 13) return shape_bytes(dash);
            return small(i);
        });
        // The first 14 names, 56 characters, form list 4, and the remaining two form list 5. Both
        // lists are looked up in the same archive.
        put_lists(DG_SHAPE_NAMES_4, names4.substr(0, 14 * 4));
        put_lists(DG_SHAPE_NAMES_5, names4.substr(14 * 4));
    }
    // The installation leaves the simulation hooked to the timer. Unhooking it keeps ticks in
    // later tests from running the simulation on their memory.
    void TearDown() override { timer_set_driving_isr(nullptr); }
    static void put_lists(uint16_t at, const std::string& names) {
        // The loop runs one past the last character to write the zero that ends the list.
        for (size_t i = 0; i <= names.size(); ++i) dg_wb(uint16_t(at + i), i < names.size() ? uint8_t(names[i]) : 0);
    }
    static void expect_list(uint16_t names_at, uint16_t archive_at, uint16_t dest, int n) {
        for (int i = 0; i < n; ++i) {
            char name[5] = {};
            // The list has no zero between names, so each one is copied into a five-byte array
            // whose last byte stays zero for the lookup.
            for (int k = 0; k < 4; ++k) name[k] = char(dg_rb(uint16_t(names_at + 4 * i + k)));
            EXPECT_EQ(dg_rfar(uint16_t(dest + 4 * i)), res_find(dg_rfar(archive_at), name)) << name;
        }
    }
    // The bitmap header of a buffer, and that it is the one its handle names.
    static void expect_buffer(uint16_t handle_at, uint16_t header_at, uint16_t width, uint16_t height) {
        // The handle leads to the buffer's plane segments, and the stored header pointer must be
        // offset 0 of plane 0. Width is the first word there and height the second.
        const FarPtr handle = dg_rfar(handle_at);
        EXPECT_EQ(far_seg(handle), GFX_CODE_SEG);
        const TestTarget t = test_target(handle);
        const FarPtr header = dg_rfar(header_at);
        EXPECT_EQ(far_seg(header), t.seg(0));
        EXPECT_EQ(far_off(header), 0);
        EXPECT_EQ(far_rw(header), width);
        EXPECT_EQ(far_rw(far_add(header, 2)), height);
    }
};

TEST_F(SimInstall, MakesTheBuffersFindsTheShapesAndHandsTheTimerOver) {
    stage_enter_install_isr();

    expect_buffer(DG_ROAD_BUF, DG_ROAD_BUF_HDR, 40, 112);
    const TestTarget road = test_target(dg_rfar(DG_ROAD_BUF));
    // Plane 2 has a segment and plane 3 has none, which is how a three-plane buffer shows. The
    // dashboard buffer below has its plane 3.
    EXPECT_NE(road.seg(2), 0);
    EXPECT_EQ(road.seg(3), 0) << "planes 0-2";
    EXPECT_EQ(dg_rw(DG_ROAD_BUF_ROWS), mem_rw(GFX_CODE_SEG, uint16_t(far_off(dg_rfar(DG_ROAD_BUF)) + 10)));
    expect_buffer(DG_DASH_BUF, DG_DASH_BUF_HDR, dash.width, dash.height);
    EXPECT_NE(test_target(dg_rfar(DG_DASH_BUF)).seg(3), 0);
    expect_buffer(DG_GEARBOX_BUF, DG_GEARBOX_BUF_HDR, gearbox.width, gearbox.height);
    EXPECT_EQ(dg_rw(DG_GEARBOX_X), gearbox.own_x);
    EXPECT_EQ(dg_rw(DG_GEARBOX_Y), gearbox.own_y);

    expect_list(DG_SHAPE_NAMES_1, DG_ROAD_ARCHIVE_1, DG_SHAPES_1, 3);
    expect_list(DG_SHAPE_NAMES_2, DG_ROAD_ARCHIVE_2, DG_SHAPES_2, 2);
    expect_list(DG_SHAPE_NAMES_3, DG_ROAD_ARCHIVE_3, DG_SHAPES_3, 4);
    expect_list(DG_SHAPE_NAMES_4, DG_CAR_ARCHIVE, DG_SHAPES_4, 14);
    expect_list(DG_SHAPE_NAMES_5, DG_CAR_ARCHIVE, DG_SHAPES_5, 2);

    EXPECT_EQ(dg_rw(DG_DIV_RELOAD), TIMER_DRIVE_DIVIDER);
    EXPECT_EQ(dg_rb(DG_MENU_MODE), 0);
    // This pointer is stored with its segment word before its offset, unlike the far pointers read
    // with dg_rfar.
    EXPECT_EQ(dg_rfar_seg_first(DG_SND_LOOP), far_make(MEM_DGROUP_SEG, DG_ENGINE_SOUND));
    // One host tick must move the simulation's own counter by one, which happens once its handler
    // has been given to the timer.
    const uint16_t tick_count = dg_rw(DG_TICK_COUNT);
    timer_host_tick();
    EXPECT_EQ(dg_rw(DG_TICK_COUNT), tick_count + 1) << "the simulation has the tick";
}

TEST_F(SimInstall, TheNeedleDashboardHasNoDigits) {
    dg_ww(DG_CAR_DASH_KIND, CAR_DASH_NEEDLES);
    // The eight bytes are the two far pointers of list 5. The marker must survive, which shows
    // that the digit shapes are not looked up for a needle dashboard.
    for (uint16_t i = 0; i < 8; ++i) dg_wb(uint16_t(DG_SHAPES_5 + i), 0xA5);
    stage_enter_install_isr();
    for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(dg_rb(uint16_t(DG_SHAPES_5 + i)), 0xA5);
    expect_list(DG_SHAPE_NAMES_4, DG_CAR_ARCHIVE, DG_SHAPES_4, 14);
}

TEST_F(SimInstall, TheNeedlePivotsMergeEachByteIntoThePreviousDifference) {
    // Own position (130, 150) lies right of the speed pivot (120): the
    // difference goes negative and its high byte carries into the next ones.
    stage_enter_install_isr();
    // After x, y, height and width come the pivot differences. 120 - 130 is -10, or 0xFFF6. The
    // next byte, 168, replaces just the low byte, so 0xFFA8 - 150 gives 0xFF12. In the same way
    // 0xFFC8 - 130 gives 0xFF46, and the last is 0xFF12 again.
    const uint16_t expect[8] = {130, 150, dash.height, dash.width, 0xFFF6, 0xFF12, 0xFF46, 0xFF12};
    for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(dg_rw(uint16_t(DG_DASH_GEOM + 2 * i)), expect[i]) << i;
}

TEST_F(SimInstall, TheNeedlePivotsOfADashboardLeftOfThem) {
    const FarPtr shape = res_find(dg_rfar(DG_CAR_ARCHIVE), names4.substr(13 * 4, 4).data());
    // Offset 8 is the shape's own x. At 100 it lies left of both pivots, so no difference goes
    // negative and the high bytes stay zero: 120 - 100 = 20 and 200 - 100 = 100.
    far_ww(far_add(shape, 8), 100);
    stage_enter_install_isr();
    const uint16_t expect[8] = {100, 150, dash.height, dash.width, 20, 18, 100, 18};
    for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(dg_rw(uint16_t(DG_DASH_GEOM + 2 * i)), expect[i]) << i;
}

// ---- Road pointer and reset -------------------------------------------------

class SimReset : public ::testing::Test {
protected:
    void SetUp() override {
        sim_harness_load(0);
        sim_harness_start_stage(3);
    }
};

TEST_F(SimReset, TheStageStartsFortyFiveSegmentsIntoItsRoad) {
    // Stage 2 selects the third word of the start table, at offset 4. The other values are
    // leftovers of an earlier drive that the call has to clear.
    dg_ww(DG_STAGE, 2);
    dg_ww(DG_SEG_SUB, 33);
    dg_ww(DG_ELAPSED, 99);
    dg_ww(DG_LIMIT_INDEX, 4);
    dg_ww(DG_ROAD_END, 0x5000);
    stage_init_road_ptr();
    EXPECT_EQ(dg_rw(DG_ROAD_SEG), dg_rw(DG_STAGE_STARTS + 4) + 45);
    EXPECT_EQ(dg_rw(DG_SEG_SUB), 0);
    EXPECT_EQ(dg_rw(DG_ELAPSED), 0);
    EXPECT_EQ(dg_rw(DG_LIMIT_INDEX), 0);
    EXPECT_EQ(dg_rw(DG_WHEEL_STATE_WORD), 1);
    EXPECT_EQ(dg_rw(DG_ROAD_END), 0);
}

TEST_F(SimReset, PutsTheCarAtRestAndEmptiesTheRoad) {
    const uint16_t seg = dg_rw(DG_ROAD_SEG);
    // Filling the state with a pattern first means that a zero found afterwards was written by the
    // reset and was not there by chance.
    for (uint16_t at = 0x0900; at < 0x0A90; ++at) dg_wb(at, 0x5A);   // the whole driving state
    // These are inputs of the reset, so they get sensible values again. The road pointer decides
    // where the end is looked for, and a nonzero road end would make the car finish.
    dg_ww(DG_ROAD_SEG, seg);
    dg_ww(DG_ROAD_END, 0);
    dg_ww(DG_SEG_SUB, 40);
    dg_wb(DG_CLUTCH, 1);
    dg_wb(DG_SHIFTING, 1);
    dg_ww(DG_KNOB_TX, 77);
    for (uint16_t at : {DG_SQUEAL_TIMER, DG_ENDING_DONE}) dg_wb(at, 9);
    for (uint16_t at : {DG_MAIN_PROJ_END, DG_MIRROR_PROJ_END, DG_ENGINE_TONE, DG_EFFECT_TONE, DG_THIRD_TONE})
        dg_ww(at, 0x1234);
    reset_car_state();

    for (uint16_t at : {DG_SPEED, DG_YAW_NET, DG_YAW_SHOWN, DG_YAW_SPARE, DG_HEADING, DG_RADAR_SEG, DG_ROADSIDE_SEG,
                        DG_MAIN_PROJ_END, DG_MIRROR_PROJ_END})
        EXPECT_EQ(dg_rw(at), 0) << std::hex << at;
    for (uint16_t at : {DG_DRIVE_STATE, DG_GEAR, DG_SKIDDING, DG_CLOCK_RUNNING, DG_ENDING_DONE, DG_COP_STATE,
                        DG_SQUEAL_TIMER, DG_ONCOMING_COUNT, DG_AHEAD_COUNT})
        EXPECT_EQ(dg_rb(at), 0) << std::hex << at;
    // A zero first word marks a car slot as empty.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(dg_rw(uint16_t(DG_CAR_SLOTS + SLOT_SIZE * k)), 0) << k;
    // -117 is the middle of the player's lane, the same value the lane-keeping driver below steers
    // for.
    EXPECT_EQ(dg_rs(DG_LATERAL), -117);
    EXPECT_EQ(dg_rw(DG_RPM), 800);
    EXPECT_EQ(dg_rw(DG_RPM_SHOWN), 800);
    EXPECT_EQ(dg_rw(DG_ENGINE_TONE), dg_rw(0x208F));
    EXPECT_EQ(dg_rw(DG_EFFECT_TONE), TONE_NONE);
    EXPECT_EQ(dg_rw(DG_THIRD_TONE), 900);
    EXPECT_EQ(dg_rw(DG_KNOB_X), dg_rw(DG_CAR_STICK));
    EXPECT_EQ(dg_rw(DG_KNOB_Y), dg_rw(DG_CAR_STICK + 2));
    EXPECT_EQ(dg_rb(DG_GEARBOX_DIRTY), 1);
    EXPECT_EQ(dg_rb(DG_DASH_DIRTY), 1);
    EXPECT_EQ(dg_rb(DG_GEARBOX_MODE), 13);
    EXPECT_EQ(dg_rb(DG_GATE_POS), 1);
    // Kept.
    EXPECT_EQ(dg_rw(DG_ROAD_SEG), seg);
    EXPECT_EQ(dg_rw(DG_SEG_SUB), 40);
    EXPECT_EQ(dg_rb(DG_CLUTCH), 1);
    EXPECT_EQ(dg_rb(DG_SHIFTING), 1);
    EXPECT_EQ(dg_rw(DG_KNOB_TX), 77);
}

TEST_F(SimReset, ACarPutDownWithinSightOfTheEndIsFinishing) {
    // The end is seen up to 40 segments ahead; at 41 the car goes on driving.
    const struct {
        int end_ahead;   // where the 0xFF lies, from road_seg
        bool finishing;
    } rows[] = {{1, true}, {40, true}, {41, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.end_ahead);
        // Each row needs a fresh road. Otherwise the end byte that the second row puts at 40 would
        // still be in view in the third, which expects none.
        SetUp();
        const uint16_t seg = dg_rw(DG_ROAD_SEG);
        dg_wb(uint16_t(seg + r.end_ahead), ROAD_END_BYTE);
        dg_wb(DG_DRIVE_STATE, DRIVE_CRASHED);
        reset_car_state();
        EXPECT_EQ(dg_rb(DG_DRIVE_STATE), r.finishing ? DRIVE_FINISHING : DRIVE_DRIVING);
        // The end found is recorded as a segment offset and not as a distance.
        if (r.finishing) { EXPECT_EQ(dg_rw(DG_ROAD_END), seg + r.end_ahead); }
    }
}

TEST_F(SimReset, ACrashPastTheEndStillFinishesAndTheClockStaysStopped) {
    const uint16_t seg = dg_rw(DG_ROAD_SEG);
    // The end lies behind the car, where a look ahead cannot find it. The finishing state has to
    // come from this recorded value.
    dg_ww(DG_ROAD_END, uint16_t(seg - 5));   // the end was seen on this stage and passed
    dg_ww(DG_ELAPSED, 700);
    dg_wb(DG_DRIVE_STATE, DRIVE_CRASHED);
    reset_car_state();
    EXPECT_EQ(dg_rb(DG_DRIVE_STATE), DRIVE_FINISHING);
    EXPECT_EQ(dg_rw(DG_ROAD_END), seg - 5);
    for (int i = 0; i < 3; ++i) sim_harness_step(DIR_UP);
    EXPECT_EQ(dg_rw(DG_SPEED), 0) << "the stage loop sees a stopped car past the end";
    // The reset stops the clock, so a step no longer adds to the elapsed time. Taking one off as a
    // finishing step does with a running clock would bring it below 700.
    EXPECT_EQ(dg_rw(DG_ELAPSED), 700) << "the stopped clock does not run backwards";
}

// ---- The pause inside the tick ------------------------------------------------

class SimPause : public HeadlessHostTest {
protected:
    void SetUp() override {
        HeadlessHostTest::SetUp();
        // A failed assertion in the base SetUp returns from that function alone, so this check
        // keeps the rest from using a host that did not start.
        if (HasFatalFailure()) return;
        sim_harness_load(0);
        sim_harness_start_stage(3);
        sim_set_drive_poll(nullptr);   // the real input poll
        timer_init();
        timer_install_drive();
        // The handler goes in last, after the timer is set up for driving, so the first simulation
        // tick finds the car and stage loaded.
        timer_set_driving_isr(sim_timer_isr);
    }
    void TearDown() override {
        // Both hooks are removed before the base class takes the host down, so neither can run
        // during or after that.
        timer_set_driving_isr(nullptr);
        host_set_pump_hook(nullptr);
        HeadlessHostTest::TearDown();
    }
};

// The pump hook is a lambda without captures, so what it sees has to be kept in a global.
struct PauseLog {
    int paused_pumps = 0;
    uint16_t tick_count = 0, ticks_first = 0, ticks_last = 0;
    bool tick_count_moved = false;
};
PauseLog g_pause;

TEST_F(SimPause, ThePauseKeyPumpsTheHostFromInsideTheTickAndNestedTicksWait) {
    g_pause = {};
    host_set_pump_hook([] {
        if (!dg_rb(DG_PAUSED)) return;
        // The first pump inside the pause records both counters. Later pumps compare the
        // simulation's counter with that baseline and note how far the timer's own counter has
        // come.
        if (g_pause.paused_pumps == 0) {
            g_pause.tick_count = dg_rw(DG_TICK_COUNT);
            g_pause.ticks_first = dg_rw(DG_TICKS);
        } else if (dg_rw(DG_TICK_COUNT) != g_pause.tick_count) {
            g_pause.tick_count_moved = true;
        }
        g_pause.ticks_last = dg_rw(DG_TICKS);
        // Testing for exactly 200 sends the key that ends the pause once, even if more paused
        // pumps follow.
        if (++g_pause.paused_pumps == 200) {
            headless_key(PSC_X, true);
            headless_key(PSC_X, false);
        }
    });
    headless_key(PSC_P, true);
    headless_key(PSC_P, false);
    // The pause loops inside the tick, so a single call here can contain many paused pumps. The
    // bound of 20000 lets a drive that does not pause fail instead of hanging.
    for (int i = 0; i < 20000 && g_pause.paused_pumps < 200; ++i) host_pump();
    ASSERT_GE(g_pause.paused_pumps, 200) << "the step's poll paused the game";
    for (int i = 0; i < 20000 && dg_rw(DG_TICK_COUNT) < g_pause.tick_count + 3 * SIM_TICKS_PER_STEP; ++i)
        host_pump();
    EXPECT_FALSE(g_pause.tick_count_moved) << "no tick of the simulation ran inside the pause";
    // The cast keeps the difference right if the 16-bit counter wraps during the pause.
    EXPECT_GT(uint16_t(g_pause.ticks_last - g_pause.ticks_first), 5) << "the timer's own work went on";
    EXPECT_EQ(dg_rb(DG_PAUSED), 0);
    EXPECT_GE(dg_rw(DG_TICK_COUNT), g_pause.tick_count + 3 * SIM_TICKS_PER_STEP) << "the drive resumed";
    EXPECT_EQ(dg_rb(DG_DRIVE_STATE), DRIVE_DRIVING);
}

// ---- Alpha at full throttle on stage 3, against a model of the step -----------

// What the step does for Alpha (one gear of ratio 0x4000, torque 128 at every
// engine speed, red line 6000) on a flat straight: a shift into first from
// neutral, then the gas held; past the end of the road the car brakes itself.
struct AlphaModel {
    uint16_t speed = 0, rpm = 800, seg = 0, end = 0, elapsed = 0;
    int16_t sub = 0;
    uint8_t state = DRIVE_DRIVING;
    bool clock = false;
    int step_no = 0;

    void engine_from_road() {
        // With ratio 0x4000 the engine turns at speed / 4. The limit 0x3200000 is 800 << 16, so
        // below a speed of 3200 (12.5 mph) the engine idles at 800. At 60 mph it reaches 15360 / 4
        // = 3840, well under the red line.
        const uint32_t product = uint32_t(speed) * 0x4000;
        rpm = product < 0x3200000 ? 800 : uint16_t(product >> 16);
    }
    void step() {
        ++step_no;
        // The clock is tested before the shift below starts it, so the first step does not count
        // and elapsed is 1 after the second.
        if (clock) ++elapsed;
        if (step_no <= 6) {   // the stick travels 6 steps to first; the clock starts with it
            clock = true;
        } else if (state == DRIVE_DRIVING) {
            // The force is 12288, which without drag adds 192 to the speed, or 0.75 mph a step.
            // The drag table has one entry for every 4 mph (speed >> 10). At a drag of 192 the two
            // cancel and the speed holds.
            const int force = 128 * 64 * 3 / 2;   // first gear pulls half as hard again
            const int drag = dg_rb(uint16_t(DG_DRAG + (speed >> 10)));
            speed = uint16_t(speed + ((force - 64 * drag) >> 6));
            engine_from_road();
        } else {
            // This takes back the increment at the top of the step, so the elapsed time stands
            // still while the car brakes.
            --elapsed;   // the clock has stopped
            // Braking takes about 3 mph a step and stops at zero, since the unsigned speed would
            // otherwise wrap to a very high one. From 60 mph the car needs 20 steps.
            speed = speed > 772 ? uint16_t(speed - 772) : 0;
            engine_from_road();
        }
        // The distance covered is the speed rounded to whole mph: 0x2380, or 35.5 mph, moves the
        // car 36 units.
        sub = int16_t(sub - uint8_t((speed >> 8) + ((speed >> 7) & 1)));
        while (sub < 0) {
            // A segment is 90 units long and sub counts down through it. From 10, a move of 60
            // gives -50, which becomes 40 in the next segment.
            sub = int16_t(sub + 90);
            ++seg;
            // The look ahead is made on entering a segment, so the end is first noticed exactly 40
            // segments away.
            if (state == DRIVE_DRIVING && dg_rb(uint16_t(seg + 40)) == ROAD_END_BYTE) {
                state = DRIVE_FINISHING;
                end = uint16_t(seg + 40);
                break;   // the rest of the step's distance waits for the next step
            }
        }
    }
};

TEST(SimAlpha, FullThrottleOnStage3FollowsTheModelToTheEndOfTheRoad) {
    sim_harness_load(0);
    sim_harness_start_stage(3);
    // The model has the ratio, torque and red line built in as constants, so the test first
    // confirms that the loaded car matches them.
    ASSERT_EQ(dg_rb(DG_CAR_TOP_GEAR), 1);
    ASSERT_EQ(dg_rw(DG_CAR_RATIOS + 2), 0x4000);
    ASSERT_EQ(dg_rw(DG_CAR_RED_LINE), 6000);
    for (uint16_t i = 0; i <= 80; ++i) ASSERT_EQ(dg_rb(uint16_t(DG_CAR_TORQUE + i)), i < 80 ? 128 : 0) << i;

    AlphaModel m;
    // The starting segment is the one value taken from the game; the rest of the model begins at
    // its own at-rest defaults.
    m.seg = dg_rw(DG_ROAD_SEG);
    uint16_t top = 0;
    int stopped_steps = 0;
    for (int n = 1; n < 2000 && stopped_steps < 5; ++n) {
        // The shift is requested once. The gas is held from the second step on, but it does not
        // move the car until the stick has arrived.
        sim_harness_step(n == 1 ? DRIVE_GEAR_UP : DIR_UP);
        m.step();
        SCOPED_TRACE(n);
        ASSERT_EQ(dg_rw(DG_SPEED), m.speed);
        ASSERT_EQ(dg_rw(DG_RPM), m.rpm);
        ASSERT_EQ(dg_rs(DG_SEG_SUB), m.sub);
        ASSERT_EQ(dg_rw(DG_ROAD_SEG), m.seg);
        ASSERT_EQ(dg_rb(DG_DRIVE_STATE), m.state);
        ASSERT_EQ(dg_rw(DG_ELAPSED), m.elapsed);
        // Before the end is seen the model has no value to compare, so the recorded end is checked
        // from the finishing state on.
        if (m.state == DRIVE_FINISHING) { ASSERT_EQ(dg_rw(DG_ROAD_END), m.end); }
        // The gear reads 1 from the first step, although the stick is still travelling then.
        ASSERT_EQ(dg_rb(DG_GEAR), 1);
        top = std::max(top, m.speed);
        // Five steps at rest are watched to show that the car stays stopped and its clock does not
        // move.
        if (m.state == DRIVE_FINISHING && m.speed == 0) ++stopped_steps;
    }
    EXPECT_EQ(stopped_steps, 5) << "the car came to rest past the end";
    EXPECT_EQ(top, 60 * 256) << "the drag of 192 at 60 mph holds Alpha there";
}

// ---- Random drives under the sanitizers ---------------------------------------

// A driver who keeps to the lane: gas, a shift up near the red line, and the
// heading of the road corrected towards the lane's middle.
uint16_t lane_keeping_code() {
    constexpr uint16_t DIR_UP_RIGHT = 2, DIR_UP_LEFT = 8;
    const uint8_t gear = dg_rb(DG_GEAR);
    // Out of neutral the driver shifts at once; in gear he waits until the engine is within 800 of
    // the red line. No shift is asked for while one is under way.
    if (!dg_rb(DG_SHIFTING) && gear < dg_rb(DG_CAR_TOP_GEAR) &&
        (gear == 0 || dg_rw(DG_RPM) + 800 > dg_rw(DG_CAR_RED_LINE)))
        return DRIVE_GEAR_UP;
    // The wanted heading counters the curve and pulls back to lateral -117 with a factor of 4. On
    // a straight at lateral -80 it is -148. A heading of 0 is more than 115 above that, so he
    // steers right. Within 115 either way he drives straight on.
    const int want = -dg_rs(DG_CURVE) - (dg_rs(DG_LATERAL) + 117) * 4;
    const int heading = dg_rs(DG_HEADING);
    if (heading < want - 115) return DIR_UP_LEFT;
    if (heading > want + 115) return DIR_UP_RIGHT;
    return DIR_UP;
}

uint16_t random_code(std::mt19937& rng) {
    // The draw is in thousandths: half of the codes are plain gas and 5 percent arbitrary 16-bit
    // values. Escape gets just 2 in 1000, because it ends the drive and the stage starts over.
    const uint32_t r = rng() % 1000;
    if (r < 500) return DIR_UP;
    if (r < 560) return DRIVE_GEAR_UP;
    if (r < 600) return DRIVE_GEAR_DOWN;
    // Direction codes 0 to 8, with fire added in one case out of four.
    if (r < 850) return uint16_t(rng() % 9 | (rng() % 4 == 0 ? DRIVE_FIRE : 0));
    if (r < 900) return uint16_t(DRIVE_KEY | "dDoOxP5 "[rng() % 8]);
    if (r < 902) return DRIVE_ESC;
    if (r < 950) return 0;
    return uint16_t(rng());
}

void check_invariants(uint16_t first_seg) {
    ASSERT_LE(dg_rb(DG_ONCOMING_COUNT), ONCOMING_MAX);
    ASSERT_LE(dg_rb(DG_AHEAD_COUNT), AHEAD_MAX);
    ASSERT_LE(dg_rw(DG_ELAPSED), SIM_ELAPSED_MAX);
    ASSERT_LE(dg_rb(DG_DRIVE_STATE), DRIVE_CRASHED);
    const uint8_t cop = dg_rb(DG_COP_STATE);
    // The police states form two ranges, and a value in the gap between them is a fault.
    ASSERT_TRUE(cop <= COP_ALONGSIDE || (cop >= COP_STOPPING && cop <= COP_TRIPPED)) << int(cop);
    ASSERT_GE(dg_rs(DG_SEG_SUB), -255);
    // The upper bound follows from the 90-unit segment. Negative values are allowed because the
    // step that sees the end of the road leaves the rest of its distance for the next one.
    ASSERT_LE(dg_rs(DG_SEG_SUB), 89);
    // The unsigned difference also catches a car behind the stage's first segment, since that
    // wraps to a large number.
    ASSERT_LT(uint16_t(dg_rw(DG_ROAD_SEG) - first_seg), 0x1000) << "the car stays on its stage's road";
}

// What the random drives came across, so that they are known to reach the
// traffic, the police and the end of the road.
struct DriveEvents {
    // Crashes and finishes count occurrences, because the drive is reset right after them. The
    // other four count the steps spent in that condition.
    int crashes = 0, finishes = 0, chases = 0, pull_overs = 0, oncoming = 0, ahead = 0;
};
DriveEvents g_events;

// Drives like the stage loop: a crash puts the car back at rest, the end of a
// stage or quitting starts it again.
void random_drive(int car, int stage, const char* features, uint32_t seed, int steps) {
    sim_harness_load(car);
    ASSERT_TRUE(amiga_parse(features));
    sim_harness_start_stage(stage);
    std::mt19937 rng(seed);
    const uint16_t first = dg_rw(uint16_t(DG_STAGE_STARTS + 2 * stage));
    for (int i = 0; i < steps; ++i) {
        // Three steps in four keep to the lane, so the car gets far enough along the road to meet
        // traffic and reach the end; the rest disturb it.
        sim_harness_step(rng() % 4 ? lane_keeping_code() : random_code(rng));
        snapshot_sim_state();
        // The wrapper ends this drive at the first broken rule. A plain call would return here and
        // go on stepping.
        ASSERT_NO_FATAL_FAILURE(check_invariants(first)) << "step " << i;
        const uint8_t st = dg_rb(DG_DRIVE_STATE);
        g_events.crashes += st == DRIVE_CRASHED;
        g_events.finishes += st == DRIVE_FINISHING && dg_rw(DG_SPEED) == 0;
        g_events.chases += dg_rb(DG_COP_STATE) == COP_CHASING;
        g_events.pull_overs += dg_rb(DG_COP_STATE) == COP_STOPPING;
        g_events.oncoming += dg_rb(DG_ONCOMING_COUNT) > 0;
        g_events.ahead += dg_rb(DG_AHEAD_COUNT) > 0;
        // The events are counted first, because the reset and the restart wipe the state they are
        // read from.
        if (st == DRIVE_CRASHED) reset_car_state();
        if (st == DRIVE_QUIT || (st == DRIVE_FINISHING && dg_rw(DG_SPEED) == 0)) sim_harness_start_stage(stage);
    }
}

TEST(SimRandom, RandomDrivesOnEveryStageLeaveNoFault) {
    for (int stage = 0; stage < 5; ++stage)
        for (int car = 0; car < KIT_CAR_COUNT; ++car)
            for (const char* features : {"", "traffic,cops,wide-roads,signs"}) {
                SCOPED_TRACE(testing::Message() << "stage " << stage << " car " << car << " " << features);
                // The seed comes from the combination itself, so stage 2 with car 1 and the
                // features on uses 211.
                random_drive(car, stage, features, uint32_t(100 * stage + 10 * car + (*features ? 1 : 0)), 1500);
            }
    // The totals are checked after all the drives together, since a single drive need not meet
    // every event.
    EXPECT_GT(g_events.crashes, 0);
    EXPECT_GT(g_events.finishes, 0);
    EXPECT_GT(g_events.chases, 0);
    EXPECT_GT(g_events.pull_overs, 0);
    EXPECT_GT(g_events.oncoming, 0);
    EXPECT_GT(g_events.ahead, 0);
}

TEST(SimRandom, HostileTablesAndCarRecordsStayInsideDgroup) {
    // Every table the step reads, made of noise: reads wrap inside DGROUP and
    // no arithmetic leaves its width.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        sim_harness_load(0);
        std::mt19937 rng(seed);
        // Overwrites n bytes from an offset in DGROUP. Its numbers come from the same generator as
        // the input codes, so one seed fixes both.
        auto noise = [&](uint16_t at, uint16_t n) {
            for (uint16_t i = 0; i < n; ++i) dg_wb(uint16_t(at + i), uint8_t(rng()));
        };
        noise(DG_CAR, CAR_RECORD_SIZE);
        noise(DG_ROAD_TYPES, 4 * ROAD_TYPE_COUNT);
        noise(DG_STEER_BY_DIR, 0x80);   // input tables, drag
        noise(DG_DRIFT_SELECT, 24);
        noise(DG_SINE, 91);
        noise(DG_TRAFFIC_SPEEDS - 6, 0x62);   // trap and traffic speeds, police tables
        noise(0x2D28, 0x1000);                 // the stage maps
        dg_ww(DG_STAGE, uint16_t(rng() % 5));
        // Both calls come after the noise, so that the starting position and the reset car are
        // worked out from it as well.
        stage_init_road_ptr();
        reset_car_state();
        for (int i = 0; i < 3000; ++i) {
            // The rules for normal drives are not checked here, since noise in the tables need not
            // keep them. The run shows just that steps and snapshots complete without a fault.
            sim_harness_step(random_code(rng));
            snapshot_sim_state();
            if (dg_rb(DG_DRIVE_STATE) == DRIVE_CRASHED) reset_car_state();
            // A drive that was quit is put back to driving, so the remaining steps still exercise
            // the simulation.
            if (dg_rb(DG_DRIVE_STATE) == DRIVE_QUIT) dg_wb(DG_DRIVE_STATE, DRIVE_DRIVING);
        }
    }
}

}  // namespace
