// The flow's screens: the intro's three scenes, the play-again menu, the car
// selection with its showroom scroll, and the drive out of the showroom.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "amiga/flow_amiga.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/replay.h"
#include "platform/res.h"
#include "platform/timer.h"
#include "port/flow.h"

namespace {

// The key codes below are compared with what wait_key and menu_key return. KEY_TIMEOUT takes the
// same -1 that marks a passed deadline, so a scene that ends with it ran its full length.
constexpr int KEY_ESC = 1;           // as menu_key gives it
constexpr int KEY_TIMEOUT = -1;
constexpr int KEY_ENTER = 13;
constexpr int KEY_UP = 0x4800;
constexpr int KEY_DOWN = 0x5000;
constexpr int DISSOLVE_STEPS = 8;
constexpr uint16_t SHAPE_OWN_X = 8;  // header word offsets
constexpr uint16_t SHAPE_OWN_Y = 10;

// The title car scene's picture slots: A 0..4, B 8..12, the car 16..48.
constexpr int SLOT_A = 0, SLOT_B = 8, SLOT_CAR = 16;
// The maxima must stay within the gaps between the slot bases: list A may not reach SLOT_B, nor
// list B SLOT_CAR. With 33 car pictures from 16 on, the array has 49 slots.
constexpr int INTRO_A_MAX = 5, INTRO_B_MAX = 5, INTRO_CAR_MAX = 33;
constexpr int INTRO_SLOTS = SLOT_CAR + INTRO_CAR_MAX;
// Compared after the count has gone up, so the car stands still for pictures 0 to 25 and rolls
// from the next frame on.
constexpr int INTRO_CAR_MOVES_AFTER = 25;
constexpr int16_t INTRO_STRIP_TOP = 100;
constexpr int16_t INTRO_STRIP_ROWS = 80;
constexpr int16_t INTRO_STRIP_MAX_W = 32;
constexpr int16_t INTRO_CAR_GONE_X = 319;

constexpr uint16_t PUB_HOLD_TICKS = 100;
constexpr uint16_t LOGO_FRAME_TICKS = 10;
constexpr int LOGO_SETTLED_FRAMES = 6;
constexpr uint16_t LOGO_HOLD_TICKS = 1000;
constexpr int16_t LOGO_LINE_ROW = 180;
constexpr int16_t LOGO_CLIP_RIGHT = 80;

constexpr uint16_t MENU_WAIT_TICKS = 12000;
constexpr int16_t AGAIN_ROWS[2] = {90, 100};
constexpr uint16_t DEMO_STEP_TICKS = 400;
constexpr int DRIVE_A_MAX = 3, DRIVE_B_MAX = 3, DRIVE_FRAMES_MAX = 20;
constexpr uint16_t DRIVE_MOVE_TICKS = 6;
constexpr uint16_t DRIVE_FRAME_TICKS = 30;
constexpr uint16_t DRIVE_HOLD_TICKS = 100;
constexpr int16_t SHOWROOM_GONE_X = 319;
constexpr size_t TEXT_CAP = 128;

// Read from DGROUP at each call instead of being kept, because run_game frees this buffer before a
// stage and stores a new one afterwards.
FarPtr work_buffer() { return dg_rfar(DG_WORK_BUF); }
FarPtr work_picture() { return gfx_buffer_bitmap(work_buffer()); }
FarPtr intro_archive() { return dg_rfar(DG_INTRO_ARCHIVE); }
int16_t own_x(FarPtr shape) { return int16_t(far_rw(far_add(shape, SHAPE_OWN_X))); }
int16_t own_y(FarPtr shape) { return int16_t(far_rw(far_add(shape, SHAPE_OWN_Y))); }

// Pictures of lists that were not filled are zero far pointers, which draw nothing.
void copy_own(FarPtr shape) {
    if (shape) blit_copy_own(shape);
}

// The clear acts on the selected target, so the selection has to come first. The work buffer stays
// selected on return, and callers draw into it straight away.
void select_work_cleared() {
    gfx_select_target(work_buffer());
    gfx_clear_clip(0);
}

// Horizontal clip bounds count bytes of eight pixels, so 0 to 40 spans 320 pixels; the vertical
// bounds count rows.
void full_screen_clip() { gfx_set_clip(GFX_SCREEN, 0, 40, 0, 200); }

// Waits until the deadline n ticks from now; the key, or -1.
int wait_key(uint16_t n) {
    // menu_key gives up at the current deadline, so it has to be set first.
    set_deadline(n);
    return menu_key();
}

// Dissolves the work buffer onto the screen, a step every `ticks`; a key ends it.
int dissolve_work(uint16_t ticks) {
    gfx_select_target(GFX_SCREEN);
    const FarPtr picture = work_picture();
    for (int step = 0; step < DISSOLVE_STEPS; ++step) {
        gfx_dissolve(picture, step);
        const int r = wait_key(ticks);
        if (r != KEY_TIMEOUT) return r;
    }
    return KEY_TIMEOUT;
}

// A name list of DGROUP into slots.
int find_dg_list(FarPtr archive, uint16_t list_off, FarPtr* out, int max) {
    char list[4 * INTRO_CAR_MAX + 1];
    dg_text(list_off, list, size_t(4 * max + 1));
    return flow_find_list(archive, list, out, max);
}

// Replaces the far pointer that intro_archive hands to the scenes, so pictures must be looked up
// again after each load.
void load_intro_archive(uint16_t name_off) {
    char name[TEXT_CAP];
    dg_text(name_off, name, sizeof name);
    dg_wfar(DG_INTRO_ARCHIVE, flow_load_archive(name, INTRO_ARCHIVE_FREE_PARAS));
}

// At least 1, since car_select divides by the count when it wraps the car number; at most
// FLOW_MAX_CARS, whatever the stored word says.
int car_count() { return std::max<int>(1, std::min<int>(dg_rw(DG_CAR_LIST_COUNT), FLOW_MAX_CARS)); }

}  // namespace

