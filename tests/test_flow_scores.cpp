// The high-score table: the file's exact bytes and its round trip, damaged
// files, the insertion, the name entry through the line editor, the safe save,
// and the table and credits screens' waits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "platform/timer.h"

namespace {

// Both the input of a test and the model of its result are lists of these: file_model turns a list
// into file bytes, and table_of turns it into the table itself.
struct Entry {
    std::string name, car;
    int32_t score;
};

// An independent model of the check: the reflected polynomial 0xB8, bit by bit.
uint8_t crc_model(const std::string& s, uint8_t crc) {
    for (unsigned char c : s) {
        crc ^= c;
        // Bits leave at the low end. From crc 0 the byte 0x01 becomes 0xB8 on the first step, then
        // 0x5C, 0x2E, 0x17, 0xB3, 0xE1, 0xC8 and finally 0x64.
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint8_t((crc >> 1) ^ 0xB8) : uint8_t(crc >> 1);
    }
    return crc;
}

// Appending 20 spaces first means substr has 20 characters to take, so one expression both pads
// and cuts: "Ann" gets 17 spaces, and a 27-character name keeps its first 20.
std::string pad20(const std::string& s) { return (s + std::string(20, ' ')).substr(0, 20); }

// The file as the game's format describes it.
std::string file_model(const std::vector<Entry>& entries) {
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string line =
            pad20(entries[i].name) + pad20(entries[i].car) + std::to_string(entries[i].score);
        char check[8];
        // The check starts from the entry's position, so the same text has another check in
        // another row. It covers the line with a bare "\n", although the file has "\r\n" there;
        // this is why a file with LF line ends still passes. "%x" writes no leading zero.
        std::snprintf(check, sizeof check, "%x", unsigned(crc_model(line + "\n", uint8_t(i))));
        out += line + "\r\n" + check + "\r\n";
    }
    return out;
}

ScoreTable table_of(const std::vector<Entry>& entries) {
    ScoreTable t;
    // Rows past the end of the list keep what scores_clear gives them, so a short list describes a
    // partly filled table.
    scores_clear(&t);
    for (size_t i = 0; i < entries.size() && i < SCORES_ENTRIES; ++i) {
        // Zero the whole field first: a short text must end in zeros, or the rest of the cleared
        // row would show behind it.
        std::memset(t.names[i], 0, SCORES_FIELD);
        std::memset(t.cars[i], 0, SCORES_FIELD);
        std::memcpy(t.names[i], entries[i].name.data(), entries[i].name.size());
        std::memcpy(t.cars[i], entries[i].car.data(), entries[i].car.size());
        t.scores[i] = entries[i].score;
    }
    return t;
}

// What the table shows of each entry: name and car as 20 columns, and the score.
std::vector<std::string> shown(const ScoreTable& t) {
    std::vector<std::string> v;
    for (int i = 0; i < SCORES_ENTRIES; ++i) {
        // A field that is filled to its last byte has no terminator, so the length must be bounded
        // by the field's size.
        std::string name(t.names[i], strnlen(t.names[i], SCORES_FIELD));
        std::string car(t.cars[i], strnlen(t.cars[i], SCORES_FIELD));
        v.push_back(pad20(name) + pad20(car) + std::to_string(t.scores[i]));
    }
    return v;
}

// A full table with scores 800, 700 and so on down to 100, in steps of 100. The insertion cases
// depend on these values: 100 is the score to beat.
std::vector<Entry> eight() {
    std::vector<Entry> e;
    for (int i = 0; i < 8; ++i) e.push_back({std::string("P").append(std::to_string(i)), "Comet", 800 - 100 * i});
    return e;
}

// A single space pads to the same 20 columns as an empty field, so these rows compare equal to
// cleared ones once shown() has formatted them.
std::vector<Entry> empties(size_t n) { return std::vector<Entry>(n, Entry{" ", " ", 0}); }

