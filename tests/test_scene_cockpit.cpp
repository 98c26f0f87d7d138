// The cockpit's moving parts on the emulated screen, with probe pictures: the
// radar detector's distance steps and its beep, the turned-wheel XOR pictures,
// the wheel marker's save-under, the digits, bars and needles, and the gear box.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/timer.h"
#include "scene_fixture.h"

namespace {

constexpr int16_t DASH_X = 64, DASH_Y = 150, DASH_W = 20, DASH_H = 40;
constexpr int16_t GEAR_X = 280, GEAR_Y = 100;
constexpr int16_t RADAR_X = 8, RADAR_Y = 180;
constexpr int16_t WHEEL_RIGHT_X = 200, WHEEL_LEFT_X = 240, WHEEL_Y = 120;
constexpr int16_t MARKER_CX = 160, MARKER_CY = 60;

class SceneCockpit : public ::testing::Test {
protected:
    void SetUp() override {
        scene_test_init();
        select_screen();
        // Instruments: a buffer of DASH_W bytes x DASH_H rows at (DASH_X, DASH_Y) on a black background.
        const FarPtr dash = gfx_create_buffer(DASH_W, DASH_H, 15);
        dg_wd(DG_DASH_BUF, dash);
        dg_wfar(DG_DASH_BUF_HDR, far_make(test_target(dash).seg(0), 0));
        dg_ww(DG_DASH_X, uint16_t(DASH_X));
        dg_ww(DG_DASH_Y, uint16_t(DASH_Y));
        dg_ww(DG_DASH_HEIGHT, DASH_H);
        dg_ww(DG_DASH_WIDTH, DASH_W);
        dg_wfar(DG_INSTRUMENT_SHAPE, scene_put_shape(kit_shape_picture(KitPicture(8 * DASH_W, DASH_H, 0))));
        // Gear box: 4 bytes x 16 rows.
        const FarPtr gear = gfx_create_buffer(4, 16, 15);
        dg_wd(DG_GEARBOX_BUF, gear);
        dg_wfar(DG_GEARBOX_BUF_HDR, far_make(test_target(gear).seg(0), 0));
        dg_ww(DG_GEARBOX_X, uint16_t(GEAR_X));
        dg_ww(DG_GEARBOX_Y, uint16_t(GEAR_Y));
        dg_wfar(DG_GEARBOX_SHAPE, scene_put_shape(kit_shape_picture(KitPicture(32, 16, 2))));
        dg_wfar(DG_GEARBOX_COVER,
                scene_put_shape(kit_shape_picture(KitPicture(32, 16, 3), KitShapePlace{0, 0, GEAR_X, GEAR_Y})));
        dg_wfar(DG_STICK_PIC, scene_put_shape(kit_shape_picture(KitPicture(8, 4, 9))));
        dg_wfar(DG_STICK_MASK, scene_put_shape(kit_shape_mask(KitPicture(8, 4, 0))));
        // Radar pictures: idle 1, distance steps 2-6, dark 7, all at one place.
        auto radar = [](int colour) {
            return scene_put_shape(kit_shape_picture(KitPicture(8, 4, colour), KitShapePlace{0, 0, RADAR_X, RADAR_Y}));
        };
        dg_wfar(DG_RADAR_IDLE, radar(1));
        for (int n = 0; n < 5; ++n) dg_wfar(uint16_t(DG_RADAR_NEAR + 4 * n), radar(2 + n));
        dg_wfar(DG_RADAR_DARK, radar(7));
        dg_ww(DG_ELAPSED, 8);
        dg_wb(DG_WHEEL_STATE, WHEEL_STRAIGHT);
        dg_wb(DG_MARKER_SAVED, 0);
        put_marker();
    }