// -------------------------------------------------------------------- intro

int run_intro() {
    gfx_select_target(GFX_SCREEN);
    full_screen_clip();
    gfx_clear_screen(0);
    flow_song_play(DG_INTRO_TUNE);
    load_intro_archive(DG_INTRO_ARCHIVE1_NAME);
    replay_event("intro", 1);
    int r = intro_brelmont();
    if (r == KEY_TIMEOUT) {
        // This second archive serves both remaining scenes, so the logo scene loads nothing
        // itself.
        load_intro_archive(DG_INTRO_ARCHIVE2_NAME);
        replay_event("intro", 2);
        r = intro_vantora_car();
        if (r == KEY_TIMEOUT) {
            replay_event("intro", 3);
            r = intro_vantora_logo();
        }
    }
    flow_song_stop();
    gfx_select_target(GFX_SCREEN);
    full_screen_clip();
    return r;
}

// Composes the backgrounds in the work buffer, dissolves them in, then slides one picture over
// them directly on the screen. Returns the key that interrupted it or KEY_TIMEOUT.
int intro_brelmont() {
    const FarPtr archive = intro_archive();
    select_work_cleared();
    for (uint16_t name : DG_PUB_BACK_NAMES) blit_copy_own(flow_find_dg(archive, name));
    if (const int r = dissolve_work(1); r != KEY_TIMEOUT) return r;
    const FarPtr slide = flow_find_dg(archive, DG_PUB_SLIDE_NAME);
    // The slide moves right two pixels a tick on its own row and stops before its own x: with an
    // own x of 100, the last copy is at 98. An own x of zero or less draws nothing.
    for (int16_t x = 0; x < own_x(slide); x = int16_t(x + 2)) {
        blit_copy_clip_raw(slide, x, own_y(slide));
        const int r = wait_key(1);
        if (r != KEY_TIMEOUT) return r;
    }
    return wait_key(PUB_HOLD_TICKS);
}

