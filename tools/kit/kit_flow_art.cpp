// The flow's pictures, drawn by code in the game palette's colours (KC_...,
// kit_art.h) with the road scene's drawing helpers.
#include "kit/kit_flow_art.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/kit_art.h"

namespace {


constexpr int SCREEN_W = 320;
constexpr double PI = 3.14159265358979323846;

// The side view of a car, facing left, before scaling.
constexpr int CAR_W = 112;
constexpr int CAR_H = 36;
constexpr int WHEEL_FRONT_X = 24, WHEEL_REAR_X = 88, WHEEL_Y = 27, WHEEL_R = 8;

struct CarLook {
    int body, shade, glass;
};
const CarLook LOOKS[3] = {
    {KC_LRED, KC_RED, KC_LCYAN},         // Alpha
    {KC_YELLOW, KC_BROWN, KC_CYAN},    // Bravo
    {KC_LCYAN, KC_CYAN, KC_BLUE},      // Comet
};

using Pt = std::pair<double, double>;

void fill_poly(KitPicture& p, const std::vector<Pt>& pts, int c) { kit_art_polygon(p, pts, c); }

// Two colours mixed by an ordered pattern: level 0..4 quarters of c2.
void dither_rect(KitPicture& p, int x, int y, int w, int h, int c1, int c2, int level) {
    static const int ORDER[2][2] = {{0, 2}, {3, 1}};
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) p.set(i, j, ORDER[j & 1][i & 1] < level ? c2 : c1);
}

// A vertical blend from c1 to c2 over the rows, in five bands.
void blend_rows(KitPicture& p, int y, int h, int c1, int c2) {
    for (int j = 0; j < h; ++j) dither_rect(p, 0, y + j, p.w, 1, c1, c2, j * 5 / h);
}

// Copies src into dst at (x, y), each pixel s x s; transparent pixels are skipped.
void put(KitPicture& dst, const KitPicture& src, int x, int y, int s = 1) {
    if (s == 1) {
        kit_art_paste(dst, src, x, y);
        return;
    }
    for (int j = 0; j < src.h; ++j)
        for (int i = 0; i < src.w; ++i)
            if (src.at(i, j) >= 0) dst.fill_rect(x + i * s, y + j * s, s, s, src.at(i, j));
}

// Lettering centred on the picture, with a shadow one step down and right.
void text_centred(KitPicture& p, int y, const std::string& text, int s, int c, int shadow = -1) {
    const int x = (p.w - kit_art_text_width(text, s)) / 2;
    if (shadow >= 0) kit_art_text(p, x + s, y + s, text, s, shadow);
    kit_art_text(p, x, y, text, s, c);
}

void wheel(KitPicture& p, int cx, int cy, int phase, int phases) {
    p.disc(cx, cy, WHEEL_R, KC_BLACK);
    p.disc(cx, cy, WHEEL_R - 2, KC_DGREY);
    p.disc(cx, cy, 3, KC_LGREY);
    for (int k = 0; k < 3; ++k) {
        const double a = 2 * PI * (k / 3.0 + double(phase) / (3.0 * phases));
        p.line(cx, cy, cx + int(std::lround(5 * std::cos(a))), cy + int(std::lround(5 * std::sin(a))), KC_WHITE);
    }
    p.set(cx, cy, KC_BLACK);
}

// The car at scale 1: wheels turned by phase/phases of a spoke step.
KitPicture car(int look, int phase, int phases, bool lights) {
    const CarLook& L = LOOKS[look];
    KitPicture p(CAR_W, CAR_H, -1);
    const std::vector<Pt> body = {{2, 28}, {1, 21}, {5, 16}, {30, 13}, {44, 4},  {78, 4},
                                  {92, 13}, {107, 15}, {111, 20}, {110, 28}};
    fill_poly(p, body, L.body);
    fill_poly(p, {{1, 23}, {111, 23}, {110, 28}, {2, 28}}, L.shade);
    fill_poly(p, {{46, 6}, {60, 6}, {60, 13}, {36, 13}}, L.glass);
    fill_poly(p, {{63, 6}, {77, 6}, {88, 13}, {63, 13}}, L.glass);
    p.line(46, 7, 52, 7, KC_WHITE);
    p.line(64, 7, 70, 7, KC_WHITE);
    p.line(4, 18, 108, 18, KC_WHITE);
    p.line(61, 14, 61, 22, L.shade);
    p.fill_rect(64, 16, 5, 1, KC_LGREY);
    // Wheel arches, then the wheels.
    for (int wx : {WHEEL_FRONT_X, WHEEL_REAR_X}) {
        for (int y = 17; y < CAR_H; ++y)
            for (int x = wx - 11; x <= wx + 11; ++x)
                if ((x - wx) * (x - wx) + (y - WHEEL_Y) * (y - WHEEL_Y) <= 110) p.set(x, y, -1);
        wheel(p, wx, WHEEL_Y, phase, phases);
    }
    p.fill_rect(1, 16, 4, 3, lights ? KC_YELLOW : KC_LGREY);
    if (lights) p.set(0, 17, KC_WHITE);
    p.fill_rect(107, 16, 4, 3, KC_RED);
    return p;
}

