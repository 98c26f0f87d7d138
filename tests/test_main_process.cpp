// The built game program, run as a process: the check mode, a bad game folder
// and usage errors, each with its exit status and its texts.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "process_fixture.h"

namespace {

// Environment changes for runs that must not reach a real screen: SDL's dummy video driver is
// named and both display variables carry a null instead of a text.
const std::map<std::string, const char*> NO_DISPLAY = {
    {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", "dummy"}};

// The kit program writes the demo game first. The folder name holds a space, so the path has to
// survive as one argument in both programs.
TEST(MainProcess, CheckOfTheDemoGamePrintsOneLineWithoutAWindow) {
    const fs::path dir = scratch("main_check");
    const std::string game = (dir / "demo game").string();
    const ProcResult kit = run_program({VN_KIT_BIN, "demo", game}, {}, dir);
    ASSERT_EQ(kit.status, 0) << kit.err;

    // No video driver exists under this name: opening a window would fail.
    const ProcResult r = run_program({VN_GAME_BIN, "--check", "--game-dir", game},
                      {{"SDL_VIDEODRIVER", "nonexistent"}, {"DISPLAY", nullptr}}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // regex_match has to cover the whole output, so a second line or a missing newline fails. The
    // image size stays open but cannot be zero. DGROUP 1C9A is load segment 1000 plus the module's
    // 0xC9A paragraphs before DGROUP.
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex("VNEGA\\.EXE ok: image [1-9][0-9]* bytes at 1000:0000, DGROUP 1C9A\n")))
        << r.out;
    EXPECT_EQ(r.err, "");
}

// A scale too large for any window (saturated to the largest int) is a window
// error after the executable check, not an overflow.
TEST(MainProcess, HugeScaleFailsAsAWindowError) {
    const fs::path dir = scratch("main_huge");
    const std::string game = (dir / "demo game").string();
    const ProcResult kit = run_program({VN_KIT_BIN, "demo", game}, {}, dir);
    ASSERT_EQ(kit.status, 0) << kit.err;
    const ProcResult r = run_program({VN_GAME_BIN, "--game-dir", game, "--scale", "99999999999999"},
                                     NO_DISPLAY, dir);
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 is a prefix test: the reason that follows the colon may differ between
    // systems.
    EXPECT_EQ(r.err.rfind("window/renderer failed: ", 0), 0u) << r.err;
}

TEST(MainProcess, BadFolderReportsTheMissingExecutable) {
    const fs::path dir = scratch("main_bad");
    const std::string game = (dir / "nothing here").string();
    // Playing and checking must stop at the same error, before a window matters.
    for (const bool check : {true, false}) {
        SCOPED_TRACE(check ? "--check" : "play");
        std::vector<std::string> args = {VN_GAME_BIN, "--game-dir", game};
        if (check) args.push_back("--check");
        const ProcResult r = run_program(args, NO_DISPLAY, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("cannot read " + game + "/VNEGA.EXE: ", 0), 0u) << r.err;
        // This stops the test here on an empty text, because back() below needs at least one
        // character.
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.back(), '\n');
        // The first newline being the last character proves there is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    }
}

TEST(MainProcess, UsageErrorsExitWithTwo) {
    const fs::path dir = scratch("main_usage");
    const std::string usage_head = std::string("usage: ") + VN_GAME_BIN + " [--game-dir DIR]";
    // The rows cover an unknown option, an option without its value, and refused values. Folder
    // "x" would give status 1 if it were read, so status 2 shows that the arguments are judged
    // first.
    const std::vector<std::vector<std::string>> rows = {
        {"--bogus"},
        {"--game-dir"},
        {"--check", "--keys", "bad"},
        {"--check", "--game-dir", "x", "--amiga", "everything"},
        {"--sprite-detail", "Max"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {VN_GAME_BIN};
        args.insert(args.end(), row.begin(), row.end());
        SCOPED_TRACE(row.front());
        const ProcResult r = run_program(args, NO_DISPLAY, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(usage_head), std::string::npos) << r.err;
    }
    // These two runs pin the order of the text: the specific complaint comes first, and the usage
    // follows on the next line.
    const ProcResult keys = run_program({VN_GAME_BIN, "--check", "--keys", "bad"}, NO_DISPLAY, dir);
    EXPECT_EQ(keys.err.rfind("bad --keys list: bad\nusage: ", 0), 0u) << keys.err;
    const ProcResult unknown = run_program({VN_GAME_BIN, "--foo"}, NO_DISPLAY, dir);
    EXPECT_EQ(unknown.err.rfind("unknown option: --foo\nusage: ", 0), 0u) << unknown.err;
}

TEST(MainProcess, HelpAndVersionPrintToStandardOutputAndExitZero) {
    const fs::path dir = scratch("main_help");
    const std::string usage_head = std::string("usage: ") + VN_GAME_BIN + " [--game-dir DIR]";
    for (const char* opt : {"--help", "-h"}) {
        SCOPED_TRACE(opt);
        // No game folder and no display: the answer comes before either is needed.
        const ProcResult r = run_program({VN_GAME_BIN, opt}, NO_DISPLAY, dir);
        EXPECT_EQ(r.status, 0);
        // Requested help goes to standard output with the same head that usage errors send to
        // standard error.
        EXPECT_EQ(r.out.rfind(usage_head, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const ProcResult v = run_program({VN_GAME_BIN, "--version"}, NO_DISPLAY, dir);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "vantora-enhanced 1.2.0\n");
    EXPECT_EQ(v.err, "");
}

}  // namespace
