// The host over the headless backend: tick clock, pump order, presentation,
// pacing, events, worker pool, file lookup and screenshots.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/icon.h"
#include "headless_test.h"

namespace fs = std::filesystem;

namespace {

// Drives the host through a backend whose clock, events, sleeps and failures the tests control, so
// that timing can be checked to the nanosecond. A typical test moves the fake time or queues an
// event, calls host_pump, then reads the counters bumped by the callbacks below or the state the
// backend recorded. The fixture resets and selects the backend before host_init and shuts the host
// down afterwards. Tests outside it do those steps themselves, for instance where a failure or a
// core count must be set before host_init. Tests that end the process run their body in a child.
int g_ticks = 0;
void count_tick() { ++g_ticks; }

int g_source_calls = 0;
bool g_source_changes = true;
// Grows with each changing call and is not reset in SetUp, so a test that expects 0x123456 relies
// on being the first in its process to draw with this source.
uint32_t g_source_colour = 0x123456;
// Stores the colour before raising it, so the first call gives the starting value. It writes just
// pixel 0, which makes it fit a frame of any size down to 1x1. The result tells the host whether
// the picture changed.
bool test_source(uint32_t* px) {
    ++g_source_calls;
    px[0] = g_source_colour;
    if (g_source_changes) ++g_source_colour;
    return g_source_changes;
}
// Leaves the buffer alone, so whatever a test finds in the frame afterwards was put or kept there
// by the host.
bool quiet_source(uint32_t*) { return false; }

int g_pumps = 0;
void count_pump() { ++g_pumps; }

int g_hook_calls = 0;
bool consume_all(int, unsigned, bool, bool) {
    ++g_hook_calls;
    return true;
}

// Gives each test a reset backend and an open host at scale 1. The callbacks carry no context, so
// their counters are globals and have to be zeroed for each test.
class Host : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        plat_select(plat_headless());
        // Idle sleeps leave the fake clock where it is, so time moves by headless_advance_ns and
        // the expected tick counts can be worked out by hand. The pacing test turns this back on.
        headless_set_sleep_advances(false);
        g_ticks = g_source_calls = g_pumps = g_hook_calls = 0;
        g_source_changes = true;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a host that
        // did not open.
        ASSERT_TRUE(host_init("game", 1));
        host_set_tick_handler(count_tick);
    }
    void TearDown() override { host_shutdown(); }
};

