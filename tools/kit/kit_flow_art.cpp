// The flow's pictures, drawn by code in the game palette (the kit's gfx
// contributor sets it): 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 light grey, 8 dark grey, 9 and 11 light cyan, 10 green,
// 12 light red, 13 light magenta, 14 yellow, 15 white.
#include "kit/kit_flow_art.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/kit_gfx.h"

namespace {

enum Colour : int {
    BLACK = 0, BLUE = 1, GREEN = 2, CYAN = 3, RED = 4, MAGENTA = 5, BROWN = 6, LGREY = 7,
    DGREY = 8, SKY = 9, GRASS = 10, LCYAN = 11, LRED = 12, LMAGENTA = 13, YELLOW = 14, WHITE = 15,
};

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
    {LRED, RED, SKY},         // Alpha
    {YELLOW, BROWN, CYAN},    // Bravo
    {LCYAN, CYAN, BLUE},      // Comet
};

using Pt = std::pair<double, double>;

// Even-odd fill of a polygon, by pixel centres.
void fill_poly(KitPicture& p, const std::vector<Pt>& pts, int c) {
    double top = 1e9, bottom = -1e9;
    for (const Pt& q : pts) {
        top = std::min(top, q.second);
        bottom = std::max(bottom, q.second);
    }
    for (int y = int(std::floor(top)); y <= int(std::ceil(bottom)); ++y) {
        const double yc = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < pts.size(); ++i) {
            const Pt& a = pts[i];
            const Pt& b = pts[(i + 1) % pts.size()];
            if ((a.second <= yc) != (b.second <= yc))
                xs.push_back(a.first + (yc - a.second) * (b.first - a.first) / (b.second - a.second));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = int(std::ceil(xs[i] - 0.5)); x < int(std::ceil(xs[i + 1] - 0.5)); ++x) p.set(x, y, c);
    }
}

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
    for (int j = 0; j < src.h; ++j)
        for (int i = 0; i < src.w; ++i) {
            const int c = src.at(i, j);
            if (c >= 0) dst.fill_rect(x + i * s, y + j * s, s, s, c);
        }
}

void wheel(KitPicture& p, int cx, int cy, int phase, int phases) {
    p.disc(cx, cy, WHEEL_R, BLACK);
    p.disc(cx, cy, WHEEL_R - 2, DGREY);
    p.disc(cx, cy, 3, LGREY);
    for (int k = 0; k < 3; ++k) {
        const double a = 2 * PI * (k / 3.0 + double(phase) / (3.0 * phases));
        p.line(cx, cy, cx + int(std::lround(5 * std::cos(a))), cy + int(std::lround(5 * std::sin(a))), WHITE);
    }
    p.set(cx, cy, BLACK);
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
    p.line(46, 7, 52, 7, WHITE);
    p.line(64, 7, 70, 7, WHITE);
    p.line(4, 18, 108, 18, WHITE);
    p.line(61, 14, 61, 22, L.shade);
    p.fill_rect(64, 16, 5, 1, LGREY);
    // Wheel arches, then the wheels.
    for (int wx : {WHEEL_FRONT_X, WHEEL_REAR_X}) {
        for (int y = 17; y < CAR_H; ++y)
            for (int x = wx - 11; x <= wx + 11; ++x)
                if ((x - wx) * (x - wx) + (y - WHEEL_Y) * (y - WHEEL_Y) <= 110) p.set(x, y, -1);
        wheel(p, wx, WHEEL_Y, phase, phases);
    }
    p.fill_rect(1, 16, 4, 3, lights ? YELLOW : LGREY);
    if (lights) p.set(0, 17, WHITE);
    p.fill_rect(107, 16, 4, 3, RED);
    return p;
}