KitArt placed(KitPicture pic, int own_x, int own_y, int hot_x = 0, int hot_y = 0) {
    return {std::move(pic), {hot_x, hot_y, own_x, own_y}};
}

// Part of a picture as a picture of its own.
KitPicture crop(const KitPicture& src, int x, int y, int w, int h) {
    KitPicture p(w, h, -1);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) p.set(i, j, src.at(x + i, y + j));
    return p;
}

// A few stars on a dark sky.
void stars(KitPicture& p, int y, int h, unsigned seed) {
    for (int k = 0; k < p.w * h / 180; ++k) {
        seed = seed * 1103515245u + 12345u;
        const int x = int((seed >> 8) % unsigned(p.w));
        seed = seed * 1103515245u + 12345u;
        const int yy = y + int((seed >> 8) % unsigned(h));
        p.set(x, yy, (seed >> 20) % 4 == 0 ? KC_WHITE : KC_LGREY);
    }
}

// A mountain ridge from a few peaks.
void ridge(KitPicture& p, int base, const std::vector<Pt>& peaks, int c) {
    std::vector<Pt> pts = {{0, double(base)}};
    pts.insert(pts.end(), peaks.begin(), peaks.end());
    pts.push_back({double(p.w), double(base)});
    fill_poly(p, pts, c);
}

// The title scene's car stands here in the work buffer.
constexpr int TITLE_CAR_X = 104, TITLE_CAR_Y = 124;
// The showroom's car.
constexpr int SHOW_CAR_X = 104, SHOW_CAR_Y = 46;

}  // namespace

// ------------------------------------------------------------ publisher

std::vector<KitArt> kit_art_publisher_backs() {
    std::vector<KitArt> out;
    // 1: bands of the studio's colours above and below.
    KitPicture bands(SCREEN_W, 200, KC_BLACK);
    for (int i = 0; i < 4; ++i) {
        const int c = (i % 2) ? KC_LRED : KC_YELLOW;
        bands.fill_rect(0, 14 + 5 * i, SCREEN_W, 2, c);
        bands.fill_rect(0, 184 - 5 * i, SCREEN_W, 2, c);
    }
    out.push_back(placed(bands, 0, 0));
    // 2: the studio's name.
    KitPicture name(SCREEN_W, 40, KC_BLACK);
    text_centred(name, 2, "KESTREL", 3, KC_YELLOW, KC_RED);
    out.push_back(placed(name, 0, 104));
    // 3: the line under it.
    KitPicture line(SCREEN_W, 24, KC_BLACK);
    text_centred(line, 0, "S O F T W O R K S", 1, KC_LGREY);
    text_centred(line, 14, "presents", 1, KC_LCYAN);
    out.push_back(placed(line, 0, 144));
    return out;
}

KitArt kit_art_publisher_emblem() {
    // A kestrel in a ring, with a black margin on the left that wipes its trail.
    KitPicture p(64, 56, KC_BLACK);
    const int cx = 36, cy = 28;
    p.disc(cx, cy, 26, KC_YELLOW);
    p.disc(cx, cy, 23, KC_BLUE);
    p.disc(cx, cy, 21, KC_LCYAN);
    fill_poly(p, {{14, 24}, {30, 20}, {36, 14}, {40, 20}, {58, 16}, {44, 28}, {42, 36},
                  {36, 44}, {34, 34}, {26, 30}},
              KC_BROWN);
    fill_poly(p, {{36, 14}, {40, 20}, {38, 24}, {34, 20}}, KC_LRED);
    p.set(37, 17, KC_BLACK);
    fill_poly(p, {{39, 15}, {43, 17}, {40, 18}}, KC_YELLOW);
    p.line(18, 24, 30, 22, KC_BLACK);
    p.line(44, 22, 56, 17, KC_BLACK);
    return placed(p, 128, 36);
}

// ----------------------------------------------------------------- title

