// The high-score table: the file in the game folder (a data line and a check
// line per entry), the name entry, the table screen and the credits.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "amiga/flow_amiga.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/replay.h"
#include "platform/res.h"
#include "platform/timer.h"
#include "port/flow.h"

namespace {

constexpr int DATA_LINE_CAP = 60;        // a data line is read with up to 59 characters
constexpr int CHECK_LINE_CAP = 80;
constexpr size_t FORMAT_CAP = 80;
constexpr uint16_t SMALL_ARCHIVE_FREE_PARAS = 2000;
constexpr uint16_t NAME_ARCHIVE_FREE_PARAS = 2000;
constexpr uint16_t NAME_TIMEOUT_TICKS = 3000;
constexpr uint16_t TABLE_WAIT_TICKS = 2000;
constexpr uint16_t CREDITS_WAIT_TICKS = 1000;
constexpr int16_t NAME_MSG_ROWS[2] = {150, 160};
constexpr int16_t NAME_PROMPT_X = 20, NAME_PROMPT_Y = 180;
constexpr int16_t NAME_FIELD_X = 184, NAME_FIELD_Y = 180;
constexpr int16_t TABLE_TEXT_X = 90;
constexpr int16_t TABLE_PIC_X = 34, TABLE_PIC_DY = 5;
// The first four ranks stand 35 rows apart to leave room for their car pictures; the last four
// have text only and stand 10 apart.
constexpr int16_t TABLE_ROWS[SCORES_ENTRIES] = {15, 50, 85, 120, 145, 155, 165, 175};
constexpr int TABLE_PICTURE_RANKS = 4;
constexpr int16_t TABLE_FOOT_ROW = 190;
constexpr size_t TEXT_CAP = 128;

// A 20-byte field as a text.
void field_text(const char* field, char* out) {
    // A full field has no NUL of its own, so out needs SCORES_FIELD + 1 bytes for the one added
    // here.
    std::memcpy(out, field, SCORES_FIELD);
    out[SCORES_FIELD] = 0;
}

// Copies text into a field, NUL-padded.
void set_field(char* field, const char* text) {
    std::memset(field, 0, SCORES_FIELD);
    // A text of 20 characters or more fills the field and leaves no NUL, so fields must be read
    // with a length limit, as field_text does.
    std::memcpy(field, text, strnlen(text, SCORES_FIELD));
}

// Fills a field from a line: the characters there are, then spaces.
const char* take_field(char* field, const char* at) {
    // At the end of the line the pointer stays on the NUL. A short line therefore fills later
    // fields with spaces, and read_long then finds no digits and gives 0.
    for (int k = 0; k < SCORES_FIELD; ++k) field[k] = *at ? *at++ : ' ';
    return at;
}

bool is_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // The NUL also ends up here, which stops read_hex at the end of the line.
    return -1;
}

// A hexadecimal number at the start of the line (after blanks), as 16 bits.
bool read_hex(const char* s, uint16_t* out) {
    while (is_space(*s)) ++s;
    if (hex_digit(*s) < 0) return false;
    uint16_t v = 0;
    // Only the low 16 bits remain: "12345" gives 0x2345.
    for (; hex_digit(*s) >= 0; ++s) v = uint16_t(v * 16 + hex_digit(*s));
    *out = v;
    return true;
}

// A decimal number (blanks, sign, digits) in 32 bits; 0 when there is none.
int32_t read_long(const char* s) {
    while (is_space(*s)) ++s;
    const bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    // Unsigned arithmetic makes an overlong number wrap instead of overflowing: "4294967295" gives
    // -1.
    uint32_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) v = v * 10 + uint32_t(*s - '0');
    return int32_t(negative ? 0u - v : v);
}

