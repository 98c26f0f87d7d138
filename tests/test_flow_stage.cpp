// The stage run and the results: the points and average-speed arithmetic, the
// comment classes and time texts, the per-frame order and the decisions of
// run_stage against a fake simulation, the run of five stages with stubbed
// stages, the buffer lifecycle, and the results text and its scroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "kit/kit_art.h"
#include "kit/kit_codec.h"
#include "kit/kit_flow.h"
#include "kit/kit_shape.h"
#include "png_write.h"
#include "kit/kit_stage.h"
#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/platform_headless.h"
#include "platform/timer.h"
#include "port/flow.h"
#include "port/flow_stage.h"
#include "port/sim.h"

namespace {

constexpr uint16_t CS_STORE_TOP = 0x528E;        // top of the descriptor store, segment 0x1000
constexpr uint16_t SCRATCH_SEG = 0x9000;
// One bit for each plane: 0x07 gives the road buffer three planes, while ALL_PLANES gives the
// others four.
constexpr uint16_t ROAD_BUF_PLANES = 0x07;
constexpr uint16_t ALL_PLANES = 0x0F;

// ---- The fake simulation and the call log -------------------------------------
// One frame of the script: what the simulation has done by the frame's end.
struct Step {
    // With these defaults an empty {} in a script is a frame of plain driving at speed 0 that
    // leaves the elapsed time alone.
    uint8_t state = DRIVE_DRIVING;
    uint16_t speed = 0;
    int elapsed = -1;           // new elapsed, -1 keeps it
    uint16_t segs = 0;          // segments driven in the frame
};

// The lambdas in the call table capture nothing, so they find the running test's script and log
// through the global pointer to this object. The tests assign a new Fake to it in place between
// cases, which keeps that pointer valid.
struct Fake {
    std::vector<std::string> log;
    std::vector<Step> script;
    // Counts the frames begun, so during a frame it is one more than the index of the step being
    // played.
    size_t frame = 0;
    std::vector<bool> bindings;         // kb_active at each frame
    // The road position as each frame begins, before the step's own segments are added; the first
    // value shows where the stage started.
    std::vector<uint16_t> seg_at_frame;
    std::vector<FarPtr> covered;
    // run_game
    std::vector<int> stage_results;     // run_stage results to return, in turn
    std::vector<uint16_t> stages_run;
    std::vector<uint16_t> lives_at_stage;
    std::vector<int32_t> points_shown;
    // Stands for the cars that the real results screen gives; with 0 the stub leaves the lives
    // alone.
    int32_t results_lives_bonus = 0;
};
// Set for the duration of one test. The stubs use it without a check, so they must not be called
// outside the fixture.
Fake* fake = nullptr;

void rec(const char* name) { fake->log.push_back(name); }

// Plays one step of the script in place of the simulation. The state it writes is in memory before
// the rest of the frame runs, so run_stage decides on this step's values once the frame has been
// drawn.
void fake_frame_begin() {
    rec("host_frame_begin");
    fake->bindings.push_back(kb_active());
    fake->seg_at_frame.push_back(dg_rw(DG_ROAD_SEG));
    Step s;
    if (fake->frame < fake->script.size()) s = fake->script[fake->frame];
    else s.state = DRIVE_QUIT;      // a script that runs out ends the stage
    ++fake->frame;
    dg_wb(DG_DRIVE_STATE, s.state);
    dg_ww(DG_SPEED, s.speed);
    // The script sets the elapsed time outright rather than adding to it, so it replaces any crash
    // penalty added in an earlier frame unless the step leaves it at -1.
    if (s.elapsed >= 0) dg_ww(DG_ELAPSED, uint16_t(s.elapsed));
    // Added as a word, the way the position is stored, so the sum stays within 16 bits.
    dg_ww(DG_ROAD_SEG, uint16_t(dg_rw(DG_ROAD_SEG) + s.segs));
}

void fake_init_road_ptr() {
    rec("stage_init_road_ptr");
    // The table of starts holds one word per stage, hence the factor 2. Driving begins
    // SIM_LEAD_IN_SEGS past the stored start.
    dg_ww(DG_ROAD_SEG, uint16_t(dg_rw(uint16_t(DG_STAGE_STARTS + 2 * dg_rw(DG_STAGE))) + SIM_LEAD_IN_SEGS));
    dg_ww(DG_ELAPSED, 0);
}

// Leaves the elapsed time alone. This runs again after a crash, and clearing the time here would
// lose the 240 that the crash adds.
void fake_reset_car() {
    rec("reset_car_state");
    dg_wb(DG_DRIVE_STATE, DRIVE_DRIVING);
    dg_ww(DG_SPEED, 0);
}

void fake_tick() { timer_isr(); }

// Makes the three stage buffers as the installation does, and starts driving.
void fake_install() {
    rec("stage_enter_install_isr");
    // These buffers come from the same store as the work buffer, so the tests can compare the
    // store's top before and after a stage to see that leaving releases them.
    dg_wfar(DG_ROAD_BUF, gfx_create_buffer(40, 112, ROAD_BUF_PLANES));
    dg_wfar(DG_DASH_BUF, gfx_create_buffer(12, 40, ALL_PLANES));
    dg_wfar(DG_GEARBOX_BUF, gfx_create_buffer(6, 30, ALL_PLANES));
    timer_install_drive();
    // Starts the engine loop that the sound test listens for after a crash and expects to be
    // silent at the end.
    snd_set_loop(far_make(MEM_DGROUP_SEG, DG_ENGINE_SOUND));
    timer_set_driving_isr(fake_tick);
}

// Most stubs just log their name, so the log gives the order of calls. A few also do the work the
// caller relies on: setting the start position, making buffers, selecting the screen. A test may
// replace single entries afterwards.
StageCalls fake_calls() {
    StageCalls c;
    c.load_stage_files = [] { rec("load_stage_files"); };
    c.run_stage = [] {
        fake->stages_run.push_back(dg_rw(DG_STAGE));
        fake->lives_at_stage.push_back(dg_rw(DG_LIVES));
        // An exhausted list gives STAGE_LEFT, which ends run_game, so a test that lists too few
        // results stops instead of running on.
        const int r = fake->stage_results.empty() ? STAGE_LEFT : fake->stage_results.front();
        if (!fake->stage_results.empty()) fake->stage_results.erase(fake->stage_results.begin());
        return r;
    };
    c.stage_results = [](int32_t points) {
        fake->points_shown.push_back(points);
        dg_ww(DG_LIVES, uint16_t(dg_rw(DG_LIVES) + fake->results_lives_bonus));
    };
    c.stage_init_road_ptr = fake_init_road_ptr;
    c.reset_car_state = fake_reset_car;
    c.stage_enter_install_isr = fake_install;
    c.select_screen = [] {
        rec("select_screen");
        // Really selects the screen, because the game-over test reads pixels drawn after this
        // call.
        gfx_select_target(GFX_SCREEN);
    };
    c.sim_amiga_stage_begin = [] { rec("sim_amiga_stage_begin"); };
    c.enh_stage_begin = [] { rec("enh_stage_begin"); };
    c.enh_stage_end = [] { rec("enh_stage_end"); };
    c.host_frame_begin = fake_frame_begin;
    c.snapshot_sim_state = [] { rec("snapshot_sim_state"); };
    c.project_road_main = [] { rec("project_road_main"); };
    c.project_road_mirror = [] { rec("project_road_mirror"); };
    c.select_road_buffer = [] { rec("select_road_buffer"); };
    c.clear_road_buffer = [] { rec("clear_road_buffer"); };
    c.fill_scenery_above_road = [] { rec("fill_scenery_above_road"); };
    c.draw_road_main = [] { rec("draw_road_main"); };
    c.draw_mirror_background = [] { rec("draw_mirror_background"); };
    c.draw_road_mirror = [] { rec("draw_road_mirror"); };
    c.draw_buffer_overlays = [] { rec("draw_buffer_overlays"); };
    c.present_road_buffer = [] { rec("present_road_buffer"); };
    c.enh_frame = [] { rec("enh_frame"); };
    c.draw_dashboard_dynamic = [] { rec("draw_dashboard_dynamic"); };
    c.enh_gear_box = [] { rec("enh_gear_box"); };
    // Logged as "rand8", not under the entry's own name, so expected logs must use that word.
    c.stir_random = [] { rec("rand8"); };
    c.enh_crash_sequence = [] { rec("enh_crash_sequence"); };
    c.enh_cover_sprite = [](FarPtr p) {
        rec("enh_cover_sprite");
        fake->covered.push_back(p);
    };
    c.enh_life_reset = [] { rec("enh_life_reset"); };
    c.wait_fire_button = [] { rec("wait_fire_button"); };
    c.dealership_ending = [] { rec("dealership_ending"); };
    // The argument is part of the logged text, so the ending test can tell the first call from the
    // second.
    c.flow_ending_song = [](int success) { rec(success ? "flow_ending_song 1" : "flow_ending_song 0"); };
    c.flow_song_play = [](uint16_t) { rec("flow_song_play"); };
    c.flow_song_stop = [] { rec("flow_song_stop"); };
    return c;
}

// The calls of one frame, 16 in all, from the script step to the random stir. The handling of a
// crash, a finish or a quit comes after the last of them.
const std::vector<std::string> FRAME_ORDER = {
    "host_frame_begin", "snapshot_sim_state", "project_road_main", "project_road_mirror",
    "select_road_buffer", "clear_road_buffer", "fill_scenery_above_road", "draw_road_main",
    "draw_mirror_background", "draw_road_mirror", "draw_buffer_overlays", "present_road_buffer",
    "enh_frame", "draw_dashboard_dynamic", "enh_gear_box", "rand8",
};

int count(const std::vector<std::string>& log, const std::string& name) {
    int n = 0;
    for (const std::string& s : log) n += s == name;
    return n;
}

// Puts a shape into free memory.
FarPtr put_shape(uint16_t* seg, const std::vector<uint8_t>& bytes) {
    // Shapes start on a segment boundary. The size is rounded up to whole 16-byte paragraphs, so a
    // shape of 20 bytes moves the segment on by 2 and the next shape cannot overlap it.
    const FarPtr p = test_put_bytes(*seg, 0, bytes);
    *seg = uint16_t(*seg + (bytes.size() + 15) / 16);
    return p;
}

// Moves as buffers are made and freed. Equal values before and after a run mean that nothing was
// left allocated.
uint16_t store_top() { return mem_rw(GFX_CODE_SEG, CS_STORE_TOP); }

// The kit's module in mem, the host on the headless backend, the timer in menu
// mode, a work buffer, and the fake simulation in the call table.
class Stage : public ::testing::Test {
protected:
    Fake f;