    // The marker: 4 opaque pixels by 2 rows, hot spot (2, 1); the save shape
    // 2 bytes x 4 rows in four planes, 48 bytes in all.
    static void put_marker() {
        KitPicture m(8, 2, -1);
        m.fill_rect(0, 0, 4, 2, 14);
        dg_wfar(DG_MARKER_PIC, scene_put_shape(kit_shape_picture(m, KitShapePlace{2, 1, 0, 0})));
        dg_wfar(DG_MARKER_MASK, scene_put_shape(kit_shape_mask(m, KitShapePlace{2, 1, 0, 0})));
        // The grab writes the planes back to back: no padding.
        std::vector<uint8_t> save(48, 0);
        save[0] = 2;
        save[2] = 4;
        save[12] = 1;
        save[13] = 2;
        save[14] = 4;
        save[15] = 8;
        test_put_bytes(MEM_DGROUP_SEG, DG_MARKER_SAVE, save);
        dg_ww(DG_CAR_MARKER_X, MARKER_CX);
        dg_ww(DG_CAR_MARKER_Y, MARKER_CY);
        for (int v = 0; v <= MARKER_STEPS; ++v) {
            dg_wb(uint16_t(DG_MARKER_DX + v), uint8_t(v / 2));
            dg_wb(uint16_t(DG_MARKER_DY + v), uint8_t(v / 4));
        }
    }
    static TestTarget screen() { return test_target(GFX_SCREEN); }
};

// ---- Radar detector --------------------------------------------------------

TEST_F(SceneCockpit, RadarDetectorPicksTheDistanceStep) {
    struct Case {
        uint16_t elapsed;
        int radar_ahead;   // radar segment - player segment; -1000 for none
        int colour;
    };
    const Case cases[] = {
        {0, 5, 7},      // dark phase, whatever the radar
        {8, -1000, 1},  // no trap
        {8, 0, 1},      // in the player's own segment: idle
        {8, -3, 1},     // behind
        {8, 1, 2},      // 1 to 16 segments: the first step
        {8, 16, 2},
        {8, 17, 3},
        {8, 48, 4},
        {8, 64, 5},
        {8, 80, 6},     // where a trap is made
        {8, 200, 6},    // farther than any trap is made: the last step
    };
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radar_ahead);
        dg_ww(DG_ELAPSED, c.elapsed);
        dg_ww(DG_SNAP_RADAR_SEG, c.radar_ahead == -1000 ? 0 : uint16_t(g + c.radar_ahead));
        draw_dashboard_dynamic();
        EXPECT_EQ(screen().pixel(RADAR_X + 3, RADAR_Y + 2), c.colour);
    }
}

TEST_F(SceneCockpit, RadarBeepRestartsAtMostEightTimesASecond) {
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    dg_ww(DG_SNAP_RADAR_SEG, uint16_t(g + 10));
    int restarts = 0;
    // 100 ticks, about one second, at 60 frames a second: a frame every 1.67 ticks.
    for (int frame = 0; frame < 60; ++frame) {
        dg_ww(DG_TICKS, uint16_t(1000 + frame * 5 / 3));
        dg_wb(DG_SND_PLAYING, SND_PLAYING_NONE);
        draw_dashboard_dynamic();
        restarts += dg_rb(DG_SND_PLAYING) == SND_PLAYING_ONESHOT;
    }
    EXPECT_GE(restarts, 7);
    EXPECT_LE(restarts, 8);
    EXPECT_EQ(dg_rfar_seg_first(DG_SND_POS), far_make(MEM_DGROUP_SEG, DG_RADAR_BEEP));
}

// ---- Wheel pictures ---------------------------------------------------------

TEST_F(SceneCockpit, WheelPicturesXorOnAndOffWithOneBlankFrameOnAFlip) {
    KitPicture right(32, 8, 5), left(32, 8, 6);
    dg_wfar(DG_WHEEL_PIC_RIGHT, scene_put_shape(kit_shape_picture(right, KitShapePlace{0, 0, WHEEL_RIGHT_X, WHEEL_Y})));
    dg_wfar(DG_WHEEL_PIC_LEFT, scene_put_shape(kit_shape_picture(left, KitShapePlace{0, 0, WHEEL_LEFT_X, WHEEL_Y})));
    // A patterned screen under the pictures shows that XOR restores it exactly.
    for (int y = WHEEL_Y; y < WHEEL_Y + 8; ++y)
        for (int x = WHEEL_RIGHT_X; x < WHEEL_LEFT_X + 32; ++x) screen().set_pixel(x, y, (x + y) % 16);
    struct Step {
        int16_t heading;
        uint8_t state;
        bool right_shown, left_shown;
    };
    const Step steps[] = {
        {0, 1, false, false},  {100, 0, true, false}, {300, 0, true, false}, {0, 1, false, false},
        {-50, 2, false, true}, {100, 1, false, false},  // the sign flipped: nothing for a frame
        {100, 0, true, false}, {-10, 1, false, false}, {-10, 2, false, true}, {0, 1, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.heading);
        dg_ww(DG_HEADING, uint16_t(s.heading));
        draw_dashboard_dynamic();
        EXPECT_EQ(dg_rb(DG_WHEEL_STATE), s.state);
        const int x = 3, y = WHEEL_Y + 4;
        EXPECT_EQ(screen().pixel(WHEEL_RIGHT_X + x, y), ((WHEEL_RIGHT_X + x + y) % 16) ^ (s.right_shown ? 5 : 0));
        EXPECT_EQ(screen().pixel(WHEEL_LEFT_X + x, y), ((WHEEL_LEFT_X + x + y) % 16) ^ (s.left_shown ? 6 : 0));
    }
}

