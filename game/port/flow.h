// The game flow: the top level (set-up and the loop through intro, high
// scores, play-again menu, car selection and drive), the intro's three scenes,
// the car list, the showroom, the high scores and the credits, and the small
// text reader the flow's files are read with.
//
// Places shared with the stage run (score, car index, car-name table, work
// buffer, results tune, showroom archive name) are named in flow_stage.h; the
// attract flag is sim.h's DG_DEMO_MODE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/mem.h"
#include "port/flow_stage.h"
#include "port/sim.h"

// ---- Places of the top level and the intro --------------------------------
constexpr uint16_t DG_QUIT_QUESTION = 0x0063;    // text: centred at row 100
constexpr uint16_t DG_DEMO_CAR = 0x0086;         // word: 1 when the demo chose the car
constexpr uint16_t DG_CAR_LIST_COUNT = 0x0088;        // word: cars read from the car list
constexpr uint16_t DG_AGAIN_LINE1 = 0x008C;      // text: play-again menu, first line (row 90)
constexpr uint16_t DG_AGAIN_LINE2 = 0x00AC;      // text: second line (row 100)
constexpr uint16_t DG_GAME_PALETTE = 0x00CC;     // 17 bytes: the palette set at start
constexpr uint16_t DG_CARS_FILE_NAME = 0x00F5;   // text: the car list's file name
constexpr uint16_t DG_INTRO_ARCHIVE1_NAME = 0x00FE;   // text: the publisher scene's archive
constexpr uint16_t DG_INTRO_ARCHIVE2_NAME = 0x010B;   // text: the title scenes' archive
constexpr uint16_t DG_INTRO_ARCHIVE = 0x0118;    // far pointer: the intro archive in use
constexpr uint16_t DG_INTRO_PICS_A = 0x011C;     // name list: title car, pictures A (5)
constexpr uint16_t DG_INTRO_PICS_B = 0x0132;     // name list: pictures B (5)
constexpr uint16_t DG_INTRO_CAR_PICS = 0x0148;   // name list: the car pictures (33)
constexpr uint16_t DG_PUB_BACK_NAMES[3] = {0x01CD, 0x01D2, 0x01D7};   // 4-char names
constexpr uint16_t DG_PUB_SLIDE_NAME = 0x01DC;   // 4-char name: the sliding picture
constexpr uint16_t DG_CAR_SCENE_BACK_NAME = 0x01E1;   // 4-char name
constexpr uint16_t DG_LOGO_NAME = 0x01E6;        // 4-char name: the bouncing logo
constexpr uint16_t DG_LOGO_PIC_NAMES[2] = {0x01EB, 0x01F0};   // added when it has settled
constexpr uint16_t DG_LOGO_LINE = 0x01F5;        // text: under the settled logo (row 180)
constexpr uint16_t DG_INTRO_TUNE = 0x78E8;       // far pointer: the intro tune
constexpr uint16_t DG_CARS_TUNE = 0x7906;        // far pointer: the car-selection tune
constexpr uint16_t DG_NAME_TUNE = 0x7B2A;        // far pointer: the name-entry tune
constexpr uint16_t DG_CAR_NAME_TEXTS = 0x7F64;   // the car names, packed, each ending in a NUL

constexpr int FLOW_MAX_CARS = STAGE_MAX_CARS;    // 10 name slots
constexpr int FLOW_CAR_LINE_MAX = 29;            // characters kept of a car-list line
constexpr uint16_t SOUND_ARCHIVE_FREE_PARAS = 0x26D1;
constexpr uint16_t INTRO_ARCHIVE_FREE_PARAS = 2000;

// ---- Places of the showroom -----------------------------------------------
constexpr uint16_t DG_SHOWROOM_BACK = 0x78E2;    // far pointer: the showroom background
constexpr uint16_t DG_SHOWROOM_ARCHIVE = 0x78EE; // far pointer: the showroom archive
constexpr uint16_t DG_SHOWROOM_BACK_NAME = 0x0235;    // 4-char names in that archive
constexpr uint16_t DG_SHOWROOM_PANEL_NAME = 0x023A;
constexpr uint16_t DG_SHOWROOM_CAR_NAME = 0x023F;
constexpr uint16_t DG_MSG_NO_ANIMATION = 0x024C; // text: fatal when a car's .ss file is missing
constexpr int16_t SHOWROOM_ROWS = 88;

