// The run of the game, the stage loop and the results screen.
#include "port/flow_stage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "amiga/flow_amiga.h"
#include "enhanced/enhanced.h"
#include "platform/cli.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/keybind.h"
#include "platform/replay.h"
#include "platform/res.h"
#include "platform/timer.h"
#include "port/flow.h"
#include "port/scene.h"
#include "port/sim.h"
#include "port/sim_amiga.h"

namespace {

// Whether VN_ENH_STAGE and VN_ENH_UNIT have been applied in this process.
bool stage_env_applied = false;
bool unit_env_applied = false;

constexpr uint16_t ROAD_CLEAR_COLOUR = 8;
constexpr uint16_t WORK_BUF_BYTES = 40;
constexpr uint16_t WORK_BUF_ROWS = 200;
constexpr uint16_t ALL_PLANES = 0x0F;
constexpr int DISSOLVE_STEPS = 8;
constexpr uint16_t RESULTS_SCROLL_TICKS = 15;
constexpr uint16_t RESULTS_TEXT_DELAY_TICKS = 50;
constexpr uint16_t RESULTS_LINE_PAUSE_TICKS = 100;
constexpr int16_t RESULTS_WINDOW_TOP = 176;
constexpr int RESULTS_LINE_ROWS = 8;
// Text rows are eight high, so the 200-row buffer holds 25 lines.
constexpr int RESULTS_MAX_LINES = WORK_BUF_ROWS / RESULTS_LINE_ROWS;
constexpr size_t NAME_CAP = 64;
constexpr size_t LINE_CAP = 64;

// Limits the stored number so that it can index the per-stage tables, whatever DG_STAGE holds.
uint16_t current_stage() { return std::min<uint16_t>(dg_rw(DG_STAGE), STAGE_LAST); }

// The car's data file "%s.bin", read over the car record when it exists.
void load_car_record(const char* car) {
    char file[NAME_CAP + 8];
    std::snprintf(file, sizeof file, "%s.bin", car);
    std::FILE* f = flow_fopen_game(file, false, "rb");
    // Without the file, the record in DGROUP stays as it is; a short file replaces just its first
    // bytes.
    if (!f) return;
    uint8_t record[CAR_RECORD_SIZE];
    const size_t got = std::fread(record, 1, sizeof record, f);
    std::fclose(f);
    for (size_t i = 0; i < got; ++i) dg_wb(uint16_t(DG_CAR + i), record[i]);
}

// Loads the three road archives, then the archive and record of the car in DG_CAR_INDEX. The far
// pointers go to DGROUP, one word pair for each archive.
void load_stage_files_real() {
    const uint16_t road_archives[3] = {DG_ROAD_ARCHIVE_1, DG_ROAD_ARCHIVE_2, DG_ROAD_ARCHIVE_3};
    for (int i = 0; i < 3; ++i) {
        char name[NAME_CAP];
        dg_text(DG_ROAD_ARCHIVE_NAMES[i], name, sizeof name);
        dg_wfar(road_archives[i], flow_load_archive(name, ROAD_ARCHIVE_FREE_PARAS[i]));
    }
    char car[NAME_CAP], file[NAME_CAP + 8];
    flow_car_name(dg_rw(DG_CAR_INDEX), car, sizeof car);
    std::snprintf(file, sizeof file, "%s.pes", car);
    dg_wfar(DG_CAR_ARCHIVE, flow_load_archive(file, CAR_ARCHIVE_FREE_PARAS));
    load_car_record(car);
}

// These two wrappers give the calls the plain no-argument form that StageCalls needs. The clear
// fills the selected target, so select_road_buffer has to run before it.
void clear_road_buffer_real() { gfx_clear_clip(ROAD_CLEAR_COLOUR); }
// The number is dropped; the call is made to move the generator on once a frame.
void stir_random_real() { rand8(); }

FarPtr work_buffer() { return dg_rfar(DG_WORK_BUF); }

// Dissolves the work buffer onto the screen in 8 steps, each shown at once.
void dissolve_work_buffer() {
    gfx_select_target(GFX_SCREEN);
    const FarPtr bitmap = gfx_buffer_bitmap(work_buffer());
    for (int step = 0; step < DISSOLVE_STEPS; ++step) {
        gfx_dissolve(bitmap, step);
        // No deadline is waited for here, so each step has to be presented explicitly or just the
        // last would be seen.
        host_present_now();
    }
}

void clear_work_buffer() {
    gfx_select_target(work_buffer());
    gfx_clear_clip(0);
}

// Applies VN_ENH_UNIT once per process: the car starts that many segments
// further on, unless that would put the look-ahead at or past the stage's end.
void apply_unit_env() {
    if (unit_env_applied) return;
    const char* text = std::getenv("VN_ENH_UNIT");
    if (!text) return;
    // Set before the value is checked, so an unusable number also uses up the one attempt.
    unit_env_applied = true;
    const int units = cli_int(text);
    if (units < 0) return;
    const uint32_t seg = dg_rw(DG_ROAD_SEG);
    // Finds the end by scanning the road bytes from the start position. The scan stops at 0x10000
    // if there is no end byte. With seg 1000 and end 1500, the start moves just if 1000 + units +
    // SIM_LOOKAHEAD_SEGS is below 1500.
    uint32_t end = seg;
    while (end <= 0xFFFF && dg_rb(uint16_t(end)) != ROAD_END_BYTE) ++end;
    if (seg + uint32_t(units) + SIM_LOOKAHEAD_SEGS >= end) return;
    dg_ww(DG_ROAD_SEG, uint16_t(seg + uint32_t(units)));
}

// One frame of driving, in the game's order.
void stage_frame() {
    const StageCalls& c = stage_calls;
    c.host_frame_begin();
    c.snapshot_sim_state();
    c.project_road_main();
    c.project_road_mirror();
    c.select_road_buffer();
    c.clear_road_buffer();
    c.fill_scenery_above_road();
    c.draw_road_main();
    c.draw_mirror_background();
    c.draw_road_mirror();
    c.draw_buffer_overlays();
    c.present_road_buffer();
    c.enh_frame();
    c.draw_dashboard_dynamic();
    c.enh_gear_box();
    c.stir_random();
}

// The crash: 20 seconds on the clock and a car lost. True when it was the last.
bool stage_crash() {
    const StageCalls& c = stage_calls;
    replay_event("crash");
    snd_stop_all();
    dg_wb(DG_CLOCK_RUNNING, 0);
    // Added in 32 bits and limited, so a penalty near the top of the word cannot wrap round to a
    // short time.
    dg_ww(DG_ELAPSED, uint16_t(std::min<uint32_t>(uint32_t(dg_rw(DG_ELAPSED)) + CRASH_PENALTY, SIM_ELAPSED_MAX)));
    c.snapshot_sim_state();
    c.enh_crash_sequence();
    dg_ww(DG_LIVES, uint16_t(dg_rw(DG_LIVES) - 1));
    // Read as signed, so a count already at 0, which becomes 65535 here, counts as -1 and also
    // ends the run.
    if (dg_rs(DG_LIVES) <= 0) {
        const FarPtr mask = dg_rfar(DG_GAME_OVER_MASK);
        c.enh_cover_sprite(mask);
        c.select_screen();
        // The AND with the mask clears the picture's outline on the screen; the OR then fills it
        // in. The other order would wipe out parts of the picture.
        blit_and_own(mask);
        blit_or_own(dg_rfar(DG_GAME_OVER_PIC));
        if (!dg_rw(DG_DEMO_MODE)) replay_event("game-over");
        c.wait_fire_button();
        return true;
    }
    c.reset_car_state();
    c.enh_life_reset();
    // snd_stop_all silenced the engine as well, so its loop has to be started again for the next
    // life.
    snd_set_loop(far_make(MEM_DGROUP_SEG, DG_ENGINE_SOUND));
    return false;
}

// The finish, once the car has stopped.
void stage_finish() {
    const StageCalls& c = stage_calls;
    snd_stop_all();
    const uint16_t start = dg_rw(uint16_t(DG_STAGE_STARTS + 2 * current_stage()));
    dg_ww(DG_STAGE_DISTANCE, uint16_t(dg_rw(DG_ROAD_SEG) - SIM_LEAD_IN_SEGS - start));
    if (dg_rw(DG_STAGE) == STAGE_LAST) {
        // Called before the ending takes over the screen. stage_leave calls it again, so it has to
        // bear a second call.
        c.enh_stage_end();
        c.flow_ending_song(1);
        c.dealership_ending();
        c.flow_ending_song(0);
    }
}

// Undoes what entering the stage set up; run_stage comes through here whether the stage was
// finished, lost or left.
void stage_leave() {
    kb_set_active(false);
    snd_stop_all();
    stage_calls.enh_stage_end();
    for (uint16_t handle : {DG_GEARBOX_BUF, DG_DASH_BUF, DG_ROAD_BUF})
        gfx_free_buffer(far_make(GFX_CODE_SEG, dg_rw(handle)));
    timer_set_driving_isr(nullptr);
    timer_restore();
}

// Draws one line of the results into the work buffer, unless it is empty.
void results_line(const char* text) {
    if (!text[0]) return;
    const uint16_t row = dg_rw(DG_RESULTS_ROW);
    gfx_draw_text(text, 0, int16_t(row));
    dg_ww(DG_RESULTS_ROW, uint16_t(row + RESULTS_LINE_ROWS));
    dg_ww(DG_RESULTS_LINES, uint16_t(dg_rw(DG_RESULTS_LINES) + 1));
}

void results_dg_line(uint16_t table_entry) {
    char text[LINE_CAP];
    // The table holds offsets of texts, not the texts, so the word is read first and then
    // followed.
    dg_text(dg_rw(table_entry), text, sizeof text);
    results_line(text);
}

}  // namespace

