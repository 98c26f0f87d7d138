// The cockpit's moving parts: the radar detector, the turned steering wheel
// and its marker (drawn over a saved background), the instruments (needles, or
// digits and bars) and the gear box with its stick. The instruments and the
// gear box are composed off screen and copied only when the simulation marks
// them dirty.
#include <cstdint>

#include "platform/gfx.h"
#include "platform/mem.h"
#include "platform/timer.h"
#include "port/scene.h"
#include "port/sim.h"

namespace {

// Step n covers 16 segments, so picture 4 serves a distance of 64 segments and everything beyond
// it.
constexpr int RADAR_STEP_LAST = 4;               // the farthest distance picture
constexpr uint16_t CAR_SLOW_NEEDLE = 2;          // this car's speed needle starts at 18 mph
constexpr uint8_t SLOW_NEEDLE_OFFSET = 18;
constexpr int NEEDLE_COLOUR = 255;
constexpr uint8_t SPEED_BAR_MAX = 86;
constexpr uint16_t RPM_BAR_MAX = 7200;
constexpr uint16_t RPM_DIGITS_MAX = 9999;
constexpr int16_t DIGIT_Y = 32;
constexpr int16_t SPEED_HUNDREDS_X = 76;          // screen columns
constexpr int16_t SPEED_TENS_X = 82;
constexpr int16_t SPEED_ONES_X = 88;
constexpr int16_t RPM_TENS_X = 185;
constexpr int16_t RPM_ONES_X = 191;

// Lets the first beep through whatever the tick count is, since g_beep_tick holds no real time
// until then.
bool g_beeped = false;
uint16_t g_beep_tick = 0;

// The DGROUP word holds only the offset half of the handle; the segment is fixed.
FarPtr buffer_handle(uint16_t dg) { return far_make(GFX_CODE_SEG, dg_rw(dg)); }
FarPtr wheel_picture(uint8_t state) { return dg_rfar(state == WHEEL_RIGHT ? DG_WHEEL_PIC_RIGHT : DG_WHEEL_PIC_LEFT); }

// The beep restarts at most 8 times a second, however fast the frames come.
void radar_beep() {
    const uint16_t now = dg_rw(DG_TICKS);
    // The 16-bit subtraction keeps the interval right when the tick word wraps: last beep at 65530
    // and now 5 gives 11 ticks, still too soon.
    if (g_beeped && uint16_t(now - g_beep_tick) < RADAR_BEEP_MIN_TICKS) return;
    g_beeped = true;
    g_beep_tick = now;
    snd_play_oneshot(far_make(MEM_DGROUP_SEG, DG_RADAR_BEEP));
}

void draw_radar() {
    // Bit 3 of elapsed makes the detector blink, 8 units dark and 8 lit. The dark half returns
    // early, so no beep starts in it either.
    if ((dg_rw(DG_ELAPSED) & 8) == 0) {
        blit_copy_own(dg_rfar(DG_RADAR_DARK));
        return;
    }
    const uint16_t r = dg_rw(DG_SNAP_RADAR_SEG);
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    // The radar segment is stored plus one, with 0 for none. Zero must be ruled out first, because
    // 0 - 1 wraps to 65535 and would pass as a radar ahead.
    if (r != 0 && uint16_t(r - 1) >= g) {
        radar_beep();
        // With r = 101 and g = 60 the radar is 40 segments ahead, which gives step 2.
        int n = uint16_t(r - 1 - g) >> 4;
        if (n > RADAR_STEP_LAST) n = RADAR_STEP_LAST;
        blit_copy_own(dg_rfar(uint16_t(DG_RADAR_NEAR + 4 * n)));
    } else {
        blit_copy_own(dg_rfar(DG_RADAR_IDLE));
    }
}

// The turned wheel is drawn with XOR, so a second blit of the same picture removes it.
// DG_WHEEL_STATE must therefore match what is on the screen; changing it without the blit leaves a
// picture behind.
void draw_wheel_pictures() {
    const int16_t heading = dg_rs(DG_HEADING);
    const uint8_t t = heading > 0 ? WHEEL_RIGHT : heading == 0 ? WHEEL_STRAIGHT : WHEEL_LEFT;
    const uint8_t o = dg_rb(DG_WHEEL_STATE);
    if (t == o) return;
    if (t == WHEEL_STRAIGHT || o != WHEEL_STRAIGHT) {
        // Straightened, or the sign flipped within one frame: take the old
        // picture off; the next frame shows the new one.
        blit_xor_own(wheel_picture(o));
        dg_wb(DG_WHEEL_STATE, WHEEL_STRAIGHT);
    } else {
        blit_xor_own(wheel_picture(t));
        dg_wb(DG_WHEEL_STATE, t);
    }
}

void draw_wheel_marker() {
    const int16_t heading = dg_rs(DG_HEADING);
    // One marker step is 64 heading units: -1000 gives 15, and 3840 or more gives the last step.
    // Widening to int first keeps -32768 from overflowing.
    int v = (heading < 0 ? -int(heading) : int(heading)) / 64;
    if (v > MARKER_STEPS) v = MARKER_STEPS;
    const uint8_t dx = dg_rb(uint16_t(DG_MARKER_DX + v));
    const uint16_t cx = dg_rw(DG_CAR_MARKER_X);
    const int16_t x = int16_t(heading >= 0 ? cx - dx : cx + dx);
    const uint16_t cy = dg_rw(DG_CAR_MARKER_Y);
    // Only the low byte takes part in the subtraction; the high byte of the centre row passes
    // through unchanged.
    const int16_t y = int16_t((cy & 0xFF00) | uint8_t(cy - dg_rb(uint16_t(DG_MARKER_DY + v))));
    const FarPtr save = far_make(MEM_DGROUP_SEG, DG_MARKER_SAVE);
    const int16_t old_x = dg_rs(DG_MARKER_SAVE_X);
    const int16_t old_y = dg_rs(DG_MARKER_SAVE_Y);
    // The save starts at least 2 pixels left of the marker, rounded down to a byte boundary: x =
    // 101 gives 96.
    const int16_t sx = int16_t((x - 2) & ~7);
    const int16_t sy = int16_t(y - 2);
    dg_ww(DG_MARKER_SAVE_X, uint16_t(sx));
    dg_ww(DG_MARKER_SAVE_Y, uint16_t(sy));
    // The old background goes back before the new one is grabbed. In the other order, overlapping
    // positions would save the old marker as background and leave a trail.
    if (dg_rb(DG_MARKER_SAVED)) blit_copy_hot(save, old_x, old_y);
    grab_into_sprite_raw(save, sx, sy);
    blit_and_hot(dg_rfar(DG_MARKER_MASK), x, y);
    blit_or_hot(dg_rfar(DG_MARKER_PIC), x, y);
    dg_wb(DG_MARKER_SAVED, 1);
}

void draw_needles(uint8_t mph, int16_t dash_x, int16_t dash_y) {
    int v;
    // The needle table of this car begins at 18 mph, so 60 mph reads entry 42 and anything slower
    // rests on entry 0.
    if (dg_rw(DG_CAR_INDEX) == CAR_SLOW_NEEDLE) v = mph < SLOW_NEEDLE_OFFSET ? 0 : mph - SLOW_NEEDLE_OFFSET;
    else v = mph;
    if (v > SPEED_NEEDLE_MAX) v = SPEED_NEEDLE_MAX;
    const uint16_t tip = dg_rw(uint16_t(DG_CAR_SPEED_TIPS + 2 * v));
    // A tip packs screen x in the low byte and y in the high byte, so the dashboard origin is
    // subtracted; the pivots are already buffer coordinates.
    gfx_draw_line(dg_rs(DG_SPEED_PIVOT_X), dg_rs(DG_SPEED_PIVOT_Y), int16_t((tip & 0xFF) - dash_x),
                  int16_t((tip >> 8) - dash_y), NEEDLE_COLOUR);
    const uint16_t rpm = dg_rw(DG_RPM);
    const uint16_t red = dg_rw(DG_CAR_RED_LINE);
    // One tip per 64 rpm, held at the red line: 5000 rpm reads entry 78 if the red line is not
    // lower.
    const uint16_t u = uint16_t((rpm < red ? rpm : red) >> 6);
    const uint16_t etip = dg_rw(uint16_t(DG_CAR_RPM_TIPS + 2 * u));
    gfx_draw_line(dg_rs(DG_RPM_PIVOT_X), dg_rs(DG_RPM_PIVOT_Y), int16_t((etip & 0xFF) - dash_x),
                  int16_t((etip >> 8) - dash_y), NEEDLE_COLOUR);
    // This picture goes over the finished needles. An unexpected state falls back to straight,
    // which keeps the table index in range.
    uint8_t s = dg_rb(DG_WHEEL_STATE);
    if (s > WHEEL_LEFT) s = WHEEL_STRAIGHT;
    blit_and_own(dg_rfar(uint16_t(DG_NEEDLE_DASH_MASKS + 8 * s)));
    blit_or_own(dg_rfar(uint16_t(DG_NEEDLE_DASH_PICS + 8 * s)));
}

void draw_digit(int d, int16_t screen_x, int16_t dash_x) {
    blit_or_hot(dg_rfar(uint16_t(DG_DIGITS + 4 * d)), int16_t(screen_x - dash_x), DIGIT_Y);
}

void draw_digits_and_bars(uint8_t mph, int16_t dash_x) {
    const FarPtr buf = buffer_handle(DG_DASH_BUF);
    const int16_t height = dg_rs(DG_DASH_HEIGHT);
    const int16_t width = dg_rs(DG_DASH_WIDTH);
    const int d = mph < SPEED_BAR_MAX ? mph : SPEED_BAR_MAX;
    // The clip's top edge sets the bar's height, one row per 2.5 mph: 50 mph starts 20 rows above
    // the bottom row. Multiplying before dividing keeps the fraction.
    gfx_set_clip(buf, 0, width, int16_t(height - 1 - 2 * d / 5), height);
    blit_or_clip_own(dg_rfar(DG_SPEED_BAR));
    gfx_set_clip(buf, 0, width, 0, height);

    const uint16_t rpm = dg_rw(DG_RPM);
    const int e = (rpm < RPM_BAR_MAX ? rpm : RPM_BAR_MAX) >> 3;
    const int q = e / 100;
    const int h = q / 2;
    // q counts steps of 800 rpm. Steps 2, 4 and 6 have their own pictures; the others use picture
    // 0 with its right side clipped by 4 - h bytes. So 3500 rpm (q = 4) draws picture 2, and 4000
    // rpm (q = 5) draws picture 0 two bytes short.
    if (h >= 1 && h <= 3 && q % 2 == 0) {
        blit_or_own(dg_rfar(uint16_t(DG_RPM_BARS + 4 * h)));
    } else {
        gfx_set_clip(buf, 0, int16_t(width + h - 4), 0, height);
        blit_or_clip_own(dg_rfar(DG_RPM_BARS));
    }
    gfx_set_clip(buf, 0, width, 0, height);

    // 200 mph or more would index past the digit table: the figure stops at 199.
    const int shown = mph < DIGIT_SPEED_MAX ? mph : DIGIT_SPEED_MAX;
    int s = shown;
    if (shown >= 100) {
        draw_digit(1, SPEED_HUNDREDS_X, dash_x);
        s = shown - 100;
    }
    // From 100 mph up a zero in the tens is drawn, as in 105; below that a leading zero is left
    // out.
    if (shown >= 100 || s / 10 != 0) draw_digit(s / 10, SPEED_TENS_X, dash_x);
    draw_digit(s % 10, SPEED_ONES_X, dash_x);

    // Two digits show hundreds of rpm. From 10000 on, the tens index would be 10, one past the
    // digit table.
    if (rpm > RPM_DIGITS_MAX) {
        draw_digit(9, RPM_TENS_X, dash_x);
        draw_digit(9, RPM_ONES_X, dash_x);
    } else {
        const int k = rpm / 100;
        if (k / 10 != 0) draw_digit(k / 10, RPM_TENS_X, dash_x);
        draw_digit(k % 10, RPM_ONES_X, dash_x);
    }
}

void draw_instruments() {
    if (dg_rb(DG_DASH_DIRTY) != 1) return;
    // The flag is cleared before the values are read, so a change the timer tick marks during the
    // drawing is picked up next frame.
    dg_wb(DG_DASH_DIRTY, 0);
    gfx_select_target(buffer_handle(DG_DASH_BUF));
    blit_copy_hot(dg_rfar(DG_INSTRUMENT_SHAPE), 0, 0);
    const uint8_t mph = dg_rb(DG_WHOLE_MPH);
    const int16_t dash_x = dg_rs(DG_DASH_X);
    const int16_t dash_y = dg_rs(DG_DASH_Y);
    if (dg_rw(DG_CAR_DASH_KIND) == CAR_DASH_NEEDLES) draw_needles(mph, dash_x, dash_y);
    else draw_digits_and_bars(mph, dash_x);
    // The buffer was the target until now; later drawing relies on the screen being selected
    // again.
    select_screen();
    blit_copy_hot(dg_rfar(DG_DASH_BUF_HDR), dash_x, dash_y);
}

void redraw_gear_box() {
    dg_wb(DG_GEARBOX_DIRTY, 0);
    gfx_select_target(buffer_handle(DG_GEARBOX_BUF));
    blit_copy_hot(dg_rfar(DG_GEARBOX_SHAPE), 0, 0);
    const int16_t bx = dg_rs(DG_GEARBOX_X);
    const int16_t by = dg_rs(DG_GEARBOX_Y);
    // The knob position is in screen coordinates, so the box origin is taken off to place the
    // stick in the buffer.
    const int16_t x = int16_t(dg_rw(DG_KNOB_X) - bx);
    const int16_t y = int16_t(dg_rw(DG_KNOB_Y) - by);
    blit_and_clip_hot(dg_rfar(DG_STICK_MASK), x, y);
    blit_or_clip_hot(dg_rfar(DG_STICK_PIC), x, y);
    select_screen();
    blit_copy_hot(dg_rfar(DG_GEARBOX_BUF_HDR), bx, by);
}

void cover_gear_box() {
    select_screen();
    blit_copy_own(dg_rfar(DG_GEARBOX_COVER));
}

}  // namespace

// The wheel pictures come before the instruments, which choose their overlay by the wheel state
// set there.
void draw_dashboard_dynamic() {
    draw_radar();
    draw_wheel_pictures();
    draw_wheel_marker();
    draw_instruments();
}

void draw_gear_box() {
    const uint8_t t = dg_rb(DG_DASH_TOGGLE);
    // A changed toggle acts at once, whether or not the box is dirty.
    if (t != dg_rb(DG_DASH_TOGGLE_SEEN)) {
        dg_wb(DG_DASH_TOGGLE_SEEN, t);
        if (t == 1) redraw_gear_box();
        else cover_gear_box();
        return;
    }
    if (t != 1) {
        // With the toggle off, the mode counts down the frames the box stays visible: 3 allows two
        // frames of redraws, then the third covers it. At 0 nothing is drawn and a dirty flag
        // stays set for the next showing.
        const uint8_t mode = dg_rb(DG_GEARBOX_MODE);
        if (mode == 0) return;
        dg_wb(DG_GEARBOX_MODE, uint8_t(mode - 1));
        if (mode == 1) {
            cover_gear_box();
            return;
        }
    }
    if (dg_rb(DG_GEARBOX_DIRTY) == 1) redraw_gear_box();
}
