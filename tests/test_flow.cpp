// The game flow: the car list, the text reader, the state loop over scripted
// screens, the logo's bounce, the play-again menu, the car selection with its
// scroll and drive-away, and the Amiga hook without the Amiga side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "amiga/amiga_opts.h"
#include "amiga/flow_amiga.h"
#include "flow_fixture.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/keybind.h"
#include "platform/platform_headless.h"
#include "platform/res.h"
#include "platform/timer.h"
#include "port/flow.h"

namespace {

using Names = std::vector<std::string>;

// ------------------------------------------------------------- car list

struct CarsCase {
    const char* what;
    std::string file;
    Names names;
};

// Checks each file twice over: through the names read back, and through the table of words at
// DG_CAR_NAMES, which holds the offset of each name's text.
TEST_F(Flow, CarListTable) {
    const std::string twelve = "c0\nc1\nc2\nc3\nc4\nc5\nc6\nc7\nc8\nc9\nc10\nc11\n";
    const std::string long29 = std::string(29, 'x');
    const CarsCase cases[] = {
        {"LF", "Alpha\nBravo\nComet\n", {"Alpha", "Bravo", "Comet"}},
        {"CR LF", "Alpha\r\nBravo\r\nComet\r\n", {"Alpha", "Bravo", "Comet"}},
        {"12 lines give 10", twelve, {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}},
        // 28 characters are kept and the 29th is lost; the line feed makes an empty name.
        {"29 characters", long29 + "\nB\n", {std::string(28, 'x'), "", "B"}},
        {"ends at 0x1A", "Alpha\nBravo\n\x1A" "Comet\n", {"Alpha", "Bravo"}},
        {"last line without a line feed", "Alpha\nBravo", {"Alpha", "Bravo"}},
        {"a lone CR stays", "Al\rpha\n", {"Al\rpha"}},
    };
    // The cases run one after another on the same memory, so a load has to replace the list before
    // it: after the ten-name case the next one must read back exactly three names.
    for (const CarsCase& c : cases) {
        write("CARS.TXT", c.file);
        load_cars_txt();
        EXPECT_EQ(car_names(), c.names) << c.what;
        // Packed one after the other, each ending in a NUL.
        uint16_t at = DG_CAR_NAME_TEXTS;
        // For Alpha, Bravo and Comet the texts start at +0, +6 and +12 from DG_CAR_NAME_TEXTS. An
        // empty name still takes one byte, its NUL.
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(dg_rw(uint16_t(DG_CAR_NAMES + 2 * i)), at) << c.what << " " << i;
            at = uint16_t(at + c.names[i].size() + 1);
        }
    }
}

// A file that opens but gives no name, whether it has no bytes or starts with 0x1A, ends with a
// different message from one that can't be opened.
TEST_F(Flow, CarListEmptyOrMissingIsFatal) {
    write("CARS.TXT", "");
    EXPECT_EQ(fatal_of(load_cars_txt), "CARS.TXT lists no car");
    write("CARS.TXT", "\x1A" "Alpha\n");
    EXPECT_EQ(fatal_of(load_cars_txt), "CARS.TXT lists no car");
    fs::remove(dir_ / "CARS.TXT");
    EXPECT_EQ(fatal_of(load_cars_txt), "CARS.TXT open error");
}

TEST_F(Flow, CarListIsFoundInAnyCase) {
    // The upper-case file has to go first, or it could be the one that is found.
    fs::remove(dir_ / "CARS.TXT");
    write("cars.txt", "Zed\n");
    load_cars_txt();
    EXPECT_EQ(car_names(), Names{"Zed"});
}

// With three cars the valid indexes are 0 to 2, so "3" falls back to 0 like a negative,
// overflowing or unreadable text. Leading blanks and a plus sign are accepted, and reading stops
// at the first character that is no digit.
TEST(FlowEnv, CarIndexFromTheEnvironment) {
    const struct {
        const char* text;
        uint16_t want;
    } cases[] = {{nullptr, 0}, {"2", 2}, {" 1", 1}, {"+1x", 1}, {"3", 0}, {"-1", 0}, {"x", 0}, {"99999999999", 0}};
    for (const auto& c : cases) EXPECT_EQ(flow_env_car(c.text, 3), c.want) << (c.text ? c.text : "unset");
}

// ------------------------------------------------------------- text reader