// The data line of an entry as formatted before its line end is written.
std::string data_line(const ScoreTable* t, int i) {
    char name[SCORES_FIELD + 1], car[SCORES_FIELD + 1], line[FORMAT_CAP];
    field_text(t->names[i], name);
    field_text(t->cars[i], car);
    // Each width is both minimum and maximum, so the score starts at column 40, where scores_parse
    // looks after two take_field calls. The longest line is 20 + 20 + 11 characters and the line
    // feed, 52 in all, which fits DATA_LINE_CAP too.
    std::snprintf(line, sizeof line, "%-20.20s%-20.20s%ld\n", name, car, long(t->scores[i]));
    return line;
}

uint8_t line_crc(const std::string& line, int position) {
    // The entry's place is the starting value, so the check depends on the position as well as on
    // the text.
    return crc8_b8(reinterpret_cast<const uint8_t*>(line.data()), line.size(), uint8_t(position));
}

[[noreturn]] void cannot_write() {
    char msg[TEXT_CAP];
    dg_text(DG_MSG_SCORES_WRITE, msg, sizeof msg);
    fatal("%s", msg);
}

}  // namespace

int high_scores(int32_t score) {
    ScoreTable t;
    scores_clear(&t);
    scores_load(&t);
    // The last entry is the lowest, as scores_insert keeps the table in falling order. The
    // comparison is strict: a score equal to the eighth does not enter, and 0 does not enter an
    // empty table.
    if (t.scores[SCORES_ENTRIES - 1] < score) {
        scores_enter_name(score, int(dg_rw(DG_CAR_INDEX)), &t);
        scores_save(&t);
    }
    const int r = scores_show(&t);
    // A table that times out is followed by the credits, whose result then goes to flow_loop in
    // its place.
    return r == -1 ? credits_show() : r;
}

void scores_clear(ScoreTable* t) {
    for (int i = 0; i < SCORES_ENTRIES; ++i) {
        // An empty entry is one space followed by NULs, while one read from the file is padded
        // with spaces. Testing the first character for a space recognises both.
        set_field(t->names[i], " ");
        set_field(t->cars[i], " ");
        t->scores[i] = 0;
    }
}

void scores_load(ScoreTable* t) {
    scores_clear(t);
    char name[TEXT_CAP];
    dg_text(DG_SCORES_FILE_READ, name, sizeof name);
    FlowText text;
    // A file that cannot be opened is no error: the table stays cleared.
    if (!flow_text_open(&text, name)) return;
    scores_parse(&text, t);
    flow_text_close(&text);
}

void scores_parse(FlowText* text, ScoreTable* t) {
    scores_clear(t);
    int filled = 0;
    // Counts dropped entries too, unlike filled. If the second entry is damaged, the third is
    // still checked with position 2, as it was written, but is stored in slot 1.
    int position = 0;        // data lines read: the CRC's initial value
    // Lies outside the range of the 8-bit CRC, so a first entry without a check line cannot match.
    uint16_t check = 0xFFFF;
    char data[DATA_LINE_CAP], check_line[CHECK_LINE_CAP];
    while (filled < SCORES_ENTRIES && flow_text_gets(data, sizeof data, text)) {
        if (flow_text_gets(check_line, sizeof check_line, text)) read_hex(check_line, &check);
        // The text reader has turned CR LF into LF, so the bytes checked end in the single line
        // feed that line_crc also covered when writing.
        const uint8_t crc = crc8_b8(reinterpret_cast<const uint8_t*>(data), std::strlen(data),
                                    uint8_t(position));
        ++position;
        if (check != crc) continue;     // a damaged entry drops only itself
        const char* at = take_field(t->names[filled], data);
        at = take_field(t->cars[filled], at);
        t->scores[filled] = read_long(at);
        ++filled;
    }
}

