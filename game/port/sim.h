// The driving simulation: the car, the road progress, the traffic and the
// police. All of its state is the DOS game's own, in DGROUP; this header names
// every place once, with its width and meaning. The step runs inside the timer
// tick (sim_timer_isr); the stage loop only reads the state and draws.
//
// Units: speed is mph x 256 (its high byte, DG_WHOLE_MPH, is the speedometer's
// figure); a segment is the DGROUP offset of its road-type byte; a segment has
// 90 sub-positions, counted down from 89 to 0; headings and curves are in
// 1/256 degree; lateral 0 is the centre line, positive towards the oncoming
// lane. Arithmetic is 16-bit two's complement unless a routine says otherwise.
#pragma once

#include <cstdint>

// ---- Car and step state ---------------------------------------------------
constexpr uint16_t DG_DEMO_MODE = 0x0084;        // word: the attract demo drives
constexpr uint16_t DG_DASH_TOGGLE = 0x08BE;      // byte: toggled by the D key
constexpr uint16_t DG_SQUEAL_TIMER = 0x08F4;     // byte: steps of tyre squeal left
constexpr uint16_t DG_ROAD_SEG = 0x0906;         // word: the player's segment
constexpr uint16_t DG_ROAD_SEG_PREV = 0x0908;    // word: road_seg at the start of the step
constexpr uint16_t DG_YAW_NET = 0x090A;          // s16: heading after the last crossing, +-19200
constexpr uint16_t DG_YAW_SHOWN = 0x090C;        // s16: heading relative to the road, for the view
constexpr uint16_t DG_YAW_SPARE = 0x090E;        // word: cleared with the yaw words, no other use
constexpr uint16_t DG_LATERAL = 0x0910;          // s16: lateral position
constexpr uint16_t DG_SEG_SUB = 0x0912;          // s16: sub-position in the segment, 89 .. 0
constexpr uint16_t DG_HEADING = 0x0914;          // s16: heading set by steering, +-3776
constexpr uint16_t DG_GEAR_RATIO = 0x0916;       // word: ratio of the engaged gear
constexpr uint16_t DG_CURVE = 0x0919;            // s16: curve of the segment x 64
constexpr uint16_t DG_RPM = 0x091B;              // word: engine speed
constexpr uint16_t DG_RPM_SHOWN = 0x091D;        // word: engine speed on the tachometer
constexpr uint16_t DG_GEARBOX_MODE = 0x091F;     // byte: 13 on a shift, 10 in the demo
constexpr uint16_t DG_GATE_POS = 0x0920;         // byte: stick position in the gate, 0-15
constexpr uint16_t DG_GATE_MODE = 0x0921;        // byte: 1 = the stick moves through the gate
constexpr uint16_t DG_GEARBOX_DIRTY = 0x0922;    // byte: redraw the gear box
constexpr uint16_t DG_DASH_DIRTY = 0x0923;       // byte: redraw the instruments
constexpr uint16_t DG_SKIDDING = 0x0924;         // byte: 1 while the car skids
constexpr uint16_t DG_LONG_LOAD = 0x0925;        // word: longitudinal load of the step
constexpr uint16_t DG_SPEED = 0x0927;            // word: mph x 256
constexpr uint16_t DG_WHOLE_MPH = 0x0928;        // byte: the high byte of speed
constexpr uint16_t DG_DRIVE_STATE = 0x0929;      // byte: one of DRIVE_*
constexpr uint16_t DG_ROAD_END = 0x092A;         // s16: segment where the road ends
constexpr uint16_t DG_ENDING_DONE = 0x0938;      // byte: the dealership ending has run
constexpr uint16_t DG_TICK_COUNT = 0x093A;       // word: ticks since the stage began
constexpr uint16_t DG_CLOCK_RUNNING = 0x093C;    // byte: 1 from the first gear change
constexpr uint16_t DG_CLUTCH = 0x0A77;           // byte: 1 while the shift button is held
constexpr uint16_t DG_GEAR = 0x0A78;             // byte: engaged gear, 0 neutral
constexpr uint16_t DG_PEDAL = 0x0A79;            // s8: > 0 gas, < 0 brake
constexpr uint16_t DG_STEER = 0x0A7A;            // s8: steering input of the step
constexpr uint16_t DG_SHIFTING = 0x0A7B;         // byte: 1 while the stick travels
constexpr uint16_t DG_SHIFT_LATCHED = 0x0A7C;    // byte: 1 after a change until the button is up
constexpr uint16_t DG_KNOB_X = 0x0A7D;           // word: stick position on the gear-box picture
constexpr uint16_t DG_KNOB_Y = 0x0A7F;           // word
constexpr uint16_t DG_KNOB_TX = 0x0A81;          // word: where the stick travels to
constexpr uint16_t DG_KNOB_TY = 0x0A83;          // word
constexpr uint16_t DG_SEG_CROSSED = 0x0A85;      // byte: the step entered a new segment
constexpr uint16_t DG_SEG_COUNTER = 0x1433;      // byte: +1 per crossing; phase of the road drawing
constexpr uint16_t DG_WHEEL_STATE_WORD = 0x1445; // word: the stage start stores 1 (wheel state 1, nothing saved)
constexpr uint16_t DG_ENGINE_TONE = 0x64FC;      // word: speaker engine tone
constexpr uint16_t DG_EFFECT_TONE = 0x64FE;      // word: effect tone, one of TONE_*
constexpr uint16_t DG_THIRD_TONE = 0x6500;       // word: note 87, set to 900 by the car reset
constexpr uint16_t DG_LIVES = 0x78E6;            // word: cars left
constexpr uint16_t DG_STAGE = 0x7B16;            // word: stage 0-4
constexpr uint16_t DG_CAR_INDEX = 0x790A;        // word: the chosen car, 0xFFFF none
constexpr uint16_t DG_ELAPSED = 0x80A4;          // word: steps driven with the clock running

