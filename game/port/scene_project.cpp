// The road projection: walks the road segment by segment from the car (forward
// for the main view, backward for the mirror), turns each segment into a screen
// row with a centre, two painted lines and two edges, and spreads those over
// the screen rows. Segments whose position did not change since the last frame
// keep their rows and x values.
#include <cstdint>

#include "platform/mem.h"
#include "port/scene.h"
#include "port/sim.h"

// Addresses for one view, indexed by the PW_ constants, so the order here must match theirs; entry
// 0 is the view's number, not an address. The same code serves either view by taking the other
// table.
const uint16_t PROJ_MAIN[PW_COUNT] = {
    PROJ_VIEW_MAIN,        DG_MAIN_X,          DG_MAIN_Y,          DG_MAIN_ROW,
    DG_MAIN_CENTRE,        DG_MAIN_LEFT_EDGE,  DG_MAIN_LEFT_LINE,  DG_MAIN_RIGHT_LINE,
    DG_MAIN_RIGHT_EDGE,    DG_MAIN_OBJECT,     DG_MAIN_ROW_LEFT_EDGE, DG_MAIN_ROW_LEFT_LINE,
    DG_MAIN_ROW_RIGHT_LINE, DG_MAIN_ROW_RIGHT_EDGE, DG_MAIN_PROJ_END,    DG_MAIN_TOP,
    DG_MAIN_TOP_J,         DG_MAIN_MIN_RIGHT,  DG_MAIN_MIN_RIGHT_ROW, DG_MAIN_MIN_RIGHT_J,
    DG_MAIN_MIN_RIGHT_TOP, DG_MAIN_MIN_LEFT,   DG_MAIN_LIMIT_ROW,  DG_MAIN_REUSED_TOP_J,
};

const uint16_t PROJ_MIRROR[PW_COUNT] = {
    PROJ_VIEW_MIRROR,        DG_MIRROR_X,          DG_MIRROR_Y,          DG_MIRROR_ROW,
    DG_MIRROR_CENTRE,        DG_MIRROR_LEFT_EDGE,  DG_MIRROR_LEFT_LINE,  DG_MIRROR_RIGHT_LINE,
    DG_MIRROR_RIGHT_EDGE,    DG_MIRROR_OBJECT,     DG_MIRROR_ROW_LEFT_EDGE, DG_MIRROR_ROW_LEFT_LINE,
    DG_MIRROR_ROW_RIGHT_LINE, DG_MIRROR_ROW_RIGHT_EDGE, DG_MIRROR_PROJ_END,    DG_MIRROR_TOP,
    DG_MIRROR_TOP_J,         DG_MIRROR_MIN_RIGHT,  DG_MIRROR_MIN_RIGHT_ROW, DG_MIRROR_MIN_RIGHT_J,
    DG_MIRROR_MIN_RIGHT_TOP, DG_MIRROR_MIN_LEFT,   DG_MIRROR_LIMIT_ROW,  DG_MIRROR_REUSED_TOP_J,
};