// Fills the table with the game's own functions. Stage code calls through it, so an entry can be
// exchanged without touching the loop.
StageCalls stage_calls_real() {
    StageCalls c;
    c.load_stage_files = load_stage_files_real;
    c.run_stage = run_stage;
    c.stage_results = stage_results;
    c.stage_init_road_ptr = stage_init_road_ptr;
    c.reset_car_state = reset_car_state;
    c.stage_enter_install_isr = stage_enter_install_isr;
    c.select_screen = select_screen;
    c.sim_amiga_stage_begin = sim_amiga_stage_begin;
    c.enh_stage_begin = enh_stage_begin;
    c.enh_stage_end = enh_stage_end;
    c.host_frame_begin = host_frame_begin;
    c.snapshot_sim_state = snapshot_sim_state;
    c.project_road_main = project_road_main;
    c.project_road_mirror = project_road_mirror;
    c.select_road_buffer = select_road_buffer;
    c.clear_road_buffer = clear_road_buffer_real;
    c.fill_scenery_above_road = fill_scenery_above_road;
    c.draw_road_main = draw_road_main;
    c.draw_mirror_background = draw_mirror_background;
    c.draw_road_mirror = draw_road_mirror;
    c.draw_buffer_overlays = draw_buffer_overlays;
    c.present_road_buffer = present_road_buffer;
    c.enh_frame = enh_frame;
    c.draw_dashboard_dynamic = draw_dashboard_dynamic;
    c.enh_gear_box = enh_gear_box;
    c.stir_random = stir_random_real;
    c.enh_crash_sequence = enh_crash_sequence;
    c.enh_cover_sprite = enh_cover_sprite;
    c.enh_life_reset = enh_life_reset;
    c.wait_fire_button = wait_fire_button;
    c.dealership_ending = dealership_ending;
    c.flow_ending_song = flow_ending_song;
    c.flow_song_play = flow_song_play;
    c.flow_song_stop = flow_song_stop;
    return c;
}