constexpr uint8_t DRIVE_DRIVING = 0;
constexpr uint8_t DRIVE_QUIT = 1;
constexpr uint8_t DRIVE_FINISHING = 2;           // past the end of the road
constexpr uint8_t DRIVE_CRASHED = 3;

constexpr uint16_t TONE_NONE = 0xFFFF;
constexpr uint16_t TONE_SKID = 2280;
constexpr uint16_t TONE_SQUEAL = 1140;

constexpr uint16_t SIM_SUBS_PER_SEG = 90;
constexpr uint16_t SIM_LOOKAHEAD_SEGS = 40;      // objects appear this far ahead
constexpr uint16_t SIM_LEAD_IN_SEGS = 45;        // driving starts this far into a stage's road
constexpr uint16_t SIM_ELAPSED_MAX = 32760;
constexpr int16_t SIM_YAW_MAX = 19200;            // yaw_net and the view's running yaw: +-75 degrees
constexpr uint16_t SIM_TICKS_PER_STEP = 8;
constexpr uint8_t ROAD_END_BYTE = 0xFF;          // road-type byte that ends a road
constexpr int ROAD_TYPE_COUNT = 110;             // road types 0-109; higher bytes read type 0

// ---- Game constants -------------------------------------------------------
constexpr uint16_t DG_STEER_BY_DIR = 0x0A86;     // s8 per drive direction 0-8
constexpr uint16_t DG_PEDAL_BY_DIR = 0x0AB3;     // s8 per drive direction
constexpr uint16_t DG_SHIFT_BY_DIR = 0x0ABC;     // s8 gear change per direction, button held
constexpr uint16_t DG_DRAG = 0x0AC5;             // byte per speed >> 10 (64 entries)
constexpr uint16_t DG_ENGINE_SOUND = 0x0B05;     // the engine loop sound
constexpr uint16_t DG_DRIFT_SELECT = 0x205F;     // word per sine step: the drift's multiplier
constexpr uint16_t DG_SKID_SELECT = 0x206B;      // word per sine step: the skid test's multiplier
constexpr uint16_t DG_ENGINE_TONES = 0x2077;     // word per rpm_shown >> 6
constexpr uint16_t DG_SINE = 0x2297;             // byte table of the interpolation
constexpr uint16_t DG_ROAD_TYPES = 0x2B70;       // 4 bytes per type: width, curve, slope, object
constexpr uint16_t DG_STAGE_STARTS = 0x6361;     // word per stage: its first segment