KitArt kit_art_title_back() {
    KitPicture p(SCREEN_W, 200, KC_BLACK);
    blend_rows(p, 0, 100, KC_BLUE, KC_LBLUE);
    p.disc(250, 40, 14, KC_YELLOW);
    p.disc(250, 40, 11, KC_WHITE);
    ridge(p, 100, {{20, 70}, {60, 52}, {95, 74}, {140, 46}, {190, 72}, {230, 58}, {280, 78}, {320, 60}}, KC_LGREY);
    ridge(p, 100, {{0, 86}, {40, 74}, {90, 88}, {150, 70}, {210, 90}, {260, 76}, {320, 88}}, KC_DGREY);
    p.fill_rect(0, 100, SCREEN_W, 20, KC_GRASS);
    dither_rect(p, 0, 100, SCREEN_W, 4, KC_GRASS, KC_DGREY, 1);
    p.fill_rect(0, 120, SCREEN_W, 46, KC_DGREY);
    p.fill_rect(0, 121, SCREEN_W, 1, KC_WHITE);
    p.fill_rect(0, 164, SCREEN_W, 1, KC_WHITE);
    for (int x = 4; x < SCREEN_W; x += 40) p.fill_rect(x, 142, 20, 2, KC_YELLOW);
    p.fill_rect(0, 166, SCREEN_W, 14, KC_GRASS);
    dither_rect(p, 0, 176, SCREEN_W, 4, KC_GRASS, KC_BLACK, 2);
    return placed(p, 0, 0);
}

KitArt kit_art_title_car_frame(int k) {
    const KitPicture whole = car(0, 0, KIT_TITLE_PHASES, false);
    const int slices = CAR_W / 8;
    if (k < slices) {
        // The car appears from the front, a slice at a time, with a white edge.
        // The next cell carries the edge; the next slice covers it.
        const int w = k + 1 < slices ? 16 : 8;
        KitPicture s = crop(whole, 8 * k, 0, 8, CAR_H);
        KitPicture under = crop(kit_art_title_back().pic, TITLE_CAR_X + 8 * k, TITLE_CAR_Y, w, CAR_H);
        put(under, s, 0, 0);
        if (w == 16)
            for (int y = 0; y < CAR_H; ++y)
                if (whole.at(8 * k + 8, y) >= 0) under.set(8, y, KC_WHITE);
        return placed(under, TITLE_CAR_X + 8 * k, TITLE_CAR_Y);
    }
    // Then the headlight blinks, and stays on once the car drives.
    const bool on = k >= 26 || (k - slices) % 4 < 2;
    KitPicture front = crop(car(0, 0, KIT_TITLE_PHASES, on), 0, 8, 8, 16);
    KitPicture under = crop(kit_art_title_back().pic, TITLE_CAR_X, TITLE_CAR_Y + 8, 8, 16);
    put(under, front, 0, 0);
    return placed(under, TITLE_CAR_X, TITLE_CAR_Y + 8);
}

KitArt kit_art_title_wheels(int phase) {
    // The lower body with its turning wheels.
    KitPicture c = car(0, phase, KIT_TITLE_PHASES, true);
    KitPicture under = crop(kit_art_title_back().pic, TITLE_CAR_X, TITLE_CAR_Y + 16, CAR_W, CAR_H - 16);
    put(under, crop(c, 0, 16, CAR_W, CAR_H - 16), 0, 0);
    return placed(under, TITLE_CAR_X, TITLE_CAR_Y + 16);
}

KitArt kit_art_title_dust(int phase) {
    // A dust cloud behind the car that grows and thins.
    KitPicture p = crop(kit_art_title_back().pic, TITLE_CAR_X + CAR_W, TITLE_CAR_Y + 12, 48, 24);
    const int r = 3 + phase * 2;
    for (int k = 0; k < 3; ++k) {
        const int cx = 6 + k * (8 + phase * 3), cy = 16 - k * 2;
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r && ((x + y + phase) & 1)) p.set(cx + x, cy + y, k == 0 ? KC_LGREY : KC_DGREY);
    }
    return placed(p, TITLE_CAR_X + CAR_W, TITLE_CAR_Y + 12);
}

// ------------------------------------------------------------------ logo