namespace {

// The five x arrays of a segment, in the order the row arrays take four of them.
constexpr int SEG_X_WORDS[5] = {PW_CENTRE, PW_LEFT_EDGE, PW_LEFT_LINE, PW_RIGHT_LINE, PW_RIGHT_EDGE};
// Paired by index with ROW_WORDS: fill_rows reads entry e here and writes entry e there.
constexpr int EDGE_WORDS[4] = {PW_LEFT_EDGE, PW_LEFT_LINE, PW_RIGHT_LINE, PW_RIGHT_EDGE};
constexpr int ROW_WORDS[4] = {PW_ROW_LEFT_EDGE, PW_ROW_LEFT_LINE, PW_ROW_RIGHT_LINE, PW_ROW_RIGHT_EDGE};

// SIM_YAW_MAX in whole degrees: angles count 256 to the degree, and 19200 / 256 is 75.
constexpr uint8_t YAW_LIMIT_DEGREES = 75;
constexpr int16_t CAMERA_HEIGHT = -12;
constexpr uint16_t Q_SEARCH_SPLIT = 634;
constexpr uint16_t THRESHOLD_LOW_START = 48;
constexpr uint16_t THRESHOLD_HIGH_START = 92;
constexpr uint16_t THRESHOLD_LAST = 2;
// Its high byte is 69, the largest offset proj_y_core works out itself; a result beyond 16 bits
// returns PROJ_OFFSET_MAX instead.
constexpr uint32_t OFFSET_CAP = 0x45FF;

int16_t sine(int degrees) { return dg_rs(uint16_t(DG_SINE_WORDS + 2 * degrees)); }

// A per-segment or per-row word of a view.
uint16_t at(const uint16_t* proj, int word, int index) { return uint16_t(proj[word] + index); }
int16_t rs(const uint16_t* proj, int word, int index) { return dg_rs(at(proj, word, index)); }
void ws(const uint16_t* proj, int word, int index, int16_t v) { dg_ww(at(proj, word, index), uint16_t(v)); }
uint8_t row_of(const uint16_t* proj, int j) { return dg_rb(at(proj, PW_ROW, j)); }
int16_t var(const uint16_t* proj, int word) { return dg_rs(proj[word]); }
void set_var(const uint16_t* proj, int word, int16_t v) { dg_ww(proj[word], uint16_t(v)); }

int16_t clamp_row_value(int16_t v) {
    // Read anew on each call because fill_rows moves the right bound while it climbs.
    const int16_t lo = dg_rs(DG_ROW_CLAMP_LEFT);
    const int16_t hi = dg_rs(DG_ROW_CLAMP_RIGHT);
    return v < lo ? lo : (v > hi ? hi : v);
}

// The height step of a pitch: the sine of its high byte, read around 90 degrees.
int16_t pitch_step(int16_t pitch) {
    // The shift rounds down, so a pitch of -1 already counts as minus one degree. Beyond 90 the
    // sine is folded back: 100 degrees reads entry 80, and -100 gives minus entry 80.
    const int p = pitch >> 8;
    if (pitch >= 0) return p <= 90 ? sine(p) : sine(180 - p);
    return p + 180 <= 90 ? int16_t(-sine(p + 180)) : int16_t(-sine(-p));
}

// The x step of a running yaw; clamps the yaw to +-19200.
int16_t yaw_step(int32_t& yaw) {
    if (yaw < -SIM_YAW_MAX) {
        // The clamped yaw is handed back, so later segments add their curve to the limit and not
        // to the overshoot.
        yaw = -SIM_YAW_MAX;
        return int16_t(-sine(YAW_LIMIT_DEGREES));
    }
    if (yaw > SIM_YAW_MAX) {
        yaw = SIM_YAW_MAX;
        return sine(YAW_LIMIT_DEGREES);
    }
    if (yaw >= 0) return sine(yaw >> 8);
    return int16_t(-sine((-(yaw >> 8)) & 0xFF));
}

// The row and x values of a segment whose position changed. Returns
// false when the row equals the previous segment's (its x values are copied).
bool project_segment(const uint16_t* proj, bool mirror, int k) {
    const int j = 2 * k;
    const int16_t x = rs(proj, PW_X, j);
    const int16_t y = rs(proj, PW_Y, j);
    const int16_t d = dg_rs(uint16_t(DG_SEG_DISTANCE + j + 2));
    uint8_t sign = 0;
    const uint16_t offset = proj_y_core(x, d, y, &sign);
    uint8_t row;
    if (!mirror) {
        // A negative height lies below the eye and so below the horizon, further down the screen.
        row = uint8_t(dg_rw(DG_MAIN_HORIZON) + (sign ? offset : uint16_t(-offset)));
    } else {
        // The mirror takes a quarter of the offset and puts anything at or above eye level on the
        // horizon itself.
        row = uint8_t(dg_rw(DG_MIRROR_HORIZON) + (sign ? offset >> 2 : 0));
    }
    dg_wb(at(proj, PW_ROW, j), row);
    if (row < dg_rb(proj[PW_TOP])) {
        dg_wb(proj[PW_TOP], row);
        set_var(proj, PW_TOP_J, int16_t(j));
    }
    if (row == row_of(proj, j - 2)) {
        for (int w : SEG_X_WORDS) ws(proj, w, j, rs(proj, w, j - 2));
        return false;
    }
    // h, w and u count quarter pixels until the final shifts. In the main view x 50 at distance
    // 100 gives 300, or 75 pixels from the centre.
    const int32_t scale = mirror ? 150 : 600;
    const int32_t cap = mirror ? 800 : 3200;
    int32_t h;
    if (d <= 0) {
        h = x < 0 ? -cap : cap;
    } else {
        h = int32_t(x) * scale / d;
        if (h > cap) h = cap;
        if (h < -cap) h = -cap;
    }
    h += int16_t(dg_rw(mirror ? DG_MIRROR_CENTRE_X : DG_MAIN_CENTRE_X));
    int16_t w = dg_rs(uint16_t(DG_HALF_WIDTH + j + 2));
    if (mirror) w = int16_t(w >> 1);
    // Five quarters of w, with the quarter rounded to the nearest: 80 gives 100, and 6 gives 6 + 1
    // + 1 = 8.
    const int16_t u = int16_t(w + (w >> 2) + ((w >> 1) & 1));
    ws(proj, PW_CENTRE, j, int16_t(h >> 2));
    ws(proj, PW_LEFT_LINE, j, int16_t((h - w) >> 2));
    ws(proj, PW_RIGHT_LINE, j, int16_t((h + w) >> 2));
    ws(proj, PW_LEFT_EDGE, j, int16_t((h - u) >> 2));
    ws(proj, PW_RIGHT_EDGE, j, int16_t((h + u) >> 2));
    return true;
}

// What the segment hides, and whether the road left the view.
void hide_test(const uint16_t* proj, bool mirror, int j, int16_t& end) {
    const int16_t left = rs(proj, PW_LEFT_EDGE, j);
    const int16_t right = rs(proj, PW_RIGHT_EDGE, j);
    const int16_t r = row_of(proj, j);
    // Remembers how far left the road swings while it climbs above the last such row; draw_row
    // uses the pair to place the right-hand ground.
    if (j != 2 && left < rs(proj, PW_LEFT_EDGE, j - 2) && left < var(proj, PW_MIN_LEFT) &&
        r < var(proj, PW_LIMIT_ROW)) {
        set_var(proj, PW_MIN_LEFT, left);
        set_var(proj, PW_LIMIT_ROW, r);
    }
    // The whole segment lies right of the smallest right edge so far and counts as hidden. The
    // test needs the old minimum, so it must come before the update.
    if (var(proj, PW_MIN_RIGHT) < left) end = int16_t(j);
    if (right < var(proj, PW_MIN_RIGHT)) {
        const bool in_limit = var(proj, PW_LIMIT_ROW) >= r;
        if (in_limit) {
            set_var(proj, PW_MIN_RIGHT, right);
            set_var(proj, PW_MIN_RIGHT_ROW, r);
            set_var(proj, PW_MIN_RIGHT_J, int16_t(j));
            dg_wb(proj[PW_MIN_RIGHT_TOP], dg_rb(proj[PW_TOP]));
        }
        const int16_t out = mirror ? 240 : 0;
        if (right <= out) {
            // With the 32 or 16 that vanishing_clip is given to add, these fall to byte 0 and byte
            // 30, the left end of either view.
            if (in_limit) set_var(proj, PW_MIN_RIGHT, mirror ? 230 : -33);
            end = int16_t(j);
        }
    }
}

// Spreads the changed segments over the screen rows.
void fill_rows(const uint16_t* proj) {
    const uint16_t first = dg_rw(DG_PROJ_FIRST_CHANGED);
    const uint8_t top = dg_rb(proj[PW_TOP]);
    if (first == 0 || top == dg_rw(DG_REUSED_TOP)) return;
    // Filling starts just above the reused rows and climbs; p is the last segment used below.
    dg_ww(DG_ROW_CURSOR, dg_rw(DG_REUSED_TOP));
    int p = dg_rb(proj[PW_REUSED_TOP_J]);
    const int end = var(proj, PW_END);
    for (int j = first; j < end; j += 2) {
        const uint8_t cursor = uint8_t(dg_rw(DG_ROW_CURSOR));
        if (cursor <= top) break;
        const uint8_t r = row_of(proj, j);
        // A segment no higher than the rows already filled is hidden by nearer road, and p stays
        // where it was.
        if (r >= cursor || r == row_of(proj, p)) continue;
        if (var(proj, PW_MIN_RIGHT_J) <= j) dg_ww(DG_ROW_CLAMP_RIGHT, uint16_t(var(proj, PW_MIN_RIGHT) + 6));
        const int n = cursor - r;
        dg_ww(DG_ROW_CURSOR, r);
        for (int e = 0; e < 4; ++e) {
            const uint16_t dest = at(proj, ROW_WORDS[e], 2 * r);
            if (n == 1) {
                dg_ww(dest, uint16_t(clamp_row_value(rs(proj, EDGE_WORDS[e], j))));
            } else {
                // Runs down from row r of this segment towards p. The slope comes from the full
                // distance between the two, while n limits the writing to rows still open: with r
                // 50 and the cursor at 60, rows 50-59.
                interp_edge_span(rs(proj, EDGE_WORDS[e], j), rs(proj, EDGE_WORDS[e], p),
                                 int16_t(row_of(proj, p) - r), int16_t(n), dest);
            }
        }
        p = j;
    }
}

}  // namespace