// ---- Wheel marker -----------------------------------------------------------

TEST_F(SceneCockpit, MarkerSaveUnderLeavesNoTrail) {
    std::mt19937 rng(7);
    for (int y = MARKER_CY - 30; y < MARKER_CY + 30; ++y)
        for (int x = MARKER_CX - 60; x < MARKER_CX + 60; ++x) screen().set_pixel(x, y, int(rng() % 16));
    const std::vector<int> background = screen().pixels();
    // The wheel pictures are empty here: only the marker moves.
    for (int16_t h = -4000; h <= 4000; h = int16_t(h + 97)) {
        dg_ww(DG_HEADING, uint16_t(h));
        draw_dashboard_dynamic();
    }
    for (int16_t h = 4000; h >= -1500; h = int16_t(h - 301)) {
        dg_ww(DG_HEADING, uint16_t(h));
        draw_dashboard_dynamic();
    }
    const std::vector<int> swept = screen().pixels();
    // The same final heading drawn once on the untouched background.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen().set_pixel(x, y, background[size_t(y) * 320 + x]);
    dg_wb(DG_MARKER_SAVED, 0);
    draw_dashboard_dynamic();
    EXPECT_TRUE(swept == screen().pixels());
    const int x = MARKER_CX + (1500 / 64) / 2, y = MARKER_CY - (1500 / 64) / 4;
    EXPECT_EQ(screen().pixel(x - 2, y), 14);
    EXPECT_EQ(screen().pixel(x + 1, y - 1), 14);
}

TEST_F(SceneCockpit, MarkerUsesTheLastOffsetsFrom3840) {
    for (int16_t h : {int16_t(3840), int16_t(3900), int16_t(-3840), int16_t(-32768)}) {
        dg_ww(DG_HEADING, uint16_t(h));
        draw_dashboard_dynamic();
        const int x = h > 0 ? MARKER_CX - 30 : MARKER_CX + 30;
        EXPECT_EQ(dg_rw(DG_MARKER_SAVE_X), (x - 2) & ~7) << h;
        EXPECT_EQ(dg_rw(DG_MARKER_SAVE_Y), MARKER_CY - 15 - 2) << h;
    }
}

// ---- Instruments --------------------------------------------------------------

class SceneDigits : public SceneCockpit {
protected:
    void SetUp() override {
        SceneCockpit::SetUp();
        dg_ww(DG_CAR_DASH_KIND, 0);
        // Digit d: 5 pixels of colour d + 2 by 8 rows, hot spot at its top left.
        for (int d = 0; d < 10; ++d) {
            KitPicture p(8, 8, -1);
            p.fill_rect(0, 0, 5, 8, d + 2);
            dg_wfar(uint16_t(DG_DIGITS + 4 * d), scene_put_shape(kit_shape_picture(p)));
        }
        // Speed bar: byte 0, every row, colour 12. Engine bars: rows 0-3 of bytes 2-19.
        dg_wfar(DG_SPEED_BAR, scene_put_shape(kit_shape_picture(KitPicture(8, DASH_H, 12))));
        for (int h = 0; h < 4; ++h)
            dg_wfar(uint16_t(DG_RPM_BARS + 4 * h),
                    scene_put_shape(kit_shape_picture(KitPicture(8 * (DASH_W - 2), 4, 13 - h), KitShapePlace{0, 0, 16, 0})));
    }
    // The digit shown at a screen column (its colour - 2), or -1 for none.
    static int digit_at(int16_t screen_x) {
        const int c = screen().pixel(screen_x + 2, DASH_Y + 36);
        return c == 0 ? -1 : c - 2;
    }
    static void show(uint8_t mph, uint16_t rpm) {
        dg_wb(DG_WHOLE_MPH, mph);
        dg_ww(DG_RPM, rpm);
        dg_wb(DG_DASH_DIRTY, 1);
        draw_dashboard_dynamic();
        EXPECT_EQ(dg_rb(DG_DASH_DIRTY), 0);
    }
};

