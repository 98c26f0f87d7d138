// The EGA road scene: the projection of the road for the main view and the
// mirror, the drawing of road, scenery, traffic and police into the road
// buffer, and the cockpit's moving parts. Every place is the DOS game's own,
// in DGROUP; this header names each once, with its width and meaning. The
// simulation's places (road_seg, lateral, the snapshot...) are named in sim.h.
//
// Per-segment arrays are indexed by j = 2k for segment k (k = 0 is the car);
// per-row arrays by 2 x screen row. Rows of the main view are road-buffer rows;
// a mirror row r is drawn at buffer row r + 27.
#pragma once

#include <cstdint>

// ---- Projection: game constants ------------------------------------------
constexpr uint16_t DG_SINE_WORDS = 0x22F2;       // word per degree 0-90: S[a]
constexpr uint16_t DG_SEG_DISTANCE = 0x2245;     // s16 per segment k at + 2k + 2: distance from the camera
constexpr uint16_t DG_HALF_WIDTH = 0x21A3;       // word per segment k at + 2k + 2: half road width x 4
constexpr uint16_t DG_PROJ_VALUES = 0x247A;      // 46 words at even offsets 0-90
constexpr uint16_t DG_PROJ_VALUE_X0 = 0x24A8;    // word: the value for x = 0 and for q > 65535
constexpr uint16_t DG_PROJ_THRESHOLDS = 0x24D4;  // 47 words at even offsets 0-92
constexpr uint16_t DG_MAIN_CENTRE_X = 0x092C;    // word: main view centre x x 4
constexpr uint16_t DG_MAIN_HORIZON = 0x092E;     // word: main view horizon row
constexpr uint16_t DG_MIRROR_CENTRE_X = 0x0930;  // word: mirror centre x x 4
constexpr uint16_t DG_MIRROR_HORIZON = 0x0932;   // word: mirror horizon row

constexpr int PROJ_MAIN_STEPS = 80;              // the walk stops at i = 80: 39 segments
constexpr int PROJ_MIRROR_STEPS = 50;            // 24 segments
constexpr uint16_t PROJ_OFFSET_MAX = 69;         // proj_y_core's largest result

// ---- Projection: working places -------------------------------------------
// The segment cursor is DG_SNAP_ROAD_SEG (sim.h): the snapshot puts road_seg there.
constexpr uint16_t DG_PROJ_YAW = 0x1873;         // s16: running yaw of the walk
constexpr uint16_t DG_PROJ_PITCH = 0x1875;       // s16: running pitch of the walk
constexpr uint16_t DG_PROJ_CURVE = 0x203B;       // s16: curve x 64 of the segment in hand
constexpr uint16_t DG_PROJ_FIRST_CHANGED = 0x19C7; // word: first changed index j, 0 none yet
constexpr uint16_t DG_PROJ_PREV_END = 0x19C9;    // word: end word of the previous walk (main: low byte)
constexpr uint16_t DG_ROW_CLAMP_LEFT = 0x19D1;   // s16: left clamp of the row arrays
constexpr uint16_t DG_ROW_CLAMP_RIGHT = 0x19D3;  // s16: right clamp of the row arrays
constexpr uint16_t DG_MIRROR_LAST_STEP = 0x1435; // word: last step index i of the mirror walk
constexpr uint16_t DG_ROW_CURSOR = 0x1437;       // word: row cursor of the fill; crest row of the drawing
constexpr uint16_t DG_REUSED_TOP = 0x1439;       // word: top row among the reused segments

