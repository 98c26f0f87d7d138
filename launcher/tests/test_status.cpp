/*
 * Tests the status line and the two child processes behind it: a trial run of the program with
 * --check, and the game itself. Fixture builds a game folder and a shell script that takes the
 * program's place and records its arguments, so a test can count runs. GameCheck and GameWatch
 * start from a launch record and are then polled until the child has ended. StatusComposer joins
 * their results with the name check and remembers what was settled between calls. Text wrapping is
 * tested last.
 */
#include <csignal>

#include "core/keys.h"
#include "core/status.h"
#include "core/wrap.h"
#include "testutil.h"

namespace {

// The exit code sits in the second byte, so exited(3) is 0x300; the zero low bits mean a normal
// end.
int exited(int code) { return (code & 0xFF) << 8; }   // a wait status as waitpid gives it

// The low seven bits hold the signal number, so signalled(9) is simply 9.
int signalled(int sig) { return sig & 0x7F; }

// A game folder that passes the name check, and a stub program in its own folder
// that appends its arguments (one a line, then "--") to runs.txt and then runs body.
struct Fixture {
    TempDir dir;
    Settings s;
    Fixture(const std::string& body) {
        for (const char* name : {"VNEGA.EXE", "CARS.TXT", "VNSND.SND", "CAR1.PES"})
            write_file(dir / "game/" + name, "x");
        // The script appends, so the records of several runs follow one another. Its path to
        // runs.txt is in single quotes, which keeps spaces in the folder's name harmless.
        write_script(dir / "bin/vantora-enhanced", "for a in \"$@\"; do echo \"$a\"; done >> '" +
                                                       runs() + "'\necho -- >> '" + runs() + "'\n" +
                                                       body);
        // These three are relative and are resolved against the folder that record() passes along.
        s.game_folder = "game";
        s.amiga_disk = "amiga";
        s.program = "bin/vantora-enhanced";
        s.keys = keys::default_codes();
    }
    std::string runs() const { return dir / "runs.txt"; }
    // Built anew on each call, so a change to s shows in the next record.
    LaunchRecord record() const { return launch_record(s, dir.path()); }
    int run_count() const {
        std::string text = read_file(runs());
        int n = 0;
        // Only a "--" alone on its line ends a run. An argument that merely ends in two dashes has
        // another character before them and is not counted.
        for (size_t at = text.find("--\n"); at != std::string::npos; at = text.find("--\n", at + 1))
            if (at == 0 || text[at - 1] == '\n') ++n;
        return n;
    }
};

void finish(GameCheck& check) {
    // Waiting for poll() alone would fail when want() found nothing new to do, since no child runs
    // then; hence the second condition. A failed ASSERT leaves only this helper, not the test that
    // called it.
    ASSERT_TRUE(poll_until([&] { return check.poll() || !check.running(); }));
    EXPECT_FALSE(check.running());
}

}   // namespace

TEST(Status, FirstAndLastLines) {
    // 302 bytes; the cut at 297 would split the "é".
    const std::string long_line = std::string(296, 'a') + "\xC3\xA9" + "zzzz";
    // A line may take 300 bytes. This one fits exactly and stays whole; a longer one is cut to at
    // most 297 bytes plus the three of the ellipsis, and the cut backs up to 296 when it would
    // split a character.
    const std::string full_line = std::string(297, 'a') + "\xE2\x82\xAC";   // 300 bytes
    // Blank lines are skipped and the ends trimmed. Control characters turn into one space each,
    // the two-byte C1 control too. Each byte of invalid UTF-8 becomes one replacement character:
    // two for the overlong pair, three for the surrogate.
    struct Case {
        std::string text, first, last;
    } cases[] = {
        {"", "", ""},
        {"\n  \n\t\n", "", ""},
        {"one\ntwo\nthree\n", "one", "three"},
        {"\r\n  spaced out \r\n\n", "spaced out", "spaced out"},
        {"tab\there\x01 and\x7F there", "tab here  and  there", "tab here  and  there"},
        {"bad \xFF byte, cut \xC3", "bad \xEF\xBF\xBD byte, cut \xEF\xBF\xBD",
         "bad \xEF\xBF\xBD byte, cut \xEF\xBF\xBD"},
        {"overlong \xC0\xAF, surrogate \xED\xA0\x80",
         "overlong \xEF\xBF\xBD\xEF\xBF\xBD, surrogate "
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "overlong \xEF\xBF\xBD\xEF\xBF\xBD, surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"C1 \xC2\x85 control, \xC2\xA0 kept", "C1   control, \xC2\xA0 kept",
         "C1   control, \xC2\xA0 kept"},
        {"ok\n" + long_line, "ok", std::string(296, 'a') + "\xE2\x80\xA6"},
        {full_line, full_line, full_line},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(status_first_line(c.text), c.first) << c.text;
        EXPECT_EQ(status_last_line(c.text), c.last) << c.text;
    }
}