    void SetUp() override {
        headless_reset();
        plat_select(plat_headless());
        kb_init(KB_SET_DOS);
        ASSERT_TRUE(host_init("game", 1));
        gfx_test_load_kit();
        gfx_init_ega();
        gfx_set_palette(DG_GAME_PALETTE);
        timer_init();
        timer_install_menu();
        dg_wfar(DG_WORK_BUF, gfx_create_buffer(40, 200, ALL_PLANES));
        // The pointer must be set before any stub runs, since each one writes to the log through
        // it.
        fake = &f;
        stage_calls = fake_calls();
        // Forget any override applied by an earlier test and remove the variables, so a value from
        // the shell or from another case cannot move a start.
        stage_env_reset();
        unsetenv("VN_ENH_STAGE");
        unsetenv("VN_ENH_UNIT");
        dg_ww(DG_STAGE, 0);
        dg_ww(DG_LIVES, 3);
        dg_ww(DG_DEMO_MODE, 0);
    }
    // Put the real calls back, so that later tests do not reach stubs whose Fake is gone.
    void TearDown() override {
        fake = nullptr;
        stage_calls = stage_calls_real();
        host_shutdown();
    }

    // Reads the stage from memory at the time of the call, so it follows changes that a test makes
    // to DG_STAGE.
    uint16_t start_seg() const { return dg_rw(uint16_t(DG_STAGE_STARTS + 2 * dg_rw(DG_STAGE))); }
};

}  // namespace

