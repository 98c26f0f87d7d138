// The game's top level: the set-up of the emulated machine, the state loop
// through intro, high scores, play-again menu, car selection and drive, the
// car list, and the text reader that the flow's files are read with.
#include "port/flow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "amiga/amiga_opts.h"
#include "amiga/flow_amiga.h"
#include "platform/cli.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/replay.h"
#include "platform/res.h"
#include "platform/timer.h"

namespace {

constexpr uint16_t WORK_BUF_BYTES = 40;
constexpr uint16_t WORK_BUF_ROWS = 200;
constexpr uint16_t ALL_PLANES = 0x0F;
// flow_setup stores this in DG_CAR_INDEX. While it stands there, the menu state skips the
// play-again question, and flow_car_name gives an empty name because 65535 lies past the ten
// slots.
constexpr uint16_t NO_CAR = 0xFFFF;
constexpr char DOS_EOF = 0x1A;
constexpr int16_t QUIT_QUESTION_ROW = 100;
constexpr size_t TEXT_CAP = 128;

// The four tunes: where their names lie and where their far pointers go.
struct TuneSlot {
    uint16_t name;
    uint16_t ptr;
};
constexpr TuneSlot TUNES[4] = {
    {DG_RESULTS_TUNE_NAME, DG_RESULTS_TUNE},
    {DG_INTRO_TUNE_NAME, DG_INTRO_TUNE},
    {DG_CARS_TUNE_NAME, DG_CARS_TUNE},
    {DG_NAME_TUNE_NAME, DG_NAME_TUNE},
};

// Codes 9 to 13 include line feed and carriage return, so scan_int may cross line ends on its way
// to a number.
bool is_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }

void skip_space(FlowText* t) {
    while (t->pos < t->bytes.size() && is_space(t->bytes[t->pos])) ++t->pos;
}

// One integer at the read position; false (position left at the first byte
// that is no part of one) when none is there.
bool scan_int(FlowText* t, int16_t* out) {
    skip_space(t);
    // The sign and digits are read with a copy of the position, so a lone sign, as in "+x", leaves
    // t->pos on the sign and *out untouched.
    size_t at = t->pos;
    const size_t n = t->bytes.size();
    bool negative = false;
    if (at < n && (t->bytes[at] == '+' || t->bytes[at] == '-')) {
        negative = t->bytes[at] == '-';
        ++at;
    }
    if (at >= n || t->bytes[at] < '0' || t->bytes[at] > '9') return false;
    uint16_t v = 0;
    while (at < n && t->bytes[at] >= '0' && t->bytes[at] <= '9') {
        // The value wraps at 16 bits, and the sign is applied by a wrapping subtraction: "40000"
        // gives -25536, and "-5" gives 65531, which is -5 as int16_t.
        v = uint16_t(v * 10 + uint16_t(t->bytes[at] - '0'));
        ++at;
    }
    *out = int16_t(negative ? uint16_t(0 - v) : v);
    t->pos = at;
    return true;
}

// The Amiga choice is looked up at each call, so a change takes effect the next time the screen
// opens. Both variants must return the codes that flow_loop tests.
int intro_screen() { return amiga[AMIGA_INTRO] ? flow_amiga_intro() : run_intro(); }
int play_again_screen() { return amiga[AMIGA_MENU] ? flow_amiga_play_again() : play_again_menu(); }
int car_select_screen() { return amiga[AMIGA_MENU] ? flow_amiga_car_select() : car_select(); }

void set_score(int32_t s) { dg_wd(DG_SCORE, uint32_t(s)); }
int32_t score() { return int32_t(dg_rd(DG_SCORE)); }

}  // namespace

FlowScreens flow_screens = flow_screens_real();

FlowScreens flow_screens_real() {
    return {intro_screen, high_scores, play_again_screen, car_select_screen,
            run_game,     load_cars_txt, flow_quit_question};
}

// ---------------------------------------------------------------- text reader

