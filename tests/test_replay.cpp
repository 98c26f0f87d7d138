// Replays: the script parser, the player's timing against the timer ticks and
// the flow's events, and whole headless runs of the game program over the demo
// game (tests/replays), with their traces, shots, exit statuses and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/platform_headless.h"
#include "platform/pngout.h"
#include "platform/replay.h"
#include "process_fixture.h"

namespace {

// ---- The parser ----------------------------------------------------------------

struct GoodRow {
    const char* line;
    ReplayOp op;
    const char* name;
    // The count of wait, ticks and timeout. A wait without a count means 1; the key and shot
    // commands leave it 0.
    uint64_t n;
    // 0 stands for no key, so the rows without one also check that the parser left the field
    // alone.
    int scancode;
    // Holds the prefixes' modifiers, not the key's own: "hold lshift" names the modifier itself
    // and expects 0, while "hold ctrl+alt+del" expects two bits.
    unsigned mods;
};

TEST(ReplayParse, GoodLines) {
    const GoodRow rows[] = {
        {"wait scores", ReplayOp::wait, "scores", 1, 0, 0},
        {"  wait\tgame-over 3  # the third", ReplayOp::wait, "game-over", 3, 0, 0},
        {"wait Play-Again", ReplayOp::wait, "play-again", 1, 0, 0},
        {"ticks 0", ReplayOp::ticks, "", 0, 0, 0},
        {"ticks 1000000000000", ReplayOp::ticks, "", 1000000000000ull, 0, 0},
        {"timeout 5", ReplayOp::timeout, "", 5, 0, 0},
        {"press a", ReplayOp::press, "", 0, PSC_A, 0},
        {"press Z", ReplayOp::press, "", 0, PSC_Z, 0},
        {"press 0", ReplayOp::press, "", 0, PSC_0, 0},
        {"press 7", ReplayOp::press, "", 0, PSC_7, 0},
        {"hold up", ReplayOp::hold, "", 0, PSC_UP, 0},
        {"release right", ReplayOp::release, "", 0, PSC_RIGHT, 0},
        {"press enter", ReplayOp::press, "", 0, PSC_RETURN, 0},
        {"press esc", ReplayOp::press, "", 0, PSC_ESCAPE, 0},
        {"press f1", ReplayOp::press, "", 0, PSC_F1, 0},
        {"press f12", ReplayOp::press, "", 0, PSC_F12, 0},
        {"press kp0", ReplayOp::press, "", 0, PSC_KP_0, 0},
        {"press kp9", ReplayOp::press, "", 0, PSC_KP_9, 0},
        {"press pgdn", ReplayOp::press, "", 0, PSC_PAGEDOWN, 0},
        {"press del", ReplayOp::press, "", 0, PSC_DELETE, 0},
        {"press shift+a", ReplayOp::press, "", 0, PSC_A, PMOD_LSHIFT},
        {"press ctrl+p", ReplayOp::press, "", 0, PSC_P, PMOD_LCTRL},
        {"hold ctrl+alt+del", ReplayOp::hold, "", 0, PSC_DELETE, PMOD_LCTRL | PMOD_LALT},
        {"repeat backspace", ReplayOp::repeat, "", 0, PSC_BACKSPACE, 0},
        {"hold lshift", ReplayOp::hold, "", 0, PSC_LSHIFT, 0},
        {"shot title_1.a", ReplayOp::shot, "title_1.a", 0, 0, 0},
    };
    for (const GoodRow& row : rows) {
        SCOPED_TRACE(row.line);
        const ReplayScript s = replay_parse(std::string("# a comment\n\n") + row.line + "\r\n");
        ASSERT_TRUE(s.ok()) << s.error;
        // Exactly one command: the comment and the blank line yield none. A fatal check, since
        // cmds[0] is read next.
        ASSERT_EQ(s.cmds.size(), 1u);
        const ReplayCmd& c = s.cmds[0];
        EXPECT_EQ(c.line, 3);
        EXPECT_EQ(c.op, row.op);
        EXPECT_EQ(c.name, row.name);
        EXPECT_EQ(c.n, row.n);
        EXPECT_EQ(c.key.scancode, row.scancode);
        EXPECT_EQ(c.key.mods, row.mods);
    }
}

TEST(ReplayParse, TypeTakesTheRestOfTheLineAsItIs) {
    // In the first line the # is a character to type and starts no comment, unlike in
    // "wait\tgame-over 3  # the third" above.
    const ReplayScript s = replay_parse("type Ab 1# !\ntype  x");
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(s.cmds.size(), 2u);
    const std::vector<ReplayKey>& k = s.cmds[0].keys;
    // "Ab 1# !" is seven strokes. A carries shift, # is shift+3 and ! is shift+1; the shift
    // belongs to the single stroke, so b after A has no modifier.
    const std::vector<std::pair<int, unsigned>> want = {{PSC_A, PMOD_LSHIFT}, {PSC_B, 0},     {PSC_SPACE, 0},
                                                        {PSC_1, 0},           {PSC_3, PMOD_LSHIFT}, {PSC_SPACE, 0},
                                                        {PSC_1, PMOD_LSHIFT}};
    ASSERT_EQ(k.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(k[i].scancode, want[i].first) << i;
        EXPECT_EQ(k[i].mods, want[i].second) << i;
    }
    // Only the one blank after the word separates: the second line types " x".
    ASSERT_EQ(s.cmds[1].keys.size(), 2u);
    EXPECT_EQ(s.cmds[1].keys[0].scancode, PSC_SPACE);
}

TEST(ReplayParse, BadLinesNameTheLineAndStopTheScript) {
    // The number limits are tested from both sides: ticks takes 1000000000000 in GoodLines and
    // refuses one more here, and the row of twenty nines does not even fit in 64 bits. The
    // accented letter is two bytes in UTF-8, and the message names the first, 0xC3.
    const std::pair<const char*, const char*> rows[] = {
        {"jump", "unknown command 'jump'"},
        {"Wait scores", "unknown command 'Wait'"},
        {"wait", "usage: wait EVENT [N]"},
        {"wait scores 1 2", "usage: wait EVENT [N]"},
        {"wait lunch", "unknown event 'lunch'"},
        {"wait scores 0", "bad count '0'"},
        {"wait scores -1", "bad count '-1'"},
        {"wait scores 2x", "bad count '2x'"},
        {"ticks", "usage: ticks N"},
        {"ticks -5", "bad number '-5'"},
        {"ticks 1000000000001", "bad number '1000000000001'"},
        {"ticks 99999999999999999999", "bad number '99999999999999999999'"},
        {"timeout 0", "bad number '0'"},
        {"press", "usage: press KEY"},
        {"press a b", "usage: press KEY"},
        {"press f13", "unknown key 'f13'"},
        {"press f01", "unknown key 'f01'"},
        {"press kp10", "unknown key 'kp10'"},
        {"hold shift+", "unknown key 'shift+'"},
        {"hold super+a", "unknown key 'super+a'"},
        {"release aa", "unknown key 'aa'"},
        {"type", "type: nothing to type"},
        {"type caf\xc3\xa9", "type: cannot type character 0xC3"},
        {"type a\tb", "type: cannot type character 0x09"},
        {"shot", "usage: shot NAME"},
        {"shot ../up", "bad shot name '../up'"},
        {"shot a/b", "bad shot name 'a/b'"},
        {"shot .hidden", "bad shot name '.hidden'"},
    };
    for (const auto& [line, why] : rows) {
        SCOPED_TRACE(line);
        // The bad line stands third, between good ones, so the message must count the comment line
        // too.
        const ReplayScript s = replay_parse(std::string("ticks 1\n# note\n") + line + "\npress a\n");
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(s.error, std::string("replay: line 3: ") + why);
        // One bad line empties the whole script: even the valid "ticks 1" before it is dropped, so
        // a script cannot run halfway.
        EXPECT_TRUE(s.cmds.empty());
    }
}

TEST(ReplayKeys, EveryNamedKeyAndEveryPrintableCharacterRoundTrips) {
    int named = 0;
    // Starts at 1 because scancode 0 means no key.
    for (int sc = 1; sc < PSC_COUNT; ++sc) {
        const char* name = replay_key_name(sc);
        // Scancodes without a name are skipped here; the count after the loop keeps the test from
        // passing with too few names.
        if (!name) continue;
        ++named;
        ReplayKey k;
        ASSERT_TRUE(replay_key_named(name, &k)) << name;
        EXPECT_EQ(k.scancode, sc) << name;
        EXPECT_EQ(k.mods, 0u) << name;
    }
    // Letters, digits, function keys, keypad digits and 15 others, 73 in all. A lower bound, so
    // further named keys do not break the test.
    EXPECT_GE(named, 26 + 10 + 12 + 10 + 15);
    // 32 to 126 are the printable ASCII characters, from the space to the tilde.
    for (int c = 32; c < 127; ++c) {
        ReplayKey k;
        EXPECT_TRUE(replay_char_key(char(c), &k)) << c;
    }
    ReplayKey k;
    EXPECT_FALSE(replay_char_key('\n', &k));
    // Where char is signed, 0x80 is negative, so a lookup that checks just the upper bound would
    // fail here.
    EXPECT_FALSE(replay_char_key(char(0x80), &k));
}

// ---- The player ------------------------------------------------------------------

struct SeenKey {
    // The value of host_ticks_run() when the key reached the hook, which makes the player's timing
    // visible to the tests.
    uint64_t tick;
    int scancode;
    unsigned mods;
    bool down;
};
// A global because the hook is a plain function with no context argument. SetUp empties it, so
// keys of an earlier test do not count.
std::vector<SeenKey> g_seen;

bool watch_keys(int scancode, unsigned mods, bool down, bool) {
    g_seen.push_back({host_ticks_run(), scancode, mods, down});
    return false;
}

class ReplayPlayer : public ::testing::Test {
protected:
    // The headless platform is reset and selected before host_init, which starts the host on it.
    // The hook goes in before a test starts its script, so the key at tick 0 is seen as well.
    void SetUp() override {
        headless_reset();
        plat_select(plat_headless());
        ASSERT_TRUE(host_init("Game", 1));
        host_set_key_hook(watch_keys);
        g_seen.clear();
    }
    // Undoes the set-up from the top down: the player is stopped first, then the hook is removed,
    // and the host goes last.
    void TearDown() override {
        replay_reset();
        host_set_key_hook(nullptr);
        host_shutdown();
    }
    // Pumps until tick t has begun (its first poll included).
    static void run_to(uint64_t t) {
        while (host_ticks_run() < t) host_pump();
        // The player acts on polls, so this one lets the keys due at tick t reach g_seen before
        // the test raises its next event. If tick t has already begun, the loop above does nothing
        // and this is the only step.
        host_poll_events();
    }
};

TEST_F(ReplayPlayer, KeysComeAtTheirTicksAndWaitsCountFromTheCommandBefore) {
    // The closing "ticks 1000" keeps the script running past tick 21, since the end of a script
    // closes the window, as the next test shows.
    const ReplayScript s = replay_parse(
        "press x\n"
        "type Ab\n"
        "wait crash 2\n"      // counts the crash that came while typing
        "hold shift+up\n"
        "release up\n"
        "wait quit\n"
        "press y\n"
        "ticks 1000\n");
    ASSERT_TRUE(s.ok()) << s.error;
    replay_play(s.cmds, ReplayInput::headless);
    run_to(2);
    // Tick 2's poll is done: A is up again and B is still to come at tick 3. The wait has not
    // begun, yet this crash counts, because a wait counts from the start of the command before it,
    // here "type".
    replay_event("crash");    // while "type" runs
    run_to(8);
    replay_event("quit");     // before the second crash: not the wait's event
    replay_event("crash");
    run_to(20);
    EXPECT_TRUE(replay_playing());   // the quit came before its wait began
    // Raised after tick 20's poll, so the wait ends at the next one and Y goes down at tick 21.
    // The earlier quit came at tick 8, before "release up" began at tick 9, and so did not count.
    replay_event("quit");
    run_to(21);

    // The modifiers are those in force after the event: shift going down already reports itself,
    // and shift going up reports 0. A stroke lasts one tick, and the typed strokes are a tick
    // apart: A is up at 2, B down at 3. Y's release falls after the last tick that is run.
    const std::vector<std::tuple<uint64_t, int, unsigned, bool>> want = {
        {0, PSC_X, 0, true},
        {1, PSC_X, 0, false},
        {1, PSC_LSHIFT, PMOD_LSHIFT, true},
        {1, PSC_A, PMOD_LSHIFT, true},
        {2, PSC_A, PMOD_LSHIFT, false},
        {2, PSC_LSHIFT, 0, false},
        {3, PSC_B, 0, true},
        {4, PSC_B, 0, false},
        {9, PSC_LSHIFT, PMOD_LSHIFT, true},   // the wait ended at the first poll of tick 9
        {9, PSC_UP, PMOD_LSHIFT, true},
        {9, PSC_UP, PMOD_LSHIFT, false},      // release also lets go of the prefix's shift
        {9, PSC_LSHIFT, 0, false},
        {21, PSC_Y, 0, true},
    };
    // Fatal on a mismatch, since the loop indexes g_seen by the length of the expected list.
    ASSERT_EQ(g_seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_seen[i].tick, std::get<0>(want[i]));
        EXPECT_EQ(g_seen[i].scancode, std::get<1>(want[i]));
        EXPECT_EQ(g_seen[i].mods, std::get<2>(want[i]));
        EXPECT_EQ(g_seen[i].down, std::get<3>(want[i]));
    }
}