// Filled at start-up from function addresses alone, so it depends on no other global. The users
// hold references to it, not copies, and a changed entry takes effect at its next call.
StageCalls stage_calls = stage_calls_real();

// Lets the next run_game and run_stage apply both variables again within the same process.
void stage_env_reset() {
    stage_env_applied = false;
    unit_env_applied = false;
}

// Accepts a bare file name: an empty name, any with \"..\" in it, and any with a slash, backslash
// or colon are refused. \"a..b\" is refused too, though it names no parent directory.
bool stage_plain_file_name(const char* name) {
    if (!name[0] || std::strstr(name, "..")) return false;
    return !std::strpbrk(name, "/\\:");
}

// Seconds over par in twelfths, negative when faster: 130 against 120 gives 120, and 110 against
// 120 gives -120. The unsigned steps wrap at 16 bits, so more than 2730 seconds over par no longer
// comes out positive.
int16_t stage_time_margin(uint16_t elapsed_s, uint16_t par_s) {
    return int16_t(uint16_t(uint16_t(elapsed_s - par_s) * 12u));
}

// Below 100 the points are base * 10000 plus 100 - a; from there on they fall as 1 / a. With base
// 5, a = -120 gives 50220, a = 100 gives 50000 and a = 200 gives 25000. The divisor is thus at
// least 100.
int32_t stage_points(int16_t a, int16_t base, bool demo) {
    if (demo) return 0;
    // In 64 bits, because a base above 2147 times a million does not fit in 32.
    const int64_t wide = int64_t(base) * 1000000;
    const int64_t points = a < 100 ? (100 - a) + wide / 100 : wide / a;
    return int32_t(points);
}