void flow_text_set(FlowText* t, const char* data, size_t len) {
    // The old bytes go first, so data must not point into t->bytes.
    t->bytes.clear();
    t->pos = 0;
    for (size_t i = 0; i < len; ++i) {
        const char c = data[i];
        if (c == DOS_EOF) break;
        // Only a CR directly before a LF is dropped. A lone CR or one in the last place stays, so
        // "A\r\r\n" becomes "A\r\n".
        if (c == '\r' && i + 1 < len && data[i + 1] == '\n') continue;
        t->bytes.push_back(c);
    }
}

// The file is read in binary mode and converted by flow_text_set, so the result is the same on
// every platform. On failure t keeps what it held.
bool flow_text_open(FlowText* t, const char* name) {
    std::FILE* f = flow_fopen_game(name, false, "rb");
    if (!f) return false;
    std::vector<char> raw;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) raw.insert(raw.end(), chunk, chunk + got);
    // fread returns 0 at the end of the file and on an error alike. Only ferror tells them apart,
    // and it has to be asked before fclose.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return false;
    flow_text_set(t, raw.data(), raw.size());
    return true;
}

// A line that does not fit is handed out in pieces: with size 30, a line of 40 characters gives
// 29, then 11 and the line feed.
char* flow_text_gets(char* buf, int size, FlowText* t) {
    if (size <= 1 || t->pos >= t->bytes.size()) return nullptr;
    int k = 0;
    while (k < size - 1 && t->pos < t->bytes.size()) {
        const char c = t->bytes[t->pos++];
        buf[k++] = c;
        if (c == '\n') break;
    }
    buf[k] = 0;
    return buf;
}

int flow_text_scan_2d(FlowText* t, int16_t* first, int16_t* second) {
    if (!scan_int(t, first)) return 0;
    // *first has already been written when 1 is returned.
    if (!scan_int(t, second)) return 1;
    skip_space(t);
    return 2;
}

void flow_text_close(FlowText* t) {
    t->bytes.clear();
    t->bytes.shrink_to_fit();
    t->pos = 0;
}

// Null covers three cases: a name that is not plain, no path found, and a failed fopen. The path
// belongs to this function and goes back through host_free once fopen has used it.
std::FILE* flow_fopen_game(const char* name, bool create, const char* mode) {
    if (!stage_plain_file_name(name)) return nullptr;
    char* path = host_game_path(name, create);
    if (!path) return nullptr;
    std::FILE* f = std::fopen(path, mode);
    host_free(path);
    return f;
}

int flow_find_list(FarPtr archive, const char* list, FarPtr* out, int max) {
    int count = 0;
    while (count < max) {
        // Names lie four bytes apart with no NUL between them: "ab12cd" yields "ab12", then "cd".
        // The zeroed five-byte copy gives each one its terminator.
        const char* at = list + 4 * count;
        if (at[0] == 0) break;
        const size_t len = strnlen(at, 4);
        char one[5] = {};
        std::memcpy(one, at, len);
        out[count++] = res_find(archive, one);
        // Without this stop the next step of four bytes would land beyond the list's terminator.
        if (len < 4) break;     // the list ended inside this name
    }
    return count;
}

void flow_dg_text(uint16_t off, char* out, size_t cap) { dg_text(off, out, cap); }

// With size 30, "FOO\n" gives 3, and "FOO" at the end of a file also gives 3. A piece of 29
// characters without a line feed loses its last one and gives 28.
size_t flow_line_end(char* line, size_t size) {
    const size_t len = std::strlen(line);
    if (len == 0) return 0;
    // A line feed, or the last character of a line longer than the buffer,
    // becomes the end; the last line of a file without a line feed stays whole.
    if (line[len - 1] == '\n' || len + 1 == size) {
        line[len - 1] = 0;
        return len - 1;
    }
    return len;
}

FarPtr flow_load_archive(const char* name, uint16_t free_paras) {
    if (!stage_plain_file_name(name)) fatal_dg(DG_MSG_PACKED_OPEN, name);
    return load_archive(name, free_paras);
}

FarPtr flow_find_dg(FarPtr archive, uint16_t name_off) {
    char name[5];
    dg_text(name_off, name, sizeof name);
    return res_find(archive, name);
}