// The car's pictures change while the scene stands still, then the whole scene accelerates to the
// left until it is off the screen. Each frame is built in the work buffer and copied to the screen
// at offset -d, so the pictures keep their own places in the buffer.
int intro_vantora_car() {
    const FarPtr archive = intro_archive();
    FarPtr slot[INTRO_SLOTS] = {};
    find_dg_list(archive, DG_INTRO_PICS_A, slot + SLOT_A, INTRO_A_MAX);
    find_dg_list(archive, DG_INTRO_PICS_B, slot + SLOT_B, INTRO_B_MAX);
    find_dg_list(archive, DG_INTRO_CAR_PICS, slot + SLOT_CAR, INTRO_CAR_MAX);

    select_work_cleared();
    blit_copy_own(flow_find_dg(archive, DG_CAR_SCENE_BACK_NAME));
    if (const int r = dissolve_work(10); r != KEY_TIMEOUT) return r;
    const FarPtr picture = work_picture();

    int16_t speed = 0, d = 0;
    int k = 0;
    bool moving = false, finished = false;
    for (;;) {
        gfx_select_target(work_buffer());
        uint16_t ticks = 4;
        if (moving) {
            // Both pictures follow the distance d before this frame's move. B changes with every
            // pixel, A with every fifth: at d = 7, B shows 7 % 5 = 2 and A shows 11 / 5 % 5 = 2.
            copy_own(slot[SLOT_B + d % 5]);
            copy_own(slot[SLOT_A + (d + 4) / 5 % 5]);
            // The speed is in sixteenths of a pixel per frame and is applied before it grows. The
            // first moves are 0, 0, 1, 1, 2 and 3 pixels, giving d = 0, 0, 1, 2, 4, 7; the 34th
            // takes d from 316 to 336 and ends the scene.
            d = int16_t(d + speed / 16);
            speed = int16_t(speed + 10);
            finished = d > INTRO_CAR_GONE_X;
        }
        // Once rolling, the car pictures still left are drawn one a frame over the A and B
        // pictures; after picture 32 only those two lists go on.
        if (!moving || k <= INTRO_CAR_MAX - 1) {
            copy_own(slot[SLOT_CAR + std::min(k, INTRO_CAR_MAX - 1)]);
            ++k;
            if (k > INTRO_CAR_MOVES_AFTER) moving = true;
            else ticks = 20;
        }
        gfx_select_target(GFX_SCREEN);
        gfx_set_clip(GFX_SCREEN, 0, 40, INTRO_STRIP_TOP, 200);
        // Moving the picture left uncovers columns at the right that still hold the last frame. A
        // strip 32 pixels wide is enough, as d grows by at most 20 a frame.
        if (d > 0)
            gfx_fill_rect(int16_t(GFX_W - d), INTRO_STRIP_TOP, std::min<int16_t>(d, INTRO_STRIP_MAX_W),
                          INTRO_STRIP_ROWS, 0);
        blit_copy_clip_raw(picture, int16_t(-d), 0);
        const int r = wait_key(ticks);
        if (r != KEY_TIMEOUT) return r;
        // Tested after drawing, so the last frame, with the picture wholly past the left edge,
        // still reaches the screen.
        if (finished) return KEY_TIMEOUT;
    }
}

// Advances the bounce by one frame. The speed v has 12 fraction bits, so 8192 moves p by two rows,
// and p uses the old v before a is added. Phase 0 runs until p passes zero, phase 1 swings around
// zero with shrinking speed, and phase 2 is rest, where further calls change nothing.
void logo_bounce_step(LogoBounce* s) {
    if (s->phase == 2) return;
    int16_t p = int16_t(s->p + int16_t(s->v >> 12));
    // Added as unsigned so that an overflow wraps instead of being undefined.
    int32_t v = int32_t(uint32_t(s->v) + uint32_t(int32_t(s->a)));
    if (s->phase == 0) {
        if (p > 0) {
            // The first time past zero, the speed is turned round and the acceleration becomes
            // seven times as strong the other way.
            v = int32_t(0u - uint32_t(v));
            s->a = int16_t(-7 * s->a);
            s->phase = 1;
        }
    } else {
        // The two positions lie on either side of the place (or one on it).
        if ((uint16_t(s->p) ^ uint16_t(p)) & 0x8000) {
            s->a = int16_t(-s->a);
            // The divisor grows at each crossing, which makes the swings die out. The starting q
            // must not be zero.
            v = v / s->q;
            ++s->q;
        }
        // Rest needs p exactly at zero and a speed below one row a frame (4096), so the logo comes
        // to rest at its own place without a jump.
        if (p == 0 && v > -3500 && v <= 3499) s->phase = 2;
    }
    s->p = p;
    s->v = v;
}