std::vector<Entry> concat(std::vector<Entry> a, const std::vector<Entry>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string read_file(const fs::path& p) {
    // Binary mode keeps "\r\n" as it is on disk; a comparison of exact bytes needs that. A file
    // that cannot be opened reads as an empty string.
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST_F(Flow, ScoresSaveWritesTheFormatAndLoadsBack) {
    // The scores include a negative one and the largest 32-bit value, and the fourth row has texts
    // wider than their columns.
    const std::vector<Entry> entries = concat(
        {{"Ann", "Alpha", 1200}, {"Bob the Builder Jr.", "Comet", 900}, {"Cy", "Bravo", -5},
         {"A name much too long for it", "A car name too long too", 2147483647}},
        empties(4));
    const ScoreTable t = table_of(entries);
    scores_save(&t);
    const std::string bytes = read_file(dir_ / KIT_SCORES_FILE);
    std::vector<Entry> cut = entries;
    // What the 20 columns keep of the long row. The car's twentieth character is the space before
    // "too", so that space belongs to the expected text.
    cut[3] = {"A name much too long", "A car name too long ", 2147483647};
    EXPECT_EQ(bytes, file_model(cut));
    // Written out by hand so that the test does not rest on file_model alone: 20 + 20 columns, 4
    // digits and 2 line-end characters make 46.
    EXPECT_EQ(bytes.substr(0, 46), "Ann                 Alpha               1200\r\n");

    ScoreTable back;
    scores_load(&back);
    EXPECT_EQ(shown(back), shown(table_of(cut)));
    scores_save(&back);
    EXPECT_EQ(read_file(dir_ / KIT_SCORES_FILE), bytes) << "saved again, the same bytes";
    // A finished save must leave no ".new" file behind.
    EXPECT_FALSE(fs::exists(dir_ / (std::string(KIT_SCORES_FILE) + ".new")));
}

// damage gets its own copy of the good file and returns the bytes to write; want is the full table
// expected from them, with lost entries made up by empty rows at the end.
struct DamageCase {
    const char* what;
    std::function<std::string(std::string)> damage;
    std::vector<Entry> want;
};

TEST_F(Flow, ScoresLoaderSkipsDamagedEntriesOnly) {
    const std::vector<Entry> e8 = eight();
    const std::string good = file_model(e8);
    const auto line_start = [&](const std::string& s, int line) {
        // Where the given line starts (a plain walk: g++ 12 misreads find() here).
        size_t at = 0;
        for (int seen = 0; at < s.size() && seen < line; ++at)
            if (s[at] == '\n') ++seen;
        return at;
    };
    // Adds one empty row after the erase, so the expected table keeps its eight rows.
    const auto without = [](std::vector<Entry> v, size_t i) {
        v.erase(v.begin() + std::ptrdiff_t(i));
        return concat(v, empties(1));
    };
    const DamageCase cases[] = {
        {"intact", [](std::string s) { return s; }, eight()},
        {"one character changed in entry 2",
         [&](std::string s) {
             s[line_start(s, 4) + 1] = 'Q';
             return s;
         },
         without(eight(), 2)},
        {"a score changed in entry 0",
         [&](std::string s) {
             s[line_start(s, 1) - 3] = '1';
             return s;
         },
         without(eight(), 0)},
        {"the last check line missing", [&](std::string s) { return s.substr(0, line_start(s, 15)); },
         without(eight(), 7)},
        {"a check line that is no number",
         [&](std::string s) {
             const size_t at = line_start(s, 7);
             return s.substr(0, at) + "zz\r\n" + s.substr(line_start(s, 8));
         },
         without(eight(), 3)},
        {"cut inside entry 5", [&](std::string s) { return s.substr(0, line_start(s, 10) + 12); },
         concat(std::vector<Entry>(e8.begin(), e8.begin() + 5), empties(3))},
        {"LF line ends read the same",
         [](std::string s) {
             std::string out;
             for (char c : s)
                 if (c != '\r') out += c;
             return out;
         },
         eight()},
        {"empty", [](std::string) { return std::string(); }, empties(8)},
    };
    for (const DamageCase& c : cases) {
        write(KIT_SCORES_FILE, c.damage(good));
        ScoreTable t;
        scores_load(&t);
        EXPECT_EQ(shown(t), shown(table_of(c.want))) << c.what;
    }
    fs::remove(dir_ / KIT_SCORES_FILE);
    ScoreTable t;
    scores_load(&t);
    EXPECT_EQ(shown(t), shown(table_of(empties(8)))) << "absent file";
}

// A new score goes below an equal one: 800 lands at rank 1, under P0's 800. 450 passes 400 and
// lands at rank 4. 100 ties with the last row and stays out, while 101 takes rank 7.
TEST(FlowScores, InsertionTable) {
    const struct {
        int32_t score;
        int rank;     // -1: not in the table
    } cases[] = {{100, -1}, {99, -1}, {101, 7}, {900, 0}, {800, 1}, {450, 4}, {-2147483647 - 1, -1}};
    for (const auto& c : cases) {
        ScoreTable t = table_of(eight());
        EXPECT_EQ(scores_insert(&t, "New", "Bravo", c.score), c.rank >= 0) << c.score;
        std::vector<Entry> want = eight();
        if (c.rank >= 0) {
            // The model of an insertion: put the row in at its rank, then drop the ninth. A
            // rejected score must leave the table as it was.
            want.insert(want.begin() + c.rank, Entry{"New", "Bravo", c.score});
            want.pop_back();
        }
        EXPECT_EQ(shown(t), shown(table_of(want))) << c.score;
    }
    ScoreTable empty;
    scores_clear(&empty);
    EXPECT_TRUE(scores_insert(&empty, "First", "Alpha", 1));
    EXPECT_EQ(shown(empty)[0], pad20("First") + pad20("Alpha") + "1");
    // Seven rows still hold score 0 here, so a score of 0 ties with the last one.
    EXPECT_FALSE(scores_insert(&empty, "Zero", "Alpha", 0)) << "a score equal to the eighth stays out";
}

TEST_F(Flow, NameEntryTypesIntoTheTable) {
    flow_files();
    flow_setup();
    ScoreTable t = table_of(eight());
    // The backspace removes the "o", which leaves "jan".
    press({PSC_J, PSC_O, PSC_BACKSPACE, PSC_A, PSC_N, PSC_RETURN}, 20, 20);
    scores_enter_name(750, 2, &t);
    // The editor's field is 15 characters, filled with spaces; the other 5 bytes of the 20-byte
    // table field are zeros. 750 lies between 800 and 700, hence row 1.
    EXPECT_EQ(std::string(t.names[1], SCORES_FIELD), std::string("jan") + std::string(12, ' ') + std::string(5, '\0'));
    EXPECT_EQ(std::string(t.cars[1], 6), std::string("Comet\0", 6));
    EXPECT_EQ(t.scores[1], 750);
    EXPECT_EQ(dg_rb(DG_SND_PLAYING), SND_PLAYING_NONE) << "the tune stops";

    // Left alone, the field's spaces are the name after 3000 ticks.
    const uint64_t start = host_ticks_run();
    scores_enter_name(5000, 0, &t);
    EXPECT_GE(host_ticks_run() - start, 3000u);
    EXPECT_EQ(std::string(t.names[0], 15), std::string(15, ' '));
}

TEST_F(Flow, HighScoresEnterSaveAndShow) {
    flow_files();
    flow_setup();
    dg_ww(DG_CAR_INDEX, 1);
    dg_ww(DG_DEMO_MODE, 0);
    // The name, then a key on the table.
    press({PSC_M, PSC_RETURN, PSC_SPACE}, 50, 100);
    // The return value is the key that left the table screen, not one from the name entry.
    EXPECT_EQ(high_scores(100000), ' ');
    ScoreTable t;
    // Loading from disk shows that the new row was saved, not merely shown. The old best row has
    // moved down to row 1.
    scores_load(&t);
    EXPECT_EQ(shown(t)[0], pad20("m") + pad20("Bravo") + "100000");
    EXPECT_EQ(shown(t)[1], pad20(kit_default_scores[0].name) + pad20(kit_default_scores[0].car) +
                               std::to_string(kit_default_scores[0].score));
    // Nothing that beats the eighth: the table times out and the credits follow.
    const uint64_t start = host_ticks_run();
    EXPECT_EQ(high_scores(0), -1);
    EXPECT_GE(host_ticks_run() - start, 3000u);
}

TEST_F(Flow, TheDemoGameStartsWithAWholeTableInTheGamesOwnFormat) {
    flow_files();
    ScoreTable t;
    scores_load(&t);
    std::vector<Entry> want;
    for (const KitScoreEntry& e : kit_default_scores) want.push_back({e.name, e.car, int32_t(e.score)});
    EXPECT_EQ(shown(t), shown(table_of(want))) << "every check line holds";
    for (int i = 1; i < SCORES_ENTRIES; ++i) EXPECT_GT(t.scores[i - 1], t.scores[i]) << "best first";
    // Loading and formatting again must reproduce the file, so the kit's writer and the game's
    // agree byte for byte.
    const std::vector<uint8_t> bytes = scores_file_bytes(&t);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), read_file(dir_ / KIT_SCORES_FILE))
        << "the game would write the same bytes";
}

