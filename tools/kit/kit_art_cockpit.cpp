// Each car's cockpit, all of our own drawing: the roof and windscreen frame
// with the mirror, the dashboard with the steering wheel, the instrument
// cluster (digits and bars for Alpha, two dials for Bravo and Comet), the
// radar detector, the gear gate with its stick, and the moving parts.
//
// Everything here is drawn on the screen or in the cockpit buffers, which have
// all four planes, so the whole palette is at hand.
#include <algorithm>
#include <cmath>

#include "kit/kit_art.h"
#include "kit/kit_scene.h"
#include "kit/kit_sim.h"

namespace {

constexpr double KIT_PI = 3.14159265358979323846;
constexpr int SCREEN_W = 320;
constexpr int DASH_Y = 111;          // first row of the dashboard picture
constexpr int DASH_H = 200 - DASH_Y;
constexpr int WINDOW_Y = 19;         // the windscreen: rows 19-110
constexpr int WINDOW_H = 92;
constexpr int MIRROR_X = 240, MIRROR_Y = 27, MIRROR_W = 80, MIRROR_H = 17;

struct Style {
    int dash, dash_hi, dash_lo;      // dashboard surface, its highlight and shadow
    int lining, visor;               // roof lining and sun visors
    int pillar_w;                    // windscreen pillar width at the top
    int rim, rim_hi, badge;          // wheel rim, its highlight, the horn pad's badge
    int face, ticks, red_zone;       // dial faces
    int knob;                        // gear knob
    int display;                     // the radio's display
};
const Style STYLES[KIT_CAR_COUNT] = {
    // Alpha: black and grey, red accents.
    {KC_DGREY, KC_LGREY, KC_BLACK, KC_LGREY, KC_DGREY, 10, KC_BLACK, KC_DGREY, KC_RED, KC_BLACK, KC_LGREY, KC_LRED,
     KC_RED, KC_LRED},
    // Bravo: brown leather and yellow trim, white dials.
    {KC_BROWN, KC_YELLOW, KC_BLACK, KC_LGREY, KC_BROWN, 13, KC_BLACK, KC_BROWN, KC_YELLOW, KC_BLACK, KC_WHITE, KC_LRED,
     KC_BLACK, KC_YELLOW},
    // Comet: blue with light blue trim, cyan dials.
    {KC_BLUE, KC_LBLUE, KC_BLACK, KC_LCYAN, KC_BLUE, 16, KC_BLACK, KC_DGREY, KC_LCYAN, KC_BLACK, KC_LCYAN, KC_LRED,
     KC_LGREY, KC_LGREEN},
};

// The stick positions of gears 0 to the top gear, read from the car's record.
std::vector<std::pair<int, int>> gear_positions(int car) {
    const std::vector<uint8_t> r = kit_car_record(car);
    std::vector<std::pair<int, int>> g;
    const int top = r[0];
    for (int k = 0; k <= top; ++k) {
        const size_t at = 32 + 4 * size_t(k);
        g.push_back({int(r[at] | r[at + 1] << 8), int(r[at + 2] | r[at + 3] << 8)});
    }
    return g;
}

// A rectangle with rounded corners (radius r).
void round_rect(KitPicture& p, int x, int y, int w, int h, int r, int c) {
    for (int j = 0; j < h; ++j) {
        const int d = j < r ? r - j : (j >= h - r ? j - (h - r - 1) : 0);
        const int cut = d > 0 ? int(std::lround(r - std::sqrt(std::max(0.0, double(r * r - (r - d) * (r - d)))))) : 0;
        p.fill_rect(x + cut, y + j, w - 2 * cut, 1, c);
    }
}

// ---- Steering wheel -------------------------------------------------------------
// The rim and the spokes turned by angle a (radians, positive = left turn),
// in screen coordinates on a dashboard picture whose first row is y0.
void draw_wheel_rim(KitPicture& p, const KitCockpit& k, const Style& s, int y0) {
    const double cx = k.wheel_x + 0.5, cy = k.wheel_y - y0 + 0.5, r = k.wheel_r;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d >= r - 3.2 && d <= r + 3.2) {
                // Lit from above: a highlight along the rim's upper inner edge.
                const bool hi = d < r - 0.5 && d > r - 2.2 && y + 0.5 < cy - r * 0.3;
                p.set(x, y, hi ? s.rim_hi : s.rim);
            }
        }
}