// Draws straight to the screen, moving the logo by s.p rows from its own place until
// logo_bounce_step reports rest. A key at any wait returns at once, leaving out the remaining
// pictures and the text line.
int intro_vantora_logo() {
    const FarPtr archive = intro_archive();
    const FarPtr logo = flow_find_dg(archive, DG_LOGO_NAME);
    gfx_select_target(GFX_SCREEN);
    gfx_set_clip(GFX_SCREEN, 0, LOGO_CLIP_RIGHT, 0, 200);
    LogoBounce s;
    while (s.phase != 2) {
        logo_bounce_step(&s);
        blit_copy_clip_raw(logo, own_x(logo), int16_t(own_y(logo) + s.p));
        const int r = wait_key(LOGO_FRAME_TICKS);
        if (r != KEY_TIMEOUT) return r;
    }
    // Six more frames at the resting place, 60 ticks in all, during which a key is still noticed.
    for (int i = 0; i < LOGO_SETTLED_FRAMES; ++i) {
        blit_copy_clip_raw(logo, own_x(logo), own_y(logo));
        const int r = wait_key(LOGO_FRAME_TICKS);
        if (r != KEY_TIMEOUT) return r;
    }
    for (uint16_t name : DG_LOGO_PIC_NAMES) blit_copy_own(flow_find_dg(archive, name));
    gfx_set_text_colours(15, 0);
    char line[TEXT_CAP];
    dg_text(DG_LOGO_LINE, line, sizeof line);
    draw_text_centered(line, LOGO_LINE_ROW);
    return wait_key(LOGO_HOLD_TICKS);
}

// -------------------------------------------------------------- play again

int play_again_menu() {
    gfx_select_target(GFX_SCREEN);
    gfx_clear_screen(0);
    char lines[2][TEXT_CAP];
    dg_text(DG_AGAIN_LINE1, lines[0], TEXT_CAP);
    dg_text(DG_AGAIN_LINE2, lines[1], TEXT_CAP);
    int selected = 0;
    for (;;) {
        for (int i = 0; i < 2; ++i) {
            // The highlighted line has the two colours swapped; both lines are redrawn each time
            // so that the old highlight goes.
            if (i == selected) gfx_set_text_colours(0, 15);
            else gfx_set_text_colours(15, 0);
            draw_text_centered(lines[i], AGAIN_ROWS[i]);
        }
        // Each redraw gives the player the whole wait again.
        replay_event("play-again");
        const int key = wait_key(MENU_WAIT_TICKS);
        switch (key) {
        case KEY_UP: selected = 0; break;
        case KEY_DOWN: selected = 1; break;
        case KEY_ENTER: dg_ww(DG_DEMO_MODE, 0); return selected;
        case KEY_ESC: return -1;
        case KEY_TIMEOUT: dg_ww(DG_DEMO_MODE, 1); return selected;
        default: break;
        }
    }
}

// ---------------------------------------------------------- car selection

namespace {

// Needs show_car to have shown car n last, because the drive takes its archive and background from
// the pointers stored there. The song plays on until the car has gone. Returns KEY_TIMEOUT for a
// demo choice and 0 for the player's.
int car_chosen(int n, int demo) {
    showroom_drive_away(n);
    dg_ww(DG_CAR_INDEX, uint16_t(n));
    dg_ww(DG_DEMO_CAR, uint16_t(demo));
    flow_song_stop();
    return demo ? KEY_TIMEOUT : 0;
}

}  // namespace

// Returns 0 when the player chose a car, 1 for Escape and KEY_TIMEOUT when the choice was made by
// running out of time or by the demo.
int car_select() {
    gfx_select_target(GFX_SCREEN);
    full_screen_clip();
    gfx_clear_screen(0);
    flow_song_play(DG_CARS_TUNE);
    show_car(0, 0);
    int n = 0;
    for (;;) {
        const int count = car_count();
        set_deadline(MENU_WAIT_TICKS);
        // Drops keys pressed during the scroll, which would otherwise act on a car the player had
        // not yet seen.
        kbd_flush();
        replay_event("select");
        int key = KEY_TIMEOUT;
        if (dg_rw(DG_DEMO_MODE)) {
            // The demo moves on 5 to 8 cars. If no key comes, key is still KEY_TIMEOUT afterwards
            // and the car then shown is taken.
            const int steps = int(crt_rand() & 3) + 5;
            for (int i = 0; i < steps; ++i) {
                key = wait_key(DEMO_STEP_TICKS);
                if (key != KEY_TIMEOUT) {
                    // The key that ends the demo is not lost: the switch below acts on it, so
                    // Enter takes the car on show.
                    dg_ww(DG_DEMO_MODE, 0);
                    break;
                }
                n = (n + 1) % count;
                show_car(n, -1);
            }
        } else {
            key = menu_key();
        }
        switch (key) {
        case KEY_TIMEOUT: return car_chosen(n, 1);
        case KEY_ESC: flow_song_stop(); return 1;
        case KEY_ENTER: return car_chosen(n, 0);
        case KEY_UP:
            n = (n + 1) % count;
            show_car(n, -1);
            break;
        case KEY_DOWN:
            // Adding count before the 1 is taken off keeps the left side of % from going negative:
            // with 5 cars, 0 becomes 4.
            n = (n + count - 1) % count;
            show_car(n, 1);
            break;
        default: break;
        }
    }
}