KitArt kit_art_logo() {
    // A night-blue board; its top and bottom rows are plain, so that the bounce
    // leaves only board colour behind it.
    KitPicture p(SCREEN_W, 100, KC_BLUE);
    stars(p, 12, 76, 7);
    const std::string title = "VANTORA";
    const int scale = 4, w = kit_art_text_width(title, scale);
    const int x = (SCREEN_W - w) / 2, y = 30;
    kit_art_text(p, x + 2, y + 2, title, scale, KC_BLACK);
    kit_art_text(p, x, y, title, scale, KC_LRED);
    // Gold on the upper half of the letters.
    for (int j = y; j < y + 16; ++j)
        for (int i = x; i < x + w; ++i)
            if (p.at(i, j) == KC_LRED) p.set(i, j, KC_YELLOW);
    p.fill_rect(x, y + 36, w, 2, KC_YELLOW);
    p.fill_rect(x + 16, y + 40, w - 32, 1, KC_LRED);
    return placed(p, 0, 10);
}

KitArt kit_art_logo_badge() {
    KitPicture p(SCREEN_W, 16, KC_BLACK);
    const std::string word = "ENHANCED";
    const int w = kit_art_text_width(word, 1) + 16;
    p.fill_rect((SCREEN_W - w) / 2, 1, w, 14, KC_RED);
    p.fill_rect((SCREEN_W - w) / 2 + 1, 2, w - 2, 12, KC_LRED);
    text_centred(p, 4, word, 1, KC_WHITE, KC_RED);
    return placed(p, 0, 112);
}

KitArt kit_art_logo_flag() {
    // A chequered band, as at the finish.
    KitPicture p(SCREEN_W, 12, KC_BLACK);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < SCREEN_W; ++x) p.set(x, y, ((x / 6) + (y / 6)) % 2 ? KC_WHITE : KC_BLACK);
    return placed(p, 0, 136);
}

// -------------------------------------------------------------- showroom

KitArt kit_art_showroom_back() {
    KitPicture p(SCREEN_W, 88, KC_LGREY);
    // Back wall, a window on the night, lamps, the floor, and the open door.
    dither_rect(p, 0, 0, SCREEN_W, 56, KC_LGREY, KC_DGREY, 1);
    p.fill_rect(0, 0, SCREEN_W, 6, KC_DGREY);
    for (int x = 40; x < 260; x += 60) {
        fill_poly(p, {{double(x), 6}, {double(x + 12), 6}, {double(x + 26), 56}, {double(x - 14), 56}}, KC_WHITE);
        dither_rect(p, x - 14, 6, 40, 50, KC_LGREY, KC_WHITE, 0);
        p.fill_rect(x, 6, 12, 3, KC_YELLOW);
    }
    dither_rect(p, 0, 6, SCREEN_W, 50, KC_LGREY, KC_DGREY, 1);
    for (int x = 40; x < 260; x += 60) p.fill_rect(x, 6, 12, 3, KC_YELLOW);
    p.fill_rect(12, 12, 64, 30, KC_BLUE);
    stars(p, 13, 28, 11);
    p.fill_rect(12, 12, 64, 2, KC_DGREY);
    p.fill_rect(12, 26, 64, 1, KC_DGREY);
    p.fill_rect(43, 12, 2, 30, KC_DGREY);
    p.fill_rect(10, 42, 68, 3, KC_WHITE);
    for (int y = 56; y < 88; ++y)
        for (int x = 0; x < SCREEN_W; ++x) p.set(x, y, ((x / 16) + (y - 56) / 8) % 2 ? KC_LGREY : KC_WHITE);
    p.fill_rect(0, 56, SCREEN_W, 1, KC_DGREY);
    // The door on the right stands open on the dark street.
    p.fill_rect(264, 6, 56, 82, KC_BLACK);
    p.fill_rect(262, 6, 2, 82, KC_DGREY);
    kit_art_text(p, 12, 46, "SHOWROOM", 1, KC_BLUE);
    return placed(p, 0, 0);
}

KitArt kit_art_showroom_panel(int car_index, const std::string& name, int top_gear, int red_line) {
    KitPicture p(SCREEN_W, 112, KC_BLUE);
    p.fill_rect(0, 0, SCREEN_W, 2, KC_YELLOW);
    p.fill_rect(8, 8, SCREEN_W - 16, 74, KC_BLACK);
    p.fill_rect(8, 8, SCREEN_W - 16, 1, KC_LCYAN);
    std::string upper = name;
    for (char& ch : upper) ch = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    kit_art_text(p, 23, 17, upper, 3, KC_DGREY);
    kit_art_text(p, 20, 14, upper, 3, LOOKS[car_index].body);
    const char* kinds[3] = {"Light and nimble", "Grand tourer", "Long-distance cruiser"};
    kit_art_text(p, 20, 44, kinds[car_index], 1, KC_WHITE);
    kit_art_text(p, 20, 56, "Gears: " + std::to_string(top_gear), 1, KC_LGREY);
    kit_art_text(p, 20, 66, "Red line: " + std::to_string(red_line) + " rpm", 1, KC_LGREY);
    put(p, car(car_index, 0, 1, true), 190, 38);
    text_centred(p, 88, "Up/Down: another car", 1, KC_LCYAN);
    text_centred(p, 98, "Enter: drive   Esc: leave", 1, KC_LCYAN);
    return placed(p, 0, 88);
}