TEST_F(ReplayPlayer, TheEndOfTheScriptClosesTheWindow) {
    const ReplayScript s = replay_parse("ticks 3\n");
    ASSERT_TRUE(s.ok());
    // The script runs out well before tick 10. EXPECT_EXIT runs its statement in a child process,
    // so the exit does not end the test program, and a run_to that returned normally would fail
    // the test.
    replay_play(s.cmds, ReplayInput::headless);
    // The quit event ends the process as a closed window does.
    EXPECT_EXIT(run_to(10), ::testing::ExitedWithCode(0), "");
}

TEST_F(ReplayPlayer, AWaitThatTimesOutExitsWithFour) {
    const ReplayScript s = replay_parse("ticks 1\ntimeout 50\nwait credits\n");
    ASSERT_TRUE(s.ok());
    replay_play(s.cmds, ReplayInput::headless);
    EXPECT_EXIT(run_to(100), ::testing::ExitedWithCode(REPLAY_EXIT_TIMEOUT),
                "replay: line 3: wait credits timed out");
}

TEST(ReplayPng, TheWriterMakesAFileThatDecodesToThePixels) {
    // Checked against the stored-block layout and the CRCs by hand-decoding.
    const int w = 300, h = 80;   // rows of 901 bytes: the data spans stored blocks
    std::vector<uint32_t> px(size_t(w) * h);
    // The multiplier is odd, so the low 24 bits differ for all 24000 pixels and a swapped or
    // shifted pixel shows. The mask clears the top byte, which a PNG of three bytes per pixel
    // cannot carry.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    const fs::path dir = scratch("replay_png");
    const fs::path file = dir / "p.png";
    ASSERT_TRUE(pngout_write(file.c_str(), px.data(), w, h));
    const std::string b = slurp(file);
    ASSERT_EQ(b.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Walk the chunks, checking each CRC, and gather the IDAT data.
    size_t at = 8;
    std::string idat;
    // PNG numbers are big-endian. The casts through uint8_t matter where char is signed: a byte
    // from 0x80 up would otherwise be sign-extended and spoil the higher bytes.
    auto be32 = [&](size_t p) {
        return uint32_t(uint8_t(b[p])) << 24 | uint32_t(uint8_t(b[p + 1])) << 16 |
               uint32_t(uint8_t(b[p + 2])) << 8 | uint32_t(uint8_t(b[p + 3]));
    };
    std::vector<std::string> types;
    // 12 is the size of an empty chunk: four bytes each of length, type and CRC. IEND is exactly
    // that long.
    while (at + 12 <= b.size()) {
        const uint32_t len = be32(at);
        const std::string type = b.substr(at + 4, 4);
        types.push_back(type);
        // Checks the stated length against the file before the CRC and the data are read, so a
        // wrong length fails here and not as a read past the end.
        ASSERT_LE(at + 12 + len, b.size());
        // The CRC covers the type and the data but not the length field, hence the start at +4 and
        // the len + 4 bytes.
        EXPECT_EQ(pngout_crc32(reinterpret_cast<const uint8_t*>(b.data() + at + 4), len + 4), be32(at + 8 + len));
        if (type == "IDAT") idat += b.substr(at + 8, len);
        at += 12 + len;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Stored blocks: header byte, LEN, NLEN, the bytes.
    std::string raw;
    // Skips the two-byte zlib header in front of the first block.
    size_t z = 2;
    for (bool last = false; !last;) {
        ASSERT_LE(z + 5, idat.size());
        // The lowest bit of the header byte marks the last block. Stored blocks are whole bytes,
        // five of header and then the data, so the next one starts at a byte boundary.
        last = idat[z] & 1;
        // LEN and NLEN are little-endian, unlike the chunk lengths. NLEN is LEN with its 16 bits
        // inverted.
        const size_t len = uint8_t(idat[z + 1]) | size_t(uint8_t(idat[z + 2])) << 8;
        const size_t nlen = uint8_t(idat[z + 3]) | size_t(uint8_t(idat[z + 4])) << 8;
        EXPECT_EQ(len ^ 0xFFFF, nlen);
        raw += idat.substr(z + 5, len);
        z += 5 + len;
    }
    // 80 rows of 901 bytes make 72080, more than the 65535 a 16-bit LEN can hold, so the loop
    // above must have joined at least two blocks.
    ASSERT_EQ(raw.size(), size_t(h) * (size_t(w) * 3 + 1));
    for (int y = 0; y < h; ++y) {
        // Each row starts with its filter byte. 0 means no filter, so the bytes after it are the
        // pixels themselves and can be compared directly.
        ASSERT_EQ(raw[size_t(y) * (w * 3 + 1)], 0) << y;
        for (int x = 0; x < w; ++x) {
            const size_t p = size_t(y) * (w * 3 + 1) + 1 + size_t(x) * 3;
            const uint32_t c = uint32_t(uint8_t(raw[p])) << 16 | uint32_t(uint8_t(raw[p + 1])) << 8 | uint8_t(raw[p + 2]);
            ASSERT_EQ(c, px[size_t(y) * w + x]) << x << "," << y;
        }
    }
    // The check value of CRC-32 and the pixels' CRC over R, G, B bytes.
    EXPECT_EQ(pngout_crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
    // Just three bytes per pixel, without the rows' filter bytes: the CRC in a shot's trace line
    // can thus be compared without regard to how the PNG is laid out.
    std::string rgb;
    for (uint32_t c : px) rgb += {char(c >> 16), char(c >> 8), char(c)};
    EXPECT_EQ(pngout_pixels_crc32(px.data(), w, h),
              pngout_crc32(reinterpret_cast<const uint8_t*>(rgb.data()), rgb.size()));
}

// ---- Whole runs of the game program --------------------------------------------

const fs::path SCRIPTS = fs::path(VN_TEST_DATA).parent_path() / "replays";
// Frames at 15 per second: the simulation runs on the timer ticks, so the runs
// take as many ticks as at 60 and draw a quarter of the frames.
constexpr const char* TEST_FRAME_RATE = "15";

struct GameRun {
    ProcResult r;
    std::vector<std::string> events;           // "NAME [ARG]", in order
    // ticks[i] is the tick of events[i]; both are appended from the same trace line.
    std::vector<uint64_t> ticks;
    // Keyed by name, so a name shot twice keeps the later CRC and counts once.
    std::map<std::string, std::string> shots;  // name -> CRC
};

// Makes a demo game folder in dir; its path.
fs::path demo_game(const fs::path& dir) {
    const fs::path game = dir / "game";
    const ProcResult kit = run_program({VN_KIT_BIN, "demo", game.string()}, {}, dir);
    // Not an ASSERT, because those return without a value and so cannot be used in a function that
    // returns one.
    EXPECT_EQ(kit.status, 0) << kit.err;
    return game;
}

// Runs the game headless with the trace on, using dir as its working folder, and sorts the trace
// lines into events, ticks and shots. The exit status is left to the caller, since some runs are
// meant to fail.
GameRun run_game(const fs::path& game, const fs::path& script, std::map<std::string, const char*> env,
             const fs::path& dir, std::vector<std::string> extra = {}) {
    fs::create_directories(dir);
    // emplace keeps an entry that is already there, so these are defaults: the thread-count test
    // passes its own VN_ENH_THREADS and this line leaves it alone.
    env.emplace("VN_ENH_THREADS", "1");
    env.emplace("VN_ENH_SHOT", nullptr);
    for (const char* name : {"VN_ENH_STAGE", "VN_ENH_UNIT", "VN_ENH_DEMO", "VN_ENH_CAR"}) env.emplace(name, nullptr);
    std::vector<std::string> argv = {VN_GAME_BIN, "--headless", "--trace", "--game-dir", game.string(),
                                     "--res-scale", "1", "--frame-rate", TEST_FRAME_RATE};
    if (!script.empty()) {
        argv.push_back("--replay");
        argv.push_back(script.string());
    }
    // The extra options come after the defaults: the thread-count test's command line has
    // "--res-scale 1" and, later, "--res-scale 2".
    argv.insert(argv.end(), extra.begin(), extra.end());
    GameRun run;
    run.r = run_program(argv, env, dir, dir);
    // "tick 40 intro 1" would give tick 40 and event "intro 1": the second group takes the rest of
    // the line, argument included.
    const std::regex tick_line("tick ([0-9]+) (.+)"), shot_line("shot (\\S+) crc32 ([0-9A-F]{8})");
    std::istringstream lines(run.r.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, tick_line)) {
            run.ticks.push_back(std::stoull(m[1]));
            run.events.push_back(m[2]);
        } else if (std::regex_match(line, m, shot_line)) {
            run.shots[m[1]] = m[2];
        } else {
            // Standard output may hold nothing but trace lines, so a stray message fails the test
            // that ran the game.
            ADD_FAILURE() << "unexpected output line: " << line;
        }
    }
    // Equal neighbours pass, as several events can fall in one tick.
    EXPECT_TRUE(std::is_sorted(run.ticks.begin(), run.ticks.end()));
    return run;
}

// The file has one event per line and no ticks, so it fixes the order and arguments of the events
// but not their timing.
std::vector<std::string> expected_events(const char* name) {
    std::vector<std::string> events;
    std::istringstream lines(slurp(SCRIPTS / (std::string(name) + ".events")));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) events.push_back(line);
    return events;
}