// Replaces distance by average speed and twelfths of a second by whole seconds, in place, so it
// must run exactly once per stage. A distance of 4000 in 3600 twelfths becomes speed 100 and 300
// seconds.
void stage_average_speed() {
    uint16_t elapsed = dg_rw(DG_ELAPSED);
    // Avoids a division by zero; the time stored below is still 0.
    if (elapsed == 0) elapsed = 1;
    const int32_t distance = dg_rs(DG_STAGE_DISTANCE);
    dg_ww(DG_STAGE_DISTANCE, uint16_t(distance * 90 / int32_t(elapsed)));
    dg_ww(DG_ELAPSED, uint16_t(elapsed / 12));
}

// The lower bound of each class is included: 96 to 105 is class 1, and 50 to 65 is class 3.
// results_text ends the run for SLOWEST_CLASS.
int results_speed_class(int16_t v) {
    if (v >= 106) return 0;
    if (v >= 96) return 1;
    if (v >= 66) return 2;
    if (v >= 50) return 3;
    return SLOWEST_CLASS;
}

// The middle case exists for the singular: 119 gives 1 minute and 59 seconds, 120 gives 2 minutes
// and 00 seconds. Below 60 no minutes are shown.
void results_time_text(uint16_t t, char* out, size_t cap) {
    if (t > 119)
        std::snprintf(out, cap, "you %2d minutes and %02d seconds.", t / 60, t % 60);
    else if (t >= 60)
        std::snprintf(out, cap, "you %2d minute and %02d seconds.", 1, t % 60);
    else
        std::snprintf(out, cap, "you %2d seconds.", t);
}

// Plays stages in order until one is lost or left, the average speed is too low or the last is
// done. Leaving clears the score; the other endings keep it.
int run_game() {
    // The showroom archive's name, as the DOS showroom leaves it: the results
    // screen needs it even when the showroom was not shown.
    char showroom[SHOWROOM_NAME_MAX + 1];
    flow_showroom_name(dg_rw(DG_CAR_INDEX), showroom);

    dg_ww(DG_RUN_OVER, 0);
    dg_ww(DG_LIVES, RUN_LIVES);
    dg_wd(DG_SCORE, 0);
    const bool demo = dg_rw(DG_DEMO_MODE) != 0;
    // A demo plays just the last stage, as finishing that one ends the run.
    dg_ww(DG_STAGE, demo ? STAGE_LAST : 0);
    if (!stage_env_applied) {
        if (const char* text = std::getenv("VN_ENH_STAGE")) {
            const int s = cli_int(text);
            // A number out of range leaves the flag clear, so the variable is looked at again in
            // the next run.
            if (s >= 0 && s <= STAGE_LAST) {
                dg_ww(DG_STAGE, uint16_t(s));
                stage_env_applied = true;
            }
        }
    }

    for (;;) {
        const uint16_t s = current_stage();
        dg_ww(DG_PAR_TIME, dg_rw(uint16_t(DG_PAR_TIMES + 2 * s)));
        dg_ww(DG_STAGE_VALUE, dg_rw(uint16_t(DG_STAGE_VALUES + 2 * s)));
        stage_calls.load_stage_files();
        delay_ticks(STAGE_START_DELAY_TICKS);

        // The work buffer does not exist while a stage runs, so stage code must not draw into it.
        // The new one may lie elsewhere, hence the fresh pointer after the stage.
        gfx_free_buffer(work_buffer());
        const int result = stage_calls.run_stage();
        dg_wfar(DG_WORK_BUF, gfx_create_buffer(WORK_BUF_BYTES, WORK_BUF_ROWS, ALL_PLANES));

        // Has to come before the scoring, since stage_time_margin takes seconds.
        stage_average_speed();
        // run_stage restored the timer on leaving, so the menu timer goes in before the delays and
        // deadlines of the results.
        timer_install_menu();

        if (result != STAGE_FINISHED) {
            if (result == STAGE_LEFT) {
                dg_wd(DG_SCORE, 0);
                return RUN_ABANDONED;
            }
            // Dissolving an empty buffer fades the last stage picture to colour 0.
            clear_work_buffer();
            dissolve_work_buffer();
            return RUN_OVER;
        }

        const int32_t points = stage_points(stage_time_margin(dg_rw(DG_ELAPSED), dg_rw(DG_PAR_TIME)),
                                            dg_rs(uint16_t(DG_BASE_POINTS + 2 * s)), dg_rw(DG_DEMO_MODE) != 0);
        dg_wd(DG_SCORE, dg_rd(DG_SCORE) + uint32_t(points));

        // The last stage has no results screen; stage_finish has already shown its ending.
        if (s >= STAGE_LAST) return RUN_OVER;
        stage_calls.stage_results(points);
        // results_text sets this word when the average speed falls in the slowest class.
        if (dg_rw(DG_RUN_OVER)) return RUN_OVER;
        dg_ww(DG_STAGE, uint16_t(s + 1));
    }
}