// ---- Arithmetic -------------------------------------------------------------------

TEST(StagePoints, Table) {
    // Below a = 100 the points are 100 - a + base x 10000; from 100 on they are base x 1000000 /
    // a. With base 3, a = 99 gives 30001 and a = 100 gives 30000, so the two formulas nearly meet.
    struct Case {
        int16_t a, base;
        bool demo;
        int32_t points;
    } cases[] = {
        {0, 3, false, 100 + 30000},           // exactly par
        {-120, 3, false, 220 + 30000},        // ten seconds faster
        {99, 3, false, 1 + 30000},
        {100, 3, false, 3000000 / 100},       // the other formula from a = 100
        {120, 3, false, 3000000 / 120},       // ten seconds slower
        {0, 3, true, 0},                      // the demo scores nothing
        {0, -3, false, 100 - 30000},          // a negative base
        {120, -3, false, -3000000 / 120},
        {0, 2147, false, 100 + 21470000},
        {0, 3000, false, 100 + 30000000},     // base x 1000000 needs more than 32 bits
        {240, 3000, false, int32_t(3000000000LL / 240)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stage_points(c.a, c.base, c.demo), c.points) << c.a << " " << c.base;
    // The margin counts twelfths of a second from the par time: 90 seconds against 100 is -10 x 12
    // = -120, and a negative margin means faster.
    EXPECT_EQ(stage_time_margin(100, 100), 0);
    EXPECT_EQ(stage_time_margin(90, 100), -120);
    EXPECT_EQ(stage_time_margin(110, 100), 120);
}

TEST(StageAverage, SpeedAndSeconds) {
    // The speed is distance x 90 / elapsed and the seconds are elapsed / 12, both rounded down:
    // 1000 x 90 / 1211 gives 74, and 1211 / 12 gives 100. In the overflow case 225000 does not fit
    // a word, which keeps 28392.
    struct Case {
        uint16_t distance, elapsed, speed, seconds;
    } cases[] = {
        {1000, 1200, 75, 100},
        {1000, 1211, 74, 100},
        {10, 0, 900, 0},                      // elapsed 0 counts as 1
        {30000, 12, uint16_t(30000 * 90 / 12), 1},   // kept as a word
        {0, 600, 0, 50},
    };
    for (const Case& c : cases) {
        dg_ww(DG_STAGE_DISTANCE, c.distance);
        dg_ww(DG_ELAPSED, c.elapsed);
        // The results replace the inputs: the distance becomes the speed and the twelfths become
        // seconds. A second call would therefore convert values that are already converted.
        stage_average_speed();
        EXPECT_EQ(dg_rw(DG_STAGE_DISTANCE), c.speed) << c.distance << " " << c.elapsed;
        EXPECT_EQ(dg_rw(DG_ELAPSED), c.seconds);
    }
}

TEST(StageResults, SpeedClassesAtTheirBoundaries) {
    // Class 0 is the fastest and class 4 the slowest. Each limit is tested on both sides, for
    // instance 49 and 50, 65 and 66; a negative speed falls into class 4.
    const std::pair<int16_t, int> cases[] = {
        {-5, 4}, {0, 4}, {49, 4}, {50, 3}, {65, 3}, {66, 2}, {95, 2}, {96, 1}, {105, 1}, {106, 0}, {300, 0},
    };
    for (const auto& [v, cls] : cases) EXPECT_EQ(results_speed_class(v), cls) << v;
}

TEST(StageResults, TimeTexts) {
    // Under a minute the seconds are padded with a space, above it with a zero. "minute" is
    // singular for 1, and there are no hours: 3725 seconds are 62 minutes and 05 seconds.
    const std::pair<uint16_t, const char*> cases[] = {
        {0, "you  0 seconds."},
        {59, "you 59 seconds."},
        {60, "you  1 minute and 00 seconds."},
        {119, "you  1 minute and 59 seconds."},
        {120, "you  2 minutes and 00 seconds."},
        {3725, "you 62 minutes and 05 seconds."},
    };
    for (const auto& [t, text] : cases) {
        char out[64];
        results_time_text(t, out, sizeof out);
        EXPECT_STREQ(out, text) << t;
    }
}

TEST(StageFiles, PlainFileNames) {
    EXPECT_TRUE(stage_plain_file_name("Alpha.pes"));
    EXPECT_TRUE(stage_plain_file_name("My car.bin"));
    // Refused are an empty name, both kinds of slash, a drive colon, and two dots in a row even in
    // the middle of a name. Spaces and a single dot are allowed.
    for (const char* bad : {"", "../Alpha.pes", "a/b.pes", "a\\b.pes", "C:car.pes", "x..y"})
        EXPECT_FALSE(stage_plain_file_name(bad)) << bad;
}

// ---- run_stage ----------------------------------------------------------------------

TEST_F(Stage, SetUpFramesAndEndRunInTheGameOrder) {
    f.script = {{}, {DRIVE_QUIT}};
    EXPECT_EQ(run_stage(), STAGE_LEFT);
    std::vector<std::string> expected = {"stage_init_road_ptr", "reset_car_state", "stage_enter_install_isr",
                                         "select_screen", "sim_amiga_stage_begin", "enh_stage_begin"};
    // The quitting frame goes through the full order too: the state is looked at after the frame
    // has been drawn, not before.
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), FRAME_ORDER.begin(), FRAME_ORDER.end());
    expected.push_back("enh_stage_end");
    EXPECT_EQ(f.log, expected);
}