// Turns a height at a sideways x and forward distance into a number of rows from the horizon. The
// sign is set even when the distance forces the early return.
uint16_t proj_y_core(int16_t x, int16_t distance, int16_t height, uint8_t* sign) {
    *sign = height < 0 ? 1 : 0;
    const uint32_t h = height < 0 ? uint32_t(-int32_t(height)) : uint32_t(height);
    if (distance <= 0) return PROJ_OFFSET_MAX;
    const uint32_t m = x < 0 ? uint32_t(-int32_t(x)) : uint32_t(x);
    const uint32_t d = uint32_t(distance);
    uint32_t divisor;
    uint32_t q = 0;
    bool direct = false;
    if (d < m) {
        // Ratio of the longer side to the shorter, times 256, so one table serves both cases: x
        // 400 at distance 100, or the reverse, gives 1024, which is above the split and starts the
        // search at the high end.
        q = m * 256 / d;
        divisor = m;
    } else {
        divisor = d;
        if (m == 0) direct = true;
        else q = d * 256 / m;
    }
    uint16_t value;
    if (direct || q > 0xFFFF) {
        value = dg_rw(DG_PROJ_VALUE_X0);
    } else {
        // The search compares unsigned and stops at the second threshold, so
        // it never reads below the value table.
        uint16_t o = int16_t(q) <= int16_t(Q_SEARCH_SPLIT) ? THRESHOLD_LOW_START : THRESHOLD_HIGH_START;
        while (o > THRESHOLD_LAST && q < dg_rw(uint16_t(DG_PROJ_THRESHOLDS + o))) o = uint16_t(o - 2);
        // Taken one word below the matching threshold's offset, so a search that stops at 2 reads
        // the first value.
        value = dg_rw(uint16_t(DG_PROJ_VALUES + o - 2));
    }
    const uint32_t r = uint32_t(value) * h / divisor;
    if (r > 0xFFFF) return PROJ_OFFSET_MAX;
    return uint16_t((r < OFFSET_CAP ? r : OFFSET_CAP) >> 8);
}

