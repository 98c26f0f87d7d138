// The command line, run in-process over tables of argument vectors.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "amiga/amiga_opts.h"
#include "enhanced/enhanced.h"
#include "platform/cli.h"
#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/list.h"

namespace {

// Feeds argument vectors to cli_parse and checks the returned options, exit status and texts, then
// gives hand-filled options to cli_load_exe and checks how it reports a file it cannot use. Some
// options do not come back in the result but act at once on global state: key bindings, Amiga
// flags and disk path, frame rate, held keys and sprite detail. Tests of those read the globals
// after the call. The comma list walker is tested here on its own as well.
const char* const USAGE =
    "usage: vantora-enhanced [--game-dir DIR] [--scale N] [--fullscreen] [--res-scale N] [--frame-rate FPS]\n"
    "          [--sprite-detail max|auto] [--bios-keys] [--keys NAME=CODE,...]\n"
    "          [--amiga all|intro,menu,dashboards,music,projection,sky,cliffs,traffic,cops,wide-roads,signs]\n"
    "          [--amiga-disk PATH] [--check]\n"
    "          [--headless] [--replay FILE] [--record FILE] [--trace]\n";

// Puts the program name in front, as argv[0], and resets the key bindings before parsing; a reset
// after it would wipe out what --keys had bound. The vector dies on return while the result holds
// plain char pointers, so callers pass string literals, which outlive both.
CliParse parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vantora-enhanced");
    kb_init(KB_SET_DOS);
    return cli_parse(int(args.size()), args.data());
}

// One command line and the values expected from it. The frame_rate column counts only when
// frame_rate_given is true; the 60 in the other rows is not compared.
struct OptRow {
    std::vector<const char*> args;
    const char* game_dir;
    int window_scale;
    int output_scale;
    bool fullscreen;
    bool frame_rate_given;
    int frame_rate;
    bool check;
};

TEST(Cli, ParsesOptionsIntoTheStartUpValues) {
    // Numbers are read from the front: "  +7x" gives 7, while "abc" and "- 3" have no leading
    // number and give 0. Values too large for an int stop at INT_MAX or INT_MIN. The window scale
    // is then kept as it is, even -2, but the output scale is held to 1..8 (0 gives 1, 20 gives 8)
    // and a negative frame rate becomes 0. When an option is repeated, the last value counts.
    const OptRow rows[] = {
        {{}, "Game", 3, 4, false, false, 60, false},
        {{"--game-dir", "--fullscreen"}, "--fullscreen", 3, 4, false, false, 60, false},
        {{"--game-dir", "a", "--game-dir", "b"}, "b", 3, 4, false, false, 60, false},
        {{"--game-dir", ""}, "", 3, 4, false, false, 60, false},
        {{"--scale", "0"}, "Game", 0, 4, false, false, 60, false},
        {{"--scale", "-2"}, "Game", -2, 4, false, false, 60, false},
        {{"--scale", "1", "--scale", "5"}, "Game", 5, 4, false, false, 60, false},
        {{"--scale", "  +7x"}, "Game", 7, 4, false, false, 60, false},
        {{"--scale", "abc"}, "Game", 0, 4, false, false, 60, false},
        {{"--scale", "- 3"}, "Game", 0, 4, false, false, 60, false},
        {{"--scale", "99999999999999999999"}, "Game", INT_MAX, 4, false, false, 60, false},
        {{"--scale", "-99999999999999999999"}, "Game", INT_MIN, 4, false, false, 60, false},
        {{"--scale", "-2147483648"}, "Game", INT_MIN, 4, false, false, 60, false},
        {{"--res-scale", "0"}, "Game", 3, 1, false, false, 60, false},
        {{"--res-scale", "20"}, "Game", 3, 8, false, false, 60, false},
        {{"--res-scale", "6"}, "Game", 3, 6, false, false, 60, false},
        {{"--res-scale", "-99999999999"}, "Game", 3, 1, false, false, 60, false},
        {{"--fullscreen"}, "Game", 3, 4, true, false, 60, false},
        {{"--frame-rate", "0"}, "Game", 3, 4, false, true, 0, false},
        {{"--frame-rate", "-5"}, "Game", 3, 4, false, true, 0, false},
        {{"--frame-rate", "144"}, "Game", 3, 4, false, true, 144, false},
        {{"--check", "--game-dir", "g", "--scale", "2"}, "g", 2, 4, false, false, 60, true},
    };
    for (const OptRow& row : rows) {
        std::string what;
        // The brackets keep an empty argument visible in a failure message.
        for (const char* a : row.args) what += std::string(" [") + a + "]";
        SCOPED_TRACE(what);
        const CliParse r = parse(row.args);
        ASSERT_TRUE(r.go_on);
        EXPECT_EQ(r.err_text, "");
        EXPECT_STREQ(r.options.game_dir, row.game_dir);
        EXPECT_EQ(r.options.window_scale, row.window_scale);
        EXPECT_EQ(r.options.output_scale, row.output_scale);
        EXPECT_EQ(r.options.fullscreen, row.fullscreen);
        EXPECT_EQ(r.options.frame_rate_given, row.frame_rate_given);
        if (row.frame_rate_given) {
            EXPECT_EQ(r.options.frame_rate, row.frame_rate);
        }
        EXPECT_EQ(r.options.check, row.check);
    }
}