// ---- Projection: the two views ---------------------------------------------
// Word n of a view's parameter record; word 0 is the view.
enum ProjWord : int {
    PW_VIEW = 0,
    PW_X = 1,             // s16 per segment: lateral offset of the road centre
    PW_Y = 2,             // s16 per segment: road height
    PW_ROW = 3,           // byte per j: screen row R[j]
    PW_CENTRE = 4,        // s16 per segment: centre x
    PW_LEFT_EDGE = 5,     // s16 per segment
    PW_LEFT_LINE = 6,
    PW_RIGHT_LINE = 7,
    PW_RIGHT_EDGE = 8,
    PW_OBJECT = 9,        // byte per j: the segment's object byte
    PW_ROW_LEFT_EDGE = 10,  // s16 per screen row
    PW_ROW_LEFT_LINE = 11,
    PW_ROW_RIGHT_LINE = 12,
    PW_ROW_RIGHT_EDGE = 13,
    PW_END = 14,          // word: j + 2 of the last projected segment
    PW_TOP = 15,          // byte: the smallest row reached
    PW_TOP_J = 16,        // word: j of the top segment
    PW_MIN_RIGHT = 17,    // s16: smallest right-edge x seen (the vanishing column)
    PW_MIN_RIGHT_ROW = 18,  // word: the row where it was seen
    PW_MIN_RIGHT_J = 19,  // word: j where it was seen (the vanishing segment)
    PW_MIN_RIGHT_TOP = 20,  // byte: the top at that moment
    PW_MIN_LEFT = 21,     // s16: smallest left-edge x of an outward step
    PW_LIMIT_ROW = 22,    // word: its row; the row limit of words 17 and 21
    PW_REUSED_TOP_J = 23, // byte: j of the top among the reused segments
    PW_COUNT = 24,
};

constexpr uint16_t PROJ_VIEW_MAIN = 0;
constexpr uint16_t PROJ_VIEW_MIRROR = 1;

// Main view places. The end words (word 14) are DG_MAIN_PROJ_END and
// DG_MIRROR_PROJ_END in sim.h: the car reset clears them.
constexpr uint16_t DG_MAIN_X = 0x1877;
constexpr uint16_t DG_MAIN_Y = 0x18C7;
constexpr uint16_t DG_MAIN_ROW = 0x1B73;
constexpr uint16_t DG_MAIN_CENTRE = 0x1B23;
constexpr uint16_t DG_MAIN_LEFT_EDGE = 0x19E3;
constexpr uint16_t DG_MAIN_LEFT_LINE = 0x1A33;
constexpr uint16_t DG_MAIN_RIGHT_LINE = 0x1A83;
constexpr uint16_t DG_MAIN_RIGHT_EDGE = 0x1AD3;
constexpr uint16_t DG_MAIN_OBJECT = 0x1D03;
constexpr uint16_t DG_MAIN_ROW_LEFT_EDGE = 0x1465;   // 111 rows
constexpr uint16_t DG_MAIN_ROW_LEFT_LINE = 0x1543;
constexpr uint16_t DG_MAIN_ROW_RIGHT_LINE = 0x1621;
constexpr uint16_t DG_MAIN_ROW_RIGHT_EDGE = 0x16FF;
constexpr uint16_t DG_MAIN_TOP = 0x19CD;
constexpr uint16_t DG_MAIN_TOP_J = 0x19CF;
constexpr uint16_t DG_MAIN_MIN_RIGHT = 0x19B7;
constexpr uint16_t DG_MAIN_MIN_RIGHT_ROW = 0x19B9;
constexpr uint16_t DG_MAIN_MIN_RIGHT_J = 0x19BB;
constexpr uint16_t DG_MAIN_MIN_RIGHT_TOP = 0x19BF;
constexpr uint16_t DG_MAIN_MIN_LEFT = 0x19C3;
constexpr uint16_t DG_MAIN_LIMIT_ROW = 0x19C5;
constexpr uint16_t DG_MAIN_REUSED_TOP_J = 0x143B;