TEST(Status, EndMessages) {
    EXPECT_EQ(status_exit_text("vantora-enhanced", exited(0)), "");
    EXPECT_EQ(status_exit_text("vantora-enhanced", exited(3)),
              "vantora-enhanced ended with exit status 3.");
    // The text of strsignal depends on the system and the locale, so the expected string is built
    // from the same call.
    EXPECT_EQ(status_exit_text("game", signalled(SIGKILL)),
              std::string("game was stopped by signal 9 (") + strsignal(SIGKILL) + ").");

    // The check shows the first line of standard error, then tries standard output, then falls
    // back to the exit text. The game shows the last line of standard error followed by the exit
    // text, because its final words usually hold the cause. In the usage row one output therefore
    // gives two different messages. A status of 0 gives no message, even with a warning printed.
    struct Case {
        const char* what;
        int status;
        std::string out, err, check, game;
    } cases[] = {
        {"good", exited(0), "VNEGA.EXE ok: image\n", "a warning\n", "", ""},
        {"bad file", exited(1), "", "/g/VNEGA.EXE is not a DOS executable\n",
         "/g/VNEGA.EXE is not a DOS executable",
         "/g/VNEGA.EXE is not a DOS executable\nvantora-enhanced ended with exit status 1."},
        {"usage", exited(2), "",
         "unknown option: --foo\nusage: vantora-enhanced [--game-dir DIR]\n",
         "unknown option: --foo",
         "usage: vantora-enhanced [--game-dir DIR]\nvantora-enhanced ended with exit status 2."},
        {"message on standard output", exited(1), "\nthe folder is bad\n", "", "the folder is bad",
         "vantora-enhanced ended with exit status 1."},
        {"silent", exited(5), "", " \n", "vantora-enhanced --check ended with exit status 5.",
         "vantora-enhanced ended with exit status 5."},
        {"fatal", exited(3), "", "loading\nfatal: CAR1.BIN is short\n", "loading",
         "fatal: CAR1.BIN is short\nvantora-enhanced ended with exit status 3."},
        {"killed", signalled(SIGSEGV), "", "",
         std::string("vantora-enhanced --check was stopped by signal 11 (") + strsignal(SIGSEGV) +
             ").",
         std::string("vantora-enhanced was stopped by signal 11 (") + strsignal(SIGSEGV) + ")."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_message("vantora-enhanced", c.status, c.out, c.err), c.check) << c.what;
        EXPECT_EQ(game_end_message("vantora-enhanced", c.status, c.err), c.game) << c.what;
    }
}

TEST(Status, CheckRunsWithTheOptionsOfPlay) {
    Fixture f("echo 'VNEGA.EXE ok'\n");
    // Changed options make the comparison cover the arguments that depend on settings.
    f.s.frame_rate = 30;
    f.s.keys[6] = 0x1A;
    GameCheck check;
    check.want(f.record());
    EXPECT_EQ(check.state(), CheckState::pending);
    finish(check);
    EXPECT_EQ(check.state(), CheckState::good);
    EXPECT_EQ(check.message(), "");
    std::string want;
    for (const std::string& a : launch_args(f.record())) want += a + "\n";
    // Cutting up to the first line break removes the program's own path. What is left must be the
    // arguments of Play in the same order, with --check added at the end.
    want = want.substr(want.find('\n') + 1) + "--check\n--\n";   // $0 is not recorded
    EXPECT_EQ(read_file(f.runs()), want);
}