// Returns an empty directory that the caller must remove. The process id in the name keeps test
// processes running side by side apart, and the first remove_all clears what an earlier run with
// the same id may have left.
fs::path temp_dir(const char* name) {
    fs::path p = fs::temp_directory_path() / (std::string("vn_host_") + name + "_" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

}  // namespace

TEST(HostClock, DueTimeIsExactPastSixtyFourBits) {
    // An independent reference: split k so that no product leaves 64 bits.
    auto reference = [](uint64_t k) {
        // With k = q * 1193182 + r, the q part divides without remainder, so only the r part needs
        // rounding down. Since r is below 1193182, its product stays under about 1.43e19, which
        // still fits in 64 unsigned bits.
        const uint64_t q = k / 1193182, r = k % 1193182;
        return q * 11927ull * 1000000000ull + (r * 11927ull * 1000000000ull) / 1193182;
    };
    // 1546637 is the last k for which k * 11927e9 fits in 64 bits; 1546638 is the first that
    // overflows. The values around that edge and far beyond it would show a product that wrapped.
    for (uint64_t k : {1ull, 100ull, 1546637ull, 1546638ull, 1546639ull, 1000000000ull, 123456789012ull})
        EXPECT_EQ(host_tick_due_ns(k), reference(k)) << k;
    // The quotient is about 9995960.38 and is rounded down, so a tick counts as due from that
    // whole nanosecond on.
    EXPECT_EQ(host_tick_due_ns(1), 9995960u);  // 11927e9 / 1193182
}

TEST_F(Host, OneTickIsDueAfterAboutTenMilliseconds) {
    // The first tick is due at 9995960 ns. This stops 960 ns short of it, and the next step of
    // 1000 ns lands at 9996000, just past it.
    headless_advance_ns(9995000);
    host_pump();
    EXPECT_EQ(g_ticks, 0);
    headless_advance_ns(1000);
    host_pump();
    EXPECT_EQ(g_ticks, 1);
    EXPECT_EQ(host_ticks_run(), 1u);
}

TEST_F(Host, StallRunsFiftyTicksThenRebasesWithoutCatchUp) {
    // One second holds 100 due ticks, since 1e9 / 9995960 is just over 100. One pump runs 50 of
    // them and then counts from the present time.
    headless_advance_ns(1000000000);
    host_pump();
    EXPECT_EQ(g_ticks, 50);
    host_pump();
    EXPECT_EQ(g_ticks, 50) << "the backlog is dropped, not replayed";
    // After the rebase the next tick is a whole period away from the stalled pump, so the same two
    // steps as for the very first tick apply: 9995000 ns is too early, 1000 ns more is enough.
    headless_advance_ns(9995000);
    host_pump();
    EXPECT_EQ(g_ticks, 50);
    headless_advance_ns(1000);
    host_pump();
    EXPECT_EQ(g_ticks, 51);
}

TEST_F(Host, IdlePumpSleepsAtMostOneMillisecondAndNotWhenDue) {
    host_pump();
    // The first tick is almost 10 ms away, so the pump sleeps its full limit of 1 ms. The clock
    // does not move with it.
    EXPECT_EQ(headless_slept_ns(), 1000000u);
    // Now 9995960 - 9995500 = 460 ns remain, less than the limit, so the second sleep is cut to
    // that. A full millisecond would overshoot the tick.
    headless_advance_ns(9995500);
    host_pump();   // 460 ns before the first tick
    EXPECT_EQ(headless_slept_ns(), 1000000u + 460u);
}

TEST_F(Host, PumpRunsEventsThenHookThenTicks) {
    // Static, because lambdas without captures cannot reach a local variable. A static outlives
    // the test, hence the clear.
    static std::vector<std::string> order;
    order.clear();
    host_set_pump_hook([] { order.push_back("hook"); });
    host_set_tick_handler([] { order.push_back("tick"); });
    host_set_key_hook([](int, unsigned, bool, bool) {
        order.push_back("key");
        return true;
    });
    // The key is queued and a tick is due before the single pump, so the recorded order comes from
    // the pump itself and not from when things became ready.
    headless_key(PSC_A, true);
    headless_advance_ns(10000000);
    host_pump();
    EXPECT_EQ(order, (std::vector<std::string>{"key", "hook", "tick"}));
}

TEST_F(Host, FramesArePolledAtMostEveryEightMilliseconds) {
    // The source reports a change on each call, so each poll also leads to a presentation and both
    // counts must agree.
    host_set_frame_source(test_source, 320, 200);
    for (int i = 0; i < 100; ++i) {
        host_pump();
        headless_advance_ns(1000000);
    }
    // 100 ms: polls at 0, 8, 16, ... 96 ms.
    EXPECT_EQ(g_source_calls, 13);
    EXPECT_EQ(headless_presents().size(), 13u);
}

TEST_F(Host, UnchangedPictureIsPresentedOnlyForARepaint) {
    host_set_frame_source(test_source, 320, 200);
    // The source is still polled, at 0, 8 and 16 ms of this 20 ms run, but its false result keeps
    // the picture from being presented.
    g_source_changes = false;
    for (int i = 0; i < 20; ++i) {
        host_pump();
        headless_advance_ns(1000000);
    }
    EXPECT_EQ(headless_presents().size(), 0u);
    EXPECT_LE(g_source_calls, 3) << "an unchanged picture is polled at most every 8 ms";
    // An exposed window has lost its contents, so the picture must be shown again although the
    // source reports no change. The 8 ms step takes the clock to 28 ms, past the next poll at 24.
    headless_push_event({PlatEventType::window_exposed});
    headless_advance_ns(8000000);
    host_pump();
    EXPECT_EQ(headless_presents().size(), 1u);
}

TEST_F(Host, PresentShowsTheFrameAtFourToThreeLetterboxed) {
    host_set_frame_source(test_source, 1280, 800);
    // Presents at once, with no pump and no time passed.
    host_present_now();
    ASSERT_EQ(headless_presents().size(), 1u);
    const HeadlessPresent& p = headless_presents()[0];
    EXPECT_EQ(p.w, 1280);
    EXPECT_EQ(p.h, 800);
    // The picture keeps its 1280x800 pixels, but the target is 4:3, so its height becomes 1280 * 3
    // / 4 = 960. The logical size follows the target and not the frame.
    EXPECT_EQ(p.dst_w, 1280);
    EXPECT_EQ(p.dst_h, 960);
    EXPECT_EQ(headless_state().logical_w, 1280);
    EXPECT_EQ(headless_state().logical_h, 960);
    EXPECT_EQ(p.pixels[0], 0x123456u);
}

TEST_F(Host, ScalingRuleFollowsWidthAndSharpFlag) {
    // A width of 320 gets nearest and other widths get linear, even 321. With the sharp flag the
    // host asks for pixel_art, and where the backend refuses that it falls back to nearest.
    struct Case {
        int w;
        bool sharp;
        bool pixel_art_refused;
        PlatScale want;
    } cases[] = {
        {320, false, true, PlatScale::nearest},
        {1280, false, true, PlatScale::linear},
        {1280, true, true, PlatScale::nearest},
        {640, true, false, PlatScale::pixel_art},
        {321, false, true, PlatScale::linear},
    };
    for (const Case& c : cases) {
        // The refusal and the sharp flag have to be set before the source, because installing the
        // source is what picks the scale.
        headless_set_scale_refused(PlatScale::pixel_art, c.pixel_art_refused);
        host_set_frame_sharp(c.sharp);
        host_set_frame_source(test_source, c.w, 200);
        EXPECT_EQ(headless_state().scale, c.want) << c.w << " sharp " << c.sharp;
        // Two cases in a row use 1280x200, and a source of unchanged size keeps its texture. Going
        // through 1x1 makes each case start with a new one.
        host_set_frame_source(test_source, 1, 1);
    }
}

TEST_F(Host, SameSizeKeepsFrameAndTextureOtherSizeClears) {
    host_set_frame_source(test_source, 320, 200);
    host_present_now();
    const int created = headless_state().textures_created;
    // The quiet source writes nothing, so finding the old colour in pixel 0 shows that the buffer
    // survived the change of source. At 640x400 a new texture is made and the pixels start at
    // zero.
    host_set_frame_source(quiet_source, 320, 200);
    EXPECT_EQ(headless_state().textures_created, created);
    EXPECT_EQ(host_frame_pixels()[0], 0x123456u);
    host_set_frame_source(quiet_source, 640, 400);
    EXPECT_EQ(headless_state().textures_created, created + 1);
    EXPECT_EQ(host_frame_pixels()[0], 0u);
}

TEST_F(Host, SaveAndRestoreFrameSource) {
    host_set_frame_source(test_source, 320, 200);
    host_save_frame_source();
    // The flag, source and size all change after the save. The nearest scale expected below is
    // what a 320-wide frame without the sharp flag gets.
    host_set_frame_sharp(true);
    host_set_frame_source(quiet_source, 640, 200);
    host_restore_frame_source();
    EXPECT_EQ(host_frame_w(), 320);
    EXPECT_EQ(headless_state().scale, PlatScale::nearest);
    host_present_now();
    // The count of 1 comes from host_present_now alone: setting, saving and restoring a source do
    // not call it.
    EXPECT_EQ(g_source_calls, 1) << "the saved source is installed again";
}

TEST_F(Host, NoPresentationBeforeAFrameSource) {
    // Five periods take about 49.98 ms, so 50 ms makes exactly five ticks due. They run although
    // there is no picture to show.
    headless_advance_ns(50000000);
    host_pump();
    EXPECT_EQ(g_ticks, 5);
    EXPECT_TRUE(headless_presents().empty());
}

TEST_F(Host, FrameBeginUnpacedPumpsOnce) {
    host_set_pump_hook(count_pump);
    // A negative rate is stored as 0, which means no pacing: host_frame_begin pumps once and
    // returns without waiting for a period.
    host_set_frame_rate(-1);
    EXPECT_EQ(host_frame_rate(), 0);
    host_frame_begin();
    EXPECT_EQ(g_pumps, 1);
}

TEST_F(Host, FrameBeginPacesToTheRateAndRestartsWhenLate) {
    // Pacing waits for a time to come, so here the sleeps have to move the fake clock.
    headless_set_sleep_advances(true);
    host_set_frame_rate(60);
    std::vector<uint64_t> starts;
    for (int i = 0; i < 4; ++i) {
        host_frame_begin();
        starts.push_back(headless_time_ns());
    }
    // About 16.67 ms. The 1 ms tolerance on both sides matches the longest sleep of an idle pump.
    const uint64_t period = 1000000000ull / 60;
    for (int i = 2; i < 4; ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], period - 1000000) << i;
        EXPECT_LE(starts[i] - starts[i - 1], period + 1000000) << i;
    }
    // A late frame starts at once and the schedule restarts.
    headless_advance_ns(100000000);
    // The 100 ms stall is about six periods. The first call may not wait, and the second must wait
    // a whole period from the new start; holding to the old schedule would let several frames
    // start back to back to catch up.
    const uint64_t before = headless_time_ns();
    host_frame_begin();
    EXPECT_LE(headless_time_ns() - before, 1000000u);
    host_frame_begin();
    EXPECT_GE(headless_time_ns() - before, period - 1000000);
}