TEST_F(Stage, Decisions) {
    struct Case {
        const char* name;
        bool demo;
        uint16_t lives;
        std::vector<Step> script;
        int result;
        size_t frames;
        uint16_t lives_after;
        uint16_t elapsed_after;
        int crashes;
        int fire_waits;
    };
    // A crash adds 240 to the time (100 becomes 340), up to 32760: 32600 + 240 would pass it. In
    // the two-crash case the second step sets 300, so the end is 540 and not 790. A demo ends once
    // the time is above 720, which is 60 seconds of 12 ticks. That test comes before the crash
    // test, so at 721 no car is lost and no penalty is added.
    const Case cases[] = {
        {"driving then quit", false, 3, {{}, {}, {DRIVE_QUIT}}, STAGE_LEFT, 3, 3, 0, 0, 0},
        {"finishing waits for the car to stop", false, 3,
         {{DRIVE_FINISHING, 0x3000}, {DRIVE_FINISHING, 0x100}, {DRIVE_FINISHING, 0}}, STAGE_FINISHED, 3, 3, 0, 0, 0},
        {"a crash costs 240 and a car", false, 3,
         {{DRIVE_CRASHED, 0, 100}, {}, {DRIVE_FINISHING, 0}}, STAGE_FINISHED, 3, 2, 340, 1, 0},
        {"the crash penalty stops at 32760", false, 3,
         {{DRIVE_CRASHED, 0, 32600}, {DRIVE_QUIT}}, STAGE_LEFT, 2, 2, 32760, 1, 0},
        {"a crash at 32760 stays there", false, 3,
         {{DRIVE_CRASHED, 0, 32760}, {DRIVE_QUIT}}, STAGE_LEFT, 2, 2, 32760, 1, 0},
        {"two crashes", false, 3,
         {{DRIVE_CRASHED, 0, 10}, {DRIVE_CRASHED, 0, 300}, {DRIVE_QUIT}}, STAGE_LEFT, 3, 1, 540, 2, 0},
        {"the last car lost", false, 1, {{DRIVE_CRASHED, 0, 50}}, STAGE_LOST, 1, 0, 290, 1, 1},
        {"demo time up is checked first", true, 3, {{}, {DRIVE_CRASHED, 0, 721}}, STAGE_LEFT, 2, 3, 721, 0, 0},
        {"the demo drives on at 720", true, 3, {{0, 0, 720}, {DRIVE_QUIT, 0, 720}}, STAGE_LEFT, 2, 3, 720, 0, 0},
        {"a demo finish before time", true, 3, {{DRIVE_FINISHING, 0, 700}}, STAGE_FINISHED, 1, 3, 700, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning to f keeps its address, so the global pointer set in SetUp still holds for the
        // next case.
        f = Fake{};
        dg_ww(DG_DEMO_MODE, c.demo);
        dg_ww(DG_LIVES, c.lives);
        f.script = c.script;
        EXPECT_EQ(run_stage(), c.result);
        EXPECT_EQ(f.frame, c.frames);
        EXPECT_EQ(dg_rw(DG_LIVES), c.lives_after);
        EXPECT_EQ(dg_rw(DG_ELAPSED), c.elapsed_after);
        EXPECT_EQ(count(f.log, "enh_crash_sequence"), c.crashes);
        EXPECT_EQ(count(f.log, "wait_fire_button"), c.fire_waits);
        // A crash ends in one of two ways: a life reset while cars remain, or the wait for the
        // fire button after the last one.
        EXPECT_EQ(count(f.log, "enh_life_reset"), c.crashes - c.fire_waits);
    }
}

TEST_F(Stage, FinishMeasuresTheDistanceFromTheStart) {
    // A stage other than the first has its own start, so a distance measured from the wrong one
    // would show here.
    dg_ww(DG_STAGE, 2);
    f.script = {{DRIVE_DRIVING, 0x2000, -1, 100}, {DRIVE_FINISHING, 0x800, -1, 20}, {DRIVE_FINISHING, 0, -1, 1}};
    EXPECT_EQ(run_stage(), STAGE_FINISHED);
    // 100 + 20 + 1 segments driven. The lead-in before the driving start is not part of the
    // distance.
    EXPECT_EQ(dg_rw(DG_STAGE_DISTANCE), 121);
    EXPECT_EQ(count(f.log, "dealership_ending"), 0);
}

TEST_F(Stage, FinishingTheLastStagePlaysTheEnding) {
    dg_ww(DG_STAGE, STAGE_LAST);
    f.script = {{DRIVE_FINISHING, 0}};
    EXPECT_EQ(run_stage(), STAGE_FINISHED);
    // The ending song is started before the dealership scene and ended after it, and enh_stage_end
    // is called a second time because the ending comes after the stage has already been closed.
    const std::vector<std::string> tail(f.log.end() - 5, f.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"enh_stage_end", "flow_ending_song 1", "dealership_ending",
                                              "flow_ending_song 0", "enh_stage_end"}));
}

