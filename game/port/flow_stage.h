// The run of the game and one stage of it: five stages of road, the cars left
// and the score; the per-frame loop that lets the simulation (running in the
// timer tick) move the car and draws the road, the enhanced view and the
// dashboard; the results screen with its scrolling comments.
//
// The simulation's own places (road_seg, speed, drive_state, elapsed, lives,
// stage, the archives' far pointers, ...) are named in sim.h; the places below
// belong to the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mem.h"
#include "port/sim.h"

// ---- Places of the run ----------------------------------------------------
constexpr uint16_t DG_BASE_POINTS = 0x029E;      // s16 per stage: base points
constexpr uint16_t DG_PAR_TIMES = 0x02A8;        // word per stage: par time in seconds
constexpr uint16_t DG_STAGE_VALUES = 0x02B2;     // word per stage: the second per-stage value
constexpr uint16_t DG_PAR_TIME = 0x8094;         // word: par time of the current stage
constexpr uint16_t DG_STAGE_VALUE = 0x7F40;      // word: second value of the current stage
constexpr uint16_t DG_STAGE_DISTANCE = 0x78EC;   // word: segments driven, then the average speed
constexpr uint16_t DG_RUN_OVER = 0x7F44;         // word: a stage was too slow to go on
constexpr uint16_t DG_SCORE = 0x8098;            // s32: score of the run
constexpr uint16_t DG_CAR_NAMES = 0x78F2;        // word per car (10): DGROUP offset of its name
constexpr int STAGE_MAX_CARS = 10;
constexpr uint16_t DG_WORK_BUF = 0x7F1A;         // dword: handle of the 320x200 work buffer
constexpr uint16_t DG_RESULTS_TUNE = 0x8090;     // far pointer: the results tune

constexpr uint16_t DG_ROAD_ARCHIVE_NAMES[3] = {0x026E, 0x0279, 0x0284};   // texts
constexpr uint16_t ROAD_ARCHIVE_FREE_PARAS[3] = {7812, 6062, 4000};
constexpr uint16_t CAR_ARCHIVE_FREE_PARAS = 2000;

constexpr uint16_t DG_STAGE_START_PIC = 0x1383;  // far pointer: picture drawn at stage start
constexpr uint16_t DG_STAGE_START_PIC2 = 0x13DB; // far pointer: the second one
constexpr uint16_t DG_GAME_OVER_PIC = 0x102F;    // far pointer: game-over picture (OR)
constexpr uint16_t DG_GAME_OVER_MASK = 0x1033;   // far pointer: its mask (AND)

// The results screen.
constexpr uint16_t DG_SHOWROOM_ARCHIVE_NAME = 0x7F46;  // text: "%ssb.pes" of the car, <= 29 chars
constexpr int SHOWROOM_NAME_MAX = 29;
constexpr uint16_t DG_RESULTS_ARCHIVE_NAME = 0x0768;   // text: the second results archive
constexpr uint16_t SHOWROOM_ARCHIVE_FREE_PARAS = 4250;
constexpr uint16_t RESULTS_ARCHIVE_FREE_PARAS = 2000;
constexpr uint16_t DG_RESULTS_PIC1 = 0x0770;     // 4-char name in the showroom archive
constexpr uint16_t DG_RESULTS_PIC2 = 0x0775;     // 4-char name in the results archive
constexpr uint16_t DG_STAGE_PIC_NAMES = 0x07BC;  // word per stage: offset of its picture's name
constexpr uint16_t DG_COMMENTS = 0x077A;         // 3 words per speed class: first comment lines
constexpr uint16_t COMMENT_CLASS_STRIDE = 6;
constexpr uint16_t COMMENT_SECOND_LINE = 30;     // the second lines' table lies this far on
constexpr uint16_t DG_CLOSING_COMMENTS = 0x07B6; // 3 words: closing comments
constexpr uint16_t DG_RESULTS_LAST_LINE = 0x0865;   // text
constexpr uint16_t DG_SCROLL_STEP = 0x7B12;      // word: ticks per row of the scroll
constexpr uint16_t DG_RESULTS_ROW = 0x80A6;      // word: next row in the work buffer
constexpr uint16_t DG_RESULTS_LINES = 0x790C;    // word: lines in the work buffer