TEST(Cli, ReplayOptionsAreKeptForTheStartUp) {
    const CliParse none = parse({});
    EXPECT_FALSE(none.options.headless);
    EXPECT_FALSE(none.options.trace);
    EXPECT_EQ(none.options.replay_path, nullptr);
    EXPECT_EQ(none.options.record_path, nullptr);

    // The first --headless is used up as the replay path, so it is the last one that turns
    // headless on.
    const CliParse r = parse({"--trace", "--replay", "--headless", "--record", "out.txt", "--headless"});
    ASSERT_TRUE(r.go_on) << r.err_text;
    EXPECT_TRUE(r.options.headless);
    EXPECT_TRUE(r.options.trace);
    EXPECT_STREQ(r.options.replay_path, "--headless");   // a value is taken verbatim
    EXPECT_STREQ(r.options.record_path, "out.txt");
}

struct UsageRow {
    std::vector<const char*> args;
    const char* before_usage;   // text printed before the usage text
};

TEST(Cli, UsageErrorsExitWithTwoAndPrintTheUsage) {
    // Parsing ends at the first error, so "--bogus --help" reports the unknown option and gives no
    // help. Option names have to match exactly, in case and without "=value", and a bad list is
    // quoted whole, not just its bad item.
    const UsageRow rows[] = {
        {{"--game-dir"}, "missing value for --game-dir\n"},
        {{"--scale"}, "missing value for --scale\n"},
        {{"--res-scale"}, "missing value for --res-scale\n"},
        {{"--frame-rate"}, "missing value for --frame-rate\n"},
        {{"--sprite-detail"}, "missing value for --sprite-detail\n"},
        {{"--keys"}, "missing value for --keys\n"},
        {{"--amiga"}, "missing value for --amiga\n"},
        {{"--amiga-disk"}, "missing value for --amiga-disk\n"},
        {{"--replay"}, "missing value for --replay\n"},
        {{"--record"}, "missing value for --record\n"},
        {{"--headless=1"}, "unknown option: --headless=1\n"},
        {{"--bogus"}, "unknown option: --bogus\n"},
        {{""}, "unknown option: \n"},
        {{"game"}, "unknown option: game\n"},
        {{"--fullscreen=1"}, "unknown option: --fullscreen=1\n"},
        {{"-check"}, "unknown option: -check\n"},
        {{"--CHECK"}, "unknown option: --CHECK\n"},
        {{"--HELP"}, "unknown option: --HELP\n"},
        {{"-help"}, "unknown option: -help\n"},
        {{"--sprite-detail", "Max"}, "bad --sprite-detail word: Max\n"},
        {{"--sprite-detail", ""}, "bad --sprite-detail word: \n"},
        {{"--fullscreen", "--scale", "2", "--check", "--what"}, "unknown option: --what\n"},
        {{"--check", "--keys", "bad"}, "bad --keys list: bad\n"},
        {{"--keys", "accelerate="}, "bad --keys list: accelerate=\n"},
        {{"--amiga", "intro,Sky"}, "bad --amiga list: intro,Sky\n"},
        {{"--check", "--game-dir"}, "missing value for --game-dir\n"},
        {{"--bogus", "--help"}, "unknown option: --bogus\n"},
    };
    for (const UsageRow& row : rows) {
        std::string what;
        for (const char* a : row.args) what += std::string(" [") + a + "]";
        SCOPED_TRACE(what);
        const CliParse r = parse(row.args);
        EXPECT_FALSE(r.go_on);
        EXPECT_EQ(r.exit_status, 2);
        // The whole text is compared, so any change to the usage wording or its line breaks has to
        // be made in USAGE too.
        EXPECT_EQ(r.err_text, std::string(row.before_usage) + USAGE);
    }
}

