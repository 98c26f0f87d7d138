// The enhanced road view: tables and lifecycle, the per-frame pipeline up to the
// dispatch of the bands, the road model and its projection, the sky, mountain
// and mist tables, the sprite list and the timing statistics.
//
// Everything here runs on the main thread. enh_frame reads the DOS game's state
// once, writes the whole per-frame model, and only then hands the bands to the
// worker pool, which reads the model and writes disjoint rows of the buffers.
#include "enhanced/enhanced.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "amiga/amiga_opts.h"
#include "enhanced/enh_internal.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "port/scene.h"
#include "port/sim.h"
#include "port/sim_amiga.h"

// While this is true, detail_level and car_place pick their largest pictures at any distance and
// only the scale shrinks; otherwise far objects switch to smaller pictures.
bool enh_sprite_detail_max = true;

namespace enh {

Tuning tuning;

float haze_lut[HAZE_ENTRIES];
// Linear light is held in 12 bits: to_linear turns an 8-bit sRGB channel into 0..4095, and to_srgb
// is indexed by that range to come back.
uint16_t to_linear[256];
uint8_t to_srgb[4096];
uint32_t cliff_tab[HAZE_ENTRIES];

// OK is the output scale the buffers were built for, and 0 means that none exist.
int OK = 0, Q = 0, SSF = 0, RW = 0, RH = 0, OW = 0, OH = 0;
float sharpen = 0;
uint32_t* col = nullptr;
uint8_t* mat = nullptr;
float* zbuf = nullptr;
uint8_t* row_claimed = nullptr;
int* row_filled = nullptr;
int* row_suffix = nullptr;
uint32_t* sky = nullptr;
float* mist = nullptr;
double* cliff_jag = nullptr;
double* hill_jag = nullptr;
float* far_top = nullptr;
float* near_top = nullptr;
float* snow = nullptr;
uint32_t* valley = nullptr;
uint32_t* soft = nullptr;
uint32_t* out = nullptr;

// Rows 0 to nrows inclusive are filled, so nrows is the index of the last row and not a count.
// Interpolation between row i and i + 1 therefore needs i < nrows.
RoadRow rows[ROW_COUNT];
int nrows = 0;
// frac is how far the view has moved into segment base_pos, kept within 0 to 0.999. step_alpha
// runs from 0 to 1 over one simulation step. view_ahead is the predicted player movement in
// segments, less the whole segments already moved into pos_carry.
double frac = 0, view_ahead = 0, step_alpha = 0;
uint16_t base_pos = 0;
int pos_carry = 0;
uint64_t step_ns = 0;
Track trk_player, trk_cop, trk_car[10];
Fade fades[10];
double sm_carx = 0, sm_head = 0;
bool sm_valid = false;
uint64_t last_ns = 0;
uint16_t world_pos = 0;
double world_x = 0, world_z = 0, world_head = 0;
double cam_x = 0, cam_z = 0, view_deg = 0, bg_sv = 0, bg_cv = 1;
int emu_frame = 0;
uint64_t emu_next_ns = 0;
double cloud_x[4] = {};
// The huge value marks that there is no previous view angle, so the first call of drift_clouds
// turns the clouds by nothing.
double cloud_view = 1e9;
uint64_t cloud_ns = 0;
double cliff_lean = 23.0 / 114.0;
uint32_t cliff_colour = 0;
uint16_t stage_end = 0;
int win_y0 = STAGE_WIN_Y0, win_y1 = STAGE_WIN_Y1;
int nbands = 0;
int band_edge[BANDS_MAX + 1] = {};
const EnhPicture* clouds[4] = {};

bool active = false;
bool dirty = false;
bool stats_on = false;
double stats_overlay_ms = 0;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;
constexpr double SEG_LEN = 15.0;            // world units per segment
constexpr double LANE = 67.5;               // world units per lane
constexpr double SHARP_STEP = 28.97777478867205;   // 30 sin 75 degrees: a saturated bend
constexpr double STEP_NS = 80e6;            // a simulation step, 8 ticks
constexpr uint64_t ANIM_NS = 125000000;     // the 8 Hz animation tick
constexpr double SMOOTH_S = 0.045;
constexpr double AMIGA_Z_GROWTH = 1.098915103040059;
constexpr double CLOUD_DRIFT[4] = {0.732421875, 0.91552734375, 1.0986328125, 1.28173828125};
constexpr int AMIGA_SLOPE_CLAMP[16] = {0, 0, 1, 1, 2, 2, 3, 5, 8, 10, 15, 20, 25, 30, 35, 40};

// Buffers, owned here; the raw pointers in the namespace point into them.
std::unique_ptr<uint32_t[]> b_col, b_sky, b_valley, b_soft, b_out;
std::unique_ptr<uint8_t[]> b_mat, b_claimed;
std::unique_ptr<float[]> b_zbuf, b_mist, b_far, b_near, b_snow;
std::unique_ptr<int[]> b_filled, b_suffix;
std::unique_ptr<double[]> b_cjag, b_hjag;
// The scale and window height that the current buffers were made for; buffers_ready compares
// against both and rebuilds when either changes.
int made_scale = 0, made_rows = 0;

// The crash sequence's frame: the mirror, the overlays and the road buffer to the screen.
void crash_redraw_dos() {
    draw_mirror_background();
    draw_road_mirror();
    draw_buffer_overlays();
    present_road_buffer();
}

const EnhDosHooks DOS_HOOKS = {draw_gear_box, crash_redraw_dos, wait_fire_button};
EnhDosHooks g_hooks = DOS_HOOKS;

// Statistics.
uint64_t st_interval_ns = 0;
int st_frames = 0;
double st_sum_ms = 0, st_max_ms = 0;

// The Amiga side: its pictures, cockpit and projection join the view here once
// the Amiga bridge is open. Until then none of its branches is taken.
bool amiga_ready_now() { return false; }
bool feature(AmigaFeature f) { return amiga_ready_now() && amiga[f]; }
// The Amiga cockpit claims the taller road window when it can start.
bool amiga_dash_begin_seam() { return false; }
void amiga_dash_end_seam() {}
// Multiplying a 4-bit channel by 17 repeats its digit, so 0 stays 0 and 15 becomes 255. For
// example 0x3BF gives 0x33BBFF.
uint32_t rgb12(uint16_t v) {
    const uint32_t r = (v >> 8) & 15, g = (v >> 4) & 15, b = v & 15;
    return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

template <typename T>
bool remake(std::unique_ptr<T[]>& p, size_t n) {
    // The old array is released before the new one is requested, so the two never exist together.
    // The new elements are uninitialised, and a failed allocation shows up as a null pointer
    // instead of an exception.
    p.reset();
    p.reset(new (std::nothrow) T[n]);
    return p != nullptr;
}

// Clears the raw pointers together with their owners so that none is left dangling, and zeroes OK
// so that the next buffers_ready rebuilds everything.
void free_buffers() {
    b_col.reset(); b_sky.reset(); b_valley.reset(); b_soft.reset(); b_out.reset();
    b_mat.reset(); b_claimed.reset();
    b_zbuf.reset(); b_mist.reset(); b_far.reset(); b_near.reset(); b_snow.reset();
    b_filled.reset(); b_suffix.reset(); b_cjag.reset(); b_hjag.reset();
    col = nullptr; mat = nullptr; zbuf = nullptr; row_claimed = nullptr; row_filled = nullptr;
    row_suffix = nullptr; sky = nullptr; mist = nullptr; cliff_jag = nullptr; hill_jag = nullptr;
    far_top = nullptr; near_top = nullptr; snow = nullptr; valley = nullptr; soft = nullptr; out = nullptr;
    OK = 0;
    made_scale = 0;
}

// Step 1 of a frame: the buffers for the output scale and the road window.
bool buffers_ready() {
    const int L = gfx_output_scale();
    const int M = win_y1 - win_y0;
    if (OK && L == made_scale && M == made_rows && col) return true;
    free_buffers();
    const Resolution r = resolution_for(L, M);
    // An unsupported scale or an empty window ends here with the old buffers already freed, and
    // enh_frame then skips the frame.
    if (r.Q == 0) return false;
    const size_t internal = size_t(r.RW) * size_t(r.RH), output = size_t(r.OW) * size_t(r.OH);
    // The && chain stops at the first failed allocation. Sizes follow the use: internal pixels,
    // internal rows (RH), internal columns (RW) or output pixels.
    const bool ok = remake(b_col, internal) && remake(b_mat, internal) && remake(b_zbuf, internal) &&
                    remake(b_claimed, size_t(r.RH)) && remake(b_filled, size_t(r.RH)) &&
                    remake(b_suffix, size_t(r.RH)) && remake(b_sky, size_t(r.RH)) &&
                    remake(b_mist, size_t(r.RH)) && remake(b_cjag, size_t(r.RH)) &&
                    remake(b_hjag, size_t(r.RH)) && remake(b_far, size_t(r.RW)) &&
                    remake(b_near, size_t(r.RW)) && remake(b_snow, size_t(r.RW)) &&
                    remake(b_valley, output) && remake(b_soft, output) && remake(b_out, output);
    if (!ok) {
        free_buffers();
        return false;
    }
    // The shared sizes and pointers are published only once every allocation has succeeded, so
    // other code sees either a complete set or none.
    Q = r.Q; SSF = r.SSF; RW = r.RW; RH = r.RH; OW = r.OW; OH = r.OH; sharpen = r.sharpen;
    col = b_col.get(); mat = b_mat.get(); zbuf = b_zbuf.get(); row_claimed = b_claimed.get();
    row_filled = b_filled.get(); row_suffix = b_suffix.get(); sky = b_sky.get(); mist = b_mist.get();
    cliff_jag = b_cjag.get(); hill_jag = b_hjag.get(); far_top = b_far.get(); near_top = b_near.get();
    snow = b_snow.get(); valley = b_valley.get(); soft = b_soft.get(); out = b_out.get();
    made_scale = L;
    made_rows = M;
    OK = L;
    return true;
}

// ---- Road types --------------------------------------------------------------
struct RoadType {
    uint8_t width = 0;
    int8_t curve = 0;
    int8_t slope = 0;
    uint8_t scenery = 0;
};

// Entries are four bytes apart. Curve and slope are converted to signed bytes, so a stored 0xFF
// means -1; width and scenery stay unsigned.
RoadType type_entry(int t) {
    const uint16_t at = uint16_t(DG_ROAD_TYPES + 4 * t);
    return RoadType{dg_rb(uint16_t(at + ROAD_TYPE_WIDTH)), int8_t(dg_rb(uint16_t(at + ROAD_TYPE_CURVE))),
                    int8_t(dg_rb(uint16_t(at + ROAD_TYPE_SLOPE))), dg_rb(uint16_t(at + ROAD_TYPE_OBJECT))};
}

// The road type of segment seg. An end byte sets *ended, and every later lookup
// of the same pass reads entry 0. Past road_end the road reads as entry 0, but
// only while the car is finishing: the simulation moves road_end only then.
RoadType road_type(uint16_t seg, bool* ended) {
    const uint8_t t = dg_rb(seg);
    if (t == ROAD_END_BYTE && ended) *ended = true;
    // With a null ended pointer each lookup stands alone and nothing is remembered after an end
    // byte. The ROAD_TYPE_COUNT test keeps an unknown byte from indexing beyond the type table.
    if ((ended && *ended) || t == ROAD_END_BYTE || t >= ROAD_TYPE_COUNT) return type_entry(0);
    if (dg_rb(DG_DRIVE_STATE) == DRIVE_FINISHING && int16_t(seg) >= dg_rs(DG_ROAD_END)) return type_entry(0);
    return type_entry(t);
}

double sin_deg(double d) { return std::sin(d * DEG); }

// A heading in 1/256 degree as degrees in [-128, 128).
double heading_deg(double a) {
    // fmod keeps the sign of its first argument, so a negative remainder needs another 256. An
    // input of 130 degrees gives 258, then 2, then -126; -130 degrees gives -2, then 254, then
    // 126.
    const double v = std::fmod(a / 256.0 + 128.0, 256.0);
    return (v < 0 ? v + 256.0 : v) - 128.0;
}

// ---- Tracking between simulation steps ----------------------------------------------
double step_rate(const Track& t, uint16_t seg, int16_t sub) {
    // Segments moved since the sample in t. The sub-position falls as a car advances, hence old
    // minus new, and the signed 16-bit difference stays right when the segment number wraps.
    return double(int(t.sub) - int(sub)) / SIM_SUBS_PER_SEG + double(int16_t(uint16_t(seg - t.seg)));
}

// A traffic car or the police car: a jump of more than 2.5 segments in one
// step is another car in the slot (the slots shift), which starts at rate 0.
void track_car(Track& t, bool shown, uint16_t seg, int16_t sub) {
    if (!shown) {
        t = Track{};
        return;
    }
    double rate = 0;
    if (t.shown) {
        rate = step_rate(t, seg, sub);
        // Backward movement is also given rate 0, so car_distance never predicts a car in reverse.
        if (!(rate >= 0 && rate <= 2.5)) rate = 0;
    }
    t = Track{true, seg, sub, rate};
}

void reset_tracks() {
    trk_player = Track{};
    trk_cop = Track{};
    for (Track& t : trk_car) t = Track{};
}

// ---- Road rows ---------------------------------------------------------------------
void finish_row(int l, const RoadType& t, double width) {
    // The caller must have set x, y and z, because project reads them. Row 0 gets no scenery and
    // phase 0; adding pos_carry to the counter keeps the other phases tied to the same road
    // segments when base_pos moves ahead of the simulation.
    RoadRow& r = rows[l];
    r.width = width;
    r.scenery = l == 0 ? 0 : t.scenery;
    r.phase = l == 0 ? 0 : uint8_t(dg_rb(DG_SEG_COUNTER) + pos_carry - 1 + l);
    project(r);
}

double next_width(double width, const RoadType& t) {
    // A width byte of 0xFF keeps the width of the row before. Otherwise the low four bits count: 2
    // gives 7 * 64 / 448 = 1.0 and 3 gives 8 * 64 / 448 = 1.14.
    if (!feature(AMIGA_WIDE_ROADS) || t.width == 0xFF) return width;
    return double(((t.width & 0xF) + 5) * 64) / 448.0;
}

void build_rows_dos() {
    bool ended = false;
    const RoadType t0 = road_type(base_pos, &ended);
    double width = feature(AMIGA_WIDE_ROADS) ? amiga_road_width(base_pos) : 1.0;
    // The part of the first segment's bend already driven is taken out, and the loop then adds
    // that segment's whole bend back at l = 1. Headings are in 1/256 degree, so one unit of curve
    // is a quarter of a degree.
    double H = sm_head - frac * t0.curve * 64.0;
    const double V = sm_carx;
    RoadRow& r0 = rows[0];
    r0.z = 34.0 - SEG_LEN * frac;
    const double h0 = H + t0.curve * 64.0;
    const double turn0 = h0 < -19200 ? -SHARP_STEP : 30.0 * sin_deg(heading_deg(std::min(h0, 19200.0)));
    // turn0 is the same step that the loop takes from row 0 to row 1. Starting frac of it back
    // makes the road pass through exactly V at the viewer's place, so the picture does not jerk
    // sideways as frac grows.
    r0.x = V - frac * turn0;
    // The same idea for height: row 1 adds the sine of this same angle, so the road lies at -12
    // where the viewer is, whatever the slope.
    r0.y = -12.0 - SEG_LEN * frac * sin_deg(heading_deg(t0.slope * 4.0 * (1.0 - frac)));
    double P = -frac * t0.slope * 4.0;
    finish_row(0, t0, width);
    for (int l = 1; l <= ROWS_MAX; ++l) {
        const RoadType t = road_type(uint16_t(base_pos + l - 1), &ended);
        width = next_width(width, t);
        RoadRow& r = rows[l];
        H += t.curve * 64.0;
        double step;
        // The heading is held at 75 degrees (19200 / 256) to either side. The clamped value is
        // stored back in H, so a later opposite bend starts to straighten the road at once.
        if (H < -19200) {
            H = -19200;
            step = -SHARP_STEP;
        } else {
            H = std::min(H, 19200.0);
            step = 30.0 * sin_deg(heading_deg(H));
        }
        r.x = rows[l - 1].x + step;
        P += t.slope * 4.0;
        r.y = rows[l - 1].y + SEG_LEN * sin_deg(heading_deg(P));
        r.z = (l - frac) * SEG_LEN + 34.0;
        finish_row(l, t, width);
    }
    nrows = ROWS_MAX;
}

void build_rows_amiga() {
    bool ended = false;
    const RoadType t0 = road_type(base_pos, &ended);
    double width = feature(AMIGA_WIDE_ROADS) ? amiga_road_width(base_pos) : 1.0;
    RoadRow& r0 = rows[0];
    // Distances grow by a constant factor per row here instead of by a constant length, and moving
    // forward by frac divides each of them by the matching power.
    r0.z = 24.3 * std::pow(AMIGA_Z_GROWTH, -frac);
    r0.x = sm_carx;
    r0.y = -12.0;
    double h = sm_head / 256.0 - t0.curve * frac * 0.125;
    double s = 0;
    finish_row(0, t0, width);
    nrows = ROWS_MAX;
    for (int l = 1; l <= ROWS_MAX; ++l) {
        const RoadType t = road_type(uint16_t(base_pos + l - 1), &ended);
        width = next_width(width, t);
        RoadRow& r = rows[l];
        const double e = l - frac;
        h += t.curve * 0.125;
        double step;
        if (h < -90) {
            step = -12.96;
            h = -90;
        } else {
            h = std::min(h, 90.0);
            step = 12.96 * sin_deg(h);
        }
        const double c = l < 16 ? AMIGA_SLOPE_CLAMP[l] : 40;
        // s gathers slope from row to row, with far rows weighing more: the factor rises from
        // about 0.03 near the viewer towards 0.28. The limit c widens with distance, which keeps
        // the nearest rows almost level.
        s = std::clamp(t.slope * (0.28125 - 0.25 / std::pow(AMIGA_Z_GROWTH, std::max(e, 0.0))) + s, -c, c);
        r.x = rows[l - 1].x + step;
        r.y = rows[l - 1].y + 0.03375 * s;
        r.z = 24.3 * std::pow(AMIGA_Z_GROWTH, e);
        finish_row(l, t, width);
        // Row l is already complete, so it can serve as the last row. With frac at 0 the limit is
        // passed at row 52, if ROWS_MAX reaches that far.
        if (r.z > 3200) {
            nrows = l;
            break;
        }
    }
}

// ---- Per-frame tables -------------------------------------------------------------------
// Jitter, sky and mist of internal rows [k0, k1).
void row_tables(int k0, int k1) {
    const bool sky_feature = feature(AMIGA_SKY);
    for (int k = k0; k < k1; ++k) {
        // The centre of the internal row, in game screen rows; dividing by Q undoes the internal
        // scaling.
        const double t = (k + 0.5) / Q + win_y0;
        cliff_jag[k] = 2.5 * (0.8 * noise1(t / 5, 1 << 20, 791039) + 0.2 * noise1(t * 0.5, 1 << 20, 379410));
        hill_jag[k] = 2.5 * (0.85 * noise1(t / 12, 1 << 20, 110759) + 0.15 * noise1(t / 5, 1 << 20, 517077));
        const double y = t;
        if (sky_feature) {
            sky[k] = rgb12(0x3BF);
        } else {
            const double s = (y - win_y0) / (HORIZON_Y - win_y0);
            if (s > 1) {
                sky[k] = pack(0.79607844f, 0.91764706f, 0.95686275f);
            } else {
                // The curve s * s * (2 - s) runs from 0 at the window top to 1 at the horizon,
                // with 0.375 halfway. Its end colour equals the fixed colour used below the
                // horizon, so no seam shows.
                const float s2 = float(s * s * (2 - s));
                sky[k] = pack(0.30588236f + 0.49019608f * s2, 0.60784316f + 0.3098039f * s2,
                              0.87058824f + 0.086274505f * s2);
            }
        }
        // The mist thins by a factor e for every 5 rows above the horizon: 10 rows up it is about
        // 0.14.
        mist[k] = y < HORIZON_Y ? float(std::exp(-(HORIZON_Y - y) / 5)) : 1.0f;
    }
}

// Mountain outlines of internal columns [c0, c1).
void column_tables(int c0, int c1) {
    const bool sky_feature = feature(AMIGA_SKY);
    for (int c = c0; c < c1; ++c) {
        if (sky_feature) {
            near_top[c] = far_top[c] = float(HORIZON_Y);
            snow[c] = -1e9f;
            continue;
        }
        // The viewing angle of the column as a fraction of a full turn. It uses the same centre
        // 120 and factor 150 as project, so the mountains turn in step with the road.
        const double a = (std::atan(((c + 0.5) / Q - 120) / 150) / DEG + view_deg) / 360;
        const double n26 = noise1(26 * a, 26, 101);
        const double g = 12 * n26 * n26 + 3 + 3 * noise1(110 * a, 110, 102) + noise1(420 * a, 420, 103);
        far_top[c] = float(HORIZON_Y - g);
        const double b = 16 * (noise1(14 * a, 14, 201) - 0.45) + 2.5 * noise1(90 * a, 90, 202) +
                         0.8 * noise1(360 * a, 360, 203);
        // Negative heights are cut to 0, which leaves gaps between the near hills where the
        // outline lies on the horizon.
        near_top[c] = float(HORIZON_Y - std::max(b, 0.0));
        // Only peaks higher than 12.5 rows get a snow line, and it drops further below the top the
        // higher the peak: g = 16.5 puts it 1.8 rows down. The value -1e9 stands for no snow.
        snow[c] = g > 12.5 ? float((g - 12.5) * 0.45 + HORIZON_Y - g) : -1e9f;
    }
}

constexpr int TABLE_TASKS = 16;
// Each task's end is computed just like the next one's start, so the integer division leaves no
// gap or overlap: 100 rows split as 0..6, 6..12, 12..18 and so on. Tasks can run together because
// each writes only its own rows and columns.
void table_task(int index, void*) {
    row_tables(index * RH / TABLE_TASKS, (index + 1) * RH / TABLE_TASKS);
    column_tables(index * RW / TABLE_TASKS, (index + 1) * RW / TABLE_TASKS);
}

void run_tasks(int n, HostParallelFn fn) {
    if (tuning.serial) {
        for (int i = 0; i < n; ++i) fn(i, nullptr);
    } else {
        host_parallel_for(n, fn, nullptr);
    }
}

// The tables of the frame that depend only on the row, the column or the distance.
void make_frame_tables() {
    // The colour is fetched every frame, so a palette change reaches the cliffs at once. view_deg
    // must be final before this function runs, since column_tables reads it from the worker tasks.
    cliff_colour = feature(AMIGA_CLIFFS) ? rgb12(0x743) : gfx_palette_rgb(10);
    for (int i = 0; i < HAZE_ENTRIES; ++i) cliff_tab[i] = blend(cliff_colour, HAZE_RGB, haze_lut[i]);
    bg_sv = std::sin(view_deg * DEG);
    bg_cv = std::cos(view_deg * DEG);
    run_tasks(TABLE_TASKS, table_task);
}

void drift_clouds(uint64_t now) {
    if (!feature(AMIGA_SKY)) return;
    // The first call after a stage start moves nothing, and a long pause counts as at most a
    // quarter of a second.
    const double dt = cloud_ns ? std::min(0.25, double(now - cloud_ns) / 1e9) : 0.0;
    cloud_ns = now;
    // The shortest signed turn since the last frame. From 350 to 10 degrees, -340 + 540 = 200, and
    // 200 - 180 gives 20 instead of -340.
    const double dv = cloud_view > 1e8 ? 0.0 : std::fmod(view_deg - cloud_view + 540, 360) - 180;
    cloud_view = view_deg;
    for (int l = 0; l < 4; ++l) {
        double& x = cloud_x[l];
        // Clouds slide against the turn of the view, on top of their own drift, and wrap within
        // -400 to 400.
        x += CLOUD_DRIFT[l] * dt - (l < 2 ? 5 : 6) * dv;
        while (x >= 400) x -= 800;
        while (x < -400) x += 800;
    }
}

// ---- Sprite placement ----------------------------------------------------------------------
int shape_height(uint16_t table_off, int fallback) {
    const SpriteEntry* e = spr_get(dg_rfar(table_off));
    return e ? e->h : fallback;
}

// Detail level 0..3 of a roadside shape of screen size S, and its reference size.
int detail_level(double S, double* ref) {
    // The reference grows with the level so that the drawn size stays continuous in meaning: S =
    // 200 picks level 2 and draws at 200 / 384 = 0.52, while forced maximum detail draws level 3
    // at 200 / 512 = 0.39.
    int f;
    if (enh_sprite_detail_max || S >= 256) f = 3;
    else if (S >= 192) f = 2;
    else if (S >= 128) f = 1;
    else f = 0;
    *ref = 128.0 * (f + 1);
    return f;
}

void place_roadside() {
    // Row 0 must be left out: its phase is always 0, which would put a post there in every frame.
    for (int l = 1; l < nrows; ++l) {
        const RoadRow& r = rows[l];
        // r.scale is the width of one lane on screen (67.5 * 150 / z), so S equals 40500 / z, the
        // same measure that the cars and the roadside object use.
        const double S = 4 * r.scale;
        double ref;
        const int f = detail_level(S, &ref);
        const double size = std::min(1.6, S / ref);
        if ((r.phase & 15) == 0) {
            const int h = shape_height(uint16_t(DG_POST_PICTURES + 4 * f), 8);
            const double x = r.sx - 1.25 * r.scale, y = r.sy - h * size;
            add_item(uint16_t(DG_POST_MASKS + 4 * f), 2, 1, 6, 0, x, y, size, r.z, 1);
            add_item(uint16_t(DG_POST_PICTURES + 4 * f), 1, 1, 7, 0, x, y, size, r.z, 1);
        }
        const int kind = r.scenery & 0x3F;
        // The low six bits of scenery choose one of seven signs, and the top bit puts it on the
        // left of the road. The board takes its y from the pole's height, so the two share a top
        // edge.
        if (kind >= 2 && kind <= 8) {
            const int k = kind - 2;
            const double x = (r.scenery & 0x80) ? r.sx - r.scale : r.sx + r.scale * r.width;
            const uint16_t pole = uint16_t(DG_SIGN_POLES + 4 * f);
            const SpriteEntry* pe = spr_get(dg_rfar(pole));
            const int h = pe ? pe->h : 8, hx = pe ? pe->hot_x : 0;
            const double y = r.sy - h * size;
            add_item(uint16_t(DG_SIGN_MASKS + 32 * k + 8 * f), 2, 1, 4, 0, x, y, size, r.z, 1);
            add_item(uint16_t(DG_SIGN_PICTURES + 32 * k + 8 * f), 1, 1, 4, 0, x, y, size, r.z, 1);
            add_item(pole, 1, 1, 5, 1, x - hx * size, y, size, r.z, 1);
        }
        // Decals are drawn on near rows only. The pattern repeats every 16 segments; the low byte
        // of the entry picks the picture, with 6 and above meaning none, and the high byte raises
        // it by that many steps of v.
        if (l <= 39) {
            const uint16_t D = dg_rw(uint16_t(DG_ROAD_DECALS + 2 * (r.phase & 15)));
            const int d = D & 0xFF;
            if (d < 6) {
                // The step grows with the size on screen and stops at 15: S = 300 gives 18.75 *
                // 0.5, rounded down to 9.
                const double v = std::floor(std::min(31.0, S / 16) * 0.5);
                DrawItem* it = add_item(uint16_t(DG_DECAL_PICS + 4 * f + 16 * d), 3, 0, 0, 0, r.sx + 1.25 * r.scale,
                                        r.sy - (D >> 8) * v, size, r.z, 1);
                if (it) it->material = d < 2 ? 1 : 2;
            }
        }
    }
}

// A car (or the police car) at world lateral position x, height y, distance z:
// its level offset, size and screen position.
struct CarPlace {
    int e = 32;
    double size = 1, px = 0, py = 0;
};
CarPlace car_place(double x, double y, double z) {
    const double W = 40500 / z;
    CarPlace c;
    double J;
    // J is the reference width of each picture, and each limit is half of it, so a picture is
    // replaced by the next smaller one when it would shrink below half size. At z = 300, W is 135,
    // which picks offset 16 and size 135 / 198 = 0.68.
    if (enh_sprite_detail_max || W >= 230.5) { c.e = 32; J = 461; }
    else if (W >= 150) { c.e = 24; J = 300; }
    else if (W >= 99) { c.e = 16; J = 198; }
    else { c.e = 8; J = 129; }
    c.size = std::min(1.35, W / J);
    const double zz = std::max(1.0, z);
    c.px = x * 150 / zz + 120;
    c.py = 70 - 180 * y / zz;
    return c;
}

// Segments from the viewer to a car, with both movements predicted to the present moment. Any
// pos_carry is in base_pos and has also been taken off view_ahead, so it cancels out here.
double car_distance(uint16_t seg, int16_t sub, const Track& t) {
    const int16_t psub = dg_rs(DG_SNAP_SEG_SUB);
    return double(int(psub) - int(sub)) / SIM_SUBS_PER_SEG + double(int16_t(uint16_t(seg - base_pos))) +
           t.rate * step_alpha - view_ahead;
}

double row_width_at(double d) {
    // Staying just below nrows keeps i + 1 on a filled row.
    double p = std::clamp(frac + d, 0.0, nrows - 1e-6);
    if (nrows <= 0) return rows[0].width;
    const int i = int(p);
    const double t = p - i;
    return rows[i].width + (rows[i + 1].width - rows[i].width) * t;
}

void place_traffic(uint64_t now) {
    // The loop overwrites last as it goes, so the search for a car that changed slot compares
    // against this copy of the previous frame's segments.
    uint16_t last_before[10];
    for (int i = 0; i < 10; ++i) last_before[i] = fades[i].last;
    for (int i = 0; i < 10; ++i) {
        const uint16_t slot = uint16_t(DG_SNAP_SLOTS + SLOT_SIZE * i);
        const uint16_t seg = dg_rw(uint16_t(slot + SLOT_SEG));
        Fade& fd = fades[i];
        if (seg == 0) {
            fd.last = 0;
            continue;
        }
        const int16_t sub = dg_rs(uint16_t(slot + SLOT_SUB));
        const double d = car_distance(seg, sub, trk_car[i]);
        if (fd.last == 0 || std::abs(int(int16_t(uint16_t(seg - fd.last)))) > 4) {
            // A car that only moved to another slot keeps that slot's fade.
            int match = -1;
            for (int j = 0; j < 10 && match < 0; ++j)
                if (j != i && last_before[j] != 0 && std::abs(int(int16_t(uint16_t(seg - last_before[j])))) <= 4)
                    match = j;
            if (match >= 0) {
                fd.start_ns = fades[match].start_ns;
                fd.fading = fades[match].fading;
            } else {
                fd.start_ns = now;
                // Only cars that first appear more than 25 segments away fade in; nearer ones are
                // solid at once.
                fd.fading = d > 25;
            }
        }
        // Recorded before the visibility test, so a car that is not drawn is still followed and
        // does not count as new when it comes into view.
        fd.last = seg;
        double x, y, z;
        if (!(d >= 0.4) || !sample_road(d, &x, &y, &z)) continue;
        // The centre of the lane: oncoming cars run half a lane left of the road's middle line,
        // the others in the rightmost lane, which moves outward where the road widens.
        const double lateral = i < ONCOMING_SLOTS ? -33.75 : (row_width_at(d) - 0.5) * LANE;
        const CarPlace c = car_place(x + lateral, y, z);
        float alpha = 1;
        // The fade lasts 0.35 seconds, so 70 ms after the start alpha is 0.2.
        if (fd.fading) alpha = float(std::min(1.0, double(now - fd.start_ns) / 350e6));
        const uint16_t off = dg_rw(uint16_t(slot + SLOT_KIND));
        add_item(uint16_t(DG_CAR_MASKS + off + c.e), 2, 1, 3, 0, c.px, c.py, c.size, z, alpha);
        add_item(uint16_t(DG_CAR_PICTURES + off + c.e), 1, 1, 3, 0, c.px, c.py, c.size, z, alpha);
    }
}

void place_police() {
    const uint8_t state = dg_rb(DG_SNAP_COP_STATE);
    if (state == COP_NONE || state == COP_TRIPPED) return;
    const double d = car_distance(dg_rw(DG_SNAP_COP_SEG), dg_rs(DG_SNAP_COP_SUB), trk_cop);
    double x, y, z;
    if (!(d >= 0.4) || !sample_road(d, &x, &y, &z)) return;
    // The lateral value counts sixteenths of a lane to the left: 0 is the middle of the first
    // right-hand lane and 16 the middle of the left one.
    const CarPlace c = car_place(33.75 + x - dg_rs(DG_SNAP_COP_LATERAL) * LANE / 16, y, z);
    const int e = c.e;
    const double size = c.size, px = c.px, py = c.py;
    // Smaller levels lie below the nearest entry, so offset 24 is 8 bytes down. The picture's
    // entry sits 4 bytes before its mask.
    const uint16_t base = uint16_t(DG_COP_MASK_NEAREST - (32 - e));
    add_item(base, 2, 1, 0, 0, px, py, size, z, 1);
    add_item(uint16_t(base - 4), 1, 1, 0, 0, px, py, size, z, 1);
    // Bit 3 of the counter makes these bar pictures blink, 8 counts shown and 8 hidden.
    if (!(dg_rw(DG_ELAPSED) & 8)) {
        add_item(uint16_t(DG_COP_BAR_MASKS + e), 2, 1, 1, 0, px, py, size, z, 1);
        add_item(uint16_t(DG_COP_BAR_PICTURES + e), 1, 1, 1, 0, px, py, size, z, 1);
    }
    if (e == 32) {
        add_item(DG_COP_EXTRA_MASK, 2, 1, 2, 0, px, py, size, z, 1);
        add_item(DG_COP_EXTRA_PICTURE, 1, 1, 2, 0, px, py, size, z, 1);
    }
}

void place_roadside_object() {
    const uint16_t g = dg_rw(DG_SNAP_ROADSIDE_SEG);
    const int ahead = int16_t(uint16_t(g - base_pos));
    if (g == 0 || ahead <= 0 || ahead >= nrows) return;
    double x, y, z;
    // sample_road adds frac itself, so subtracting it here places the object at row number ahead.
    if (!sample_road(ahead - frac, &x, &y, &z)) return;
    const uint16_t kind = dg_rw(DG_SNAP_ROADSIDE_KIND);
    const double zz = std::max(1.0, z);
    // The high byte of kind is a sideways position in quarter lanes (67.5 / 4), taken at the
    // middle of the quarter; the low byte is an offset into the picture table.
    const double px = ((kind >> 8) + 0.5) * 16.875;
    const double sx = (px + x) * 150 / zz + 120, sy = 70 - 180 * y / zz;
    const double S = 40500 / z;
    double ref;
    const int f = detail_level(S, &ref);
    add_item(uint16_t(DG_ROADSIDE_PICTURES + 4 * f + (kind & 0xFF)), 1, 0, 0, 0, sx, sy, std::min(1.6, S / ref), z, 1);
}

// ---- Band dispatch ----------------------------------------------------------------------------
void band_render_task(int index, void*) { render_band(tuning.reverse ? nbands - 1 - index : index); }
// The reverse setting changes only the order in which bands are handed out, not which rows a band
// covers.
void band_sharpen_task(int index, void*) { sharpen_band(tuning.reverse ? nbands - 1 - index : index); }


void count_stats(uint64_t frame_start) {
    if (!stats_on) return;
    const uint64_t now = host_time_ns();
    const double ms = double(now - frame_start) / 1e6;
    st_sum_ms += ms;
    st_max_ms = std::max(st_max_ms, ms);
    st_frames++;
    if (st_interval_ns == 0) st_interval_ns = now;
    // Totals build up until enough frames are counted, then one line is printed and all sums start
    // again, including the overlay time that is added up elsewhere.
    if (st_frames < tuning.stats_frames) return;
    const double secs = double(now - st_interval_ns) / 1e9;
    std::fprintf(stderr, "enh: render %.1f ms avg, %.1f ms max; overlay %.1f ms avg; %d frames in %.1f s = %.1f fps\n",
                 st_sum_ms / st_frames, st_max_ms, stats_overlay_ms / st_frames, st_frames, secs,
                 secs > 0 ? st_frames / secs : 0.0);
    st_frames = 0;
    st_sum_ms = st_max_ms = 0;
    stats_overlay_ms = 0;
    st_interval_ns = now;
}

}  // namespace

// A bad scale or height returns the untouched default, which buffers_ready recognises by Q being
// 0. For L = 3 and M = 100 the internal picture is 1920 by 600 and the output 960 by 300, so SSF
// is the ratio between them in each direction.
Resolution resolution_for(int L, int M) {
    Resolution r;
    if (L < 1 || L > GFX_MAX_SCALE || M <= 0) return r;
    r.Q = L == 1 ? 4 : 2 * L;
    r.SSF = L == 1 ? 4 : 2;
    r.RW = 320 * r.Q;
    r.RH = r.Q * M;
    r.OW = 320 * L;
    r.OH = L * M;
    r.sharpen = L == 1 ? 0.4f : 0.25f;
    return r;
}

// Fills sx, sy and scale from x, y and z. The floor of 1 on z avoids division by zero, and the
// clamps bound coordinates of rows very close to the viewer. A road at y = -12 and z = 34 lands on
// screen row 70 + 63.5 = 133.5.
double project(RoadRow& r) {
    const double z = std::max(r.z, 1.0);
    r.sx = std::clamp(150 * r.x / z + 120, -4000.0, 4000.0);
    r.scale = 10125 / z;
    r.sy = std::clamp(70 - 180 * r.y / z, -600.0, 900.0);
    return r.sy;
}

// Finds the road's middle line d segments ahead of the viewer by mixing two neighbouring rows.
// With frac = 0.25, d = 2.5 becomes 2.75, three quarters of the way from row 2 to row 3. On false
// the outputs are left unset.
bool sample_road(double d, double* x, double* y, double* z) {
    d += frac;
    if (!(d >= 0) || d >= nrows) return false;
    const int i = int(d);
    const double t = d - i;
    const RoadRow& a = rows[i];
    const RoadRow& b = rows[i + 1];
    *x = a.x + (b.x - a.x) * t;
    *y = a.y + (b.y - a.y) * t;
    *z = a.z + (b.z - a.z) * t;
    return true;
}

void build_rows() {
    if (feature(AMIGA_PROJECTION)) build_rows_amiga();
    else build_rows_dos();
}

}  // namespace enh