TEST_F(Host, AltReturnTogglesFullscreenBeforeTheKeyHook) {
    host_set_key_hook(consume_all);
    // Alt stays down for the rest of the test, so the keypad's Enter is also pressed with Alt and
    // still does not toggle.
    headless_set_mods(PMOD_LALT);
    headless_key(PSC_RETURN, true);
    host_pump();
    EXPECT_TRUE(headless_state().fullscreen);
    EXPECT_EQ(g_hook_calls, 0);
    // A repeat neither toggles nor reaches the hook. Toggling on it would make the window flicker
    // between modes for as long as the keys are held.
    headless_key(PSC_RETURN, true, 0, true);   // auto-repeat while held
    host_pump();
    EXPECT_TRUE(headless_state().fullscreen);
    headless_key(PSC_RETURN, false);
    headless_key(PSC_RETURN, true);
    host_pump();
    EXPECT_FALSE(headless_state().fullscreen);
    headless_key(PSC_KP_ENTER, true);   // the keypad's Enter is an ordinary key
    host_pump();
    EXPECT_FALSE(headless_state().fullscreen);
    EXPECT_EQ(g_hook_calls, 2);   // the Return release, the keypad press
}

TEST_F(Host, GamepadOpensOnAddAndClosesOnRemove) {
    headless_gamepad_attach(3);
    // The pump handles the attach event and opens the pad, so it has to run before the state is
    // read. The same holds for the removal below.
    host_pump();
    EXPECT_TRUE(host_gamepad_open());
    headless_gamepad_detach();
    host_pump();
    EXPECT_FALSE(host_gamepad_open());
}