// Mirror places.
constexpr uint16_t DG_MIRROR_X = 0x1917;
constexpr uint16_t DG_MIRROR_Y = 0x1967;
constexpr uint16_t DG_MIRROR_ROW = 0x1E7F;
constexpr uint16_t DG_MIRROR_CENTRE = 0x1E43;
constexpr uint16_t DG_MIRROR_LEFT_EDGE = 0x1D53;
constexpr uint16_t DG_MIRROR_LEFT_LINE = 0x1D8F;
constexpr uint16_t DG_MIRROR_RIGHT_LINE = 0x1DCB;
constexpr uint16_t DG_MIRROR_RIGHT_EDGE = 0x1E07;
constexpr uint16_t DG_MIRROR_OBJECT = 0x1FAB;
constexpr uint16_t DG_MIRROR_ROW_LEFT_EDGE = 0x17DD;  // 18 rows
constexpr uint16_t DG_MIRROR_ROW_LEFT_LINE = 0x1801;
constexpr uint16_t DG_MIRROR_ROW_RIGHT_LINE = 0x1825;
constexpr uint16_t DG_MIRROR_ROW_RIGHT_EDGE = 0x1849;
constexpr uint16_t DG_MIRROR_TOP = 0x19DF;
constexpr uint16_t DG_MIRROR_TOP_J = 0x19E1;
constexpr uint16_t DG_MIRROR_MIN_RIGHT = 0x19D5;
constexpr uint16_t DG_MIRROR_MIN_RIGHT_ROW = 0x19D7;
constexpr uint16_t DG_MIRROR_MIN_RIGHT_J = 0x19BD;
constexpr uint16_t DG_MIRROR_MIN_RIGHT_TOP = 0x19C1;
constexpr uint16_t DG_MIRROR_MIN_LEFT = 0x19D9;
constexpr uint16_t DG_MIRROR_LIMIT_ROW = 0x19DB;
constexpr uint16_t DG_MIRROR_REUSED_TOP_J = 0x1443;

extern const uint16_t PROJ_MAIN[PW_COUNT];
extern const uint16_t PROJ_MIRROR[PW_COUNT];

// ---- Drawing: variables and tables ----------------------------------------
constexpr uint16_t DG_DRAW_PHASE = 0x1434;       // byte: phase of the segment in hand
constexpr uint16_t DG_SCALE_INDEX = 0x143D;      // word: 0-31; detail level f = scale >> 3
constexpr uint16_t DG_X_LIMIT = 0x143F;          // word: objects at or beyond this x are not drawn
constexpr uint16_t DG_CLIP_BYTE = 0x1441;        // word: right clip (bytes) stored with deferred shapes
constexpr uint16_t DG_FILL_LEFT_MASKS = 0x1449;  // 8 bytes by start bit (bit 0 = leftmost pixel)
constexpr uint16_t DG_FILL_RIGHT_MASKS = 0x1451; // 8 bytes by end bit
constexpr uint16_t DG_DASH_MASKS = 0x1459;       // 8 bytes by x & 7
constexpr uint16_t DG_FILL_BIT = 0x1463;         // word: first free pixel of the span cursor's byte
constexpr uint16_t DG_DECALS = 0x203E;           // word per phase & 15: low decal 0-5, high vertical step
constexpr uint16_t DG_MAIN_LEVELS = 0x21F5;      // byte per main segment k: level offset 0, 8 .. 32
constexpr uint16_t DG_MIRROR_LEVELS = 0x221E;    // byte per mirror segment k
constexpr uint16_t DG_FINISH_TEXT = 0x1FF7;      // text: the finishing message
constexpr uint16_t DG_FINISH_TEXT_LAST = 0x2019; // text: the finishing message of the last stage
constexpr uint16_t DG_SCREEN_ROAD_TOP = 19;      // first row of the road window