constexpr uint16_t ROAD_TYPE_WIDTH = 0;          // byte offsets in a road type's record
constexpr uint16_t ROAD_TYPE_CURVE = 1;
constexpr uint16_t ROAD_TYPE_SLOPE = 2;
constexpr uint16_t ROAD_TYPE_OBJECT = 3;

// ---- Car record, loaded from the car's data file --------------------------
constexpr uint16_t DG_CAR = 0x268F;              // 1238 bytes
constexpr uint16_t CAR_RECORD_SIZE = 1238;
constexpr uint16_t DG_CAR_TOP_GEAR = 0x268F;     // byte: highest forward gear
constexpr uint16_t DG_CAR_REV_LIMIT = 0x2691;    // word: engine speed limit (the cockpit reads it)
constexpr uint16_t DG_CAR_RED_LINE = 0x2693;     // word: above it the engine blows
constexpr uint16_t DG_CAR_GRIP = 0x2697;         // s16: grip limit of the skid test
constexpr uint16_t DG_CAR_SPIN = 0x2699;         // byte: spin of a skid
constexpr uint16_t DG_CAR_MARKER_X = 0x269B;     // word: centre of the wheel marker
constexpr uint16_t DG_CAR_MARKER_Y = 0x269D;     // word
constexpr uint16_t DG_CAR_RATIOS = 0x26A1;       // word per gear, 0 neutral
constexpr uint16_t DG_CAR_STICK = 0x26AF;        // (x, y) words per gear k; gate position p at k = p + 7
constexpr uint16_t DG_CAR_GATE = 0x270B;         // byte at + 16 d + p: gate position after pushing d
constexpr uint16_t DG_CAR_GATE_GEAR = 0x279B;    // byte per gate position: the gear engaged
constexpr uint16_t DG_CAR_TORQUE = 0x27AB;       // byte per engine speed / 128, 81 entries
constexpr uint16_t DG_CAR_DASH_KIND = 0x27FB;    // word: 1 the needle dashboard, else digits
constexpr uint16_t DG_CAR_PIVOTS = 0x27FD;       // 4 bytes: speed needle x, y, engine needle x, y
constexpr uint16_t DG_CAR_SPEED_TIPS = 0x2809;   // word per mph 0-214: low x, high y
constexpr uint16_t DG_CAR_RPM_TIPS = 0x29B7;     // word per engine speed >> 6
constexpr uint16_t CAR_DASH_NEEDLES = 1;

// ---- Stage buffers and shape lists, made by the installation --------------
constexpr uint16_t DG_ROAD_BUF = 0x0890;         // dword handle
constexpr uint16_t DG_ROAD_BUF_HDR = 0x0894;     // far pointer of its bitmap header
constexpr uint16_t DG_ROAD_BUF_ROWS = 0x0898;    // word: its row-table offset
constexpr uint16_t DG_DASH_BUF = 0x089A;         // dword handle
constexpr uint16_t DG_DASH_BUF_HDR = 0x089E;     // far pointer of its bitmap header
constexpr uint16_t DG_DASH_GEOM = 0x08A2;        // 8 words: x, y, height, width, d1-d4
constexpr uint16_t DG_GEARBOX_BUF = 0x08B2;      // dword handle
constexpr uint16_t DG_GEARBOX_BUF_HDR = 0x08B6;  // far pointer of its bitmap header
constexpr uint16_t DG_GEARBOX_X = 0x08BA;        // word
constexpr uint16_t DG_GEARBOX_Y = 0x08BC;        // word
constexpr uint16_t DG_INSTRUMENT_SHAPE = 0x13B7; // far pointer: instrument background, sizes the dashboard buffer
constexpr uint16_t DG_GEARBOX_SHAPE = 0x1393;    // far pointer: gear-box background, sizes its buffer