void draw_wheel_spokes(KitPicture& p, const KitCockpit& k, const Style& s, int y0, double a) {
    const double cx = k.wheel_x + 0.5, cy = k.wheel_y - y0 + 0.5, r = k.wheel_r - 2;
    // Three spokes: left, right and down.
    for (double base : {0.0, KIT_PI, 1.5 * KIT_PI}) {
        const double ang = base + a;
        const double ex = cx + r * std::cos(ang), ey = cy - r * std::sin(ang);
        kit_art_thick_line(p, cx, cy, ex, ey, 7, s.rim);
        if (base < 1.0 || base > 3.0) kit_art_thick_line(p, cx - 2 * std::sin(ang), cy - 2 * std::cos(ang), ex - 2 * std::sin(ang),
                                                        ey - 2 * std::cos(ang), 1.5, s.rim_hi);
    }
    kit_art_ellipse(p, cx, cy, 12, 11, s.rim);
    kit_art_ellipse(p, cx, cy - 1, 9, 8, s.rim_hi);
    kit_art_ellipse(p, cx, cy, 8, 7, s.rim);
    // The badge on the horn pad turns with the wheel.
    kit_art_ellipse(p, cx - 4.5 * std::sin(a), cy - 4.5 * std::cos(a), 2.2, 2.2, s.badge);
}

// ---- Instrument cluster -------------------------------------------------------------
// Dial face with ticks and a few figures, in buffer coordinates.
void draw_dial(KitPicture& p, int px, int py, int len, const Style& s, int ticks, int red_from, const char* first,
               const char* last) {
    kit_art_ellipse(p, px + 0.5, py + 0.5, len + 4.5, len + 4.5, KC_DGREY);
    kit_art_ellipse(p, px + 0.5, py + 0.5, len + 3.5, len + 3.5, s.face);
    for (int i = 0; i <= ticks; ++i) {
        const double f = double(i) / ticks;
        const double a = (225.0 - 270.0 * f) * KIT_PI / 180.0;
        const int c = i >= red_from ? s.red_zone : s.ticks;
        const double r0 = len + 0.5, r1 = len + 3;
        kit_art_thick_line(p, px + 0.5 + r0 * std::cos(a), py + 0.5 - r0 * std::sin(a), px + 0.5 + r1 * std::cos(a),
                           py + 0.5 - r1 * std::sin(a), 1.2, c);
    }
    kit_art_text(p, px - len + 2, py + len - 3, first, -1, s.ticks);
    kit_art_text(p, px + len - kit_art_text_width(last, -1) - 1, py + len - 3, last, -1, s.ticks);
}

KitPicture instrument_panel(int car, const KitCockpit& k, const Style& s) {
    const KitRect& r = k.instruments;
    KitPicture p(r.w, r.h, KC_BLACK);
    p.fill_rect(0, 0, r.w, 1, KC_DGREY);
    p.fill_rect(0, r.h - 1, r.w, 1, KC_DGREY);
    p.fill_rect(0, 0, 1, r.h, KC_DGREY);
    p.fill_rect(r.w - 1, 0, 1, r.h, KC_DGREY);
    if (k.needles) {
        const int sx = k.speed_pivot_x - r.x, sy = k.speed_pivot_y - r.y;
        const int ex = k.rpm_pivot_x - r.x, ey = k.rpm_pivot_y - r.y;
        const std::vector<uint8_t> rec = kit_car_record(car);
        const int red_line = rec[4] | rec[5] << 8;
        draw_dial(p, sx, sy, k.needle_len, s, 9, 99, std::to_string(k.dial_first_mph).c_str(),
                  std::to_string(k.dial_full_mph).c_str());
        draw_dial(p, ex, ey, k.needle_len, s, 8, red_line * 8 / k.dial_full_rpm, "0", "8");
        kit_art_text(p, sx - 5, sy - 9, "MPH", -1, KC_DGREY);
        kit_art_text(p, ex - 5, ey - 9, "RPM", -1, KC_DGREY);
        // The turn arrows' dark lamps between the dials.
        const int mx = (sx + ex) / 2;
        kit_art_polygon(p, {{mx - 12.0, double(sy)}, {mx - 6.0, sy - 4.0}, {mx - 6.0, sy + 4.0}}, KC_DGREY);
        kit_art_polygon(p, {{mx + 12.0, double(sy)}, {mx + 6.0, sy - 4.0}, {mx + 6.0, sy + 4.0}}, KC_DGREY);
        kit_art_text(p, mx - kit_art_text_width(car == 1 ? "BRAVO" : "COMET", -1) / 2, 4, car == 1 ? "BRAVO" : "COMET", -1,
                     s.dash_hi);
    } else {
        // Speed bar track, the digit windows, the engine bar track.
        for (int y = 3; y <= 36; y += 3) p.fill_rect(4, y, 6, 2, KC_DGREY);
        p.fill_rect(11, 22, 21, 12, KC_DGREY);
        p.fill_rect(12, 23, 19, 10, KC_BLACK);
        kit_art_text(p, 13, 5, "MPH", -1, KC_LGREY);
        p.fill_rect(119, 22, 15, 12, KC_DGREY);
        p.fill_rect(120, 23, 13, 10, KC_BLACK);
        kit_art_text(p, 117, 5, "RPM", -1, KC_LGREY);
        kit_art_text(p, 117, 12, "X100", -1, KC_DGREY);
        for (int i = 0; i < 4; ++i) p.fill_rect(144 + 8 * i, 29, 7, 6, KC_DGREY);
        kit_art_text(p, 146, 21, "REV", -1, KC_LGREY);
        kit_art_text(p, 70 - kit_art_text_width("ALPHA", 1) / 2 + 1, 7, "ALPHA", 1, KC_RED);
        kit_art_text(p, 70 - kit_art_text_width("ALPHA", 1) / 2, 6, "ALPHA", 1, KC_LRED);
        // Warning lamps: oil, battery, the high beam lit, brake, fuel.
        const int lamp[5] = {KC_DGREY, KC_DGREY, KC_BLUE, KC_DGREY, KC_DGREY};
        for (int i = 0; i < 5; ++i) p.fill_rect(42 + 12 * i, 26, 8, 5, lamp[i]);
    }
    return p;
}