KitPlaced placed(KitPicture pic, int own_x, int own_y, int hot_x = 0, int hot_y = 0) {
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
        p.set(x, yy, (seed >> 20) % 4 == 0 ? WHITE : LGREY);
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

int kit_art_text_width(const std::string& text, int scale) { return int(text.size()) * 8 * scale; }

void kit_art_text(KitPicture& p, int x, int y, const std::string& text, int scale, int colour, int shadow) {
    for (int pass = shadow >= 0 ? 0 : 1; pass < 2; ++pass) {
        const int d = pass == 0 ? scale : 0;
        const int c = pass == 0 ? shadow : colour;
        for (size_t k = 0; k < text.size(); ++k) {
            const std::vector<uint8_t> rows = kit_font_glyph(uint8_t(text[k]));
            for (int r = 0; r < 8; ++r)
                for (int b = 0; b < 8; ++b)
                    if (rows[size_t(r)] & (0x80 >> b))
                        p.fill_rect(x + d + (int(k) * 8 + b) * scale, y + d + r * scale, scale, scale, c);
        }
    }
}

void kit_art_text_centred(KitPicture& p, int y, const std::string& text, int scale, int colour, int shadow) {
    kit_art_text(p, (p.w - kit_art_text_width(text, scale)) / 2, y, text, scale, colour, shadow);
}

// ------------------------------------------------------------ publisher

std::vector<KitPlaced> kit_art_publisher_backs() {
    std::vector<KitPlaced> out;
    // 1: bands of the studio's colours above and below.
    KitPicture bands(SCREEN_W, 200, BLACK);
    for (int i = 0; i < 4; ++i) {
        const int c = (i % 2) ? LRED : YELLOW;
        bands.fill_rect(0, 14 + 5 * i, SCREEN_W, 2, c);
        bands.fill_rect(0, 184 - 5 * i, SCREEN_W, 2, c);
    }
    out.push_back(placed(bands, 0, 0));
    // 2: the studio's name.
    KitPicture name(SCREEN_W, 40, BLACK);
    kit_art_text_centred(name, 2, "KESTREL", 3, YELLOW, RED);
    out.push_back(placed(name, 0, 104));
    // 3: the line under it.
    KitPicture line(SCREEN_W, 24, BLACK);
    kit_art_text_centred(line, 0, "S O F T W O R K S", 1, LGREY);
    kit_art_text_centred(line, 14, "presents", 1, SKY);
    out.push_back(placed(line, 0, 144));
    return out;
}

KitPlaced kit_art_publisher_emblem() {
    // A kestrel in a ring, with a black margin on the left that wipes its trail.
    KitPicture p(64, 56, BLACK);
    const int cx = 36, cy = 28;
    p.disc(cx, cy, 26, YELLOW);
    p.disc(cx, cy, 23, BLUE);
    p.disc(cx, cy, 21, SKY);
    fill_poly(p, {{14, 24}, {30, 20}, {36, 14}, {40, 20}, {58, 16}, {44, 28}, {42, 36},
                  {36, 44}, {34, 34}, {26, 30}},
              BROWN);
    fill_poly(p, {{36, 14}, {40, 20}, {38, 24}, {34, 20}}, LRED);
    p.set(37, 17, BLACK);
    fill_poly(p, {{39, 15}, {43, 17}, {40, 18}}, YELLOW);
    p.line(18, 24, 30, 22, BLACK);
    p.line(44, 22, 56, 17, BLACK);
    return placed(p, 128, 36);
}

// ----------------------------------------------------------------- title

KitPlaced kit_art_title_back() {
    KitPicture p(SCREEN_W, 200, BLACK);
    blend_rows(p, 0, 100, BLUE, SKY);
    p.disc(250, 40, 14, YELLOW);
    p.disc(250, 40, 11, WHITE);
    ridge(p, 100, {{20, 70}, {60, 52}, {95, 74}, {140, 46}, {190, 72}, {230, 58}, {280, 78}, {320, 60}}, LGREY);
    ridge(p, 100, {{0, 86}, {40, 74}, {90, 88}, {150, 70}, {210, 90}, {260, 76}, {320, 88}}, DGREY);
    p.fill_rect(0, 100, SCREEN_W, 20, GRASS);
    dither_rect(p, 0, 100, SCREEN_W, 4, GRASS, DGREY, 1);
    p.fill_rect(0, 120, SCREEN_W, 46, DGREY);
    p.fill_rect(0, 121, SCREEN_W, 1, WHITE);
    p.fill_rect(0, 164, SCREEN_W, 1, WHITE);
    for (int x = 4; x < SCREEN_W; x += 40) p.fill_rect(x, 142, 20, 2, YELLOW);
    p.fill_rect(0, 166, SCREEN_W, 14, GRASS);
    dither_rect(p, 0, 176, SCREEN_W, 4, GRASS, BLACK, 2);
    return placed(p, 0, 0);
}

KitPlaced kit_art_title_car_frame(int k) {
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
                if (whole.at(8 * k + 8, y) >= 0) under.set(8, y, WHITE);
        return placed(under, TITLE_CAR_X + 8 * k, TITLE_CAR_Y);
    }
    // Then the headlight blinks, and stays on once the car drives.
    const bool on = k >= 26 || (k - slices) % 4 < 2;
    KitPicture front = crop(car(0, 0, KIT_TITLE_PHASES, on), 0, 8, 8, 16);
    KitPicture under = crop(kit_art_title_back().pic, TITLE_CAR_X, TITLE_CAR_Y + 8, 8, 16);
    put(under, front, 0, 0);
    return placed(under, TITLE_CAR_X, TITLE_CAR_Y + 8);
}