// The five shape lists: names (4 characters each, back to back, NUL after the
// last), the archive handle they are found in, and where their far pointers go.
constexpr uint16_t DG_ROAD_ARCHIVE_1 = 0x7B1C;   // far pointer of the archive
constexpr uint16_t DG_ROAD_ARCHIVE_2 = 0x7B20;
constexpr uint16_t DG_ROAD_ARCHIVE_3 = 0x7B26;
constexpr uint16_t DG_CAR_ARCHIVE = 0x7B32;
constexpr uint16_t DG_SHAPE_NAMES_1 = 0x0B16;    // text: road archive 1
constexpr uint16_t DG_SHAPE_NAMES_2 = 0x0CEB;    // text: road archive 2
constexpr uint16_t DG_SHAPE_NAMES_3 = 0x0DB4;    // text: road archive 3
constexpr uint16_t DG_SHAPE_NAMES_4 = 0x0EFD;    // text: car archive
constexpr uint16_t DG_SHAPE_NAMES_5 = 0x0F62;    // text: car archive, the digits of a digit dashboard
constexpr uint16_t DG_SHAPES_1 = 0x0F9F;         // far pointer per name of list 1
constexpr uint16_t DG_SHAPES_2 = 0x1173;
constexpr uint16_t DG_SHAPES_3 = 0x123B;
constexpr uint16_t DG_SHAPES_4 = 0x1383;
constexpr uint16_t DG_SHAPES_5 = 0x13E7;
constexpr uint16_t SHAPE_NAMES_MAX = 469;        // the longest list's room, NUL included

// ---- Traffic, radar, roadside object and police ---------------------------
constexpr uint16_t DG_ONCOMING_COUNT = 0x0941;   // byte, at most 2
constexpr uint16_t DG_AHEAD_COUNT = 0x0942;      // byte, at most 5
constexpr uint16_t DG_CAR_SLOTS = 0x0945;        // 10 records of SLOT_SIZE: 0-4 oncoming, 5-9 ahead
constexpr uint16_t DG_AHEAD_SLOTS = 0x096D;
constexpr uint16_t DG_SPARE_SLOT = 0x0995;
constexpr uint16_t DG_RADAR_SEG = 0x099D;        // word: the pending radar trap, 0 none
constexpr uint16_t DG_ROADSIDE_SEG = 0x09A5;     // word: the roadside object, 0 none
constexpr uint16_t DG_ROADSIDE_KIND = 0x09AB;    // word: high byte slot 0-3, low byte variant x 16
constexpr uint16_t DG_TRAP_SPEEDS = 0x0A15;      // word per limit_index: radar threshold, mph x 256
constexpr uint16_t DG_TRAFFIC_SPEEDS = 0x0A1B;   // word per limit_index: sub-positions per step
constexpr uint16_t DG_LIMIT_INDEX = 0x0A21;      // word: 0, 2 or 4
constexpr uint16_t DG_COP_STATE = 0x0A23;        // byte: one of COP_*
constexpr uint16_t DG_COP_SPEED = 0x0A25;        // word
constexpr uint16_t DG_COP_TIMER = 0x0A27;        // byte
constexpr uint16_t DG_COP_PATIENCE = 0x0A28;     // byte
constexpr uint16_t DG_COP_LATERAL = 0x0A29;      // word
constexpr uint16_t DG_COP_SUB = 0x0A2B;          // word
constexpr uint16_t DG_COP_SEG = 0x0A2D;          // word
constexpr uint16_t DG_COP_SLOT = 0x0A2F;         // byte: cars ahead still in front of the police
constexpr uint16_t DG_COP_HANDLERS = 0x0A36;     // word per cop_state: handler selector
constexpr uint16_t DG_COP_PATH = 0x0A46;         // byte per cop_timer: lateral path
constexpr uint16_t DG_COP_DRAW_INDEX = 0x1447;   // word

constexpr uint16_t SLOT_SIZE = 8;
constexpr uint16_t SLOT_SEG = 0;
constexpr uint16_t SLOT_SUB = 2;
constexpr uint16_t SLOT_KIND = 6;                // kind x 40
constexpr uint16_t SLOT_KIND_STRIDE = 40;
constexpr int ONCOMING_SLOTS = 5;
constexpr int ONCOMING_MAX = 2;
constexpr int AHEAD_MAX = 5;

constexpr uint8_t COP_NONE = 0;
constexpr uint8_t COP_CHASING = 1;
constexpr uint8_t COP_PASSING = 2;
constexpr uint8_t COP_ALONGSIDE = 3;
constexpr uint8_t COP_STOPPING = 5;
constexpr uint8_t COP_LEAVING = 6;
constexpr uint8_t COP_TRIPPED = 7;