TEST_F(Stage, CrashWithCarsLeftRestartsTheCar) {
    f.script = {{DRIVE_CRASHED, 0x1000, 40}, {DRIVE_QUIT}};
    // Set by hand so the check below can see it cleared; the stubs do not touch this flag.
    dg_wb(DG_CLOCK_RUNNING, 1);
    run_stage();
    // Searched as an unbroken run: a new snapshot is taken before the crash is shown, and the car
    // is reset before the next frame. stage_init_road_ptr is not among them, so the car goes on
    // from where it crashed rather than from the start.
    const std::vector<std::string> crash = {"snapshot_sim_state", "enh_crash_sequence", "reset_car_state",
                                            "enh_life_reset", "host_frame_begin"};
    const auto at = std::search(f.log.begin(), f.log.end(), crash.begin(), crash.end());
    EXPECT_NE(at, f.log.end());
    EXPECT_EQ(dg_rb(DG_CLOCK_RUNNING), 0);
}

TEST_F(Stage, EngineLoopRestartsAfterACrashAndEverySoundStopsOnLeaving) {
    f.script = {{DRIVE_CRASHED, 0, 40}, {}};
    // Listen for the engine loop at the second frame, after the crash.
    stage_calls.draw_road_main = [] {
        // The counter has already gone up when the road is drawn, so 2 is the second frame, the
        // first one after the crash.
        if (fake->frame == 2) {
            EXPECT_EQ(dg_rfar_seg_first(DG_SND_LOOP), far_make(MEM_DGROUP_SEG, DG_ENGINE_SOUND));
            EXPECT_TRUE(dg_rb(DG_SND_FLAGS) & SND_LOOP_ON);
        }
    };
    run_stage();
    // The script has two steps; the third frame finds none left and quits, which is how the run
    // ends here.
    EXPECT_EQ(f.frame, 3u);
    EXPECT_FALSE(dg_rb(DG_SND_FLAGS) & (SND_LOOP_ON | SND_ONESHOT_ON));
    EXPECT_FALSE(timer_spk_on());
}

TEST_F(Stage, LosingTheLastCarShowsTheGameOverSign) {
    uint16_t seg = SCRATCH_SEG;
    const KitArt sign = kit_art_game_over();
    // Picture and mask go to free memory one after the other, as put_shape moves the segment on
    // after each.
    dg_wfar(DG_GAME_OVER_PIC, put_shape(&seg, kit_shape_picture(sign.pic, sign.place)));
    dg_wfar(DG_GAME_OVER_MASK, put_shape(&seg, kit_shape_mask(sign.pic, sign.place)));
    // Static because the lambda below captures nothing and still needs the sign's position.
    static int x0, y0;
    x0 = sign.place.own_x;
    y0 = sign.place.own_y;
    gfx_select_target(GFX_SCREEN);
    // A background of one known colour lets the test tell the sign's own pixels from what lies
    // around it.
    gfx_clear_screen(8);
    dg_ww(DG_LIVES, 1);
    f.script = {{DRIVE_CRASHED}};
    stage_calls.wait_fire_button = [] {
        rec("wait_fire_button");
        // The sign is on the screen while the game waits: its red rim, and the
        // road window's grey outside its cut corner.
        const TestTarget screen = test_target(GFX_SCREEN);
        EXPECT_EQ(screen.pixel(x0 + 1, y0 + 20), KC_RED);
        EXPECT_EQ(screen.pixel(x0, y0), 8);
    };
    EXPECT_EQ(run_stage(), STAGE_LOST);
    ASSERT_EQ(f.covered.size(), 1u);
    // The mask is handed over as the sprite to cover, and just once, since the sign appears for
    // the last car alone.
    EXPECT_EQ(f.covered[0], dg_rfar(DG_GAME_OVER_MASK));
    EXPECT_EQ(count(f.log, "wait_fire_button"), 1);
}