void interp_edge_span(int16_t a, int16_t b, int16_t span, int16_t count, uint16_t dest) {
    const bool rising = b >= a;
    const int limit = rising ? dg_rs(DG_ROW_CLAMP_RIGHT) : dg_rs(DG_ROW_CLAMP_LEFT);
    const int step = rising ? 1 : -1;
    // "Beyond" and "within" seen in the direction of travel.
    auto beyond = [&](int v) { return rising ? v > limit : v < limit; };
    auto reached = [&](int v) { return rising ? v >= limit : v <= limit; };
    const int dx = rising ? b - a : a - b;
    const int sp = span;
    int x = a;
    int err = 0;
    int n = 0;
    auto store = [&](int v) { dg_ww(uint16_t(dest + 2 * n++), uint16_t(v)); };
    auto fill_limit = [&]() {
        while (n < count) store(limit);
    };
    if (count <= 0) return;
    // At most one column per row: a value is stored each turn and x moves when the error passes
    // half the span. From 100 to 103 over 6 rows gives 100, 100, 101, 101, 102, 102.
    if (dx <= sp) {
        store(x);
        while (n < count) {
            err += dx;
            if (err > (sp & 0xFF) / 2) {
                x += step;
                if (reached(x)) {
                    fill_limit();
                    return;
                }
                err -= sp;
            }
            store(x);
        }
        return;
    }
    if (beyond(a + step)) {
        fill_limit();
        return;
    }
    // More columns than rows: x moves each turn and a value is stored when the error passes half
    // of dx. From 100 to 110 over 5 rows gives 101, 103, 105, 107, 109.
    for (;;) {
        err += sp;
        if (err > dx / 2) {
            store(x);
            err -= dx;
            if (n >= count) return;
        }
        if (beyond(x + 2 * step)) {
            fill_limit();
            return;
        }
        x += step;
    }
}