TEST(FlowText, ScanTwoIntegers) {
    const struct {
        const char* text;
        int count;
        // Values keep their low 16 bits: 65537 is 0x10001 and gives 1, and -32769 wraps round to
        // 32767.
        int16_t first, second;
        const char* rest;      // what the next line read gives
    } cases[] = {
        {"20 10\nAB\n", 2, 20, 10, "AB\n"},
        {"  +7\t-3  \n\nX", 2, 7, -3, "X"},
        {"65537 -32769\n", 2, 1, 32767, nullptr},   // 16 bits
        {"12\nAAAA\n", 1, 12, 0, "AAAA\n"},
        {"- 5\n", 0, 0, 0, "- 5\n"},                 // a sign without a digit
        {"x1 2\n", 0, 0, 0, "x1 2\n"},
        {"4 +\n", 1, 4, 0, "+\n"},
        {"", 0, 0, 0, nullptr},
    };
    // The line read after the scan shows where the scan stopped. White space after a number is
    // consumed, line feeds included, so "20 10\nAB\n" goes on at "AB\n". A sign with no digit
    // behind it is left in the text, as in "4 +\n", where "+\n" remains.
    for (const auto& c : cases) {
        FlowText t;
        flow_text_set(&t, c.text, std::strlen(c.text));
        int16_t a = 0, b = 0;
        EXPECT_EQ(flow_text_scan_2d(&t, &a, &b), c.count) << c.text;
        // Only numbers that were converted are compared; the zeros in the other rows are filler.
        if (c.count >= 1) { EXPECT_EQ(a, c.first) << c.text; }
        if (c.count == 2) { EXPECT_EQ(b, c.second) << c.text; }
        char line[32];
        const char* got = flow_text_gets(line, sizeof line, &t);
        if (c.rest) {
            // This must stop the test on null, because the buffer has not been filled then.
            ASSERT_NE(got, nullptr) << c.text;
            EXPECT_STREQ(line, c.rest) << c.text;
        } else {
            EXPECT_EQ(got, nullptr) << c.text;
        }
    }
}