// Seven-segment digits, 5 x 9.
KitPicture digit_picture(int d, int c) {
    static const uint8_t SEG[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    KitPicture p(5, 9);
    const uint8_t m = SEG[d];
    if (m & 0x01) p.fill_rect(1, 0, 3, 1, c);
    if (m & 0x02) p.fill_rect(4, 1, 1, 3, c);
    if (m & 0x04) p.fill_rect(4, 5, 1, 3, c);
    if (m & 0x08) p.fill_rect(1, 8, 3, 1, c);
    if (m & 0x10) p.fill_rect(0, 5, 1, 3, c);
    if (m & 0x20) p.fill_rect(0, 1, 1, 3, c);
    if (m & 0x40) p.fill_rect(1, 4, 3, 1, c);
    return p;
}

// ---- Radar detector ---------------------------------------------------------------------
KitPicture radar_picture(int lit, bool power) {
    KitPicture p(48, 14, KC_DGREY);
    p.fill_rect(1, 1, 46, 12, KC_BLACK);
    p.fill_rect(2, 2, 44, 1, KC_DGREY);
    kit_art_text(p, 3, 5, "RDR", -1, KC_DGREY);
    p.fill_rect(16, 6, 3, 3, power ? KC_LGREEN : KC_GREEN);
    const int on[5] = {KC_YELLOW, KC_YELLOW, KC_LRED, KC_LRED, KC_RED};
    for (int i = 0; i < 5; ++i) p.fill_rect(22 + 5 * i, 5, 4, 5, i < lit ? on[i] : KC_DGREY);
    return p;
}

}  // namespace