// Sets up the stage, then draws a frame and looks at the drive state until an outcome is reached.
// apply_unit_env needs the road position that stage_init_road_ptr sets, so it follows it.
int run_stage() {
    const StageCalls& c = stage_calls;
    c.stage_init_road_ptr();
    apply_unit_env();
    c.reset_car_state();
    c.stage_enter_install_isr();
    c.select_screen();

    // Rows 0 to 18 are outside the clip and keep what they show.
    gfx_set_clip(GFX_SCREEN, 0, 40, 19, 200);
    gfx_clear_clip(ROAD_CLEAR_COLOUR);
    blit_copy_own(dg_rfar(DG_STAGE_START_PIC));
    blit_copy_own(dg_rfar(DG_STAGE_START_PIC2));

    dg_ww(DG_ELAPSED, 0);
    kb_set_active(true);
    c.sim_amiga_stage_begin();
    c.enh_stage_begin();

    int result = STAGE_FINISHED;
    bool first_frame = true, finishing = false;
    for (;;) {
        stage_frame();
        if (first_frame) {
            first_frame = false;
            replay_event_when_presented("stage", int(dg_rw(DG_STAGE)));
        }
        // The finishing state lasts for many frames while the car slows down; the flag reports it
        // once.
        if (!finishing && dg_rb(DG_DRIVE_STATE) == DRIVE_FINISHING) {
            finishing = true;
            replay_event("finish");
        }
        // A demo past its time counts as left, which makes run_game clear the score.
        if (dg_rw(DG_DEMO_MODE) && dg_rw(DG_ELAPSED) > DEMO_TIME_LIMIT) {
            result = STAGE_LEFT;
            break;
        }
        const uint8_t state = dg_rb(DG_DRIVE_STATE);
        if (state == DRIVE_DRIVING) continue;
        if (state == DRIVE_QUIT) {
            result = STAGE_LEFT;
            break;
        }
        if (state == DRIVE_FINISHING) {
            // The stage goes on being drawn until the car has stopped; the distance is taken after
            // that.
            if (dg_rw(DG_SPEED) != 0) continue;
            stage_finish();
            result = STAGE_FINISHED;
            break;
        }
        // Any state other than driving, quitting or finishing counts as a crash. With lives left,
        // the loop goes on with the reset car.
        if (stage_crash()) {
            result = STAGE_LOST;
            break;
        }
    }
    stage_leave();
    return result;
}