constexpr int STAGE_COUNT = 5;
constexpr uint16_t STAGE_LAST = 4;
constexpr uint16_t RUN_LIVES = 5;
constexpr uint16_t LIVES_PER_RESULTS = 2;
constexpr uint16_t DEMO_TIME_LIMIT = 720;        // elapsed units of a demo drive
constexpr uint16_t CRASH_PENALTY = 240;          // elapsed units (20 seconds)
constexpr uint16_t STAGE_START_DELAY_TICKS = 400;
constexpr int COMMENT_CLASSES = 5;
constexpr int COMMENTS_PER_CLASS = 3;
constexpr int SLOWEST_CLASS = 4;                 // ends the run

// Results of run_stage and run_game.
constexpr int STAGE_FINISHED = 1;
constexpr int STAGE_LOST = 0;                    // the last car is lost
constexpr int STAGE_LEFT = -1;                   // quit, or the demo's time is up
constexpr int RUN_OVER = 0;                      // go to the high scores
constexpr int RUN_ABANDONED = 1;

// ---- Operations -------------------------------------------------------------
// A run of five stages: 0 when it is over (go to the high scores), 1 when it was
// abandoned (the score is cleared).
int run_game();
// One stage: 1 finished, 0 last car lost, -1 quit or demo time up.
int run_stage();
// The results screen of a finished stage worth points.
void stage_results(int32_t points);
// Draws the comments into the work buffer and scrolls them in.
void results_text(int32_t points);
// Scrolls the lines of the work buffer into the bottom of the screen.
void results_scroll();

// The arithmetic of the run, for the stage's end and for tests.
// The time over par in twelfths of a second, as a 16-bit value.
int16_t stage_time_margin(uint16_t elapsed_s, uint16_t par_s);
// Points of a stage finished with time margin a, worth base (0 in demo mode).
int32_t stage_points(int16_t a, int16_t base, bool demo);
// Turns distance and elapsed into the average speed and seconds (in DGROUP).
void stage_average_speed();
// The comment class of an average speed, 0 fastest .. 4 slowest.
int results_speed_class(int16_t speed);
// Writes the time line of the results for t seconds into out.
void results_time_text(uint16_t t, char* out, size_t cap);
// Whether a name from the game's data is a plain file name of the game folder
// (not empty, no '/', '\\', ':' or "..").
bool stage_plain_file_name(const char* name);

// ---- Seams --------------------------------------------------------------------
// Every call the run makes into the simulation, the road scene, the enhanced
// view and the flow, as one table. It starts with the real routines; a test may
// replace entries to fake the simulation or to record the order of calls.
struct StageCalls {
    // run_game
    void (*load_stage_files)();   // road archives, the car's archive and record
    int (*run_stage)();
    void (*stage_results)(int32_t points);
    // stage set-up and end
    void (*stage_init_road_ptr)();
    void (*reset_car_state)();
    void (*stage_enter_install_isr)();
    void (*select_screen)();
    void (*sim_amiga_stage_begin)();
    void (*enh_stage_begin)();
    void (*enh_stage_end)();
    // each frame, in this order
    void (*host_frame_begin)();
    void (*snapshot_sim_state)();
    void (*project_road_main)();
    void (*project_road_mirror)();
    void (*select_road_buffer)();
    void (*clear_road_buffer)();  // clears the road buffer's clip to colour 8
    void (*fill_scenery_above_road)();
    void (*draw_road_main)();
    void (*draw_mirror_background)();
    void (*draw_road_mirror)();
    void (*draw_buffer_overlays)();
    void (*present_road_buffer)();
    void (*enh_frame)();
    void (*draw_dashboard_dynamic)();
    void (*enh_gear_box)();
    void (*stir_random)();        // rand8 once per frame
    // the end of a stage
    void (*enh_crash_sequence)();
    void (*enh_cover_sprite)(FarPtr shape);
    void (*enh_life_reset)();
    void (*wait_fire_button)();
    void (*dealership_ending)();
    void (*flow_ending_song)(int success);
    // the results tune
    void (*flow_song_play)(uint16_t tune_dg_off);
    void (*flow_song_stop)();
};
extern StageCalls stage_calls;
// The table with the real routines.
StageCalls stage_calls_real();

// The run's per-process flags: whether VN_ENH_STAGE and VN_ENH_UNIT were applied.
void stage_env_reset();