KitCockpitArt kit_art_cockpit(int car) {
    const KitCockpit& k = kit_scene_cockpit(car);
    const Style& s = STYLES[car];
    KitCockpitArt a;

    // ---- Roof and windscreen frame ----
    KitPicture roof(SCREEN_W, WINDOW_Y + WINDOW_H, KC_DGREY);
    roof.fill_rect(0, 0, SCREEN_W, WINDOW_Y, s.lining);
    for (int x = 6; x < SCREEN_W; x += 20) roof.fill_rect(x, 2, 1, 12, KC_DGREY);
    for (int vx : {20, 144}) {
        round_rect(roof, vx, 2, 100, 14, 4, KC_BLACK);
        round_rect(roof, vx + 1, 2, 98, 13, 3, s.visor);
        roof.fill_rect(vx + 6, 4, 88, 1, s.dash_hi);
    }
    roof.fill_rect(128, 6, 8, 6, KC_BLACK);   // the interior light
    roof.fill_rect(129, 7, 6, 4, KC_YELLOW);
    roof.fill_rect(0, WINDOW_Y - 3, SCREEN_W, 3, KC_BLACK);
    KitPicture frame(SCREEN_W, WINDOW_H);
    // Pillars: slanting in towards the top.
    const int pw = s.pillar_w;
    kit_art_polygon(frame, {{0, 0}, {double(pw), 0}, {pw * 0.4, double(WINDOW_H)}, {0, double(WINDOW_H)}}, KC_BLACK);
    kit_art_polygon(frame, {{double(SCREEN_W - pw), 0}, {double(SCREEN_W), 0}, {double(SCREEN_W), double(WINDOW_H)},
                            {SCREEN_W - pw * 0.4, double(WINDOW_H)}},
                    KC_BLACK);
    kit_art_thick_line(frame, pw - 1.0, 0, pw * 0.4 - 1, WINDOW_H, 1, KC_DGREY);
    // The mirror's housing and stem, the glass left open.
    const int mx = MIRROR_X - 4, my = MIRROR_Y - WINDOW_Y - 3;
    round_rect(frame, mx, my, SCREEN_W - mx, MIRROR_H + 6, 3, KC_BLACK);
    frame.fill_rect(mx + 2, my + 1, SCREEN_W - mx - 2, 1, KC_DGREY);
    frame.fill_rect(MIRROR_X, MIRROR_Y - WINDOW_Y, MIRROR_W, MIRROR_H, -1);
    frame.fill_rect(276, 0, 6, my, KC_BLACK);
    // A wiper resting along the bottom of the glass (Bravo and Comet).
    if (car != 0) kit_art_thick_line(frame, 150, WINDOW_H - 2.5, 236, WINDOW_H - 6.5, 2, KC_BLACK);
    kit_art_paste(roof, frame, 0, WINDOW_Y);
    a.roof = {roof, {0, 0, 0, 0}};
    a.window_mask = {frame, {0, 0, 0, WINDOW_Y}};

    // ---- Dashboard ----
    KitPicture dash(SCREEN_W, DASH_H, s.dash);
    dash.fill_rect(0, 0, SCREEN_W, 2, s.dash_lo);
    dash.fill_rect(0, 2, SCREEN_W, 1, s.dash_hi);
    if (car == 1)   // Bravo's leather grain
        for (int y = 6; y < DASH_H; y += 7)
            for (int x = (y * 7) % 11; x < SCREEN_W; x += 13) dash.set(x, y, s.dash_lo);
    else            // seams of the moulding
        for (int y = 40; y < DASH_H; y += 24) dash.fill_rect(0, y, SCREEN_W, 1, s.dash_lo);
    // The cluster's hood.
    round_rect(dash, k.instruments.x - 8, 0, k.instruments.w + 16, k.instruments.h + 6, 6, s.dash_lo);
    kit_art_paste(dash, instrument_panel(car, k, s), k.instruments.x, k.instruments.y - DASH_Y);
    // The radar detector on its bracket.
    dash.fill_rect(k.radar.x + 20, k.radar.y + k.radar.h - DASH_Y, 8, 3, KC_BLACK);
    // Vents on the left.
    for (int i = 0; i < 4; ++i) dash.fill_rect(12, 20 + 6 * i, 30, 3, s.dash_lo);
    // The gear console (its cover is this part of the picture).
    round_rect(dash, k.gearbox.x - 4, k.gearbox.y - DASH_Y - 4, k.gearbox.w + 8, k.gearbox.h + 6, 5, s.dash_lo);
    round_rect(dash, k.gearbox.x, k.gearbox.y - DASH_Y, k.gearbox.w, k.gearbox.h, 4, s.dash);
    for (int y = 10; y < k.gearbox.h - 8; y += 4)
        dash.fill_rect(k.gearbox.x + 10, k.gearbox.y - DASH_Y + y, k.gearbox.w - 20, 2, s.dash_lo);
    kit_art_text(dash, k.gearbox.x + k.gearbox.w / 2 - kit_art_text_width("GEARS", -1) / 2,
                 k.gearbox.y - DASH_Y + k.gearbox.h - 7, "GEARS", -1, s.dash_hi);
    // The radio right of the wheel, the light switch and key left of it.
    round_rect(dash, 176, 160 - DASH_Y, 60, 26, 3, KC_BLACK);
    dash.fill_rect(182, 164 - DASH_Y, 36, 9, KC_DGREY);
    dash.fill_rect(183, 165 - DASH_Y, 34, 7, KC_BLACK);
    kit_art_text(dash, 185, 166 - DASH_Y, "FM 98.5", -1, s.display);
    kit_art_ellipse(dash, 226, 169 - DASH_Y, 4, 4, KC_DGREY);
    kit_art_ellipse(dash, 226, 169 - DASH_Y, 2, 2, KC_LGREY);
    for (int i = 0; i < 5; ++i) dash.fill_rect(182 + 8 * i, 177 - DASH_Y, 6, 4, KC_DGREY);
    kit_art_ellipse(dash, 60, 170 - DASH_Y, 5, 5, KC_BLACK);
    kit_art_ellipse(dash, 60, 170 - DASH_Y, 3, 3, KC_LGREY);
    dash.fill_rect(59, 166 - DASH_Y, 2, 4, KC_YELLOW);
    round_rect(dash, 14, 158 - DASH_Y, 22, 12, 2, KC_BLACK);
    kit_art_text(dash, 17, 161 - DASH_Y, "LGT", -1, KC_LGREY);
    // The steering wheel: the rim, then the spokes straight.
    draw_wheel_rim(dash, k, s, DASH_Y);
    const KitPicture bare = dash;
    draw_wheel_spokes(dash, k, s, DASH_Y, 0.0);
    a.dash = {dash, {0, 0, 0, DASH_Y}};

    // ---- Turned-wheel pictures: straight XOR turned (left for state 0) ----
    const double turn = 24.0 * KIT_PI / 180.0;
    for (int i = 0; i < 2; ++i) {
        const KitPicture& straight = dash;
        KitPicture turned = bare;
        draw_wheel_spokes(turned, k, s, DASH_Y, i == 0 ? turn : -turn);
        const KitRect& w = k.wheel;
        KitPicture x(w.w, w.h, 0);
        for (int sy = 0; sy < DASH_H; ++sy)
            for (int sx = 0; sx < SCREEN_W; ++sx) {
                const int diff = straight.at(sx, sy) ^ turned.at(sx, sy);
                const int q = sx - w.x, y = sy + DASH_Y - w.y;
                if (q >= 0 && y >= 0 && q < w.w && y < w.h) x.set(q, y, diff);
                else if (diff) ++a.wheel_lost;
            }
        a.wheel_xor[i] = {x, {0, 0, w.x, w.y}};
    }

    // ---- Marker ----
    KitPicture marker(5, 4, KC_YELLOW);
    marker.set(0, 0, -1);
    marker.set(4, 0, -1);
    marker.set(0, 3, -1);
    marker.set(4, 3, -1);
    marker.fill_rect(1, 3, 3, 1, KC_BROWN);
    a.marker = {marker, {2, 2, 0, 0}};

    // ---- Gear box ----
    const KitRect& g = k.gearbox;
    KitPicture cover(g.w, g.h);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) cover.set(x, y, dash.at(g.x + x, g.y - DASH_Y + y));
    a.gearbox_cover = {cover, {0, 0, g.x, g.y}};
    // The gate plate: a bezel, the plate, the slots with a lit lower lip.
    KitPicture box(g.w, g.h, KC_BLACK);
    round_rect(box, 1, 1, g.w - 2, g.h - 2, 4, s.dash_hi == KC_YELLOW ? KC_BROWN : KC_LGREY);
    round_rect(box, 3, 3, g.w - 6, g.h - 6, 3, KC_DGREY);
    for (int y = 5; y < g.h - 5; y += 2) box.fill_rect(5, y, g.w - 10, 1, KC_DGREY);
    const std::vector<std::pair<int, int>> gears = gear_positions(car);
    const int ox = k.gate_origin_x, oy = k.gate_origin_y;
    int lo = gears[0].first, hi = gears[0].first;
    for (const auto& [gx, gy] : gears) {
        lo = std::min(lo, gx);
        hi = std::max(hi, gx);
    }
    const int ny = gears[0].second + oy;
    box.fill_rect(lo + ox - 2, ny - 2, hi - lo + 5, 6, KC_LGREY);
    box.fill_rect(lo + ox - 2, ny - 2, hi - lo + 5, 5, KC_BLACK);
    for (size_t i = 1; i < gears.size(); ++i) {
        const int gx = gears[i].first + ox, gy = gears[i].second + oy;
        box.fill_rect(gx - 2, std::min(gy, ny) - 2, 6, std::abs(gy - ny) + 5, KC_LGREY);
        box.fill_rect(gx - 2, std::min(gy, ny) - 2, 5, std::abs(gy - ny) + 5, KC_BLACK);
        const std::string n = std::to_string(i);
        const int ty = gy < ny ? gy - 3 : gy - 1;
        const int tx = gx + 9 < g.w - 4 ? gx + 5 : gx - 7;   // beside the slot, inside the plate
        kit_art_text(box, tx, ty, n, -1, KC_WHITE);
    }
    box.fill_rect(lo + ox - 2, ny - 2, hi - lo + 5, 5, KC_BLACK);
    for (size_t i = 1; i < gears.size(); ++i) {
        const int gx = gears[i].first + ox, gy = gears[i].second + oy;
        box.fill_rect(gx - 2, std::min(gy, ny) - 2, 5, std::abs(gy - ny) + 5, KC_BLACK);
    }
    kit_art_text(box, gears[0].first + ox + 5, ny + 4, "N", -1, KC_LGREY);
    a.gearbox_back = {box, {0, 0, g.x, g.y}};
    KitPicture knob(9, 9);
    kit_art_ellipse(knob, 4.5, 4.5, 4.5, 4.5, KC_BLACK);
    kit_art_ellipse(knob, 4.5, 4.5, 3.6, 3.6, s.knob);
    kit_art_ellipse(knob, 3.3, 3.3, 1.3, 1.3, KC_WHITE);
    // The stick's position is given in gate units: (0, 0) is the box pixel
    // (-ox, -oy); the hot spot takes the box's screen position out again.
    a.stick = {knob, {4 - g.x - ox, 4 - g.y - oy, 0, 0}};

    // ---- Instruments ----
    const KitRect& r = k.instruments;
    a.instruments = {instrument_panel(car, k, s), {0, 0, r.x, r.y}};
    for (int st = 0; st < 3; ++st) {
        // Hub caps over the needles' pivots and the lit turn arrow.
        const int sx = k.speed_pivot_x - r.x, ex = k.rpm_pivot_x - r.x, py = k.speed_pivot_y - r.y;
        // Own positions are taken to a multiple of 4: pad on the left to keep
        // the caps on the pivots.
        const int x0 = sx - 2, own = x0 & ~3, pad = x0 - own;
        KitPicture caps(ex - sx + 5 + pad, 9);
        kit_art_ellipse(caps, pad + 2.5, 4.5, 2.5, 2.5, KC_LGREY);
        kit_art_ellipse(caps, pad + ex - sx + 2.5, 4.5, 2.5, 2.5, KC_LGREY);
        const double mx = pad + (ex - sx) / 2.0 + 2;
        if (st == 0) kit_art_polygon(caps, {{mx - 12, 4.5}, {mx - 6, 0.5}, {mx - 6, 8.5}}, KC_LGREEN);
        if (st == 2) kit_art_polygon(caps, {{mx + 12, 4.5}, {mx + 6, 0.5}, {mx + 6, 8.5}}, KC_LGREEN);
        a.needle_caps[st] = {caps, {0, 0, own, py - 4}};
    }
    for (int d = 0; d < 10; ++d) a.digits[d] = {digit_picture(d, KC_LRED), {0, 8, 0, 0}};
    KitPicture bar(6, 34);
    for (int y = 0; y < 34; y += 3) bar.fill_rect(0, y, 6, 2, y < 8 ? KC_LRED : y < 16 ? KC_YELLOW : KC_LGREEN);
    a.speed_bar = {bar, {0, 0, 4, 3}};
    for (int h = 0; h < 4; ++h) {
        const int n = h == 0 ? 32 : 8 * h - 4;
        KitPicture e(32, 6);
        for (int x = 0; x < n; ++x)
            if (x % 8 != 7) e.fill_rect(x, 0, 1, 6, x < 16 ? KC_LGREEN : x < 24 ? KC_YELLOW : KC_LRED);
        a.engine_bars[h] = {e, {0, 0, 144, 29}};
    }

    // ---- Radar ----
    a.radar_idle = {radar_picture(0, true), {0, 0, k.radar.x, k.radar.y}};
    for (int n = 0; n < 5; ++n) a.radar_near[n] = {radar_picture(5 - n, true), {0, 0, k.radar.x, k.radar.y}};
    a.radar_dark = {radar_picture(0, false), {0, 0, k.radar.x, k.radar.y}};
    return a;
}