// Every shot the script names was written as a PNG file in the working folder.
void expect_shot_files(const GameRun& run, const fs::path& dir, size_t count) {
    // Counts distinct shot names in the trace; the loop then looks for a file for each, which ties
    // the trace to what was written.
    EXPECT_EQ(run.shots.size(), count);
    for (const auto& [name, crc] : run.shots) {
        const std::string png = slurp(dir / (name + ".png"));
        EXPECT_EQ(png.substr(0, 4), "\x89PNG") << name;
    }
}

// The shots of a run stay in the build tree (tests/out/replays/NAME) to be looked at.
fs::path artifacts(const char* name) {
    const fs::path d = fs::path(VN_TEST_OUT) / "replays" / name;
    // Without this, a PNG left by an earlier run could pass for one that this run failed to write.
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Runs tests/replays/NAME.txt on a new demo game: exit 0, the events of
// NAME.events and `shots` shot files. The game folder goes to *game.
GameRun run_script(const char* name, std::map<std::string, const char*> env, size_t shots, fs::path* game) {
    *game = demo_game(scratch((std::string("replay_") + name).c_str()));
    const fs::path out = artifacts(name);
    GameRun run = run_game(*game, SCRIPTS / (std::string(name) + ".txt"), std::move(env), out);
    EXPECT_EQ(run.r.status, 0);
    // A run that succeeds must also be silent on standard error.
    EXPECT_EQ(run.r.err, "");
    EXPECT_EQ(run.events, expected_events(name));
    expect_shot_files(run, out, shots);
    return run;
}

TEST(ReplayRun, AShortChampionshipEndsInTheTable) {
    fs::path game;
    run_script("championship", {{"VN_ENH_STAGE", "3"}, {"VN_ENH_CAR", "0"}}, 6, &game);
    // The name typed, the car and the points of both stages are in the table.
    const std::string table = slurp(game / "HISCORES.TXT");
    std::smatch m;
    // The name and the car are padded to 20 columns: "Ace" and 17 spaces, "Alpha" and 15. The
    // first group is the line start, so the points are in the second.
    ASSERT_TRUE(std::regex_search(table, m, std::regex("(^|\n)Ace {17}Alpha {15}([0-9]+)\r\n"))) << table;
    EXPECT_GT(std::stol(m[2]), 0);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 16) << table;
}