TEST_F(Host, QuitEventEndsTheProcessWithZero) {
    // EXPECT_EXIT runs the block in a child process, so the exit does not end the test run and
    // nothing the block changes comes back here.
    EXPECT_EXIT(
        {
            headless_push_event({PlatEventType::quit});
            host_pump();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Host, FatalPrintsShowsABoxAndExitsWithThree) {
    EXPECT_EXIT(host_fatal("bad %s %d", "thing", 7), ::testing::ExitedWithCode(3), "fatal: bad thing 7");
}

TEST(HostInit, VideoFailureIsReportedAndRefused) {
    headless_reset();
    plat_select(plat_headless());
    // Set after the reset and before host_init, which is where the video is opened. A refused init
    // returns false and is not followed by host_shutdown.
    headless_fail(HeadlessFail::video, true);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(host_init("g", 1));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "SDL_Init failed: headless video refused\n");
}

TEST(HostInit, WindowFailureIsReportedAndRefused) {
    headless_reset();
    plat_select(plat_headless());
    headless_fail(HeadlessFail::window, true);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(host_init("g", 2));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "window/renderer failed: headless window refused\n");
}

TEST(HostInit, WindowSizeFollowsTheScale) {
    struct Case {
        int scale, w, h;
    } cases[] = {{1, 320, 240}, {3, 960, 720}, {0, 960, 720}, {-2, 960, 720}, {4, 1280, 960}};
    for (const Case& c : cases) {
        headless_reset();
        plat_select(plat_headless());
        ASSERT_TRUE(host_init("g", c.scale));
        EXPECT_EQ(headless_state().window_w, c.w) << c.scale;
        EXPECT_EQ(headless_state().window_h, c.h) << c.scale;
        EXPECT_EQ(headless_state().title, "Vantora Enhanced");
        EXPECT_EQ(headless_state().icon_w, 64);
        EXPECT_EQ(headless_state().icon_h, 64);
        EXPECT_EQ(headless_state().icon, icon_pixels(64));   // the launcher's flag
        EXPECT_TRUE(headless_state().vsync);
        EXPECT_FALSE(headless_state().text_input);
        host_shutdown();
    }
}