namespace {

// Stops at SHOWROOM_ROWS, so scrolling and car copies leave the rows below, as on the screen
// before, untouched.
void showroom_clip() { gfx_set_clip(GFX_SCREEN, 0, 40, 0, SHOWROOM_ROWS); }

// One row step of the showroom window, one tick long.
void scroll_step(int direction, FarPtr shape, int16_t row) {
    showroom_clip();
    // Set before the scroll, so the tick includes the time spent drawing.
    set_deadline(1);
    // The two directions start at opposite ends of the window and step by plus or minus 40 bytes,
    // one screen row.
    if (direction < 0) gfx_scroll_window(0, 0, 40, SHOWROOM_ROWS - 1, 40, shape, row);
    else gfx_scroll_window(0, SHOWROOM_ROWS - 1, 40, SHOWROOM_ROWS - 1, -40, shape, row);
    wait_deadline();
}

}  // namespace

// A direction of 0 shows the car at once; otherwise the old picture scrolls out first and the new
// one in, each taking SHOWROOM_ROWS ticks. The archive and background pointers are stored for
// showroom_drive_away.
void show_car(int n, int direction) {
    gfx_select_target(GFX_SCREEN);
    if (direction != 0)
        for (int i = 0; i < SHOWROOM_ROWS; ++i) scroll_step(direction, 0, 0);

    char name[SHOWROOM_NAME_MAX + 1];
    flow_showroom_name(n, name);
    const FarPtr archive = flow_load_archive(name, SHOWROOM_ARCHIVE_FREE_PARAS);
    dg_wfar(DG_SHOWROOM_ARCHIVE, archive);
    const FarPtr back = flow_find_dg(archive, DG_SHOWROOM_BACK_NAME);
    dg_wfar(DG_SHOWROOM_BACK, back);
    const FarPtr panel = flow_find_dg(archive, DG_SHOWROOM_PANEL_NAME);
    const FarPtr picture = flow_find_dg(archive, DG_SHOWROOM_CAR_NAME);

    select_work_cleared();
    blit_copy_own(back);
    blit_copy_own(picture);
    gfx_select_target(GFX_SCREEN);
    showroom_clip();
    const FarPtr work = work_picture();
    if (direction == 0) {
        blit_copy_own(work);
    } else if (direction < 0) {
        // The rows go in starting from the edge that leads the movement: top row first here,
        // bottom row first for the other direction.
        for (int16_t row = 0; row < SHOWROOM_ROWS; ++row) scroll_step(direction, work, row);
    } else {
        for (int16_t row = SHOWROOM_ROWS - 1; row >= 0; --row) scroll_step(direction, work, row);
    }
    // The panel is drawn under the full clip, as the showroom clip would cut off whatever lies
    // below the window.
    full_screen_clip();
    blit_copy_own(panel);
}

// Reads two numbers and then three picture lists. If either number is missing, both become 0, and
// lists the text does not reach stay as the reset left them.
void showroom_read_anim(FlowText* t, ShowroomAnim* a) {
    *a = ShowroomAnim{};
    if (flow_text_scan_2d(t, &a->frames, &a->move_after) < 2) {
        a->frames = 0;
        a->move_after = 0;
        // The lists start on the second line, whatever the first one holds.
        const auto line_end = t->bytes.begin() + std::ptrdiff_t(std::min(t->pos, t->bytes.size()));
        if (std::find(t->bytes.begin(), line_end, '\n') == line_end) {
            char rest[TEXT_CAP];
            while (flow_text_gets(rest, sizeof rest, t) && !std::strchr(rest, '\n')) {}
        }
    }
    struct Line {
        char* buf;
        int size;
    };
    const Line lines[3] = {{a->list_a, 29}, {a->list_b, 29}, {a->frame_list, 129}};
    for (const Line& l : lines) {
        if (!flow_text_gets(l.buf, l.size, t)) break;
        flow_line_end(l.buf, size_t(l.size));
    }
}

