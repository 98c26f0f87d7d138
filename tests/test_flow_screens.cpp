// The flow's screens over the demo game: the play-again keys, the car
// selection's keys, time-out and demo steps, the showroom scroll, the
// drive-away file and its schedule, and the name lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow_fixture.h"
#include "gfx_fixture.h"
#include "platform/gfx.h"
#include "platform/timer.h"

namespace {

// Matches no car in the list, so a test can tell whether car_select stored an index at all.
constexpr uint16_t NO_CAR = 0xFFFF;

// gap is the number of ticks between keys; result and demo_mode are what the menu must return and
// leave behind.
struct MenuCase {
    const char* what;
    std::vector<int> keys;
    uint64_t gap;
    int result;
    uint16_t demo_mode;
};

TEST_F(Flow, PlayAgainKeys) {
    flow_setup();
    const MenuCase cases[] = {
        {"Enter takes the first line", {PSC_RETURN}, 10, 0, 0},
        {"Down, Enter", {PSC_DOWN, PSC_RETURN}, 10, 1, 0},
        {"Down, Up, Enter", {PSC_DOWN, PSC_UP, PSC_RETURN}, 10, 0, 0},
        {"Esc", {PSC_DOWN, PSC_ESCAPE}, 10, -1, 0},
        {"the time-out takes the selection in demo mode", {PSC_DOWN}, 10, 1, 1},
        {"other keys redraw and restart the wait", {PSC_X, PSC_X, PSC_RETURN}, 11000, 0, 0},
    };
    for (const MenuCase& c : cases) {
        // 7 is neither of the expected values 0 and 1, so the check below fails if the menu does
        // not write the mode itself.
        dg_ww(DG_DEMO_MODE, 7);
        press(c.keys, 5, c.gap);
        const uint64_t start = host_ticks_run();
        EXPECT_EQ(play_again_menu(), c.result) << c.what;
        if (c.result != -1) { EXPECT_EQ(dg_rw(DG_DEMO_MODE), c.demo_mode) << c.what; }
        // The time-out is at least 12000 ticks. In the last case the keys are 11000 ticks apart:
        // together they take longer than one time-out, but each wait is shorter, so Enter still
        // counts as a player's choice.
        if (c.demo_mode) { EXPECT_GE(host_ticks_run() - start, 12000u) << c.what; }
    }
}

// car and demo_car are the two stored values expected after the call, whichever way the screen was
// left.
struct SelectCase {
    const char* what;
    std::vector<int> keys;
    int result;
    uint16_t car;
    uint16_t demo_car;
};

TEST_F(Flow, CarSelectKeys) {
    flow_files();
    flow_setup();
    // Keys come after the 88-row scroll of the previous one (the queue is emptied then).
    const SelectCase cases[] = {
        {"Enter", {PSC_RETURN}, 0, 0, 0},
        {"Up steps on", {PSC_UP, PSC_RETURN}, 0, 1, 0},
        {"Up wraps to the first car", {PSC_UP, PSC_UP, PSC_UP, PSC_RETURN}, 0, 0, 0},
        {"Down wraps to the last car", {PSC_DOWN, PSC_RETURN}, 0, 2, 0},
        {"Esc leaves the car as it was", {PSC_UP, PSC_ESCAPE}, 1, NO_CAR, 7},
        {"other keys do nothing", {PSC_X, PSC_UP, PSC_RETURN}, 0, 1, 0},
        {"the time-out lets the demo choose", {}, -1, 0, 1},
    };
    for (const SelectCase& c : cases) {
        // Start from values the screen would not choose: after Esc both NO_CAR and 7 must still be
        // there. The kit has three cars, so three steps up from car 0 return to it and one step
        // down gives car 2.
        dg_ww(DG_DEMO_MODE, 0);
        dg_ww(DG_CAR_INDEX, NO_CAR);
        dg_ww(DG_DEMO_CAR, 7);
        press(c.keys, 20, 300);
        EXPECT_EQ(car_select(), c.result) << c.what;
        EXPECT_EQ(dg_rw(DG_CAR_INDEX), c.car) << c.what;
        EXPECT_EQ(dg_rw(DG_DEMO_CAR), c.demo_car) << c.what;
        EXPECT_EQ(dg_rb(DG_SND_PLAYING), SND_PLAYING_NONE) << c.what << ": the tune stops";
    }
}

TEST_F(Flow, CarSelectDemoStepsThroughCars) {
    flow_files();
    std::string ten;
    // With ten cars, six steps end on index 6. With the kit's three they would wrap to index 0,
    // the same as taking no step. Each line names Alpha, whose files exist.
    for (int i = 0; i < 10; ++i) ten += "Alpha\n";
    write("CARS.TXT", ten);
    flow_setup();
    // The kit's generator starts at seed 1: its first value gives 6 steps.
    dg_ww(DG_DEMO_MODE, 1);
    EXPECT_EQ(car_select(), -1);
    EXPECT_EQ(dg_rw(DG_CAR_INDEX), 6);
    EXPECT_EQ(dg_rw(DG_DEMO_CAR), 1);
    EXPECT_EQ(dg_rw(DG_DEMO_MODE), 1);
}

TEST_F(Flow, CarSelectKeyDuringTheDemoHandsOver) {
    flow_files();
    flow_setup();
    dg_ww(DG_DEMO_MODE, 1);
    press({PSC_RETURN}, 450, 0);   // during the first scroll: read by the second wait
    EXPECT_EQ(car_select(), 0);
    // The demo had already scrolled to car 1 when the key was read. Enter takes that car, and both
    // demo values are cleared.
    EXPECT_EQ(dg_rw(DG_CAR_INDEX), 1);
    EXPECT_EQ(dg_rw(DG_DEMO_CAR), 0);
    EXPECT_EQ(dg_rw(DG_DEMO_MODE), 0);
}

TEST_F(Flow, ShowroomScrollLeavesTheWorkBufferInTheWindow) {
    flow_files();
    flow_setup();
    const TestTarget screen{GFX_SCREEN_OFF};
    const TestTarget work = test_target(dg_rfar(DG_WORK_BUF));
    // Direction 0 places a car without a scroll; the calls after it scroll both ways, so both
    // kinds of movement must end with the same picture.
    for (const auto& [car, direction] : std::vector<std::pair<int, int>>{{0, 0}, {1, -1}, {2, 1}, {0, -1}}) {
        show_car(car, direction);
        int differ = 0;
        for (int y = 0; y < SHOWROOM_ROWS; ++y)
            for (int x = 0; x < GFX_W; ++x) differ += screen.pixel(x, y) != work.pixel(x, y);
        EXPECT_EQ(differ, 0) << "car " << car << " direction " << direction;
        char name[40];
        dg_text(DG_SHOWROOM_ARCHIVE_NAME, name, sizeof name);
        EXPECT_EQ(std::string(name), std::string(kit_car_names[car]) + "sb.pes");
    }
}

TEST_F(Flow, ShowroomArchiveNameIsCutTo29Characters) {
    flow_files();
    // 26 letters and "sb.pes" make 32 characters; the cut to 29 leaves the name ending in "sb.".
    const std::string longname(26, 'L');
    write("CARS.TXT", longname + "\n");
    std::string err;
    // The archive is stored under the shortened name, because that is the name the showroom will
    // try to open.
    ASSERT_TRUE(kit_write_file((dir_ / (longname + "sb.")).string(), kit_flow_archive_file(kit_flow_showroom(0)),
                               &err));
    flow_setup();
    show_car(0, 0);
    char name[40];
    dg_text(DG_SHOWROOM_ARCHIVE_NAME, name, sizeof name);
    EXPECT_EQ(std::string(name), longname + "sb.");
}

// a, b and list are bare pointers, so a string they point into, such as q27, must outlive the
// table of cases.
struct AnimCase {
    const char* what;
    std::string file;
    int16_t frames, move_after;
    const char *a, *b, *list;
};

TEST(FlowShowroom, AnimationFileTable) {
    // Of the 32 letters in the long line the first list keeps 27 and the second gets the last 4,
    // so one character is lost at the cut. The next line, "ZZZZ", then falls to the third list.
    const std::string q27(27, 'Q');
    const AnimCase cases[] = {
        {"the kit's file", kit_flow_anim_file(0), 20, 10, "EXH0EXH1EXH2", "WHE0WHE1WHE2",
         "FR00FR01FR02FR03FR04FR05FR06FR07FR08FR09FR10FR11FR12FR13FR14FR15FR16FR17FR18FR19"},
        {"no integers", "many\nAAAA\nBBBB\nCCCC\n", 0, 0, "AAAA", "BBBB", "CCCC"},
        {"one integer", "7\nAAAA\nBBBB\nCCCC\n", 0, 0, "AAAA", "BBBB", "CCCC"},
        {"one integer, then words", "7 x\nAAAA\nBBBB\nCCCC\n", 0, 0, "AAAA", "BBBB", "CCCC"},
        {"the last line without a line feed", "5 3\nAAAA\nBB", 5, 3, "AAAA", "BB", ""},
        {"short names", "5 3\nAAAAB\nCC\nD\n", 5, 3, "AAAAB", "CC", "D"},
        {"a list line longer than 28 characters goes on in the next list",
         "1 1\n" + std::string(32, 'Q') + "\nZZZZ\n", 1, 1, q27.c_str(), "QQQQ", "ZZZZ"},
        {"empty", "", 0, 0, "", "", ""},
    };
    for (const AnimCase& c : cases) {
        FlowText t;
        flow_text_set(&t, c.file.data(), c.file.size());
        ShowroomAnim a;
        showroom_read_anim(&t, &a);
        // Both integers must be present: with one alone, or with a word in place of the second,
        // frames and move_after are both 0, and the lists are still read from the next line on.
        EXPECT_EQ(a.frames, c.frames) << c.what;
        EXPECT_EQ(a.move_after, c.move_after) << c.what;
        EXPECT_STREQ(a.list_a, c.a) << c.what;
        EXPECT_STREQ(a.list_b, c.b) << c.what;
        EXPECT_STREQ(a.frame_list, c.list) << c.what;
    }
}

TEST(FlowShowroom, DriveAwaySchedule) {
    // Once the car moves, the schedule has 34 more steps in each case: 44 - 10, 35 - 1 and 64 -
    // 30.
    const struct {
        int16_t frames, move_after;
        size_t steps;
        int ticks, first_moving, frames_drawn;
    } cases[] = {
        {20, 10, 44, 744, 10, 20},
        {0, 0, 35, 234, 1, 1},          // F = M = 0: one frame, then away
        {3, 30, 64, 1104, 30, 20},      // standing for 30 frames, only 20 of them in the list
    };
    for (const auto& c : cases) {
        const std::vector<DriveAwayStep> s = showroom_schedule(c.frames, c.move_after, 3, 3, 20);
        EXPECT_EQ(s.size(), c.steps) << c.frames << " " << c.move_after;
        int ticks = 0, first_moving = -1, frames_drawn = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            ticks += s[i].ticks;
            frames_drawn += s[i].frame >= 0;
            // The first step with a picture from the second list marks the start of the movement.
            if (first_moving < 0 && s[i].pic_b >= 0) first_moving = int(i);
            if (i > 0) { EXPECT_GE(s[i].x, s[i - 1].x); }
            // While frames last, the frame number equals the step number; past the end of the list
            // it is negative and nothing is drawn.
            if (s[i].frame >= 0) { EXPECT_EQ(s[i].frame, int(i)); }
        }
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(first_moving, c.first_moving);
        // Column 319 is the last one on the screen. The final step must be beyond it and the one
        // before must not, so the schedule neither stops early nor runs on.
        EXPECT_GT(s.back().x, 319);
        EXPECT_LE(s[s.size() - 2].x, 319);
        EXPECT_EQ(frames_drawn, c.frames_drawn);
    }
    // Lists shorter than the index draw nothing.
    for (const DriveAwayStep& st : showroom_schedule(20, 10, 1, 0, 5)) {
        EXPECT_LE(st.pic_a, 0);
        EXPECT_EQ(st.pic_b, -1);
        EXPECT_LT(st.frame, 5);
    }
}