bool scores_insert(ScoreTable* t, const char* name, const char* car, int32_t score) {
    // Equal scores are passed over, so a new entry ranks below older ones: 300 put into 500, 300,
    // 300, 0 goes to index 3.
    int k = 0;
    while (k < SCORES_ENTRIES && t->scores[k] >= score) ++k;
    if (k == SCORES_ENTRIES) return false;
    // Runs from the bottom up so that each row is copied before it is overwritten; the last entry
    // falls out.
    for (int i = SCORES_ENTRIES - 1; i > k; --i) {
        std::memcpy(t->names[i], t->names[i - 1], SCORES_FIELD);
        std::memcpy(t->cars[i], t->cars[i - 1], SCORES_FIELD);
        t->scores[i] = t->scores[i - 1];
    }
    set_field(t->names[k], name);
    set_field(t->cars[k], car);
    t->scores[k] = score;
    return true;
}

void scores_enter_name(int32_t score, int car, ScoreTable* t) {
    gfx_clear_screen(0);
    flow_song_play(DG_NAME_TUNE);
    gfx_select_target(GFX_SCREEN);

    char text[TEXT_CAP], car_name[TEXT_CAP];
    flow_car_name(car, car_name, sizeof car_name);
    dg_text(DG_NAME_ARCHIVE_NAME, text, sizeof text);
    const FarPtr archive = flow_load_archive(text, NAME_ARCHIVE_FREE_PARAS);
    // The name is empty when no car is set or the index is past the list, and then no picture is
    // looked up.
    if (car_name[0]) {
        char picture[5] = {};
        // Archive names have four characters, so the start of the car's name selects its picture:
        // "ABCDEF" looks up "ABCD".
        std::memcpy(picture, car_name, strnlen(car_name, 4));
        blit_copy_own(res_find(archive, picture));
    }

    gfx_set_text_colours(3, 0);
    const uint16_t lines[2] = {DG_NAME_MSG1, DG_NAME_MSG2};
    for (int i = 0; i < 2; ++i) {
        dg_text(lines[i], text, sizeof text);
        draw_text_centered(text, NAME_MSG_ROWS[i]);
    }
    dg_text(DG_NAME_PROMPT, text, sizeof text);
    gfx_draw_text(text, NAME_PROMPT_X, NAME_PROMPT_Y);
    draw_rect_outline(172, 175, 316, 190, 255);

    char name[SCORES_NAME_CHARS + 1];
    replay_event("name");
    text_input_line(name, SCORES_NAME_CHARS, NAME_FIELD_X, NAME_FIELD_Y, NAME_TIMEOUT_TICKS);
    // The result can be ignored because high_scores has already found the score to be above the
    // last entry.
    scores_insert(t, name, car_name, score);
    flow_song_stop();
}

// All eight entries are written, empty ones too, each as a data line and a check line in
// hexadecimal.
std::vector<uint8_t> scores_file_bytes(const ScoreTable* t) {
    std::string out;
    for (int i = 0; i < SCORES_ENTRIES; ++i) {
        std::string line = data_line(t, i);
        char check[8];
        // The check is taken while the line still ends in a plain line feed. Replacing that with
        // CR LF first would change the value, and scores_parse would drop the entry.
        std::snprintf(check, sizeof check, "%x\r\n", unsigned(line_crc(line, i)));
        line.pop_back();
        out += line + "\r\n" + check;
    }
    return {out.begin(), out.end()};
}

// Written beside the old file and renamed over it, so that the old table stays
// whole until the new one is complete.
void scores_save(const ScoreTable* t) {
    char name[TEXT_CAP];
    dg_text(DG_SCORES_FILE_WRITE, name, sizeof name);
    if (!stage_plain_file_name(name)) cannot_write();
    char* found = host_game_path(name, true);
    if (!found) cannot_write();
    // Copied so that the host's buffer can be released at once, before any of the later failure
    // exits.
    const std::string path = found;
    host_free(found);
    const std::string temp = path + ".new";

    const std::vector<uint8_t> bytes = scores_file_bytes(t);
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) cannot_write();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out what is still buffered, so a full disk may show only here. It stands in
    // its own statement so that the file is closed even after a short write.
    const bool closed = std::fclose(f) == 0;
    std::error_code ec;
    if (written && closed) std::filesystem::rename(temp, path, ec);
    // ec is still clear when the rename was not tried, so the two flags have to be tested as well.
    if (!written || !closed || ec) {
        // The result of the removal does not matter, since the fatal message follows either way.
        std::filesystem::remove(temp, ec);
        cannot_write();
    }
}