TEST(Status, CheckAgainOnlyWhenSomethingChanged) {
    Fixture f("exit 0\n");
    GameCheck check;
    // Captures by reference, so each call sees the current settings and files. When nothing
    // changed, finish() returns at once.
    auto settle = [&] {
        check.want(f.record());
        finish(check);
    };
    settle();
    EXPECT_EQ(f.run_count(), 1);
    settle();   // the window activated again, nothing changed
    EXPECT_EQ(f.run_count(), 1);
    // A file that the game itself writes must not cause a new check.
    write_file(f.dir / "game/HISCORES.TXT", "the game writes here");
    settle();
    EXPECT_EQ(f.run_count(), 1);

    // The changes build on each other and must stay in this order: the renamed folder already
    // holds vnega.exe. The rewritten files also change in size, so noticing them does not depend
    // on the clock's resolution. The replacement has the same content as before under another
    // name.
    struct Change {
        const char* what;
        std::function<void()> change;
    } changes[] = {{"an option", [&] { f.s.resolution = 2; }},
                   {"VNEGA.EXE rewritten", [&] { write_file(f.dir / "game/VNEGA.EXE", "xy"); }},
                   {"VNEGA.EXE replaced by vnega.exe",
                    [&] {
                        std::filesystem::remove(f.dir / "game/VNEGA.EXE");
                        write_file(f.dir / "game/vnega.exe", "xy");
                    }},
                   {"the program rebuilt",
                    [&] {
                        write_script(f.dir / "bin/vantora-enhanced",
                                     read_file(f.dir / "bin/vantora-enhanced") + "\n");
                    }},
                   {"another folder", [&] {
                        std::filesystem::rename(f.dir / "game", f.dir / "game2");
                        f.s.game_folder = "game2";
                    }}};
    int runs = 1;
    for (const Change& c : changes) {
        c.change();
        settle();
        // Exactly one more run is expected per change: a missed change and a double check both
        // fail.
        EXPECT_EQ(f.run_count(), ++runs) << c.what;
    }
}

TEST(Status, BadCheckShowsTheGamesMessage) {
    // $PWD shows up in the expected message as the bin folder, which proves that the check runs in
    // the program's folder.
    Fixture f("echo \"$PWD/VNEGA.EXE is not a DOS executable\" >&2\nexit 1\n");
    GameCheck check;
    check.want(f.record());
    finish(check);
    EXPECT_EQ(check.state(), CheckState::bad);
    EXPECT_EQ(check.message(), f.dir / "bin/VNEGA.EXE is not a DOS executable");
}

TEST(Status, CheckWithoutAProgram) {
    Fixture f("");
    f.s.program = "bin/nothing";
    GameCheck check;
    check.want(f.record());
    // A failed start is settled inside want(), so no polling is needed before the state can be
    // read.
    EXPECT_FALSE(check.running());
    EXPECT_EQ(check.state(), CheckState::bad);
    EXPECT_EQ(check.message(), "Couldn't start nothing: No such file or directory.");
    // The name check catches a missing program first; the status says so.
    CheckResult names = check_status(f.s, f.dir.path());
    EXPECT_FALSE(names.play);
    EXPECT_EQ(names.text, "nothing isn't there.");
}

TEST(Status, CheckThatHangsIsGivenUp) {
    // With exec the sleep takes over the shell's process, so stopping the child stops the sleep
    // and leaves no grandchild behind.
    Fixture f("exec sleep 30\n");
    GameCheck check;
    check.set_timeout(std::chrono::milliseconds(100));
    check.want(f.record());
    finish(check);
    // A timeout says nothing about the files, so the state is none and not bad.
    EXPECT_EQ(check.state(), CheckState::none);
    // Dropping stops a check that runs.
    f.s.frame_rate = 1;
    // The long limit makes sure that the check below ends because of drop() and not because its
    // time ran out.
    check.set_timeout(std::chrono::seconds(60));
    check.want(f.record());
    EXPECT_TRUE(check.running());
    check.drop();
    EXPECT_FALSE(check.running());
    EXPECT_EQ(check.state(), CheckState::none);
    EXPECT_EQ(check.key(), "");
    // drop() returns without waiting for this to hold; the stopped child still has to be reaped,
    // or it would stay as a zombie.
    EXPECT_TRUE(poll_until([] { return spawn_reap() >= 0 && spawn_running() == 0; }));
}

TEST(Status, GameFollowedToItsEnd) {
    // The script waits for a file next to itself, so the test decides when the game ends and the
    // checks for a running game can't race with it.
    Fixture f(
        "while [ ! -e \"$0.go\" ]; do sleep 0.02; done\n"
        "echo 'loading' >&2; echo 'stub: the car file is broken' >&2; exit 3\n");
    GameWatch game;
    std::string error;
    ASSERT_TRUE(game.start(f.record(), &error)) << error;
    EXPECT_TRUE(game.running());
    EXPECT_FALSE(game.poll());
    write_file(f.dir / "bin/vantora-enhanced.go", "");
    ASSERT_TRUE(poll_until([&] { return game.poll(); }));
    EXPECT_FALSE(game.running());
    // A failure belongs to the key of the launch that produced it; asking with another key gives
    // an empty text.
    const std::string key = check_key(f.record());
    EXPECT_EQ(game.failure(key),
              "stub: the car file is broken\nvantora-enhanced ended with exit status 3.");
    // The message stays until what Play would start changes.
    f.s.fullscreen = true;
    EXPECT_EQ(game.failure(check_key(f.record())), "");

    // A missing program is reported as before, and nothing runs.
    f.s.program = "bin/gone";
    EXPECT_FALSE(game.start(f.record(), &error));
    EXPECT_EQ(error, "The game's program isn't there:\n\n" + f.dir / "bin/gone");
    EXPECT_FALSE(game.running());
}