// ---- Places of the high scores and the credits ----------------------------
constexpr uint16_t DG_SCORES_FILE_READ = 0x02BE;   // text: the file name, as read
constexpr uint16_t DG_NAME_ARCHIVE_NAME = 0x02EA;  // text: the name-entry archive
constexpr uint16_t DG_NAME_MSG1 = 0x02F4;          // text: row 150
constexpr uint16_t DG_NAME_MSG2 = 0x030E;          // text: row 160
constexpr uint16_t DG_NAME_PROMPT = 0x032C;        // text: at (20, 180)
constexpr uint16_t DG_SCORES_FILE_WRITE = 0x033F;  // text: the file name, as written
constexpr uint16_t DG_MSG_SCORES_WRITE = 0x0362;   // text: fatal when it cannot be written
constexpr uint16_t DG_SCORES_TITLE = 0x0378;       // text: row 0
constexpr uint16_t DG_SMALL_CARS_ARCHIVE_NAME = 0x038A;   // text
constexpr uint16_t DG_SCORES_DEMO_LINE = 0x03B2;   // text: row 190 in demo mode
constexpr uint16_t DG_CREDIT_HEADINGS[4] = {0x03EA, 0x03F8, 0x0411, 0x0418};
constexpr int16_t CREDIT_HEADING_ROWS[4] = {0, 36, 112, 148};
constexpr uint16_t DG_CREDIT_LINES[13] = {0x042B, 0x0445, 0x0454, 0x0461, 0x046C, 0x047A, 0x0484,
                                          0x0491, 0x049C, 0x04A9, 0x04B7, 0x04C0, 0x04CE};
constexpr int16_t CREDIT_LINE_ROWS[13] = {12, 20, 48, 56, 64, 72, 80, 88, 96, 124, 132, 160, 168};

constexpr int SCORES_ENTRIES = 8;
constexpr int SCORES_FIELD = 20;                 // name and car-name width
constexpr int SCORES_NAME_CHARS = 15;            // characters typed for a name

// ---- The text reader --------------------------------------------------------
// A file's text with CR LF turned into LF, cut at the first 0x1A, and a read position.
struct FlowText {
    std::vector<char> bytes;
    size_t pos = 0;
};
// Reads the game file name (found without regard to case); false when it cannot be read.
bool flow_text_open(FlowText* t, const char* name);
// Fills t from bytes already in memory (the same conversion).
void flow_text_set(FlowText* t, const char* data, size_t len);
// Up to size - 1 characters, stopping after a line feed (kept); null at the end
// (and for a size below 2, which could never move on).
char* flow_text_gets(char* buf, int size, FlowText* t);
// Reads up to two integers; the number read. After two, white space is skipped.
int flow_text_scan_2d(FlowText* t, int16_t* first, int16_t* second);
void flow_text_close(FlowText* t);

// The game file name opened in mode; with create, a missing file gets the name as given.
std::FILE* flow_fopen_game(const char* name, bool create, const char* mode);
// res_find of each 4-character name of the list into out, stopping at a NUL where
// a name would begin, after a name cut short by the NUL, or at max; the count found.
int flow_find_list(FarPtr archive, const char* list, FarPtr* out, int max);
// A DGROUP text, copied out (at most cap - 1 characters).
void flow_dg_text(uint16_t off, char* out, size_t cap);
// Ends a line read into a buffer of size bytes: a final line feed, or the last
// character of a line that filled the buffer, becomes the NUL; the new length.
size_t flow_line_end(char* line, size_t size);
// An archive of the game folder by a name from the game's data (a name that is
// no plain file name fails as a missing archive does).
FarPtr flow_load_archive(const char* name, uint16_t free_paras);
// res_find of the 4-character name at DGROUP:name_off.
FarPtr flow_find_dg(FarPtr archive, uint16_t name_off);
// Car i's name from the car list ("" past the count).
void flow_car_name(int i, char* out, size_t cap);
// Car i's showroom archive name "<car>sb.pes", cut to SHOWROOM_NAME_MAX characters
// as the DOS buffer cuts it: into out and into DG_SHOWROOM_ARCHIVE_NAME.
void flow_showroom_name(int i, char (&out)[SHOWROOM_NAME_MAX + 1]);