// Shape tables: far pointers, offset word first, filled at stage start.
constexpr uint16_t DG_VANISH_MASK = 0x0F9F;
constexpr uint16_t DG_VANISH_PIC = 0x0FA3;
constexpr uint16_t DG_POST_MASK = 0x0FA7;        // + 4f
constexpr uint16_t DG_POST_PIC = 0x0FB7;         // + 4f
constexpr uint16_t DG_DECAL_PICS = 0x0FC7;       // + 16d + 4f, drawn with XOR
constexpr uint16_t DG_MIRROR_VANISH_MASK = 0x1027;
constexpr uint16_t DG_MIRROR_VANISH_PIC = 0x102B;
constexpr uint16_t DG_ENDING_PIC1 = 0x1037;
constexpr uint16_t DG_ENDING_PIC2 = 0x103B;
constexpr uint16_t DG_PULLED_OVER_PIC = 0x103F;
constexpr uint16_t DG_SIGN_PICS = 0x1043;        // + 32s + 8f
constexpr uint16_t DG_SIGN_MASKS = 0x1047;       // + 32s + 8f
constexpr uint16_t DG_POLE_PICS = 0x1123;        // + 4f
constexpr uint16_t DG_ROADSIDE_PICS = 0x1133;    // + 4f + variant x 16
constexpr uint16_t DG_CAR_PICS = 0x1173;         // + K + L
constexpr uint16_t DG_CAR_MASKS = 0x1177;        // + K + L
constexpr uint16_t DG_MIRROR_ONCOMING_PICS = 0x123B;  // oncoming cars as the mirror shows them
constexpr uint16_t DG_MIRROR_AHEAD_PICS = 0x10AB;     // cars ahead as the mirror shows them
constexpr uint16_t DG_MIRROR_COP_PICS = 0x1303;  // + L; mask at + 4
constexpr uint16_t DG_COP_PICS = 0x132B;         // + L; mask at + 4
constexpr uint16_t DG_COP_BAR_PICS = 0x1353;     // + L; mask at + 4
constexpr uint16_t DG_COP_EXTRA_PIC = 0x137B;    // mask at + 4
constexpr uint16_t DG_ROAD_WINDOW_MASK = 0x13BB;
constexpr uint16_t SHAPE_MASK_AFTER_PIC = 4;     // a picture's mask follows it in the car tables

// ---- Cockpit --------------------------------------------------------------
constexpr uint16_t DG_DASH_X = 0x08A2;           // word: instrument buffer on the screen
constexpr uint16_t DG_DASH_Y = 0x08A4;           // word
constexpr uint16_t DG_DASH_HEIGHT = 0x08A6;      // word: rows
constexpr uint16_t DG_DASH_WIDTH = 0x08A8;       // word: bytes
constexpr uint16_t DG_SPEED_PIVOT_X = 0x08AA;    // word, buffer coordinates
constexpr uint16_t DG_SPEED_PIVOT_Y = 0x08AC;
constexpr uint16_t DG_RPM_PIVOT_X = 0x08AE;
constexpr uint16_t DG_RPM_PIVOT_Y = 0x08B0;
// The instrument and gear-box backgrounds are DG_INSTRUMENT_SHAPE and
// DG_GEARBOX_SHAPE in sim.h (they size the buffers too).
constexpr uint16_t DG_DASH_TOGGLE_SEEN = 0x08BF; // byte: dash_toggle value last acted on
constexpr uint16_t DG_MARKER_SAVE = 0x08C0;      // shape: save-under of the wheel marker
constexpr uint16_t DG_MARKER_SAVE_X = 0x08F0;    // word: screen x (byte aligned) of the save
constexpr uint16_t DG_MARKER_SAVE_Y = 0x08F2;    // word
constexpr uint16_t DG_WHEEL_STATE = 0x1445;      // byte: 0 heading > 0, 1 straight, 2 heading < 0
constexpr uint16_t DG_MARKER_SAVED = 0x1446;     // byte: 1 when the save shape holds a background
constexpr uint16_t DG_MARKER_DX = 0x23A8;        // byte per v 0-60: marker x offset
constexpr uint16_t DG_MARKER_DY = 0x23E4;        // byte per v 0-60: marker y offset
constexpr uint16_t DG_RADAR_BEEP = 0x0B0F;       // sound: the radar detector's beep