TEST(ReplayRun, TheAttractLoopRunsUntilTheSecondScoresAndQuits) {
    fs::path game;
    // The demo game's table, if it comes with one, is read and never written.
    const fs::path dir = scratch("replay_attract_table");
    // A second demo game, never played, shows whether the kit supplies a table and what it holds.
    // The run below uses a folder of its own, made by the same kit command.
    const fs::path table = demo_game(dir) / "HISCORES.TXT";
    const bool had_table = fs::exists(table);
    const std::string before = had_table ? slurp(table) : "";
    run_script("attract", {{"VN_ENH_DEMO", "1"}, {"VN_ENH_CAR", "1"}}, 1, &game);
    EXPECT_EQ(fs::exists(game / "HISCORES.TXT"), had_table);
    if (had_table) {
        EXPECT_EQ(slurp(game / "HISCORES.TXT"), before);
    }
    EXPECT_FALSE(fs::exists(game / "HISCORES.TXT.new"));
}

TEST(ReplayRun, FiveCrashesEndTheGame) {
    fs::path game;
    const GameRun run = run_script("crash", {{"VN_ENH_UNIT", "1150"}}, 7, &game);
    // The game-over picture is on the screen when its wait begins.
    EXPECT_NE(run.shots.at("game_over"), run.shots.at("crash5"));
}