void flow_car_name(int i, char* out, size_t cap) {
    // The result is emptied before the range test, so callers can take an empty string as "no such
    // car".
    if (cap) out[0] = 0;
    if (i < 0 || i >= FLOW_MAX_CARS || i >= int(dg_rw(DG_CAR_LIST_COUNT))) return;
    // DG_CAR_NAMES holds one 16-bit offset per car, each pointing to a text that load_cars_txt has
    // packed at DG_CAR_NAME_TEXTS.
    dg_text(dg_rw(uint16_t(DG_CAR_NAMES + 2 * i)), out, cap);
}

void flow_showroom_name(int i, char (&out)[SHOWROOM_NAME_MAX + 1]) {
    char car[TEXT_CAP];
    flow_car_name(i, car, sizeof car);
    const std::string full = std::string(car) + "sb.pes";
    const size_t n = std::min(full.size(), size_t(SHOWROOM_NAME_MAX));
    std::memcpy(out, full.data(), n);
    // The whole rest is zeroed, so the copy to game memory below leaves nothing of a longer
    // earlier name.
    std::fill(out + n, out + SHOWROOM_NAME_MAX + 1, '\0');
    for (size_t k = 0; k < sizeof out; ++k) dg_wb(uint16_t(DG_SHOWROOM_ARCHIVE_NAME + k), uint8_t(out[k]));
}

// ------------------------------------------------------------------ car list

void load_cars_txt() {
    char file[TEXT_CAP];
    dg_text(DG_CARS_FILE_NAME, file, sizeof file);
    FlowText t;
    if (!flow_text_open(&t, file)) fatal("%s", "CARS.TXT open error");
    // Both counters start at zero on each call, so a reload overwrites the earlier names and
    // offsets from the first slot on.
    uint16_t stored = 0;
    uint16_t count = 0;
    char line[FLOW_CAR_LINE_MAX + 1];
    // The count is tested before reading, so no line is taken once every slot is full.
    while (count < FLOW_MAX_CARS && flow_text_gets(line, sizeof line, &t)) {
        const size_t len = std::strlen(line);
        const size_t kept = flow_line_end(line, sizeof line);
        const uint16_t at = uint16_t(DG_CAR_NAME_TEXTS + stored);
        // The bound includes kept itself, which copies the NUL.
        for (size_t k = 0; k <= kept; ++k) dg_wb(uint16_t(at + k), uint8_t(line[k]));
        dg_ww(uint16_t(DG_CAR_NAMES + 2 * count), at);
        // Moves past the name and its NUL. "FOO\n" has len 4 and kept 3, so 4 bytes; a last line
        // "FOO" without a line feed has len 3, and kept + 1 makes it 4 again, so the NUL survives.
        stored = uint16_t(stored + std::max(len, kept + 1));
        ++count;
    }
    flow_text_close(&t);
    dg_ww(DG_CAR_LIST_COUNT, count);
    if (count == 0) fatal("%s", "CARS.TXT lists no car");
}

uint16_t flow_env_car(const char* text, uint16_t count) {
    if (!text) return 0;
    const int v = cli_int(text);
    // Index 0 is the fallback: with a count of 3, "2" gives 2, while "3" and "-1" give 0.
    return (v >= 0 && v < int(count)) ? uint16_t(v) : 0;
}

// ------------------------------------------------------------------ top level

void flow_setup() {
    gfx_init();
    timer_init();
    mem_init();
    gfx_init_ega();
    gfx_set_palette(DG_GAME_PALETTE);
    input_set_mode(INPUT_MODE_STICK_ONCE);
    timer_install_menu();

    char name[TEXT_CAP];
    dg_text(DG_SOUND_ARCHIVE_NAME, name, sizeof name);
    const FarPtr sounds = load_raw_archive(name, SOUND_ARCHIVE_FREE_PARAS);
    // All four tunes come from one archive. Their far pointers go to game memory, and players name
    // a tune by that place, as scores_enter_name does with DG_NAME_TUNE.
    for (const TuneSlot& tune : TUNES) {
        char tune_name[RES_TUNE_NAME_SIZE];
        dg_text(tune.name, tune_name, sizeof tune_name);
        dg_wfar(tune.ptr, res_find(sounds, tune_name));
    }

    dg_wfar(DG_WORK_BUF, gfx_create_buffer(WORK_BUF_BYTES, WORK_BUF_ROWS, ALL_PLANES));
    set_score(0);
    dg_ww(DG_CAR_INDEX, NO_CAR);
    dg_ww(DG_DEMO_MODE, 0);

    // Must come before flow_env_demo, which checks its car against the count stored here.
    load_cars_txt();
    kbd_flush();
    flow_amiga_start();
}