// ---- The top level ----------------------------------------------------------
int game_main();
// The set-up of game_main, up to and including the Amiga side's start.
void flow_setup();
// VN_ENH_DEMO: one demo run before the first intro.
void flow_env_demo();
// The state loop; 0 when the player quits.
int flow_loop();
void load_cars_txt();
// The car index VN_ENH_CAR asks for: its integer when it names a car, else 0.
uint16_t flow_env_car(const char* text, uint16_t count);

// The screens the loop calls, as one table: it starts with the real routines
// (with the Amiga choices made inside); a test may replace entries.
struct FlowScreens {
    int (*intro)();                  // key, 1 Esc, -1 ran out
    int (*high_scores)(int32_t score);   // key, 1 Esc, -1 timed out
    int (*play_again)();             // 0 same car, 1 choose, -1 quit
    int (*car_select)();             // 0 chosen, 1 Esc, -1 chosen by the demo
    int (*run_game)();               // 0 over, 1 abandoned
    void (*load_cars)();
    bool (*quit_question)();         // true: the player confirms
};
extern FlowScreens flow_screens;
FlowScreens flow_screens_real();

// ---- Intro and menus (flow_screens) -----------------------------------------
int run_intro();
int intro_brelmont();
int intro_vantora_car();
int intro_vantora_logo();
int play_again_menu();
bool flow_quit_question();

// The bouncing logo's motion, one frame at a time.
struct LogoBounce {
    int16_t p = -195;
    int32_t v = 0;                   // 12 fraction bits
    int16_t a = 780;
    int32_t q = 7;
    int phase = 0;                   // 0 falling, 1 settling, 2 settled
};
void logo_bounce_step(LogoBounce* s);

// ---- Car selection and showroom (flow_screens) -----------------------------
int car_select();
void show_car(int n, int direction);
void showroom_drive_away(int n);

// The car's animation file "%s.ss".
struct ShowroomAnim {
    int16_t frames = 0;              // F: car frames shown in all
    int16_t move_after = 0;          // M: the car moves once this many were shown
    char list_a[30] = {};
    char list_b[30] = {};
    char frame_list[130] = {};
};
// Reads the animation from a text; false never (missing lines read as empty).
void showroom_read_anim(FlowText* t, ShowroomAnim* a);

// One step of the drive-away: what it draws and how long it waits.
struct DriveAwayStep {
    int frame = -1;                  // car frame drawn, -1 none
    int pic_b = -1;                  // B and A pictures drawn when moving, -1 none
    int pic_a = -1;
    int16_t x = 0;                   // offset the work buffer is drawn at (-x)
    uint16_t ticks = 0;              // the step's deadline
};
// The drive-away's schedule for F, M and the list counts.
std::vector<DriveAwayStep> showroom_schedule(int16_t frames, int16_t move_after, int count_a,
                                             int count_b, int count_frames);

// ---- High scores (flow_scores) ------------------------------------------------
struct ScoreTable {
    char names[SCORES_ENTRIES][SCORES_FIELD] = {};
    char cars[SCORES_ENTRIES][SCORES_FIELD] = {};
    int32_t scores[SCORES_ENTRIES] = {};
};
int high_scores(int32_t score);
void scores_clear(ScoreTable* t);
void scores_load(ScoreTable* t);
// Reads the table from a text (the loader's work).
void scores_parse(FlowText* text, ScoreTable* t);
void scores_enter_name(int32_t score, int car, ScoreTable* t);
// Puts the entry in at its rank (the first whose score is below score); false
// when it does not enter the table.
bool scores_insert(ScoreTable* t, const char* name, const char* car, int32_t score);
void scores_save(const ScoreTable* t);
// The file's bytes for a table.
std::vector<uint8_t> scores_file_bytes(const ScoreTable* t);
int scores_show(const ScoreTable* t);
int credits_show();