TEST(HostInit, HugeScaleFailsAsAWindowError) {
    headless_reset();
    plat_select(plat_headless());
    ::testing::internal::CaptureStderr();
    // The scale itself fits in an int, but 320 * 2000000000 = 640000000000 does not. The size must
    // be refused like any other window failure instead of wrapping to a small or negative one.
    EXPECT_FALSE(host_init("g", 2000000000));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("window/renderer failed"), std::string::npos);
}

TEST(HostInit, NoAudioRunsSilent) {
    headless_reset();
    plat_select(plat_headless());
    headless_fail(HeadlessFail::audio, true);
    ::testing::internal::CaptureStderr();
    // Missing audio is reported but does not fail the init. A later host_speaker call is accepted
    // and the pump queues no samples for it.
    ASSERT_TRUE(host_init("g", 1));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "audio unavailable: headless audio refused\n");
    EXPECT_FALSE(host_audio_open());
    host_speaker(1193, true);
    headless_advance_ns(100000000);
    host_pump();
    EXPECT_TRUE(headless_audio(1).empty());
    host_shutdown();
}

TEST(HostInit, AudioStartsWithFiftyMillisecondsOfSilence) {
    headless_reset();
    plat_select(plat_headless());
    ASSERT_TRUE(host_init("g", 1));
    EXPECT_TRUE(host_audio_open());
    // 44100 samples a second * 0.05 s = 2205. They are there before the first pump.
    ASSERT_EQ(headless_audio(1).size(), 2205u);
    for (int16_t s : headless_audio(1)) ASSERT_EQ(s, 0);
    host_shutdown();
}

namespace {
// Reports the last message box on the way out of a death test.
void report_box() {
    // Runs from exit, when host_fatal has already shown its box, and writes to stderr because that
    // is the output EXPECT_EXIT matches against.
    const auto& boxes = headless_message_boxes();
    if (!boxes.empty())
        std::fprintf(stderr, "box[%s|%s|parent=%d]\n", boxes.back().title.c_str(), boxes.back().text.c_str(),
                     int(boxes.back().with_parent));
}
}  // namespace

TEST(HostInit, FatalShowsABoxWithTheWindowAsParentOnlyWhenOpen) {
    headless_reset();
    plat_select(plat_headless());
    // No host_init has run in this child, so the box has no parent. The pattern allows other
    // output between the fatal line and the box line.
    EXPECT_EXIT(
        {
            std::atexit(report_box);
            host_fatal("early %d", 1);
        },
        ::testing::ExitedWithCode(3), "fatal: early 1\n(.|\n)*box\\[Vantora\\|early 1\\|parent=0\\]");
    // The window is opened inside this second child, so the test process itself never holds one.
    EXPECT_EXIT(
        {
            std::atexit(report_box);
            host_init("g", 1);
            host_fatal("late");
        },
        ::testing::ExitedWithCode(3), "box\\[Vantora\\|late\\|parent=1\\]");
}

namespace {
// Atomic because several workers may count at the same time. The size equals the largest n tested.
std::atomic<int> g_hits[1000];
void hit(int i, void*) { g_hits[i].fetch_add(1); }
}  // namespace

// Pools of 0, 1 and 3 workers (one process each: a pool is made once per process).
class HostPoolSizes : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(HostPoolSizes, EveryIndexRunsExactlyOnce) {
    // The parameters are the core count and the expected number of workers: one fewer than the
    // cores, as the calling thread works too, and 15 at most, so 64 cores give 15.
    const int cores = GetParam().first, threads = GetParam().second;
    headless_reset();
    plat_select(plat_headless());
    headless_set_cpu_count(cores);
    ASSERT_TRUE(host_init("g", 1));
    // The pool is made on use and not by host_init, so its size reads -1 until then.
    EXPECT_EQ(host_pool_size(), -1);
    for (int n : {0, 1, 2, 1000}) {
        // All 1000 counters are cleared even for a small n, so that a call with an index of n or
        // more would show as well.
        for (auto& h : g_hits) h.store(0);
        host_parallel_for(n, hit, nullptr);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(g_hits[i].load(), i < n ? 1 : 0) << n << " " << i;
    }
    EXPECT_EQ(host_pool_size(), threads);
    // After four parallel runs the number of threads started still equals the pool size, so the
    // workers are reused and not started again for each run.
    EXPECT_EQ(headless_state().threads_started, threads);
    host_shutdown();
}