TEST(Status, Composition) {
    // The fields are the text, whether it is a warning, and whether Play is allowed.
    const CheckResult found{"Found VNEGA.EXE.", false, true};
    const CheckResult missing{"The game folder needs the DOS game's files: CARS.TXT is missing.",
                              true, false};
    // The steps share one composer, so a row can depend on those before it. A pending check
    // repeats the last settled result: the good line after good, the error after bad, and the name
    // check's complaint after missing. Only the first row has nothing to repeat, so it shows the
    // names with Play off. A running game hides the settled line without replacing it. After a
    // failed game the failure text wins, while Play still follows the check.
    struct Step {
        const char* what;
        CheckResult names;
        CheckState check;
        std::string message;
        bool running;
        std::string failure;
        CheckResult shown;
    } steps[] = {
        {"first check runs",
         found,
         CheckState::pending,
         "",
         false,
         "",
         {"Found VNEGA.EXE.", false, false}},
        {"good", found, CheckState::good, "", false, "", found},
        {"another check runs: no change", found, CheckState::pending, "", false, "", found},
        {"bad",
         found,
         CheckState::bad,
         "x is not a DOS executable",
         false,
         "",
         {"x is not a DOS executable", true, false}},
        {"check runs after bad",
         found,
         CheckState::pending,
         "",
         false,
         "",
         {"x is not a DOS executable", true, false}},
        {"name check fails", missing, CheckState::none, "", false, "", missing},
        {"pending after a failed name check", found, CheckState::pending, "", false, "", missing},
        {"timed out", found, CheckState::none, "", false, "", found},
        {"game runs", found, CheckState::good, "", true, "", {STATUS_RUNNING, false, false}},
        {"check runs while the game runs",
         found,
         CheckState::pending,
         "",
         true,
         "",
         {STATUS_RUNNING, false, false}},
        {"pending after the game: what was settled before", found, CheckState::pending, "", false,
         "", found},
        {"game failed",
         found,
         CheckState::good,
         "",
         false,
         "boom\nexit 3.",
         {"boom\nexit 3.", true, true}},
        {"game failed, and the check finds the files bad",
         found,
         CheckState::bad,
         "bad",
         false,
         "boom",
         {"boom", true, false}},
        {"name check over a failure", missing, CheckState::none, "", false, "boom", missing},
    };
    // Creating it inside the loop would lose the settled result that the pending rows rely on.
    StatusComposer composer;
    for (const Step& s : steps) {
        CheckResult got = composer.compose(s.names, s.check, s.message, s.running, s.failure);
        EXPECT_EQ(got.text, s.shown.text) << s.what;
        EXPECT_EQ(got.warning, s.shown.warning) << s.what;
        EXPECT_EQ(got.play, s.shown.play) << s.what;
    }
}

TEST(Wrap, BreaksAtSpacesThenInsidePaths) {
    // Measures width in characters: UTF-8 continuation bytes have the form 10xxxxxx and are not
    // counted, so an accented letter counts as one.
    auto chars = [](const std::string& s) {
        int n = 0;
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    };
    // A space at a break is dropped, while a slash stays at the end of its line. At width 14,
    // "/home/player/" takes 13 and fits; "games/VNEGA.EXE" would take 15, so it is split after the
    // slash. A word without either is cut at the width, between characters. Width 0 still puts one
    // character on a line, so the wrapping always moves forward.
    struct Case {
        std::string text;
        int width;
        std::string want;
    } cases[] = {
        {"", 10, ""},
        {"short", 10, "short"},
        {"one two three four", 9, "one two\nthree\nfour"},
        {"kept\nbreaks here", 20, "kept\nbreaks here"},
        {"/home/player/games/VNEGA.EXE is not", 14, "/home/player/\ngames/\nVNEGA.EXE is\nnot"},
        {"abcdefghij", 4, "abcd\nefgh\nij"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9\n\xC3\xA9"},
        {"ab", 0, "a\nb"},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap_text(c.text, c.width, chars), c.want) << c.text;
}