// Shows the pictures, then the scrolling text, and waits for a key. DG_STAGE still names the stage
// just finished, so its own picture is used.
void stage_results(int32_t points) {
    // Set afresh each time, because a key during an earlier scroll leaves it at 1.
    dg_ww(DG_SCROLL_STEP, RESULTS_SCROLL_TICKS);
    stage_calls.flow_song_play(DG_RESULTS_TUNE);
    dg_ww(DG_LIVES, uint16_t(dg_rw(DG_LIVES) + LIVES_PER_RESULTS));

    char name[NAME_CAP];
    dg_text(DG_SHOWROOM_ARCHIVE_NAME, name, SHOWROOM_NAME_MAX + 1);
    const FarPtr showroom = flow_load_archive(name, SHOWROOM_ARCHIVE_FREE_PARAS);
    dg_text(DG_RESULTS_ARCHIVE_NAME, name, sizeof name);
    const FarPtr results = flow_load_archive(name, RESULTS_ARCHIVE_FREE_PARAS);
    const FarPtr p1 = flow_find_dg(showroom, DG_RESULTS_PIC1);
    const FarPtr p2 = flow_find_dg(results, DG_RESULTS_PIC2);
    const FarPtr p3 = flow_find_dg(results, dg_rw(uint16_t(DG_STAGE_PIC_NAMES + 2 * current_stage())));

    clear_work_buffer();
    gfx_set_clip(GFX_SCREEN, 0, 40, 0, 200);
    dissolve_work_buffer();
    // dissolve_work_buffer left the screen selected, so the buffer has to be selected again before
    // the pictures are drawn.
    gfx_select_target(work_buffer());
    blit_copy_own(p2);
    blit_copy_own(p3);
    blit_copy_own(p1);
    dissolve_work_buffer();

    results_text(points);
    replay_event("results");
    getkey_wait();
    // results_scroll narrowed the clip to the bottom rows; without this the clear would reach no
    // further.
    gfx_set_clip(GFX_SCREEN, 0, 40, 0, 200);
    gfx_clear_screen(0);
    stage_calls.flow_song_stop();
}

// Writes all lines into the work buffer first, then scrolls them in. DG_STAGE_DISTANCE and
// DG_ELAPSED must already hold the speed and the seconds from stage_average_speed.
void results_text(int32_t points) {
    gfx_set_text_colours(15, 0);
    clear_work_buffer();
    dg_ww(DG_RESULTS_ROW, 0);
    dg_ww(DG_RESULTS_LINES, 0);
    const uint16_t k = uint16_t(crt_rand() % COMMENTS_PER_CLASS);
    const int16_t v = dg_rs(DG_STAGE_DISTANCE);
    const int cls = results_speed_class(v);
    // Set before the text is built, because the closing comment depends on it.
    if (cls == SLOWEST_CLASS) dg_ww(DG_RUN_OVER, 1);
    delay_ticks(RESULTS_TEXT_DELAY_TICKS);

    // The table is split by speed class, with word entries inside each class. The second line of
    // the same comment lies COMMENT_SECOND_LINE bytes further on, so the two lines belong
    // together.
    const uint16_t first = uint16_t(DG_COMMENTS + cls * COMMENT_CLASS_STRIDE + 2 * k);
    results_dg_line(first);
    results_dg_line(uint16_t(first + COMMENT_SECOND_LINE));
    char text[LINE_CAP];
    std::snprintf(text, sizeof text, "Your average speed was %d and it took", v);
    results_line(text);
    results_time_text(dg_rw(DG_ELAPSED), text, sizeof text);
    results_line(text);
    results_line("That kind of time is worth");
    std::snprintf(text, sizeof text, "%ld points.", long(points));
    results_line(text);
    // This comment is left out when the run is over.
    if (!dg_rw(DG_RUN_OVER)) results_dg_line(uint16_t(DG_CLOSING_COMMENTS + 2 * (crt_rand() % COMMENTS_PER_CLASS)));
    dg_text(DG_RESULTS_LAST_LINE, text, sizeof text);
    results_line(text);

    results_scroll();
}

void results_scroll() {
    gfx_select_target(GFX_SCREEN);
    gfx_set_clip(GFX_SCREEN, 0, 40, RESULTS_WINDOW_TOP, 200);
    const FarPtr bitmap = gfx_buffer_bitmap(work_buffer());
    // At most 25 lines, so the last position, for i = 24, is row 0 and does not go negative.
    const int lines = std::min<int>(dg_rw(DG_RESULTS_LINES), RESULTS_MAX_LINES);
    for (int i = 0; i < lines; ++i) {
        // Line i ends with its top at row 192: the first moves the bitmap from row 199 up to 192,
        // the second from 191 to 184. The window from 176 to 200 thus shows the latest three
        // lines.
        const int b = 191 - RESULTS_LINE_ROWS * i;
        for (int y = b + RESULTS_LINE_ROWS; y > b; --y) {
            set_deadline(dg_rw(DG_SCROLL_STEP));
            // A key ends the current wait and cuts the later steps from 15 ticks to 1, so a line
            // takes 8 ticks instead of 120. The pause after each line stays the same.
            if (menu_key() != -1) dg_ww(DG_SCROLL_STEP, 1);
            blit_copy_clip_hot(bitmap, 0, int16_t(y));
        }
        delay_ticks(RESULTS_LINE_PAUSE_TICKS);
    }
}