// The handler selectors of the police table.
constexpr uint16_t COP_SEL_CHASE = 0x43A4;
constexpr uint16_t COP_SEL_PASSING = 0x4414;
constexpr uint16_t COP_SEL_ALONGSIDE = 0x4467;
constexpr uint16_t COP_SEL_STOPPING = 0x44A8;
constexpr uint16_t COP_SEL_LEAVING = 0x4526;

// Road object codes (bits 0-5 of a road type's object byte; bits 6-7 are the
// spawn threshold).
constexpr uint8_t OBJ_RADAR = 1;
constexpr uint8_t OBJ_SIGN_FIRST = 5;            // 5, 6, 7: speed-limit signs
constexpr uint8_t OBJ_SIGN_LAST = 7;
constexpr uint8_t OBJ_ONCOMING_FIRST = 16;       // 16-20: oncoming car of kind o - 16
constexpr uint8_t OBJ_ONCOMING_LAST = 20;
constexpr uint8_t OBJ_AHEAD_FIRST = 24;          // 24-28: car ahead of kind o - 19
constexpr uint8_t OBJ_AHEAD_LAST = 28;
constexpr uint8_t OBJ_ROADSIDE_FIRST = 32;       // 32-35: roadside object variant o - 32
constexpr uint8_t OBJ_ROADSIDE_LAST = 35;

// ---- The per-frame snapshot the drawing code reads ------------------------
constexpr uint16_t DG_SNAP_SLOTS = 0x09AD;       // copy of DG 0x0945 .. 0x09AC (104 bytes)
constexpr uint16_t DG_SNAP_SLOTS_SIZE = 104;
constexpr uint16_t DG_SNAP_RADAR_SEG = 0x0A05;
constexpr uint16_t DG_SNAP_ROADSIDE_SEG = 0x0A0D;
constexpr uint16_t DG_SNAP_ROADSIDE_KIND = 0x0A13;
constexpr uint16_t DG_SNAP_COUNTS = 0x0943;      // word: oncoming count, then ahead count
constexpr uint16_t DG_SNAP_COP_STATE = 0x0A24;   // byte
constexpr uint16_t DG_SNAP_COP_SEG = 0x0A30;     // word
constexpr uint16_t DG_SNAP_COP_LATERAL = 0x0A32; // word
constexpr uint16_t DG_SNAP_COP_SUB = 0x0A34;     // word
constexpr uint16_t DG_SNAP_ROAD_SEG = 0x186D;    // word
constexpr uint16_t DG_SNAP_ROAD_SEG2 = 0x186F;   // word
constexpr uint16_t DG_SNAP_SEG_SUB = 0x1871;     // word

// Places the car reset clears besides the traffic: two projection end words of
// the road drawing.
constexpr uint16_t DG_MAIN_PROJ_END = 0x19CB;    // word
constexpr uint16_t DG_MIRROR_PROJ_END = 0x19DD;  // word

// ---- Operations -----------------------------------------------------------
// The tick handler while driving: smooths the shown engine speed, sets the
// engine tone and runs one step every eighth tick.
void sim_timer_isr();
// One step of the simulation (blocks 1 to 19), with the drive code given
// instead of polled: the tick handler calls it with input_poll_drive's code;
// tests call it directly.
void sim_step(uint16_t drive_code);
// The table interpolation: a + floor(k f / 256) mod 256, with the multiplier k
// chosen by the selector table (DG_SKID_SELECT or DG_DRIFT_SELECT).
uint8_t sinq_interp(uint8_t index, uint8_t frac, uint16_t select_table);
// Copies the traffic, radar, roadside and police state for one frame's drawing.
void snapshot_sim_state();

// Where the tick handler's step takes its drive code: input_poll_drive unless
// another source is set (the tests' step harness); nullptr restores the default.
using SimDrivePoll = uint16_t (*)();
void sim_set_drive_poll(SimDrivePoll poll);

// Set-up (sim_setup).
// The stage's first driven segment (45 into its road); the clock, the limit
// class and the road end seen so far start anew.
void stage_init_road_ptr();
// Puts the car at rest where it stands, with the road's traffic and police
// gone. A car within 40 segments of the end of the road, or past an end
// already seen on this stage (a crash while finishing), is finishing.
void reset_car_state();
void stage_enter_install_isr();
uint16_t car_data_ptr();