KitPlaced kit_art_title_wheels(int phase) {
    // The lower body with its turning wheels.
    KitPicture c = car(0, phase, KIT_TITLE_PHASES, true);
    KitPicture under = crop(kit_art_title_back().pic, TITLE_CAR_X, TITLE_CAR_Y + 16, CAR_W, CAR_H - 16);
    put(under, crop(c, 0, 16, CAR_W, CAR_H - 16), 0, 0);
    return placed(under, TITLE_CAR_X, TITLE_CAR_Y + 16);
}

KitPlaced kit_art_title_dust(int phase) {
    // A dust cloud behind the car that grows and thins.
    KitPicture p = crop(kit_art_title_back().pic, TITLE_CAR_X + CAR_W, TITLE_CAR_Y + 12, 48, 24);
    const int r = 3 + phase * 2;
    for (int k = 0; k < 3; ++k) {
        const int cx = 6 + k * (8 + phase * 3), cy = 16 - k * 2;
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r && ((x + y + phase) & 1)) p.set(cx + x, cy + y, k == 0 ? LGREY : DGREY);
    }
    return placed(p, TITLE_CAR_X + CAR_W, TITLE_CAR_Y + 12);
}

// ------------------------------------------------------------------ logo

KitPlaced kit_art_logo() {
    // A night-blue board; its top and bottom rows are plain, so that the bounce
    // leaves only board colour behind it.
    KitPicture p(SCREEN_W, 100, BLUE);
    stars(p, 12, 76, 7);
    const std::string title = "VANTORA";
    const int scale = 4, w = kit_art_text_width(title, scale);
    const int x = (SCREEN_W - w) / 2, y = 30;
    kit_art_text(p, x + 2, y + 2, title, scale, BLACK);
    kit_art_text(p, x, y, title, scale, LRED);
    // Gold on the upper half of the letters.
    for (int j = y; j < y + 16; ++j)
        for (int i = x; i < x + w; ++i)
            if (p.at(i, j) == LRED) p.set(i, j, YELLOW);
    p.fill_rect(x, y + 36, w, 2, YELLOW);
    p.fill_rect(x + 16, y + 40, w - 32, 1, LRED);
    return placed(p, 0, 10);
}

KitPlaced kit_art_logo_badge() {
    KitPicture p(SCREEN_W, 16, BLACK);
    const std::string word = "ENHANCED";
    const int w = kit_art_text_width(word, 1) + 16;
    p.fill_rect((SCREEN_W - w) / 2, 1, w, 14, RED);
    p.fill_rect((SCREEN_W - w) / 2 + 1, 2, w - 2, 12, LRED);
    kit_art_text_centred(p, 4, word, 1, WHITE, RED);
    return placed(p, 0, 112);
}

KitPlaced kit_art_logo_flag() {
    // A chequered band, as at the finish.
    KitPicture p(SCREEN_W, 12, BLACK);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < SCREEN_W; ++x) p.set(x, y, ((x / 6) + (y / 6)) % 2 ? WHITE : BLACK);
    return placed(p, 0, 136);
}

// -------------------------------------------------------------- showroom

KitPlaced kit_art_showroom_back() {
    KitPicture p(SCREEN_W, 88, LGREY);
    // Back wall, a window on the night, lamps, the floor, and the open door.
    dither_rect(p, 0, 0, SCREEN_W, 56, LGREY, DGREY, 1);
    p.fill_rect(0, 0, SCREEN_W, 6, DGREY);
    for (int x = 40; x < 260; x += 60) {
        fill_poly(p, {{double(x), 6}, {double(x + 12), 6}, {double(x + 26), 56}, {double(x - 14), 56}}, WHITE);
        dither_rect(p, x - 14, 6, 40, 50, LGREY, WHITE, 0);
        p.fill_rect(x, 6, 12, 3, YELLOW);
    }
    dither_rect(p, 0, 6, SCREEN_W, 50, LGREY, DGREY, 1);
    for (int x = 40; x < 260; x += 60) p.fill_rect(x, 6, 12, 3, YELLOW);
    p.fill_rect(12, 12, 64, 30, BLUE);
    stars(p, 13, 28, 11);
    p.fill_rect(12, 12, 64, 2, DGREY);
    p.fill_rect(12, 26, 64, 1, DGREY);
    p.fill_rect(43, 12, 2, 30, DGREY);
    p.fill_rect(10, 42, 68, 3, WHITE);
    for (int y = 56; y < 88; ++y)
        for (int x = 0; x < SCREEN_W; ++x) p.set(x, y, ((x / 16) + (y - 56) / 8) % 2 ? LGREY : WHITE);
    p.fill_rect(0, 56, SCREEN_W, 1, DGREY);
    // The door on the right stands open on the dark street.
    p.fill_rect(264, 6, 56, 82, BLACK);
    p.fill_rect(262, 6, 2, 82, DGREY);
    kit_art_text(p, 12, 46, "SHOWROOM", 1, BLUE);
    return placed(p, 0, 0);
}