TEST_F(Stage, BindingsAreOnExactlyWhileTheStageRuns) {
    EXPECT_FALSE(kb_active());
    f.script = {{}, {DRIVE_CRASHED}, {DRIVE_FINISHING, 0}};
    run_stage();
    // One value per frame, including the crash frame: losing a car does not switch the bindings
    // off in between.
    EXPECT_EQ(f.bindings, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(kb_active());
}

TEST_F(Stage, LeavingFreesTheStageBuffersAndStopsDriving) {
    // Taken before the stage makes its three buffers, so any of them left behind would move one of
    // the two tops.
    const uint16_t store = store_top(), buf = dg_rw(DG_BUF_TOP);
    f.script = {{}, {DRIVE_QUIT}};
    run_stage();
    EXPECT_EQ(store_top(), store);
    EXPECT_EQ(dg_rw(DG_BUF_TOP), buf);
    EXPECT_FALSE(timer_is_hooked());
}

TEST_F(Stage, UnitEnvMovesTheFirstStartOnlyOnce) {
    // "junk" counts as accepted but reads as 0, so the start does not change. A negative value and
    // one beyond the road are ignored.
    struct Case {
        const char* value;
        bool moves;
    } cases[] = {{"10", true}, {"-5", false}, {"junk", true}, {"100000", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Makes the override available again; without this, only the first case of the loop could
        // have an effect.
        stage_env_reset();
        setenv("VN_ENH_UNIT", c.value, 1);
        f = Fake{};
        f.script = {{DRIVE_QUIT}};
        run_stage();
        const uint16_t base = uint16_t(start_seg() + SIM_LEAD_IN_SEGS);
        const int units = c.moves ? std::atoi(c.value) : 0;
        EXPECT_EQ(f.seg_at_frame.at(0), uint16_t(base + units));
        // Applied once per process: the next stage starts at its own start.
        f = Fake{};
        f.script = {{DRIVE_QUIT}};
        run_stage();
        EXPECT_EQ(f.seg_at_frame.at(0), base);
    }
}

TEST_F(Stage, UnitEnvStopsShortOfTheLookAheadReachingTheEnd) {
    // Find this stage's end marker and try the last value that fits and the first that does not.
    const uint16_t base = uint16_t(start_seg() + SIM_LEAD_IN_SEGS);
    // Walks the road bytes from the driving start to the end marker, so the limit follows the
    // kit's road instead of a fixed number.
    uint16_t end = base;
    while (dg_rb(end) != ROAD_END_BYTE) ++end;
    // The largest offset at which base + units + SIM_LOOKAHEAD_SEGS is still one short of the
    // marker.
    const int fits = end - base - SIM_LOOKAHEAD_SEGS - 1;
    for (int units : {fits, fits + 1}) {
        stage_env_reset();
        setenv("VN_ENH_UNIT", std::to_string(units).c_str(), 1);
        f = Fake{};
        f.script = {{DRIVE_QUIT}};
        run_stage();
        // One step too far is rejected outright, not lowered to the largest value that fits: the
        // stage starts at its normal place.
        EXPECT_EQ(f.seg_at_frame.at(0), units == fits ? uint16_t(base + units) : base) << units;
    }
}

// ---- run_game -------------------------------------------------------------------------

TEST_F(Stage, RunOfFiveStagesScoresEachAndEndsAfterTheLast) {
    f.stage_results = {STAGE_FINISHED, STAGE_FINISHED, STAGE_FINISHED, STAGE_FINISHED, STAGE_FINISHED};
    f.results_lives_bonus = LIVES_PER_RESULTS;
    // Every stage at par: elapsed in seconds equal to the par time after the division by 12.
    stage_calls.run_stage = [] {
        fake->stages_run.push_back(dg_rw(DG_STAGE));
        fake->lives_at_stage.push_back(dg_rw(DG_LIVES));
        // Equal to par after the division by 12, so the margin is 0 and each stage earns 100 +
        // base x 10000.
        dg_ww(DG_ELAPSED, uint16_t(dg_rw(DG_PAR_TIME) * 12));
        dg_ww(DG_STAGE_DISTANCE, 1000);
        return STAGE_FINISHED;
    };
    EXPECT_EQ(run_game(), RUN_OVER);
    EXPECT_EQ(f.stages_run, (std::vector<uint16_t>{0, 1, 2, 3, 4}));
    // The run sets its own number of cars, 5, whatever the fixture left there. Each results screen
    // adds 2, and the next stage starts with the sum.
    EXPECT_EQ(f.lives_at_stage, (std::vector<uint16_t>{5, 7, 9, 11, 13}));
    ASSERT_EQ(f.points_shown.size(), 4u);   // no results screen after the last stage
    int64_t total = 0;
    for (int s = 0; s < STAGE_COUNT; ++s) {
        // The base points are read as a signed word, because a stage's base may be negative.
        const int32_t p = 100 + dg_rs(uint16_t(DG_BASE_POINTS + 2 * s)) * 10000;
        // The last stage's points go into the total although no results screen shows them.
        if (s < 4) { EXPECT_EQ(f.points_shown[size_t(s)], p); }
        total += p;
    }
    EXPECT_EQ(int32_t(dg_rd(DG_SCORE)), total);
}

TEST_F(Stage, RunResultsByStageResult) {
    // Both runs finish a stage first, so there is a score to lose: leaving clears it, while losing
    // the last car keeps it for the high-score table.
    struct Case {
        const char* name;
        std::vector<int> results;
        int run;
        size_t stages;
        bool score_cleared;
    } cases[] = {
        {"quit clears the score", {STAGE_FINISHED, STAGE_LEFT}, RUN_ABANDONED, 2, true},
        {"the last car lost ends the run", {STAGE_FINISHED, STAGE_LOST}, RUN_OVER, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f = Fake{};
        f.stage_results = c.results;
        EXPECT_EQ(run_game(), c.run);
        EXPECT_EQ(f.stages_run.size(), c.stages);
        EXPECT_EQ(dg_rd(DG_SCORE) == 0, c.score_cleared);
    }
}

TEST_F(Stage, TooSlowEndsTheRunAfterItsResults) {
    f.stage_results = {STAGE_FINISHED, STAGE_FINISHED};
    stage_calls.stage_results = [](int32_t points) {
        fake->points_shown.push_back(points);
        // What the results do when the player was too slow. The run must stop here, although a
        // second finished stage is waiting in the list.
        dg_ww(DG_RUN_OVER, 1);
    };
    EXPECT_EQ(run_game(), RUN_OVER);
    EXPECT_EQ(f.stages_run.size(), 1u);
    EXPECT_EQ(f.points_shown.size(), 1u);
}

TEST_F(Stage, DemoRunDrivesTheLastStageForNoPoints) {
    dg_ww(DG_DEMO_MODE, 1);
    f.stage_results = {STAGE_FINISHED};
    EXPECT_EQ(run_game(), RUN_OVER);
    // A demo run skips straight to the last stage and ends after it.
    EXPECT_EQ(f.stages_run, (std::vector<uint16_t>{STAGE_LAST}));
    EXPECT_EQ(dg_rd(DG_SCORE), 0u);
}

TEST_F(Stage, StageEnvAppliesOnceAndOnlyInRange) {
    // Valid stages are 0 to 4, so "5" and "-1" fall back to stage 0.
    struct Case {
        const char* value;
        uint16_t first_run, second_run;
    } cases[] = {{"3", 3, 0}, {"5", 0, 0}, {"-1", 0, 0}, {"0", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        stage_env_reset();
        setenv("VN_ENH_STAGE", c.value, 1);
        // The variable stays set for both runs; the second must ignore it because the first has
        // used it up.
        for (uint16_t expected : {c.first_run, c.second_run}) {
            f = Fake{};
            f.stage_results = {STAGE_LEFT};
            run_game();
            ASSERT_EQ(f.stages_run.size(), 1u);
            EXPECT_EQ(f.stages_run[0], expected);
        }
    }
}

TEST_F(Stage, RunWritesTheShowroomArchiveNameCutTo29) {
    const char* long_name = "An extraordinarily long car";   // 27 characters
    // The loop runs to <= so that the terminating zero is copied as well.
    for (size_t i = 0; i <= std::strlen(long_name); ++i) dg_wb(uint16_t(0x9000 + i), uint8_t(long_name[i]));
    // The list holds one word per car, the offset of its name, so car 1's entry is 2 bytes in.
    dg_ww(DG_CAR_NAMES + 2, 0x9000);
    dg_ww(DG_CAR_LIST_COUNT, 2);
    dg_ww(DG_CAR_INDEX, 1);
    f.stage_results = {STAGE_LEFT};
    run_game();
    char name[64];
    dg_text(DG_SHOWROOM_ARCHIVE_NAME, name, sizeof name);
    // 27 characters and "sb.pes" would make 33; the cut to 29 leaves just the "sb".
    EXPECT_STREQ(name, "An extraordinarily long carsb");
}

TEST_F(Stage, LifecycleRestoresTheStoreAndRemakesTheWorkBuffer) {
    const uint16_t store = store_top(), buf = dg_rw(DG_BUF_TOP);
    const FarPtr work_before = dg_rfar(DG_WORK_BUF);
    // Put the real run_stage back into the table, so that run_game and a true stage make and free
    // their buffers in turn.
    stage_calls.run_stage = run_stage;
    f.script = {{}, {DRIVE_QUIT}};
    EXPECT_EQ(run_game(), RUN_ABANDONED);
    // The work buffer was freed for the stage: the road buffer took its place.
    EXPECT_EQ(dg_rfar(DG_ROAD_BUF), work_before);
    EXPECT_EQ(store_top(), store);
    EXPECT_EQ(dg_rw(DG_BUF_TOP), buf);
    const FarPtr bitmap = gfx_buffer_bitmap(dg_rfar(DG_WORK_BUF));
    // The bitmap begins with its width in bytes, 40 for 320 pixels, followed by its height in rows
    // at offset 2.
    EXPECT_EQ(far_rw(bitmap), 40);
    EXPECT_EQ(far_rw(far_add(bitmap, 2)), 200);
    EXPECT_TRUE(timer_is_hooked());   // back in menu mode
}

// ---- The results ----------------------------------------------------------------------

namespace {

// Fills line i of the work buffer with colour i + 1.
void fill_work_lines(int n) {
    const FarPtr work = dg_rfar(DG_WORK_BUF);
    gfx_select_target(work);
    gfx_clear_clip(0);
    // A text line is 8 rows high. Colours start at 1, so each line differs from the cleared buffer
    // and from the lines beside it.
    for (int i = 0; i < n; ++i) gfx_fill_rect(0, int16_t(8 * i), 320, 8, i + 1);
    // results_scroll takes the number of lines from here, so it must match what was drawn.
    dg_ww(DG_RESULTS_LINES, uint16_t(n));
}

// Press and release together, so that no key stays down for the next wait.
void press_space() {
    headless_key(PSC_SPACE, true, ' ');
    headless_key(PSC_SPACE, false, ' ');
}

// The pump presses a key every 300 ticks (to end the results' wait for a key).
uint64_t next_key_tick = 0;
void key_every_300_ticks() {
    // The pump may run many times within one tick. This limit keeps the key from being sent on
    // each call.
    if (host_ticks_run() < next_key_tick) return;
    next_key_tick = host_ticks_run() + 300;
    press_space();
}

}  // namespace

TEST_F(Stage, ScrollShowsTheLastLinesRisingIntoTheWindow) {
    // The window holds three lines, so these counts leave it partly empty, fill it, and push lines
    // out at the top.
    for (int n : {1, 2, 3, 5}) {
        SCOPED_TRACE(n);
        gfx_select_target(GFX_SCREEN);
        gfx_set_clip(GFX_SCREEN, 0, 40, 0, 200);
        gfx_clear_screen(9);
        fill_work_lines(n);
        dg_ww(DG_SCROLL_STEP, 1);
        results_scroll();
        const TestTarget screen = test_target(GFX_SCREEN);
        for (int row = 0; row < GFX_H; ++row) {
            int expected = 9;
            if (row >= 176) {
                const int line = n - 1 - (199 - row) / 8;
                if (line >= 0) expected = line + 1;
            }
            ASSERT_EQ(screen.pixel(100, row), expected) << row;
        }
    }
}

TEST_F(Stage, AKeyMakesTheScrollStepOneTick) {
    for (bool key : {false, true}) {
        SCOPED_TRACE(key);
        fill_work_lines(2);
        // 15 ticks for each row of the scroll, unless a key shortens it.
        dg_ww(DG_SCROLL_STEP, 15);
        if (key) press_space();
        const uint64_t t0 = host_ticks_run();
        results_scroll();
        const uint64_t ticks = host_ticks_run() - t0;
        // Two lines of 8 rows and a pause of 100 ticks each.
        if (key) {
            // Without a key the scroll takes at least 2 x (8 x 15 + 100) = 440 ticks. With one it
            // must stay below 2 x (8 + 100) + 20 = 236, where the 20 is a margin.
            EXPECT_EQ(dg_rw(DG_SCROLL_STEP), 1);
            EXPECT_LT(ticks, 2u * (8 + 100) + 20);
        } else {
            EXPECT_EQ(dg_rw(DG_SCROLL_STEP), 15);
            EXPECT_GE(ticks, 2u * (8 * 15 + 100));
        }
    }
}

TEST_F(Stage, ResultsTextDrawsTheCommentsTimeAndPoints) {
    struct Case {
        int16_t speed;
        uint16_t seconds;
        int32_t points;
        bool run_over;
    } cases[] = {{49, 61, 250, true}, {50, 59, 30100, false}, {106, 125, -2, false}, {0, 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        dg_ww(DG_RUN_OVER, 0);
        dg_ww(DG_STAGE_DISTANCE, uint16_t(c.speed));
        dg_ww(DG_ELAPSED, c.seconds);
        // The comments the generator will pick.
        const uint32_t seed = dg_rd(DG_CRT_SEED);
        const int k = crt_rand() % 3, closing = crt_rand() % 3;
        dg_wd(DG_CRT_SEED, seed);
        // A speed in class 4, which here means 49 and 0, is too slow and ends the run; 50 is just
        // enough.
        const int cls = results_speed_class(c.speed);
        std::vector<std::string> lines = {kit_results_comments[cls][k].first, kit_results_comments[cls][k].second};
        char text[64];
        std::snprintf(text, sizeof text, "Your average speed was %d and it took", c.speed);
        lines.push_back(text);
        results_time_text(c.seconds, text, sizeof text);
        lines.push_back(text);
        lines.push_back("That kind of time is worth");
        lines.push_back(std::to_string(c.points) + " points.");
        // The closing line is left out when the run is over, so those results are one line
        // shorter.
        if (!c.run_over) lines.push_back(kit_results_closing[closing]);
        lines.push_back(kit_results_last_line);

        press_space();   // a quick scroll
        results_text(c.points);
        EXPECT_EQ(dg_rw(DG_RUN_OVER), c.run_over);
        EXPECT_EQ(dg_rw(DG_RESULTS_LINES), lines.size());
        // The next free row lies below the last line, at 8 rows per line.
        EXPECT_EQ(dg_rw(DG_RESULTS_ROW), 8 * lines.size());

        // The same lines drawn into a buffer of our own.
        const FarPtr expect = gfx_create_buffer(40, 200, ALL_PLANES);
        gfx_select_target(expect);
        gfx_clear_clip(0);
        gfx_set_text_colours(15, 0);
        for (size_t i = 0; i < lines.size(); ++i) gfx_draw_text(lines[i].c_str(), 0, int16_t(8 * i));
        // Comparing whole buffers also catches text in the wrong place or left over from the case
        // before.
        EXPECT_EQ(test_target(dg_rfar(DG_WORK_BUF)).pixels(), test_target(expect).pixels());
        // Freed in each round, so the buffers of the four cases do not pile up in the store.
        gfx_free_buffer(expect);
    }
}

// The whole results screen from the kit's results archive and Alpha's showroom
// archive; the last frame before the closing clear is saved.
TEST_F(Stage, ResultsScreenFromTheKitFolder) {
    namespace fs = std::filesystem;
    // The process number in the name keeps test processes that run at the same time out of each
    // other's folder.
    const fs::path dir = fs::path(VN_TEST_OUT) / ("stage_results_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string err;
    ASSERT_TRUE(kit_stage_files(dir.string(), &err)) << err;
    ASSERT_TRUE(kit_write_file((dir / "Alphasb.pes").string(), kit_flow_archive_file(kit_flow_showroom(0)), &err)) << err;
    host_set_game_dir(dir.c_str());
    const char* name = "Alphasb.pes";
    for (size_t i = 0; i <= std::strlen(name); ++i) dg_wb(uint16_t(DG_SHOWROOM_ARCHIVE_NAME + i), uint8_t(name[i]));

    dg_ww(DG_STAGE, 1);
    dg_ww(DG_LIVES, 4);
    // These are already the average speed and the seconds, as stage_average_speed leaves them, not
    // a raw distance and ticks. 97 is class 1, fast enough for the run to go on.
    dg_ww(DG_STAGE_DISTANCE, 97);
    dg_ww(DG_ELAPSED, 131);
    // The results wait for a key and this thread is inside stage_results, so the keys must come
    // from the pump. The hook is taken out afterwards so that it sends no keys to later tests.
    host_set_pump_hook(key_every_300_ticks);
    stage_results(40100);
    host_set_pump_hook(nullptr);

    EXPECT_EQ(dg_rw(DG_LIVES), 4 + LIVES_PER_RESULTS);
    EXPECT_EQ(dg_rw(DG_SCROLL_STEP), 1);   // the keys hurried the scroll
    EXPECT_EQ(count(f.log, "flow_song_play"), 1);
    EXPECT_EQ(count(f.log, "flow_song_stop"), 1);
    const TestTarget screen = test_target(GFX_SCREEN);
    // Samples points along a diagonal, from row 0 to row 196, instead of reading the whole screen.
    for (int y = 0; y < GFX_H; y += 7) ASSERT_EQ(screen.pixel(y, y), 0) << "the screen is cleared at the end";

    const std::vector<HeadlessPresent>& shots = headless_presents();
    ASSERT_FALSE(shots.empty());
    const HeadlessPresent& last = shots.back();
    EXPECT_TRUE(write_png(std::string(VN_TEST_OUT) + "/stage_results_screen.png", last.pixels, last.w, last.h));
    fs::remove_all(dir);
}