using namespace enh;  // NOLINT: this file is the module itself

// The hooks are copied, so the caller's structure need not outlive the call; null brings back the
// DOS set.
void enh_set_dos_hooks(const EnhDosHooks* hooks) { g_hooks = hooks ? *hooks : DOS_HOOKS; }

void enh_init() {
    // Entry i stands for distance 4 * i. Haze is 0 up to entry 75 and reaches its limit of 0.6 at
    // entry 500.
    for (int i = 0; i < HAZE_ENTRIES; ++i) {
        const double a = (4.0 * i - 300) / 1700;
        haze_lut[i] = a < 0 ? 0.0f : float(0.6 * std::pow(std::min(a, 1.0), 0.9));
    }
    for (int i = 0; i < 256; ++i) {
        const double c = i / 255.0;
        const double v = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        to_linear[i] = uint16_t(v * 4095 + 0.5);
    }
    for (int i = 0; i < 4096; ++i) {
        const double c = i / 4095.0;
        const double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 0.4166666666666667) - 0.055;
        to_srgb[i] = uint8_t(v * 255 + 0.5);
    }
    stats_on = std::getenv("VN_ENH_STATS") != nullptr;
    gfx_set_overlay(ov_dirty, ov_draw);
}

void enh_stage_begin() {
    cache_clear();
    image_cache_clear();
    for (const EnhPicture*& c : clouds) c = nullptr;
    cliff_lean = 23.0 / 114.0;
    // With the Amiga side open, its cliff, cloud, post, pole and sign pictures
    // are loaded here from "Pics/Road.Shp".
    if (feature(AMIGA_DASHBOARDS) && amiga_dash_begin_seam()) {
        win_y0 = DASH_WIN_Y0;
        win_y1 = DASH_WIN_Y1;
    } else {
        win_y0 = STAGE_WIN_Y0;
        win_y1 = STAGE_WIN_Y1;
    }
    cloud_ns = 0;
    cloud_view = 1e9;
    active = false;
    world_pos = dg_rw(DG_ROAD_SEG);
    sm_valid = false;
    last_ns = 0;
    stage_end = world_pos;
    // Beyond this limit world_pos + 40 would not fit in 16 bits. stage_end is set 40 segments
    // before the first end byte found, so an end at 5000 gives 4960; with none found it stays at
    // world_pos.
    if (world_pos < 0xFFD8) {
        // The counter is 32 bits wide because a 16-bit one would wrap to 0 and the loop would not
        // end.
        for (uint32_t s = uint32_t(world_pos) + 40; s <= 0xFFFF; ++s) {
            if (dg_rb(uint16_t(s)) == ROAD_END_BYTE) {
                stage_end = uint16_t(s - 40);
                break;
            }
        }
    }
    world_x = world_z = world_head = 0;
    emu_next_ns = 0;
    reset_tracks();
    ncracks = 0;
    step_alpha = 0;
    step_ns = 0;
    for (Fade& f : fades) f = Fade{};
    dirty = true;
}