KitPlaced kit_art_showroom_panel(int car_index, const std::string& name, int top_gear, int red_line) {
    KitPicture p(SCREEN_W, 112, BLUE);
    p.fill_rect(0, 0, SCREEN_W, 2, YELLOW);
    p.fill_rect(8, 8, SCREEN_W - 16, 74, BLACK);
    p.fill_rect(8, 8, SCREEN_W - 16, 1, SKY);
    std::string upper = name;
    for (char& ch : upper) ch = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    kit_art_text(p, 20, 14, upper, 3, LOOKS[car_index].body, DGREY);
    const char* kinds[3] = {"Light and nimble", "Grand tourer", "Long-distance cruiser"};
    kit_art_text(p, 20, 44, kinds[car_index], 1, WHITE);
    kit_art_text(p, 20, 56, "Gears: " + std::to_string(top_gear), 1, LGREY);
    kit_art_text(p, 20, 66, "Red line: " + std::to_string(red_line) + " rpm", 1, LGREY);
    put(p, car(car_index, 0, 1, true), 190, 38);
    kit_art_text_centred(p, 88, "Up/Down: another car", 1, SKY);
    kit_art_text_centred(p, 98, "Enter: drive   Esc: leave", 1, SKY);
    return placed(p, 0, 88);
}

KitPlaced kit_art_showroom_car(int car_index) {
    KitPicture under = crop(kit_art_showroom_back().pic, SHOW_CAR_X, SHOW_CAR_Y, CAR_W, CAR_H);
    put(under, car(car_index, 0, 1, false), 0, 0);
    return placed(under, SHOW_CAR_X, SHOW_CAR_Y);
}

KitPlaced kit_art_showroom_frame(int car_index, int k) {
    // The lights blink while the car waits, then the wheels start to turn.
    const bool lights = k >= 10 || k % 2 == 0;
    KitPicture under = crop(kit_art_showroom_back().pic, SHOW_CAR_X, SHOW_CAR_Y, CAR_W, CAR_H);
    put(under, car(car_index, k >= 10 ? k - 10 : 0, KIT_SHOWROOM_PHASES, lights), 0, 0);
    return placed(under, SHOW_CAR_X, SHOW_CAR_Y);
}

KitPlaced kit_art_showroom_wheels(int car_index, int phase) {
    KitPicture under = crop(kit_art_showroom_back().pic, SHOW_CAR_X, SHOW_CAR_Y + 16, CAR_W, CAR_H - 16);
    put(under, crop(car(car_index, phase, KIT_SHOWROOM_PHASES, true), 0, 16, CAR_W, CAR_H - 16), 0, 0);
    return placed(under, SHOW_CAR_X, SHOW_CAR_Y + 16);
}

KitPlaced kit_art_showroom_exhaust(int phase) {
    KitPicture p = crop(kit_art_showroom_back().pic, SHOW_CAR_X + CAR_W, SHOW_CAR_Y + 16, 40, 20);
    for (int k = 0; k <= phase; ++k) {
        const int r = 2 + k * 2;
        const int cx = 4 + k * 10, cy = 14 - k * 2;
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r && ((x ^ y) & 1)) p.set(cx + x, cy + y, DGREY);
    }
    return placed(p, SHOW_CAR_X + CAR_W, SHOW_CAR_Y + 16);
}

KitPlaced kit_art_results_car(int car_index, const std::string& name) {
    KitPicture p(136, 72, WHITE);
    KitPicture inside = crop(kit_art_showroom_back().pic, SHOW_CAR_X - 8, SHOW_CAR_Y - 14, 128, 52);
    put(inside, car(car_index, 0, 1, true), 8, 14);
    put(p, inside, 4, 4);
    kit_art_text(p, (p.w - kit_art_text_width(name, 1)) / 2, 60, name, 1, BLACK);
    return placed(p, 168, 20);
}

// ------------------------------------------------------------ high scores

KitPlaced kit_art_name_car(int car_index) {
    // The car twice its size under a spotlight.
    KitPicture p(SCREEN_W, 130, BLACK);
    fill_poly(p, {{140, 0}, {180, 0}, {290, 110}, {30, 110}}, DGREY);
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < SCREEN_W; ++x)
            if (p.at(x, y) == DGREY && ((x + y) & 1)) p.set(x, y, BLACK);
    p.fill_rect(20, 110, 280, 6, LGREY);
    p.fill_rect(24, 116, 272, 8, DGREY);
    put(p, car(car_index, 0, 1, true), (SCREEN_W - 2 * CAR_W) / 2, 110 - 2 * CAR_H + 2, 2);
    kit_art_text_centred(p, 0, "WELL DRIVEN!", 1, YELLOW);
    return placed(p, 0, 8);
}

KitPlaced kit_art_small_car(int car_index) {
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