void project_road(const uint16_t* proj) {
    const bool mirror = proj[PW_VIEW] == PROJ_VIEW_MIRROR;
    if (mirror) dg_ww(DG_PROJ_PREV_END, dg_rw(proj[PW_END]));
    else dg_wb(DG_PROJ_PREV_END, dg_rb(proj[PW_END]));
    const int prev_end = dg_rw(DG_PROJ_PREV_END);
    dg_ww(DG_PROJ_PITCH, 0);
    if (!mirror) dg_ww(DG_ROW_CLAMP_LEFT, 0);
    int16_t end = 0;
    // 0 stands for no change yet, which is free because the first segment is j 2.
    dg_ww(DG_PROJ_FIRST_CHANGED, 0);
    set_var(proj, PW_MIN_RIGHT_J, 0);
    ws(proj, PW_X, 0, int16_t(dg_rs(DG_LATERAL) >> 3));
    ws(proj, PW_Y, 0, CAMERA_HEIGHT);
    int32_t yaw = dg_rs(DG_YAW_SHOWN);
    if (mirror) {
        yaw = int16_t(-yaw);
        // The mirror sets its own start, two behind the car; for the main view DG_SNAP_ROAD_SEG
        // must already be in place, and the walk moves it along.
        dg_ww(DG_SNAP_ROAD_SEG, uint16_t(dg_rw(DG_ROAD_SEG) - 2));
        dg_ww(DG_ROW_CLAMP_LEFT, 240);
    }
    // Past the last pixel 319, so the first edge inside the screen undercuts it.
    set_var(proj, PW_MIN_RIGHT, 321);
    set_var(proj, PW_MIN_LEFT, 321);
    dg_ww(DG_ROW_CLAMP_RIGHT, 321);
    const uint8_t start_top = mirror ? 17 : 111;
    dg_wb(proj[PW_TOP], start_top);
    dg_ww(DG_REUSED_TOP, start_top);
    set_var(proj, PW_MIN_RIGHT_ROW, start_top);
    set_var(proj, PW_LIMIT_ROW, mirror ? 30 : 140);
    dg_wb(proj[PW_REUSED_TOP_J], 2);

    const uint8_t drive_state = dg_rb(DG_DRIVE_STATE);
    const int16_t road_end = dg_rs(DG_ROAD_END);
    const int steps = mirror ? PROJ_MIRROR_STEPS : PROJ_MAIN_STEPS;
    int16_t pitch = 0;
    for (int k = 1;; ++k) {
        const int j = 2 * k;
        const int i = j + 2;
        // The road type under the cursor.
        const uint16_t cursor = dg_rw(DG_SNAP_ROAD_SEG);
        const int8_t type = (drive_state != 0 && int16_t(cursor) >= road_end) ? 0 : int8_t(dg_rb(cursor));
        const uint16_t rec = uint16_t(DG_ROAD_TYPES + 4 * type);
        const int8_t curve = int8_t(dg_rb(uint16_t(rec + ROAD_TYPE_CURVE)));
        const int8_t slope = int8_t(dg_rb(uint16_t(rec + ROAD_TYPE_SLOPE)));
        dg_ww(DG_SNAP_ROAD_SEG, uint16_t(cursor + (mirror ? -1 : 1)));
        dg_wb(at(proj, PW_OBJECT, j), dg_rb(uint16_t(rec + ROAD_TYPE_OBJECT)));
        dg_ww(DG_PROJ_CURVE, uint16_t(64 * curve));

        // Pitch and yaw.
        pitch = int16_t(pitch + 4 * slope);
        dg_ww(DG_PROJ_PITCH, uint16_t(pitch));
        const int16_t ny = int16_t(rs(proj, PW_Y, j - 2) + pitch_step(pitch));
        // A curve of 8 turns the road by 512, two degrees, per segment, on top of the curves
        // before it.
        yaw += 64 * curve;
        const int16_t xs = yaw_step(yaw);
        dg_ww(DG_PROJ_YAW, uint16_t(yaw));
        const int16_t nx = int16_t(rs(proj, PW_X, j - 2) + 2 * xs);

        // Change detection against last frame's values.
        if ((nx != rs(proj, PW_X, j) || ny != rs(proj, PW_Y, j)) && dg_rw(DG_PROJ_FIRST_CHANGED) == 0)
            dg_ww(DG_PROJ_FIRST_CHANGED, uint16_t(j));
        ws(proj, PW_X, j, nx);
        ws(proj, PW_Y, j, ny);

        // Reuse, or project.
        bool hide = true;
        // Positions add up from the car, so one changed segment can shift those behind it; reuse
        // ends for good at the first change.
        if (dg_rw(DG_PROJ_FIRST_CHANGED) == 0 && j < prev_end) {
            const uint8_t r = row_of(proj, j);
            if (r < dg_rb(proj[PW_TOP])) {
                dg_wb(proj[PW_TOP], r);
                set_var(proj, PW_TOP_J, int16_t(j));
                dg_ww(DG_REUSED_TOP, r);
                dg_wb(proj[PW_REUSED_TOP_J], uint8_t(j));
            }
        } else {
            // Segments past the last frame's end have no row from it and open the changed range
            // even if their position matches.
            if (dg_rw(DG_PROJ_FIRST_CHANGED) == 0) dg_ww(DG_PROJ_FIRST_CHANGED, uint16_t(j));
            hide = project_segment(proj, mirror, k);
        }
        // Reused segments are tested as well, since the minima start afresh on each call.
        if (hide) hide_test(proj, mirror, j, end);

        // The stop test.
        bool stop;
        if (end == 0) {
            if (mirror) dg_ww(DG_MIRROR_LAST_STEP, uint16_t(i));
            stop = i == steps;
        } else {
            // A hidden road still gets four segments: the loop goes on until i is 10, at j 8.
            stop = i > 8;
            if (mirror && !stop) dg_ww(DG_MIRROR_LAST_STEP, uint16_t(i));
        }
        if (stop) {
            end = int16_t(i);
            break;
        }
    }
    // Must be stored before fill_rows, which reads it as its bound.
    set_var(proj, PW_END, end);
    fill_rows(proj);
}

void project_road_main() { project_road(PROJ_MAIN); }
void project_road_mirror() { project_road(PROJ_MIRROR); }