void enh_stage_end() {
    active = false;
    amiga_dash_end_seam();
    ncracks = 0;
    cache_clear();
    image_cache_clear();
    dirty = true;
}

// Unlike a stage start, this keeps the pictures, the road window and the world position. It drops
// what would carry over from before: smoothing, cracks, fades and motion tracks.
void enh_life_reset() {
    sm_valid = false;
    ncracks = 0;
    for (Fade& f : fades) f = Fade{};
    reset_tracks();
    step_alpha = 0;
    step_ns = 0;
}

void enh_frame() {
    if (!buffers_ready()) return;
    const uint64_t now = host_time_ns();
    const uint64_t frame_start = now;

    // Smoothed car pose.
    const double dt = last_ns ? std::min(0.25, double(now - last_ns) / 1e9) : 0.0;
    last_ns = now;
    // Exponential smoothing that does not depend on the frame rate: a 16.7 ms frame closes about
    // 31 percent of the gap, and two frames of half that length close the same amount.
    const double k = std::exp(-dt / SMOOTH_S);
    const double lat = dg_rs(DG_LATERAL) / 8.0, head = dg_rs(DG_YAW_SHOWN);
    if (!sm_valid) {
        sm_carx = lat;
        sm_head = head;
        sm_valid = true;
    } else {
        sm_carx += (lat - sm_carx) * (1 - k);
        sm_head += (head - sm_head) * (1 - k);
    }

    // Look-ahead between simulation steps.
    const uint16_t pseg = dg_rw(DG_SNAP_ROAD_SEG2);
    const int16_t psub = dg_rs(DG_SNAP_SEG_SUB);
    // A change of the player's position marks a new simulation step. All tracks are then sampled
    // together and the prediction restarts from 0, so the rates of the player and the other cars
    // cover the same step.
    if (!trk_player.shown || pseg != trk_player.seg || psub != trk_player.sub) {
        double rate = 0;
        if (trk_player.shown) {
            rate = step_rate(trk_player, pseg, psub);
            if (!(rate >= 0 && rate <= 8)) rate = 0;
        }
        trk_player = Track{true, pseg, psub, rate};
        for (int i = 0; i < 10; ++i) {
            const uint16_t slot = uint16_t(DG_SNAP_SLOTS + SLOT_SIZE * i);
            const uint16_t seg = dg_rw(uint16_t(slot + SLOT_SEG));
            track_car(trk_car[i], seg != 0, seg, dg_rs(uint16_t(slot + SLOT_SUB)));
        }
        const uint8_t cs = dg_rb(DG_SNAP_COP_STATE);
        track_car(trk_cop, cs != COP_NONE && cs != COP_TRIPPED, dg_rw(DG_SNAP_COP_SEG), dg_rs(DG_SNAP_COP_SUB));
        step_ns = now;
        step_alpha = 0;
    } else if (step_ns && step_ns <= now) {
        step_alpha = std::min(1.0, double(now - step_ns) / STEP_NS);
    }
    view_ahead = trk_player.shown ? trk_player.rate * step_alpha : 0.0;
    frac = (89.0 - psub) / SIM_SUBS_PER_SEG + view_ahead;
    pos_carry = 0;
    // Whole segments move from frac into base_pos, and view_ahead drops by the same amount to keep
    // car distances unchanged.
    while (frac >= 1) {
        frac -= 1;
        view_ahead -= 1;
        pos_carry += 1;
    }
    base_pos = uint16_t(pseg + pos_carry);
    if (frac < 0) frac = 0;
    frac = std::min(frac, 0.999);

    // World position: the heading and place of the camera on the ground plane.
    const int gap = int16_t(uint16_t(pseg - world_pos));
    // Adds each segment passed since the last frame exactly once. A jump of more than 400
    // segments, or a step backward, leaves the world position alone and only world_pos is updated.
    if (gap <= 400) {
        for (int i = 0; i < gap; ++i) {
            world_head += road_type(uint16_t(world_pos + i), nullptr).curve * 0.25;
            world_x += SEG_LEN * sin_deg(world_head);
            world_z += SEG_LEN * std::cos(world_head * DEG);
        }
    }
    world_pos = pseg;
    // The predicted part is worked out on copies. Adding it to the world variables would count the
    // same segments again when the simulation reaches them.
    double h = world_head, wx = world_x, wz = world_z;
    for (int i = 0; i < pos_carry; ++i) {
        h += road_type(uint16_t(pseg + i), nullptr).curve * 0.25;
        wx += SEG_LEN * sin_deg(h);
        wz += SEG_LEN * std::cos(h * DEG);
    }
    h += road_type(base_pos, nullptr).curve * 0.25 * frac;
    cam_x = wx + SEG_LEN * frac * sin_deg(h);
    cam_z = wz + SEG_LEN * frac * std::cos(h * DEG);
    view_deg = h - sm_head / 256;

    // The 8 Hz animation tick.
    if (now >= emu_next_ns) {
        emu_frame = 1;
        // Adding to the due time keeps the average at 8 Hz: a tick due at 1000 ms but seen at 1010
        // is followed by one at 1125. After a delay of more than 250 ms the schedule restarts from
        // now, so missed ticks are not made up in a burst.
        if (emu_next_ns == 0 || now - emu_next_ns > 2 * ANIM_NS) emu_next_ns = now + ANIM_NS;
        else emu_next_ns += ANIM_NS;
    } else {
        emu_frame = 0;
    }

    // The rows need the smoothed pose and frac from above, and every place function reads the
    // finished rows, so this order matters.
    build_rows();
    make_frame_tables();
    drift_clouds(now);

    nitems = 0;
    place_roadside();
    place_traffic(now);
    place_police();
    place_roadside_object();
    sort_items();

    // Without an override, bands are at least 8 rows high: OH = 100 gives 12 bands, and 192 rows
    // or more give 24.
    nbands = tuning.bands > 0 ? std::min(tuning.bands, std::min(BANDS_MAX, OH))
             : OH > 191     ? 24
             : OH < 8       ? 1
                            : OH / 8;
    for (int i = 0; i <= nbands; ++i) band_edge[i] = i * OH / nbands;
    // Two separate dispatches, so sharpening starts only after the render call has returned.
    run_tasks(nbands, band_render_task);
    run_tasks(nbands, band_sharpen_task);
    update_cover();
    active = true;
    dirty = true;
    count_stats(frame_start);
}