INSTANTIATE_TEST_SUITE_P(Pools, HostPoolSizes,
                         ::testing::Values(std::make_pair(1, 0), std::make_pair(2, 1), std::make_pair(4, 3),
                                           std::make_pair(64, 15)));

TEST(HostPool, FailedThreadsLeaveTheCallerDoingAllTheWork) {
    headless_reset();
    plat_select(plat_headless());
    // Each thread start fails, leaving a pool of size 0. The loop must still run all ten indices
    // before it returns.
    headless_fail(HeadlessFail::threads, true);
    ASSERT_TRUE(host_init("g", 1));
    for (auto& h : g_hits) h.store(0);
    host_parallel_for(10, hit, nullptr);
    EXPECT_EQ(host_pool_size(), 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g_hits[i].load(), 1);
    host_shutdown();
}

TEST(HostGamePath, FindsFilesIgnoringCase) {
    const fs::path dir = temp_dir("path");
    // The stream is a temporary and closes at the end of this statement, so the file is on disk
    // before the lookup.
    std::ofstream(dir / "cars.txt") << "x";
    host_set_game_dir(dir.c_str());   // works before host_init
    char* p = host_game_path("CARS.TXT", false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), (dir / "cars.txt").string());
    // The path belongs to the caller and goes back through host_free.
    host_free(p);
    EXPECT_EQ(host_game_path("MISSING.DAT", false), nullptr);
    // With true, a missing file gives a path in the game directory with the name spelt as asked,
    // fit for creating it. With false the same name gives null.
    p = host_game_path("MISSING.DAT", true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), dir.string() + "/MISSING.DAT");
    host_free(p);
    fs::remove_all(dir);
}

TEST(HostGamePath, FirstMatchInSortedOrder) {
    const fs::path dir = temp_dir("sorted");
    std::ofstream(dir / "vnega.exe") << "b";
    // Both names match when case is ignored, so the file system must tell them apart for this
    // test. Capital letters sort before small ones, so VnEga.Exe wins although it was created
    // second.
    std::ofstream(dir / "VnEga.Exe") << "a";
    host_set_game_dir(dir.c_str());
    char* p = host_game_path("VNEGA.EXE", false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), dir.string() + "/VnEga.Exe");
    host_free(p);
    fs::remove_all(dir);
}

TEST(HostShots, ThreeAndAHalfSecondsOfChangingFramesGiveFourFiles) {
    const fs::path dir = temp_dir("shots");
    // Set before host_init so that the host runs with screenshots switched on from the start.
    setenv("VN_ENH_SHOT", dir.c_str(), 1);
    headless_reset();
    plat_select(plat_headless());
    headless_set_sleep_advances(false);
    ASSERT_TRUE(host_init("g", 1));
    host_set_frame_source(test_source, 320, 200);
    // Four files from 3.5 s fit one shot at the start and one after each full second: at about 0,
    // 1, 2 and 3 s.
    for (int ms = 0; ms < 3500; ++ms) {
        host_pump();
        headless_advance_ns(1000000);
    }
    host_shutdown();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory iterator gives the names in no set order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"shot0000.bmp", "shot0001.bmp", "shot0002.bmp", "shot0003.bmp"}));
    std::ifstream f(dir / "shot0000.bmp", std::ios::binary);
    char magic[2] = {};
    f.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
    // The BMP headers take 14 + 40 = 54 bytes and each pixel takes 4, so the file has 256054
    // bytes.
    EXPECT_EQ(fs::file_size(dir / "shot0000.bmp"), 54u + 320u * 200u * 4u);
    fs::remove_all(dir);
    // Keeps later tests in the same process from writing screenshots.
    unsetenv("VN_ENH_SHOT");
}