TEST(Cli, HelpAndVersionAnswerOnStandardOutputAndStop) {
    struct Row {
        std::vector<const char*> args;
        bool usage;   // else the version line
    };
    // The first of these options to be reached decides: --version wins over a later --help, and
    // the --bogus after -h is never reported.
    const Row rows[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--check", "--game-dir", "x", "-h", "--bogus"}, true},
        {{"--version"}, false},
        {{"--version", "--help"}, false},
        {{"--scale", "--help", "--version"}, false},   // "--help" is the scale's value
    };
    for (const Row& row : rows) {
        std::string what;
        for (const char* a : row.args) what += std::string(" [") + a + "]";
        SCOPED_TRACE(what);
        const CliParse r = parse(row.args);
        EXPECT_FALSE(r.go_on);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err_text, "");
        EXPECT_EQ(r.out_text, row.usage ? USAGE : "vantora-enhanced 1.2.0\n");
    }
}

TEST(Cli, UsageNamesTheProgramAsStarted) {
    // Calls cli_parse directly, since parse() would put its own program name in front.
    const char* args[] = {"/opt/x/vantora-enhanced", "--nope"};
    const CliParse r = cli_parse(2, args);
    // rfind with position 0 can match only at the start, so this is a "starts with" test; the rest
    // of the usage is left out.
    EXPECT_EQ(r.err_text.rfind("unknown option: --nope\nusage: /opt/x/vantora-enhanced [--game-dir DIR]", 0), 0u);
    // With no arguments at all there is not even a program name to read, and the start goes on
    // with the defaults.
    const CliParse none = cli_parse(0, nullptr);
    EXPECT_TRUE(none.go_on);
}

TEST(CliList, ItemsAndTheCutRule) {
    struct Case {
        const char* list;
        size_t cap;
        ListCut cut;
        bool ok;
        std::vector<std::string> items;
    };
    // The cap counts the terminator, so 6 leaves room for 5 characters. "ab,cdef" becomes "ab,cd":
    // keep_cut_item passes on the shortened "cd", while refuse_cut_item returns false, though "ab"
    // has already been handed over. A cut that falls at a comma splits no item, so the call still
    // succeeds and "ef" is dropped without an error.
    const Case cases[] = {
        {"a,,bc,", 16, ListCut::refuse_cut_item, true, {"a", "bc"}},
        {"", 16, ListCut::refuse_cut_item, true, {}},
        {nullptr, 16, ListCut::refuse_cut_item, true, {}},
        {"ab,cdef", 6, ListCut::keep_cut_item, true, {"ab", "cd"}},   // cut to 5 characters
        {"ab,cdef", 6, ListCut::refuse_cut_item, false, {"ab"}},
        {"ab,cd,ef", 6, ListCut::refuse_cut_item, true, {"ab", "cd"}},   // cut on a comma
        {"ab,c,ef", 6, ListCut::refuse_cut_item, true, {"ab", "c"}},     // cut after a comma
        {"abcde", 6, ListCut::refuse_cut_item, true, {"abcde"}},         // fits exactly
    };
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        const bool ok = list_for_each(c.list, c.cap, c.cut, [&](const char* item, size_t len) {
            // The item's end is given by len, so the string is built from both arguments.
            seen.emplace_back(item, len);
            return true;
        });
        EXPECT_EQ(ok, c.ok) << (c.list ? c.list : "null");
        EXPECT_EQ(seen, c.items) << (c.list ? c.list : "null");
    }
    // An item that refuses stops the calls.
    int calls = 0;
    EXPECT_FALSE(list_for_each("x,y,z", 16, ListCut::keep_cut_item, [&](const char*, size_t) {
        // True on the first call and false on the second, so "z" is never offered.
        return ++calls < 2;
    }));
    EXPECT_EQ(calls, 2);
}

TEST(Cli, KeysListsAccumulateAndLaterItemsOverride) {
    const CliParse r = parse({"--keys", "accelerate=17,brake=0x1F", "--keys", "brake=0x2C,pause=0x2019"});
    ASSERT_TRUE(r.go_on);
    // 17 without a prefix is decimal, which is 0x11; the 0x prefix makes the other codes
    // hexadecimal.
    EXPECT_EQ(kb_bound_code(KB_ACCELERATE), 0x11);
    EXPECT_EQ(kb_bound_code(KB_BRAKE), 0x2C);
    EXPECT_EQ(kb_bound_code(KB_PAUSE), 0x2019);
    // No list names this action, so it keeps the binding that kb_init gave it.
    EXPECT_EQ(kb_bound_code(KB_STEER_LEFT), 0x14B);
}