TEST_F(SceneDigits, SpeedAndEngineDigits) {
    struct Case {
        uint8_t mph;
        uint16_t rpm;
        int hundreds, tens, ones, rpm_tens, rpm_ones;
    };
    const Case cases[] = {
        {0, 0, -1, -1, 0, -1, 0},      {7, 800, -1, -1, 7, -1, 8},    {42, 4560, -1, 4, 2, 4, 5},
        {100, 9999, 1, 0, 0, 9, 9},    {105, 10000, 1, 0, 5, 9, 9},   {199, 65535, 1, 9, 9, 9, 9},
        {200, 1000, 1, 9, 9, 1, 0},    {255, 7200, 1, 9, 9, 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mph) << " mph " << c.rpm);
        show(c.mph, c.rpm);
        EXPECT_EQ(digit_at(76), c.hundreds);
        EXPECT_EQ(digit_at(82), c.tens);
        EXPECT_EQ(digit_at(88), c.ones);
        EXPECT_EQ(digit_at(185), c.rpm_tens);
        EXPECT_EQ(digit_at(191), c.rpm_ones);
    }
}

TEST_F(SceneDigits, SpeedAndEngineBars) {
    struct Case {
        uint8_t mph;
        uint16_t rpm;
        int first_bar_row;        // first lit row of the speed bar
        int engine_colour;        // which engine bar picture
        int engine_last_byte;     // last byte it shows
    };
    const Case cases[] = {
        {0, 0, DASH_H - 1, 13, DASH_W - 5},      // h 0: cut 4 bytes short
        {43, 1600, DASH_H - 1 - 17, 12, DASH_W - 1},  // q 2, h 1: picture 1 whole
        {86, 2400, DASH_H - 1 - 34, 13, DASH_W - 4},  // q 3, h 1: picture 0 cut 3 bytes short
        {250, 6400, DASH_H - 1 - 34, 13, DASH_W - 1}, // q 8, h 4: picture 0 whole
        {60, 4800, DASH_H - 1 - 24, 10, DASH_W - 1},  // q 6, h 3: picture 3
        {60, 60000, DASH_H - 1 - 24, 13, DASH_W - 1}, // beyond 7200: as 7200
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mph) << " mph " << c.rpm);
        show(c.mph, c.rpm);
        EXPECT_EQ(screen().pixel(DASH_X + 2, DASH_Y + c.first_bar_row - 1), 0);
        EXPECT_EQ(screen().pixel(DASH_X + 2, DASH_Y + c.first_bar_row), 12);
        EXPECT_EQ(screen().pixel(DASH_X + 8 * c.engine_last_byte + 7, DASH_Y + 1), c.engine_colour);
        if (c.engine_last_byte + 1 < DASH_W) { EXPECT_EQ(screen().pixel(DASH_X + 8 * (c.engine_last_byte + 1), DASH_Y + 1), 0); }
    }
}