TEST_F(Flow, DriveAwayWithoutItsFileIsFatal) {
    flow_files();
    flow_setup();
    // Show the car before removing the file, so that the drive-away is the part that fails.
    show_car(0, 0);
    fs::remove(dir_ / "Alpha.ss");
    EXPECT_EQ(fatal_of([] { showroom_drive_away(0); }), "No drive-away file for this car");
}

TEST_F(Flow, FindListStopsAtTheEndOrTheMaximum) {
    std::string err;
    // Each resource holds one different byte, so reading through a returned pointer tells which
    // resource was found.
    ASSERT_TRUE(kit_write_file((dir_ / "L.ARC").string(),
                               kit_archive_build({{"AAAA", {1}}, {"B", {2}}, {"CC", {3}}, {"DDDD", {4}}}), &err));
    mem_init();
    const FarPtr arc = load_raw_archive("L.ARC", 0);
    const struct {
        // Names lie end to end, four characters each; the last may be shorter, so "AAAAB" means
        // "AAAA" and then "B".
        const char* list;
        int max;
        std::vector<int> found;
    } cases[] = {
        {"AAAAB", 5, {1, 2}},
        {"AAAADDDDCC", 2, {1, 4}},
        {"CC", 3, {3}},
        {"", 3, {}},
        {"DDDDAAAA", 5, {4, 1}},
    };
    for (const auto& c : cases) {
        // The list lies in a buffer with no room after it, followed by a guard.
        std::vector<char> buf(c.list, c.list + std::strlen(c.list) + 1);
        buf.push_back('!');
        FarPtr out[8] = {};
        const int n = flow_find_list(arc, buf.data(), out, c.max);
        // Stop at a wrong count, since the loop below uses it to index the expected list.
        ASSERT_EQ(n, int(c.found.size())) << c.list;
        for (int i = 0; i < n; ++i) EXPECT_EQ(mem[far_addr(out[i])], c.found[size_t(i)]) << c.list;
        EXPECT_STREQ(buf.data(), c.list) << "the list is left as it was";
        EXPECT_EQ(buf.back(), '!');
    }
    // "ZZ" is filled with spaces to four characters in the message, which gives three spaces
    // before "is". The valid name ahead of it does not prevent the error.
    EXPECT_EQ(fatal_of([&] {
                  FarPtr out[2];
                  flow_find_list(arc, "AAAAZZ", out, 2);
              }),
              "Resource ZZ   is missing");
}

}  // namespace