TEST(ReplayRun, ShotsAndTraceAreTheSameForAnyThreadCount) {
    const fs::path dir = scratch("replay_threads");
    const fs::path game = demo_game(dir);
    std::vector<GameRun> runs;
    for (const char* threads : {"1", "2", "0"}) {
        const fs::path out = artifacts((std::string("determinism_threads") + threads).c_str());
        // The runs share one game folder but have separate output folders, so the shots of one do
        // not overwrite another's.
        runs.push_back(run_game(game, SCRIPTS / "determinism.txt", {{"VN_ENH_THREADS", threads}}, out,
                                {"--res-scale", "2"}));
        EXPECT_EQ(runs.back().r.status, 0) << runs.back().r.err;
        expect_shot_files(runs.back(), out, 5);
    }
    // Compares names, CRCs, events and ticks with the first run, so a difference in timing alone
    // fails too.
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].shots, runs[0].shots);
        EXPECT_EQ(runs[i].events, runs[0].events);
        EXPECT_EQ(runs[i].ticks, runs[0].ticks);
    }
    // The shots are of different screens.
    std::vector<std::string> crcs;
    for (const auto& [name, crc] : runs[0].shots) crcs.push_back(crc);
    // unique compares neighbours, so equal CRCs must be brought together first. It returns the end
    // only if no two were the same; otherwise a screen that never changed could pass the
    // comparisons above.
    std::sort(crcs.begin(), crcs.end());
    EXPECT_EQ(std::unique(crcs.begin(), crcs.end()), crcs.end());
}