TEST_F(SceneCockpit, NeedlesAtRestMidAndTop) {
    dg_ww(DG_CAR_DASH_KIND, CAR_DASH_NEEDLES);
    dg_ww(DG_SPEED_PIVOT_X, 32);
    dg_ww(DG_SPEED_PIVOT_Y, 39);
    dg_ww(DG_RPM_PIVOT_X, 76);
    dg_ww(DG_RPM_PIVOT_Y, 39);
    dg_ww(DG_CAR_RED_LINE, 6000);
    // Tips along the instruments' top row (screen y 150), steeper than 45 degrees
    // from the pivots: speed x = 70 + v / 4, engine x = 130 + u / 4.
    for (int v = 0; v <= SPEED_NEEDLE_MAX; ++v)
        dg_ww(uint16_t(DG_CAR_SPEED_TIPS + 2 * v), uint16_t((70 + v / 4) | (DASH_Y << 8)));
    for (int u = 0; u <= 6000 / 64; ++u) dg_ww(uint16_t(DG_CAR_RPM_TIPS + 2 * u), uint16_t((130 + u / 4) | (DASH_Y << 8)));
    struct Case {
        uint16_t car;
        uint8_t mph;
        uint16_t rpm;
        int speed_tip_x, rpm_tip_x;
    };
    const Case cases[] = {
        {0, 0, 0, 70, 130},     {0, 107, 3200, 70 + 26, 130 + 12}, {0, 214, 6000, 70 + 53, 130 + 23},
        {0, 250, 9000, 70 + 53, 130 + 23},                              // beyond the last tips
        {2, 17, 800, 70, 133},  {2, 30, 800, 70 + 3, 133},  {2, 250, 800, 70 + 53, 133},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "car " << c.car << " " << int(c.mph) << " mph " << c.rpm);
        dg_ww(DG_CAR_INDEX, c.car);
        dg_wb(DG_WHOLE_MPH, c.mph);
        dg_ww(DG_RPM, c.rpm);
        dg_wb(DG_DASH_DIRTY, 1);
        draw_dashboard_dynamic();
        int lit = 0;
        for (int x = DASH_X; x < DASH_X + 8 * DASH_W; ++x) lit += screen().pixel(x, DASH_Y) != 0;
        EXPECT_EQ(lit, 2);   // each needle ends on its tip's row with one pixel
        EXPECT_NE(screen().pixel(c.speed_tip_x, DASH_Y), 0);
        EXPECT_NE(screen().pixel(c.rpm_tip_x, DASH_Y), 0);
    }
    // Nothing is recomposed while the instruments are clean.
    screen().set_pixel(DASH_X, DASH_Y, 5);
    draw_dashboard_dynamic();
    EXPECT_EQ(screen().pixel(DASH_X, DASH_Y), 5);
}

// ---- Gear box ----------------------------------------------------------------

TEST_F(SceneCockpit, GearBoxShowsDuringAShiftAndStaysWithTheToggle) {
    dg_ww(DG_KNOB_X, GEAR_X + 8);
    dg_ww(DG_KNOB_Y, GEAR_Y + 4);
    auto shown = [] { return screen().pixel(GEAR_X + 1, GEAR_Y + 1); };
    auto stick = [] { return screen().pixel(GEAR_X + 9, GEAR_Y + 5); };
    dg_wb(DG_DASH_TOGGLE, 0);
    dg_wb(DG_DASH_TOGGLE_SEEN, 0);
    dg_wb(DG_GEARBOX_MODE, 3);
    dg_wb(DG_GEARBOX_DIRTY, 1);
    draw_gear_box();                                   // mode 3 -> 2, redrawn
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(stick(), 9);
    EXPECT_EQ(dg_rb(DG_GEARBOX_DIRTY), 0);
    EXPECT_EQ(dg_rb(DG_GEARBOX_MODE), 2);
    draw_gear_box();                                   // 2 -> 1, clean: left as it is
    EXPECT_EQ(shown(), 2);
    draw_gear_box();                                   // 1 -> 0: covered
    EXPECT_EQ(shown(), 3);
    EXPECT_EQ(dg_rb(DG_GEARBOX_MODE), 0);
    dg_wb(DG_GEARBOX_DIRTY, 1);
    draw_gear_box();                                   // mode 0: nothing, even when dirty
    EXPECT_EQ(shown(), 3);
    EXPECT_EQ(dg_rb(DG_GEARBOX_DIRTY), 1);

    dg_wb(DG_DASH_TOGGLE, 1);                          // D: the gear box stays
    draw_gear_box();
    EXPECT_EQ(shown(), 2);
    dg_ww(DG_KNOB_Y, GEAR_Y + 10);
    draw_gear_box();                                   // clean: the old stick stays
    EXPECT_EQ(stick(), 9);
    dg_wb(DG_GEARBOX_DIRTY, 1);
    draw_gear_box();
    EXPECT_EQ(stick(), 2);
    EXPECT_EQ(screen().pixel(GEAR_X + 9, GEAR_Y + 11), 9);
    EXPECT_EQ(dg_rb(DG_GEARBOX_MODE), 0);

    dg_wb(DG_DASH_TOGGLE, 0);                          // D again: covered at once
    dg_wb(DG_GEARBOX_MODE, 5);
    draw_gear_box();
    EXPECT_EQ(shown(), 3);
    EXPECT_EQ(dg_rb(DG_GEARBOX_MODE), 5);
}

}  // namespace