void flow_env_demo() {
    // The variable only has to exist; its value is not looked at.
    if (!std::getenv("VN_ENH_DEMO")) return;
    dg_ww(DG_DEMO_MODE, 1);
    dg_ww(DG_CAR_INDEX, flow_env_car(std::getenv("VN_ENH_CAR"), dg_rw(DG_CAR_LIST_COUNT)));
    // Marks the car as the demo's choice, which keeps the menu state from offering it again as the
    // player's "same car".
    dg_ww(DG_DEMO_CAR, 1);
    set_score(0);
    flow_screens.run_game();
}

int flow_loop() {
    enum class State { intro, scores, menu, select, drive, quit };
    State state = State::intro;
    // A reference, not a copy, so an entry replaced in flow_screens counts from the next call on.
    const FlowScreens& s = flow_screens;
    for (;;) {
        switch (state) {
        case State::intro: {
            dg_ww(DG_DEMO_MODE, 0);
            const int r = s.intro();
            if (r == 1) {
                state = State::quit;
            } else if (r == -1) {
                // An intro that runs out starts the unattended round: scores, then selection
                // without the play-again question, then a drive.
                dg_ww(DG_DEMO_MODE, 1);
                state = State::scores;
            } else {
                state = State::menu;
            }
            break;
        }
        case State::scores: {
            const int r = s.high_scores(score());
            // Cleared only after the screen has returned, because scores_show reads DG_SCORE
            // itself for its bottom line.
            set_score(0);
            if (r == 1) {
                state = State::quit;
            } else {
                dg_ww(DG_DEMO_MODE, r == -1 ? 1 : 0);
                state = State::menu;
            }
            break;
        }
        case State::menu: {
            // Selection is the default. The question is asked only when a car is set, the demo is
            // off and the demo did not choose that car; an answer of 1 leaves the default in
            // place.
            state = State::select;
            if (dg_rw(DG_CAR_INDEX) != NO_CAR && dg_rw(DG_DEMO_MODE) == 0 && dg_rw(DG_DEMO_CAR) == 0) {
                const int r = s.play_again();
                if (r == -1) state = State::quit;
                else if (r == 0) state = State::drive;
            }
            break;
        }
        case State::select: {
            // The list is read again before every selection, so car_select works with the current
            // names and count.
            s.load_cars();
            const int r = s.car_select();
            if (r == 1) {
                state = State::quit;
            } else {
                dg_ww(DG_DEMO_MODE, r == -1 ? 1 : 0);
                state = State::drive;
            }
            break;
        }
        case State::drive:
            set_score(0);
            state = s.run_game() == RUN_ABANDONED ? State::intro : State::scores;
            break;
        case State::quit:
            // The loop's only exit. A refusal leads to the intro, whichever screen the player came
            // from.
            if (s.quit_question()) return 0;
            state = State::intro;
            break;
        }
    }
}

bool flow_quit_question() {
    gfx_clear_screen(0);
    gfx_select_target(GFX_SCREEN);
    gfx_set_text_colours(15, 1);
    char text[TEXT_CAP];
    dg_text(DG_QUIT_QUESTION, text, sizeof text);
    draw_text_centered(text, QUIT_QUESTION_ROW);
    replay_event("quit");
    const uint16_t key = getkey_wait();
    // Every key other than Y, in either case, counts as a refusal.
    return key == 'Y' || key == 'y';
}

int game_main() {
    flow_setup();
    flow_env_demo();
    const int status = flow_loop();
    gfx_shutdown();
    timer_restore();
    return status;
}