// Works out the whole drive without drawing. With frames and move_after both 0 there is one
// standing step and 34 moving ones, 35 in all, the last at x = 336.
std::vector<DriveAwayStep> showroom_schedule(int16_t frames, int16_t move_after, int count_a,
                                             int count_b, int count_frames) {
    std::vector<DriveAwayStep> steps;
    int16_t x = 0, v = 0;
    int k = 0;
    bool moving = false, finished = false;
    while (!finished) {
        DriveAwayStep s;
        if (moving) {
            // The picture numbers follow x before this step's move. A number beyond the loaded
            // count is left unset, so a short list skips a picture instead of reading past its
            // end.
            if (x % 3 < count_b) s.pic_b = x % 3;
            if ((x + 4) / 5 % 3 < count_a) s.pic_a = (x + 4) / 5 % 3;
            s.ticks = DRIVE_MOVE_TICKS;
            x = int16_t(x + (v >> 4));
            finished = x > SHOWROOM_GONE_X;
            v = int16_t(v + 10);
        }
        // While car frames remain, a moving step shows one too and lasts 30 ticks in place of 6.
        if (!moving || k < frames) {
            if (k < count_frames) s.frame = k;
            s.ticks = DRIVE_FRAME_TICKS;
            ++k;
            // Tested after the count, so even a move_after of 0 gives one standing step first.
            if (k >= move_after) moving = true;
        }
        s.x = x;
        steps.push_back(s);
    }
    return steps;
}

// Plays the schedule for car n from the archive show_car loaded. A missing animation file is
// fatal. The background is drawn into the work buffer once, and each step's pictures are laid over
// what earlier steps left there.
void showroom_drive_away(int n) {
    char car[TEXT_CAP], file[TEXT_CAP + 4];
    flow_car_name(n, car, sizeof car);
    std::snprintf(file, sizeof file, "%s.ss", car);
    FlowText t;
    if (!flow_text_open(&t, file)) {
        char msg[TEXT_CAP];
        dg_text(DG_MSG_NO_ANIMATION, msg, sizeof msg);
        fatal("%s", msg);
    }
    ShowroomAnim anim;
    showroom_read_anim(&t, &anim);
    flow_text_close(&t);

    const FarPtr archive = dg_rfar(DG_SHOWROOM_ARCHIVE);
    FarPtr a[DRIVE_A_MAX] = {}, b[DRIVE_B_MAX] = {}, frame[DRIVE_FRAMES_MAX] = {};
    const int count_a = flow_find_list(archive, anim.list_a, a, DRIVE_A_MAX);
    const int count_b = flow_find_list(archive, anim.list_b, b, DRIVE_B_MAX);
    const int count_frames = flow_find_list(archive, anim.frame_list, frame, DRIVE_FRAMES_MAX);

    select_work_cleared();
    blit_copy_own(dg_rfar(DG_SHOWROOM_BACK));
    const FarPtr work = work_picture();
    for (const DriveAwayStep& s :
         showroom_schedule(anim.frames, anim.move_after, count_a, count_b, count_frames)) {
        gfx_select_target(work_buffer());
        if (s.pic_b >= 0) blit_copy_own(b[s.pic_b]);
        if (s.pic_a >= 0) blit_copy_own(a[s.pic_a]);
        if (s.frame >= 0) blit_copy_clip_own(frame[s.frame]);
        // Set once the picture is composed, so the step's time covers the copy to the screen.
        set_deadline(s.ticks);
        showroom_clip();
        gfx_select_target(GFX_SCREEN);
        blit_copy_clip_raw(work, int16_t(-s.x), 0);
        wait_deadline();
    }
    full_screen_clip();
    set_deadline(DRIVE_HOLD_TICKS);
    wait_deadline();
}