int scores_show(const ScoreTable* t) {
    gfx_select_target(GFX_SCREEN);
    gfx_clear_screen(0);
    char text[TEXT_CAP];
    gfx_set_text_colours(12, 0);
    dg_text(DG_SCORES_TITLE, text, sizeof text);
    draw_text_centered(text, 0);
    gfx_set_text_colours(15, 0);
    dg_text(DG_SMALL_CARS_ARCHIVE_NAME, text, sizeof text);
    const FarPtr archive = flow_load_archive(text, SMALL_ARCHIVE_FREE_PARAS);
    for (int i = 0; i < SCORES_ENTRIES; ++i) {
        const int16_t row = TABLE_ROWS[i];
        // Only the first four ranks have pictures. An empty car field starts with a space or a
        // NUL, depending on how the table was filled.
        if (i < TABLE_PICTURE_RANKS && t->cars[i][0] != ' ' && t->cars[i][0] != 0) {
            char picture[5] = {};
            std::memcpy(picture, t->cars[i], strnlen(t->cars[i], 4));
            blit_copy_hot(res_find(archive, picture), TABLE_PIC_X, int16_t(row + TABLE_PIC_DY));
        }
        char name[SCORES_FIELD + 1];
        field_text(t->names[i], name);
        std::snprintf(text, sizeof text, "%7ld  %-20.20s", long(t->scores[i]), name);
        gfx_draw_text(text, TABLE_TEXT_X, row);
    }
    // Read from game memory, not from the table, so the player's result also shows when it did not
    // enter. In demo mode the demo line takes its place.
    const int32_t run_score = int32_t(dg_rd(DG_SCORE));
    if (dg_rw(DG_DEMO_MODE)) {
        dg_text(DG_SCORES_DEMO_LINE, text, sizeof text);
        draw_text_centered(text, TABLE_FOOT_ROW);
    } else if (run_score > 0) {
        std::snprintf(text, sizeof text, "Your Score : %ld", long(run_score));
        draw_text_centered(text, TABLE_FOOT_ROW);
    }
    // Drops keys pressed during name entry or drawing, which would otherwise close the table at
    // once.
    kbd_flush();
    // Set after loading and drawing, so the table gets its full time on screen.
    set_deadline(TABLE_WAIT_TICKS);
    replay_event("scores");
    return menu_key();
}

int credits_show() {
    gfx_select_target(GFX_SCREEN);
    gfx_clear_screen(0);
    char text[TEXT_CAP];
    gfx_set_text_colours(15, 1);
    // Texts and rows are paired by index and the text array sets the bound, so CREDIT_HEADING_ROWS
    // must have a row for each heading. The same holds for the credit lines below.
    for (size_t i = 0; i < std::size(DG_CREDIT_HEADINGS); ++i) {
        dg_text(DG_CREDIT_HEADINGS[i], text, sizeof text);
        draw_text_centered(text, CREDIT_HEADING_ROWS[i]);
    }
    gfx_set_text_colours(15, 0);
    for (size_t i = 0; i < std::size(DG_CREDIT_LINES); ++i) {
        dg_text(DG_CREDIT_LINES[i], text, sizeof text);
        draw_text_centered(text, CREDIT_LINE_ROWS[i]);
    }
    set_deadline(CREDITS_WAIT_TICKS);
    replay_event("credits");
    // high_scores returns this unchanged: 1 leads flow_loop to the quit question, and -1 keeps or
    // turns on demo mode.
    return menu_key();
}