TEST_F(Flow, UnwritableScoresFileIsFatalAndKeepsTheOldTable) {
    write(KIT_SCORES_FILE, "the old table\r\n");
    const ScoreTable t = table_of(eight());
    // A directory where the new file would go: nothing can be written there.
    fs::create_directory(dir_ / (std::string(KIT_SCORES_FILE) + ".new"));
    EXPECT_EQ(fatal_of([&] { scores_save(&t); }), "Cannot save scores");
    EXPECT_EQ(read_file(dir_ / KIT_SCORES_FILE), "the old table\r\n");
    // The exit test runs its statement in a child process, so clearing the fatal handler there
    // does not affect this one. Without a handler the error ends the process with code 3.
    EXPECT_EXIT(
        {
            res_set_fatal_handler(nullptr);
            scores_save(&t);
        },
        ::testing::ExitedWithCode(3), "fatal: Cannot save scores");
    EXPECT_EQ(read_file(dir_ / KIT_SCORES_FILE), "the old table\r\n");

    // A game folder that cannot take files (the folder is a file).
    fs::remove(dir_ / (std::string(KIT_SCORES_FILE) + ".new"));
    host_set_game_dir((dir_ / KIT_SCORES_FILE).c_str());
    EXPECT_EQ(fatal_of([&] { scores_save(&t); }), "Cannot save scores");
    EXPECT_EQ(read_file(dir_ / KIT_SCORES_FILE), "the old table\r\n");
    // Point the host back at the real folder, because the path set above names a file.
    host_set_game_dir(dir_.c_str());
}

}  // namespace