KitArt kit_art_showroom_car(int car_index) {
    KitPicture under = crop(kit_art_showroom_back().pic, SHOW_CAR_X, SHOW_CAR_Y, CAR_W, CAR_H);
    put(under, car(car_index, 0, 1, false), 0, 0);
    return placed(under, SHOW_CAR_X, SHOW_CAR_Y);
}

KitArt kit_art_showroom_frame(int car_index, int k) {
    // The lights blink while the car waits, then the wheels start to turn.
    const bool lights = k >= 10 || k % 2 == 0;
    KitPicture under = crop(kit_art_showroom_back().pic, SHOW_CAR_X, SHOW_CAR_Y, CAR_W, CAR_H);
    put(under, car(car_index, k >= 10 ? k - 10 : 0, KIT_SHOWROOM_PHASES, lights), 0, 0);
    return placed(under, SHOW_CAR_X, SHOW_CAR_Y);
}

KitArt kit_art_showroom_wheels(int car_index, int phase) {
    KitPicture under = crop(kit_art_showroom_back().pic, SHOW_CAR_X, SHOW_CAR_Y + 16, CAR_W, CAR_H - 16);
    put(under, crop(car(car_index, phase, KIT_SHOWROOM_PHASES, true), 0, 16, CAR_W, CAR_H - 16), 0, 0);
    return placed(under, SHOW_CAR_X, SHOW_CAR_Y + 16);
}

KitArt kit_art_showroom_exhaust(int phase) {
    KitPicture p = crop(kit_art_showroom_back().pic, SHOW_CAR_X + CAR_W, SHOW_CAR_Y + 16, 40, 20);
    for (int k = 0; k <= phase; ++k) {
        const int r = 2 + k * 2;
        const int cx = 4 + k * 10, cy = 14 - k * 2;
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r && ((x ^ y) & 1)) p.set(cx + x, cy + y, KC_DGREY);
    }
    return placed(p, SHOW_CAR_X + CAR_W, SHOW_CAR_Y + 16);
}

KitArt kit_art_results_car(int car_index, const std::string& name) {
    KitPicture p(136, 72, KC_WHITE);
    KitPicture inside = crop(kit_art_showroom_back().pic, SHOW_CAR_X - 8, SHOW_CAR_Y - 14, 128, 52);
    put(inside, car(car_index, 0, 1, true), 8, 14);
    put(p, inside, 4, 4);
    kit_art_text(p, (p.w - kit_art_text_width(name, 1)) / 2, 60, name, 1, KC_BLACK);
    return placed(p, 168, 20);
}

// ------------------------------------------------------------ high scores

KitArt kit_art_name_car(int car_index) {
    // The car twice its size under a spotlight.
    KitPicture p(SCREEN_W, 130, KC_BLACK);
    fill_poly(p, {{140, 0}, {180, 0}, {290, 110}, {30, 110}}, KC_DGREY);
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < SCREEN_W; ++x)
            if (p.at(x, y) == KC_DGREY && ((x + y) & 1)) p.set(x, y, KC_BLACK);
    p.fill_rect(20, 110, 280, 6, KC_LGREY);
    p.fill_rect(24, 116, 272, 8, KC_DGREY);
    put(p, car(car_index, 0, 1, true), (SCREEN_W - 2 * CAR_W) / 2, 110 - 2 * CAR_H + 2, 2);
    text_centred(p, 0, "WELL DRIVEN!", 1, KC_YELLOW);
    return placed(p, 0, 8);
}

KitArt kit_art_small_car(int car_index) {
    // Half size: every other pixel of the car.
    const KitPicture c = car(car_index, 0, 1, true);
    KitPicture p(CAR_W / 2, CAR_H / 2, -1);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            int col = c.at(2 * x, 2 * y);
            if (col < 0) col = c.at(2 * x + 1, 2 * y + 1);
            p.set(x, y, col);
        }
    return placed(p, 0, 0, p.w / 2, p.h / 2);
}