void enh_gear_box() {
    const uint8_t before = dg_rb(DG_GEARBOX_MODE);
    if (g_hooks.gear_box_draw) g_hooks.gear_box_draw();
    // Between animation ticks a countdown by one is undone, so the gear box counts at 8 Hz
    // whatever the frame rate. With 5 before and 4 after the drawing, 5 is written back; other
    // changes, and the step from 1 to 0, are kept.
    if (!emu_frame && before >= 2 && dg_rb(DG_GEARBOX_MODE) == uint8_t(before - 1)) dg_wb(DG_GEARBOX_MODE, before);
}

// Plays seven redraws at a frame rate of 8. The crack list is emptied only once, before the loop,
// so the cracks of each step stay on top of the earlier ones.
void enh_crash_sequence() {
    const int fps = host_frame_rate();
    host_set_frame_rate(8);
    ncracks = 0;
    for (int i = 0; i < 7; ++i) {
        host_frame_begin();
        const uint16_t P = dg_rw(uint16_t(DG_CRACK_LISTS + 2 * i));
        const int n = dg_rb(uint16_t(DG_CRACK_COUNTS + i));
        for (int k = 0; k < n; ++k) {
            // The first list is a fan: one start point joined to each of the n points after it.
            // The later lists hold separate pairs of points, four bytes per line.
            if (i == 0) add_crack(P, uint16_t(P + 2 * (k + 1)));
            else add_crack(uint16_t(P + 4 * k), uint16_t(P + 4 * k + 2));
        }
        if (g_hooks.crash_redraw) g_hooks.crash_redraw();
        update_cover();
        dirty = true;
    }
    // The normal rate is restored before the wait for the fire button, which is left out when the
    // lives value is 1.
    host_set_frame_rate(fps);
    if (dg_rw(DG_LIVES) != 1 && g_hooks.wait_fire) g_hooks.wait_fire();
}