constexpr uint16_t DG_MARKER_PIC = 0x1387;
constexpr uint16_t DG_MARKER_MASK = 0x138B;
constexpr uint16_t DG_GEARBOX_COVER = 0x138F;
constexpr uint16_t DG_STICK_PIC = 0x1397;
constexpr uint16_t DG_STICK_MASK = 0x139B;
constexpr uint16_t DG_NEEDLE_DASH_PICS = 0x139F; // + 8s by wheel state
constexpr uint16_t DG_NEEDLE_DASH_MASKS = 0x13A3; // + 8s
constexpr uint16_t DG_RADAR_IDLE = 0x13BF;
constexpr uint16_t DG_RADAR_NEAR = 0x13C3;       // + 4n, distance step n 0-4
constexpr uint16_t DG_RADAR_DARK = 0x13D7;
constexpr uint16_t DG_WHEEL_PIC_RIGHT = 0x13DF;  // wheel state 0, XOR
constexpr uint16_t DG_WHEEL_PIC_LEFT = 0x13E3;   // wheel state 2, XOR
constexpr uint16_t DG_DIGITS = 0x13E7;           // + 4d
constexpr uint16_t DG_SPEED_BAR = 0x140F;
constexpr uint16_t DG_RPM_BARS = 0x1413;         // + 4h, h 0-3

constexpr uint8_t WHEEL_RIGHT = 0;
constexpr uint8_t WHEEL_STRAIGHT = 1;
constexpr uint8_t WHEEL_LEFT = 2;
constexpr int MARKER_STEPS = 60;                 // v = 0-60
constexpr uint8_t SPEED_NEEDLE_MAX = 214;
constexpr uint8_t DIGIT_SPEED_MAX = 199;         // the digit dashboard shows at most 199 mph
constexpr uint16_t RADAR_BEEP_MIN_TICKS = 13;    // at most 8 beeps a second at 100 ticks a second

// ---- Operations -----------------------------------------------------------
// Projection (scene_project).
void project_road_main();
void project_road_mirror();
void project_road(const uint16_t* proj);
// Height over distance to a screen offset 0-69; *sign := 1 for a negative height.
uint16_t proj_y_core(int16_t x, int16_t distance, int16_t height, uint8_t* sign);
// Fills count row entries from DG:dest on (2 bytes apart), from a towards b over span rows.
void interp_edge_span(int16_t a, int16_t b, int16_t span, int16_t count, uint16_t dest);

// Drawing (scene_draw).
struct SpanCursor {
    uint16_t seg = 0;     // plane segment
    uint16_t off = 0;     // byte offset within the plane
    int16_t col = 0;      // byte column 0-40
};
bool fill_span_to(SpanCursor& cur, int16_t x);
bool fill_span_to_mirror(SpanCursor& cur, int16_t x);
void plot_dash(uint16_t row2, int16_t x);

// A display list: a stack of 16-bit words.
struct DrawList {
    static constexpr int CAPACITY = 16384;
    uint16_t words[CAPACITY] = {};
    int count = 0;
    void push(uint16_t w) {
        if (count < CAPACITY) words[count++] = w;
    }
    uint16_t pop() { return count > 0 ? words[--count] : uint16_t(0xFFFF); }
};
constexpr uint16_t LIST_END = 0xFFFF;
constexpr uint16_t LIST_PICTURE_ONLY = 0xFFFE;
void fs_push_frame(DrawList& list, int16_t x, int16_t y, uint16_t pic_table, uint16_t mask_table,
                   uint16_t clip_byte, uint16_t clip_row);

void select_screen();
void select_road_buffer();
void present_road_buffer();
void fill_scenery_above_road();
void draw_road_main();
void draw_mirror_background();
void draw_road_mirror();
void draw_buffer_overlays();
void dealership_ending();
void wait_fire_button();
// One frame of the road view into the road buffer and onto the screen, in the
// stage loop's order (from select_road_buffer to present_road_buffer).
void draw_road_frame();

// The last display list drawn by each view (for tests and the cover masks).
const DrawList& scene_main_list();
const DrawList& scene_mirror_list();

// Cockpit (scene_cockpit).
void draw_dashboard_dynamic();
void draw_gear_box();