TEST(ReplayRun, ARecordingReplaysToTheSameTrace) {
    const fs::path dir = scratch("replay_record");
    const fs::path game = demo_game(dir);
    const fs::path recording = dir / "recording.txt";
    // Records while replaying a script, so the recording holds the keys that the script produced.
    const GameRun first = run_game(game, SCRIPTS / "determinism.txt", {{"VN_ENH_CAR", "2"}}, dir / "first",
                               {"--record", recording.string()});
    ASSERT_EQ(first.r.status, 0) << first.r.err;
    const std::string text = slurp(recording);
    // rfind from position 0 with result 0 means "starts with". The header names the options and
    // variables that shape the run; --trace, --replay and --record are not in it.
    EXPECT_EQ(text.rfind("# recorded with: --headless --game-dir " + game.string() + " --res-scale 1 --frame-rate " +
                             TEST_FRAME_RATE + " VN_ENH_CAR=2 VN_ENH_THREADS=1\n", 0),
              0u)
        << text;
    // The line breaks on both sides make this a whole command line and not part of a longer one.
    EXPECT_NE(text.find("\nhold up\n"), std::string::npos) << text;

    // Uses the car and the default options of the recorded run; with other settings the same keys
    // could lead to another trace.
    const GameRun again = run_game(game, recording, {{"VN_ENH_CAR", "2"}}, dir / "again");
    EXPECT_EQ(again.r.status, 0) << again.r.err;
    // Two empty lists would be equal, so the comparison needs at least one event.
    EXPECT_FALSE(first.events.empty());
    EXPECT_EQ(again.events, first.events);
    EXPECT_EQ(again.ticks, first.ticks);
}