TEST(Cli, AmigaListsAccumulate) {
    const CliParse r = parse({"--amiga", "intro", "--amiga", "sky,cops"});
    ASSERT_TRUE(r.go_on);
    EXPECT_TRUE(amiga[AMIGA_INTRO]);
    EXPECT_TRUE(amiga[AMIGA_SKY]);
    EXPECT_TRUE(amiga[AMIGA_COPS]);
    EXPECT_FALSE(amiga[AMIGA_MUSIC]);
}

TEST(Cli, OptionsThatActAtOnceHaveActedBeforeALaterUsageError) {
    // --unknown ends the parse. What came before it stays in force, and the second --frame-rate is
    // not reached, so the rate remains 30 and not 10. --amiga-disk takes --check as its path.
    const CliParse r = parse({"--frame-rate", "30", "--bios-keys", "--amiga", "music",
                              "--keys", "gate=0x22", "--sprite-detail", "auto",
                              "--amiga-disk", "--check", "--unknown", "--frame-rate", "10"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(host_frame_rate(), 30);
    EXPECT_FALSE(host_held_keys());
    EXPECT_TRUE(amiga[AMIGA_MUSIC]);
    EXPECT_EQ(kb_bound_code(KB_GATE), 0x22);
    EXPECT_FALSE(enh_sprite_detail_max);
    EXPECT_EQ(amiga_disk, "--check");
}

TEST(Cli, ImmediateOptionsKeepTheirDefaultsWhenAbsent) {
    const CliParse r = parse({"--game-dir", "x"});
    ASSERT_TRUE(r.go_on);
    EXPECT_TRUE(host_held_keys());
    EXPECT_TRUE(enh_sprite_detail_max);
    EXPECT_EQ(amiga_disk, "Game Amiga");
    EXPECT_FALSE(amiga_any());
    // parse() has just reset the bindings and no --keys follows, so each action has to show its
    // default code.
    for (int i = 0; i < KB_ACTION_COUNT; ++i) EXPECT_EQ(kb_bound_code(i), kb_actions[i].default_code);
}

TEST(Cli, SpriteDetailTakesTheLastWord) {
    ASSERT_TRUE(parse({"--sprite-detail", "auto"}).go_on);
    EXPECT_FALSE(enh_sprite_detail_max);
    // The first call has left the setting at auto, and this one asks for auto again before max, so
    // only the later word gives the expected result.
    ASSERT_TRUE(parse({"--sprite-detail", "auto", "--sprite-detail", "max"}).go_on);
    EXPECT_TRUE(enh_sprite_detail_max);
}

TEST(Cli, NegativeFrameRateReachesTheHostAsUnpaced) {
    ASSERT_TRUE(parse({"--frame-rate", "-5"}).go_on);
    // The option table checks the value in the result; this checks the one handed to the host.
    EXPECT_EQ(host_frame_rate(), 0);
}

// Makes an empty folder for one test. The process id in its name keeps test processes that run
// side by side apart, and removing it first clears what an earlier process with the same id left
// behind. The folder is not deleted afterwards.
std::filesystem::path scratch_dir(const char* name) {
    std::filesystem::path d = std::filesystem::path(VN_TEST_OUT) /
                              (std::string(name) + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

TEST(Cli, MissingExecutableIsNamedFromTheFolder) {
    const std::filesystem::path dir = scratch_dir("cli_missing");
    // Held in a variable because opt.game_dir only points at the characters; a temporary string
    // would be gone before cli_load_exe reads it.
    const std::string folder = (dir / "no such folder").string();
    CliOptions opt;
    opt.game_dir = folder.c_str();
    const CliLoad r = cli_load_exe(opt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out_text, "");
    // Only the start is compared; the reason after the colon is left open.
    EXPECT_EQ(r.message.rfind("cannot read " + folder + "/VNEGA.EXE: ", 0), 0u) << r.message;
}

TEST(Cli, ExecutableIsFoundInAnyCase) {
    const std::filesystem::path dir = scratch_dir("cli_case");
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before cli_load_exe opens it.
    std::ofstream(dir / "vnega.exe") << "not a program";
    CliOptions opt;
    const std::string folder = dir.string();
    opt.game_dir = folder.c_str();
    opt.check = true;
    const CliLoad r = cli_load_exe(opt);
    EXPECT_EQ(r.exit_status, 1);
    // The load has to fail, as the content is no program, but the message must carry the
    // lower-case name found on disk; that shows the search got past the upper-case spelling.
    EXPECT_NE(r.message.find(folder + "/vnega.exe"), std::string::npos) << r.message;
}

}  // namespace