// The size counts the NUL, so size 4 cuts "abcdef\n" into "abc", "def" and "\n", and size 1 has no
// room and gives null. Just one CR directly before a line feed is dropped: "ab\r\r\n" keeps its
// first CR.
TEST(FlowText, GetsLikeALineRead) {
    const struct {
        std::string text;
        int size;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\r\ncd\n", 16, {"ab\n", "cd\n"}},
        {"abcdef\n", 4, {"abc", "def", "\n"}},
        {"ab\r\r\ncd", 16, {"ab\r\n", "cd"}},
        {"one\n\x1Atwo\n", 16, {"one\n"}},
        {"", 16, {}},
        {"x\n", 1, {}},
    };
    for (const auto& c : cases) {
        FlowText t;
        flow_text_set(&t, c.text.data(), c.text.size());
        // The loop below stops at ten lines, so a reader that never reports the end fails the
        // comparison instead of hanging.
        std::vector<std::string> got;
        char line[32];
        while (got.size() < 10 && flow_text_gets(line, c.size, &t)) got.push_back(line);
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

// ------------------------------------------------------------- state loop

// What each screen answers, in turn.
struct Answers {
    // The tables fill these lists by position, so the order of the members matters: intro, scores,
    // again, select, runs, then quit.
    std::vector<int> intro, scores, again, select, runs;
    std::vector<bool> quit;
};
struct Script {
    Answers a;
    std::string log;
    size_t i_intro = 0, i_scores = 0, i_again = 0, i_select = 0, i_run = 0, i_quit = 0;
};
// The scripted screens capture nothing and reach their script through this pointer, so it must be
// set before flow_loop runs.
Script* g_script = nullptr;

// Hands out the answers in order, then the fallback for good. The fallbacks used below lead to the
// quit question and a yes, so a script that runs short still ends the loop.
template <typename T>
T next(const std::vector<T>& v, size_t& i, T fallback) {
    return i < v.size() ? v[i++] : fallback;
}

FlowScreens scripted_screens() {
    FlowScreens s{};
    s.intro = [] {
        g_script->log += "I";
        return next(g_script->a.intro, g_script->i_intro, 1);
    };
    s.high_scores = [](int32_t score) {
        g_script->log.append("H").append(std::to_string(score)).append(dg_rw(DG_DEMO_MODE) ? "d" : "");
        return next(g_script->a.scores, g_script->i_scores, 1);
    };
    s.play_again = [] {
        g_script->log += "A";
        return next(g_script->a.again, g_script->i_again, -1);
    };
    s.car_select = [] {
        g_script->log += "S";
        const int r = next(g_script->a.select, g_script->i_select, 1);
        // Answer 1 leaves without a car and writes nothing. 0 is a car chosen by the player and -1
        // one chosen by the demo; both store car 1, which the run then logs as "R1".
        if (r != 1) {
            dg_ww(DG_CAR_INDEX, 1);
            dg_ww(DG_DEMO_CAR, r == -1 ? 1 : 0);
        }
        return r;
    };
    s.run_game = [] {
        g_script->log.append("R").append(std::to_string(dg_rw(DG_CAR_INDEX))).append(dg_rw(DG_DEMO_MODE) ? "d" : "");
        // The score goes through memory, so "H500" in the log proves that the loop passed on the
        // run's result, while "H0" is the cleared memory.
        dg_wd(DG_SCORE, 500);
        return next(g_script->a.runs, g_script->i_run, 0);
    };
    s.load_cars = [] { g_script->log += "L"; };
    s.quit_question = [] {
        g_script->log += "Q";
        return next(g_script->a.quit, g_script->i_quit, true);
    };
    return s;
}

struct LoopCase {
    const char* what;
    Answers answers;
    const char* log;
};

// The log has one letter per screen call. In "ILSR1H500AR1H500Q" a key in the intro loads the list
// and opens the selection, car 1 is driven, a key at the scores brings up play-again, its 0 drives
// the same car with no new S, and the scores' 1 asks to quit.
TEST(FlowLoop, StatesFollowTheScreensResults) {
    const LoopCase cases[] = {
        {"Esc in the intro, then yes", {{1}, {}, {}, {}, {}, {true}}, "IQ"},
        {"no to the quit question goes back to the intro", {{1, 1}, {}, {}, {}, {}, {false, true}}, "IQIQ"},
        {"the intro runs out: scores in demo mode, then the credits' time-out selects",
         {{-1}, {-1}, {}, {1}, {}, {true}}, "IH0dLSQ"},
        {"a key in the intro: car selection, drive, scores with the run's score",
         {{'x'}, {1}, {}, {0}, {0}, {true}}, "ILSR1H500Q"},
        {"play-again only after a chosen car: the second time round",
         {{'x', 'x'}, {'k', 1}, {0}, {0}, {0, 0}, {true}}, "ILSR1H500AR1H500Q"},
        {"play-again is not offered after the demo chose the car",
         {{'x', 1}, {'k'}, {}, {-1}, {0}, {true}}, "ILSR1dH500dLSQ"},
        {"play-again 1 chooses another car; -1 quits",
         {{'x'}, {'k', 'k'}, {1, -1}, {0, 0}, {0, 0}, {true}}, "ILSR1H500ALSR1H500AQ"},
        {"an abandoned run goes back to the intro", {{'x', 1}, {}, {}, {0}, {1}, {true}}, "ILSR1IQ"},
    };
    for (const LoopCase& c : cases) {
        std::memset(mem, 0, MEM_SIZE);
        // Zero from the memset would be the index of the first car, so the index is set to 0xFFFF
        // to start with no car.
        dg_ww(DG_CAR_INDEX, 0xFFFF);
        Script s{c.answers, "", 0, 0, 0, 0, 0, 0};
        g_script = &s;
        flow_screens = scripted_screens();
        EXPECT_EQ(flow_loop(), 0) << c.what;
        EXPECT_EQ(s.log, c.log) << c.what;
    }
    // The table of screens is global and outlives the test, while the scripted ones would reach
    // for a script that is gone.
    flow_screens = flow_screens_real();
    g_script = nullptr;
}

// The run from the environment comes first and goes to the intro with no score table after it.
// Later the second A finds its single answer used up and gets -1, which leads to Q.
TEST(FlowLoop, DemoFromTheEnvironmentDrivesOnceFirst) {
    std::memset(mem, 0, MEM_SIZE);
    dg_ww(DG_CAR_INDEX, 0xFFFF);
    // No list is loaded before the first run, so the count is set by hand to make index 2 valid.
    dg_ww(DG_CAR_LIST_COUNT, 3);
    Script s{{{'x'}, {'k', 'k'}, {0}, {0}, {0, 0, 0}, {true}}, "", 0, 0, 0, 0, 0, 0};
    g_script = &s;
    flow_screens = scripted_screens();
    setenv("VN_ENH_DEMO", "1", 1);
    setenv("VN_ENH_CAR", "2", 1);
    flow_env_demo();
    // The demo's car is no chosen car: the play-again menu waits for a selection.
    EXPECT_EQ(flow_loop(), 0);
    EXPECT_EQ(s.log, "R2dILSR1H500AR1H500AQ");
    unsetenv("VN_ENH_DEMO");
    unsetenv("VN_ENH_CAR");
    flow_screens = flow_screens_real();
    g_script = nullptr;
}

// ------------------------------------------------------------- the logo

TEST(FlowLogo, FallsBouncesAndSettlesOnFrame62) {
    LogoBounce s;
    int frame = 0, lowest = 0, highest = -195, crossings = 0;
    int16_t prev = s.p;
    // Phase 2 is the settled state; the limit of 1000 keeps a bounce that never settles from
    // hanging the test.
    while (s.phase != 2 && frame < 1000) {
        logo_bounce_step(&s);
        ++frame;
        if (frame == 1) { EXPECT_EQ(s.p, -195) << "no speed yet"; }
        if (s.phase == 1) {
            // Positions grow downwards from -195 to the resting place at 0, so the largest value
            // is the deepest point.
            lowest = std::max<int>(lowest, s.p);
            highest = std::max<int>(highest, -s.p);
        }
        // Zero counts as not negative, so arriving at 0 from above is a crossing too.
        if ((prev < 0) != (s.p < 0)) ++crossings;
        prev = s.p;
    }
    EXPECT_EQ(frame, 62);
    EXPECT_EQ(s.p, 0);
    EXPECT_EQ(s.v, 1492);
    EXPECT_EQ(s.q, 11);
    EXPECT_EQ(lowest, 4) << "the overshoot below its place";
    EXPECT_GE(crossings, 4) << "a damped oscillation";
    logo_bounce_step(&s);
    EXPECT_EQ(s.p, 0) << "settled stays";
}

// ------------------------------------------------------------ Amiga hook

TEST(FlowAmiga, AnyFeatureEndsTheStartWithStatus3) {
    flow_amiga_start();   // no feature: nothing happens
    ASSERT_TRUE(amiga_parse("cops"));
    test_load_kit_module();
    headless_reset();
    plat_select(plat_headless());
    // The exit happens in a child process, so the test run goes on and the feature flag parsed
    // above is still set here.
    EXPECT_EXIT(flow_amiga_start(), ::testing::ExitedWithCode(3), "fatal: The Amiga features are not built");
    // Cleared by reference, or later tests in this process would start with the feature on.
    for (bool& f : amiga) f = false;
}

}  // namespace

namespace {

// ------------------------------------------------------------- the kit

TEST(KitFlow, TextsKeepToTheirRooms) {
    // The room of each text up to the next place of the game, NUL included.
    const std::vector<std::pair<uint16_t, size_t>> rooms = {
        {0x0063, 33}, {0x008C, 32}, {0x00AC, 32}, {0x00F5, 9},  {0x00FE, 13}, {0x010B, 13}, {0x011C, 22},
        {0x0132, 22}, {0x0148, 133}, {0x01F5, 41}, {0x024C, 34}, {0x02BE, 13}, {0x02EA, 10}, {0x02F4, 26},
        {0x030E, 30}, {0x032C, 19}, {0x033F, 13}, {0x0362, 22}, {0x0378, 18}, {0x038A, 13}, {0x03B2, 56},
        {0x03EA, 14}, {0x03F8, 25}, {0x0411, 7},  {0x0418, 19}, {0x042B, 26}, {0x0445, 15}, {0x0454, 13},
        {0x0461, 11}, {0x046C, 14}, {0x047A, 10}, {0x0484, 13}, {0x0491, 11}, {0x049C, 13}, {0x04A9, 14},
        {0x04B7, 9},  {0x04C0, 14}, {0x04CE, 41}};
    const KitModule m = kit_demo_module();
    std::string err;
    EXPECT_TRUE(kit_check(m, &err)) << err;
    int texts = 0;
    for (const KitItem& it : m.dgroup) {
        if (it.owner != "flow") continue;
        // 5 also marks an offset that is not in the list, which works only while no listed room is
        // 5; the smallest is 7.
        size_t room = 5;   // a 4-character name and its NUL
        for (const auto& [at, r] : rooms)
            if (at == it.offset) room = r;
        texts += room != 5;
        // The text at 0x0411 has 7 bytes before the next one at 0x0418, so an eighth would
        // overwrite its first character.
        EXPECT_LE(it.bytes.size(), room) << std::hex << it.offset;
        EXPECT_EQ(it.bytes.back(), 0) << std::hex << it.offset;
    }
    // Catches a listed offset for which the module has no text, which the loop alone would let
    // pass.
    EXPECT_EQ(texts, int(rooms.size()));
}

}  // namespace