TEST(ReplayRun, ScriptErrorsAndTimeoutsHaveTheirExitStatuses) {
    const fs::path dir = scratch("replay_errors");
    const fs::path game = demo_game(dir);
    const fs::path bad = dir / "bad.txt", late = dir / "late.txt";
    std::FILE* f = std::fopen(bad.c_str(), "w");
    std::fputs("wait intro\npress nokey\n", f);
    std::fclose(f);
    f = std::fopen(late.c_str(), "w");
    std::fputs("timeout 100\nwait credits\n", f);
    std::fclose(f);

    const GameRun usage = run_game(game, bad, {}, dir / "bad");
    EXPECT_EQ(usage.r.status, 2);
    EXPECT_EQ(usage.r.err, "replay: line 2: unknown key 'nokey'\n");
    // A script that cannot be read ends with the same status 2 as one with a bad line; only the
    // message differs.
    const GameRun missing = run_game(game, dir / "none.txt", {}, dir / "missing");
    EXPECT_EQ(missing.r.status, 2);
    EXPECT_EQ(missing.r.err, "replay: cannot read " + (dir / "none.txt").string() + "\n");
    const GameRun timeout = run_game(game, late, {}, dir / "late");
    EXPECT_EQ(timeout.r.status, 4);
    EXPECT_EQ(timeout.r.err, "replay: line 2: wait credits timed out\n");
    // The events before the timeout are still in the trace: the intro began, and the credits did
    // not come within the limit.
    EXPECT_EQ(timeout.events, (std::vector<std::string>{"intro 1"}));
}

}  // namespace
