// The road view's pictures, all of our own drawing: reflector posts, signs on
// poles, kerb and verge decals, the bushes where the road vanishes, trees,
// bushes and houses beside the road, five car models seen from the front and
// from behind, the police car with its light bar, and the game-over,
// pulled-over and dealership pictures.
//
// Pictures for the road buffer use colours 8-15 (the buffer has planes 0-2 and
// the screen's plane 3 is set there). Roadside objects are ORed onto the green
// verge (colour 10), so they use the colours that OR can make from it: light
// green 11, yellow 14 and white 15. Decals hold XOR values.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kit/kit_art.h"
#include "kit/kit_gfx.h"

namespace {

constexpr double KIT_PI = 3.14159265358979323846;

// A blocky 3 x 5 font for small lettering.
struct Small {
    char ch;
    const char* rows;   // 5 rows of 3, '#' set
};
const Small SMALL[] = {
    {'0', "###" "#.#" "#.#" "#.#" "###"}, {'1', ".#." "##." ".#." ".#." "###"},
    {'2', "##." "..#" ".#." "#.." "###"}, {'3', "##." "..#" ".#." "..#" "##."},
    {'4', "#.#" "#.#" "###" "..#" "..#"}, {'5', "###" "#.." "##." "..#" "##."},
    {'6', ".##" "#.." "###" "#.#" "###"}, {'7', "###" "..#" ".#." ".#." ".#."},
    {'8', "###" "#.#" "###" "#.#" "###"}, {'9', "###" "#.#" "###" "..#" "##."},
    {'A', ".#." "#.#" "###" "#.#" "#.#"}, {'C', ".##" "#.." "#.." "#.." ".##"},
    {'D', "##." "#.#" "#.#" "#.#" "##."}, {'E', "###" "#.." "##." "#.." "###"},
    {'G', ".##" "#.." "#.#" "#.#" ".##"}, {'H', "#.#" "#.#" "###" "#.#" "#.#"},
    {'I', "###" ".#." ".#." ".#." "###"}, {'K', "#.#" "#.#" "##." "#.#" "#.#"},
    {'L', "#.." "#.." "#.." "#.." "###"}, {'M', "#.#" "###" "###" "#.#" "#.#"},
    {'N', "##." "#.#" "#.#" "#.#" "#.#"}, {'O', ".#." "#.#" "#.#" "#.#" ".#."},
    {'P', "##." "#.#" "##." "#.." "#.."}, {'R', "##." "#.#" "##." "#.#" "#.#"},
    {'S', ".##" "#.." ".#." "..#" "##."}, {'T', "###" ".#." ".#." ".#." ".#."},
    {'U', "#.#" "#.#" "#.#" "#.#" "###"}, {'X', "#.#" "#.#" ".#." "#.#" "#.#"},
    {'B', "##." "#.#" "##." "#.#" "##."}, {'F', "###" "#.." "##." "#.." "#.."},
    {'J', "..#" "..#" "..#" "#.#" ".#."}, {'V', "#.#" "#.#" "#.#" "#.#" ".#."},
    {'W', "#.#" "#.#" "###" "###" "#.#"}, {'Y', "#.#" "#.#" ".#." ".#." ".#."},
    {'Z', "###" "..#" ".#." "#.." "###"}, {'-', "..." "..." "###" "..." "..."},
    {'/', "..#" "..#" ".#." "#.." "#.."}, {':', "..." ".#." "..." ".#." "..."},
    {'!', ".#." ".#." ".#." "..." ".#."}, {'.', "..." "..." "..." "..." ".#."},
};

// Scales a design given in units of a reference width to a picture w pixels wide.
struct Scaler {
    double k;
    double operator()(double v) const { return v * k; }
};

}  // namespace

// ---- Helpers ------------------------------------------------------------------
void kit_art_ellipse(KitPicture& p, double cx, double cy, double rx, double ry, int c) {
    if (rx <= 0 || ry <= 0) return;
    for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); ++y)
        for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) p.set(x, y, c);
        }
}

void kit_art_polygon(KitPicture& p, const std::vector<std::pair<double, double>>& pts, int c) {
    if (pts.size() < 3) return;
    for (int y = 0; y < p.h; ++y) {
        const double yc = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto [x0, y0] = pts[i];
            const auto [x1, y1] = pts[(i + 1) % pts.size()];
            if ((y0 <= yc && y1 > yc) || (y1 <= yc && y0 > yc)) xs.push_back(x0 + (yc - y0) * (x1 - x0) / (y1 - y0));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = int(std::ceil(xs[i] - 0.5)); x < int(std::ceil(xs[i + 1] - 0.5)); ++x) p.set(x, y, c);
    }
}

void kit_art_thick_line(KitPicture& p, double x0, double y0, double x1, double y1, double w, int c) {
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    const int xa = int(std::floor(std::min(x0, x1) - w)), xb = int(std::ceil(std::max(x0, x1) + w));
    const int ya = int(std::floor(std::min(y0, y1) - w)), yb = int(std::ceil(std::max(y0, y1) + w));
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double t = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0.0;
            const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
            if (ex * ex + ey * ey <= w * w / 4) p.set(x, y, c);
        }
}

void kit_art_outline(KitPicture& p, int c) {
    const KitPicture src = p;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            if (src.at(x, y) < 0) continue;
            const bool edge = src.at(x - 1, y) < 0 || src.at(x + 1, y) < 0 || src.at(x, y - 1) < 0 ||
                              src.at(x, y + 1) < 0;
            if (edge) p.set(x, y, c);
        }
}

void kit_art_text(KitPicture& p, int x, int y, const std::string& text, int s, int c) {
    for (char ch : text) {
        if (s < 0) {   // the 3 x 5 font at scale -s
            const int k = -s;
            for (const Small& g : SMALL)
                if (g.ch == ch)
                    for (int r = 0; r < 5; ++r)
                        for (int q = 0; q < 3; ++q)
                            if (g.rows[r * 3 + q] == '#') p.fill_rect(x + q * k, y + r * k, k, k, c);
            x += 4 * k;
            continue;
        }
        const std::vector<uint8_t> rows = kit_font_glyph(uint8_t(ch));
        for (int r = 0; r < 8; ++r)
            for (int q = 0; q < 5; ++q)
                if (rows[size_t(r)] & (0x40 >> q)) p.fill_rect(x + q * s, y + r * s, s, s, c);
        x += 6 * s;
    }
}

int kit_art_text_width(const std::string& text, int s) {
    const int n = int(text.size());
    return s < 0 ? n * 4 * -s + s : n * 6 * s - s;
}

void kit_art_paste(KitPicture& dst, const KitPicture& src, int x, int y) {
    for (int j = 0; j < src.h; ++j)
        for (int i = 0; i < src.w; ++i)
            if (src.at(i, j) >= 0) dst.set(x + i, y + j, src.at(i, j));
}

// ---- Posts, poles, signs ----------------------------------------------------------
namespace {
// Heights of posts and poles by level: about the scale index of the level, so
// that a shape hung at the road row minus the scale index stands on the road.
constexpr int POST_H[4] = {6, 14, 22, 30};
}  // namespace

KitArt kit_art_post(int f) {
    const int w = f < 2 ? 2 : f == 2 ? 3 : 4;
    KitPicture p(w, POST_H[f], KC_WHITE);
    p.fill_rect(w - 1, 0, 1, p.h, f >= 2 ? KC_LCYAN : KC_WHITE);   // the shaded side
    const int band = std::max(1, POST_H[f] / 7);
    p.fill_rect(0, band, w, band + (f >= 2), KC_LRED);              // the reflector
    if (f >= 2) p.fill_rect(0, 0, w, 1, KC_DGREY);
    // Stands just left of the road edge.
    return {p, {w, 0, 0, 0}};
}

KitArt kit_art_pole(int f) {
    const int w = f < 2 ? 1 : 2;
    KitPicture p(w, POST_H[f], KC_WHITE);
    return {p, {w / 2, 0, 0, 0}};
}

KitArt kit_art_sign(int sign, int f) {
    const int sizes[4] = {5, 9, 15, 21};
    const int n = sizes[f];
    KitPicture p(n, n);
    const double c = n / 2.0;
    if (sign <= 2) {
        // Warning signs: a yellow diamond with a dark rim and symbol.
        kit_art_polygon(p, {{c, 0}, {double(n), c}, {c, double(n)}, {0, c}}, KC_DGREY);
        kit_art_polygon(p, {{c, 1.3}, {n - 1.3, c}, {c, n - 1.3}, {1.3, c}}, KC_YELLOW);
        if (f >= 1) {
            const double s = n / 21.0;
            if (sign == 2) {
                // Twisty road: an S.
                for (double t = 0; t <= 1.0; t += 0.02) {
                    const double x = c + 3.2 * s * std::sin(t * 2 * KIT_PI);
                    const double y = c + 5.5 * s - 11 * s * t;
                    kit_art_thick_line(p, x, y, x, y, std::max(1.2, 2.4 * s), KC_DGREY);
                }
            } else {
                // A bent arrow: up, then to the right (mirrored for the left turn).
                const double dir = sign == 0 ? 1 : -1;
                const double bx = c - dir * 2.5 * s;
                kit_art_thick_line(p, bx, c + 6 * s, bx, c - 1.5 * s, std::max(1.2, 2.6 * s), KC_DGREY);
                kit_art_thick_line(p, bx, c - 1.5 * s, c + dir * 2.5 * s, c - 1.5 * s, std::max(1.2, 2.6 * s),
                                   KC_DGREY);
                if (f >= 2) {
                    const double tx = c + dir * 5.5 * s;
                    kit_art_polygon(p, {{tx, c - 1.5 * s}, {tx - dir * 4 * s, c - 5.5 * s},
                                        {tx - dir * 4 * s, c + 2.5 * s}}, KC_DGREY);
                }
            }
        }
    } else if (sign <= 5) {
        // Speed limits: a red ring round a white disc, the figure in dark grey.
        kit_art_ellipse(p, c, c, c, c, KC_LRED);
        kit_art_ellipse(p, c, c, c - std::max(1.0, n / 7.0), c - std::max(1.0, n / 7.0), KC_WHITE);
        const char* figure[3] = {"25", "50", "60"};
        if (f >= 2) {
            const int s = f == 3 ? -2 : -1;
            const int tw = kit_art_text_width(figure[sign - 3], s);
            kit_art_text(p, (n - tw) / 2, (n - 5 * -s) / 2, figure[sign - 3], s, KC_DGREY);
        } else if (f == 1) {
            p.fill_rect(3, 4, 3, 1, KC_DGREY);
        }
    } else {
        // Fuel: a blue board with a white pump.
        p.fill_rect(0, 0, n, n, KC_LBLUE);
        if (f == 0) {
            p.fill_rect(1, 1, 2, 3, KC_WHITE);
        } else {
            const double s = n / 21.0;
            p.fill_rect(int(5 * s), int(4 * s), int(std::ceil(7 * s)), int(std::ceil(13 * s)), KC_WHITE);
            p.fill_rect(int(6 * s), int(5 * s), int(std::ceil(5 * s)), int(std::ceil(4 * s)), KC_LBLUE);
            kit_art_thick_line(p, 12 * s, 6 * s, 16 * s, 9 * s, std::max(1.0, 1.5 * s), KC_WHITE);
            kit_art_thick_line(p, 16 * s, 9 * s, 16 * s, 15 * s, std::max(1.0, 1.5 * s), KC_WHITE);
            p.fill_rect(0, 0, n, 1, KC_WHITE);
            p.fill_rect(0, n - 1, n, 1, KC_WHITE);
        }
        p.fill_rect(0, 0, 1, n, KC_WHITE);
        p.fill_rect(n - 1, 0, 1, n, KC_WHITE);
    }
    // Sits on top of its pole.
    return {p, {n / 2, n, 0, 0}};
}

// ---- Decals (XOR values) -----------------------------------------------------------
KitArt kit_art_decal(int decal, int f) {
    const int s = f + 1;
    switch (decal) {
    case 0: {
        // Kerb blocks on the edge stripe: red and white (stripe 1 ^ 4 and 1 ^ 6).
        KitPicture p(4 * s, std::max(1, s));
        for (int x = 0; x < p.w; ++x) p.fill_rect(x, 0, 1, p.h, (x / s) % 2 ? 6 : 4);
        return {p, {p.w + 1, p.h - 1, 0, 0}};
    }
    case 1: {
        // A reflector stud on the stripe: white.
        KitPicture p(std::max(1, s), std::max(1, (s + 1) / 2), 6);
        return {p, {p.w + 2 * s, p.h - 1, 0, 0}};
    }
    case 2: {
        // A grass tuft on the verge: light green (2 ^ 1).
        KitPicture p(2 * s + 1, 2 * s);
        for (int i = 0; i <= 2 * s; i += 2) {
            const int h = 2 * s - std::abs(i - s);
            p.fill_rect(i, p.h - h, 1, h, 1);
        }
        return {p, {-2 * s, p.h - 1, 0, 0}};
    }
    case 3: {
        // A stone: dark grey (2 ^ 2) with a white glint (2 ^ 5).
        KitPicture p(2 * s + 1, s + 1);
        kit_art_ellipse(p, p.w / 2.0, p.h / 2.0 + 0.3, p.w / 2.0, p.h / 2.0, 2);
        if (s >= 2) p.set(s / 2 + 1, 1, 5);
        return {p, {-3 * s, p.h - 1, 0, 0}};
    }
    case 4: {
        // Flowers: yellow (2 ^ 4) and red (2 ^ 7) heads on light green stems.
        KitPicture p(3 * s, 2 * s);
        for (int i = 0; i < 3; ++i) {
            const int x = i * s + s / 2;
            p.fill_rect(x, s, 1, s, 1);
            p.fill_rect(x, s - 1 - (i % 2), std::max(1, s / 2), std::max(1, s / 2), i % 2 ? 7 : 4);
        }
        return {p, {-s, p.h - 1, 0, 0}};
    }
    default: {
        // A puddle: light blue (2 ^ 6).
        KitPicture p(4 * s, s + 1);
        kit_art_ellipse(p, p.w / 2.0, p.h / 2.0, p.w / 2.0, p.h / 2.0, 6);
        return {p, {-2 * s, p.h - 1, 0, 0}};
    }
    }
}

// ---- Where the road vanishes ---------------------------------------------------------
KitArt kit_art_vanish(bool mirror) {
    const int w = mirror ? 16 : 40, h = mirror ? 5 : 14;
    KitPicture p(w, h);
    const double k = w / 40.0;
    const double bumps[5][3] = {{6, 9, 7}, {15, 6, 8}, {25, 8, 7}, {33, 10, 6}, {38, 12, 4}};
    for (const auto& b : bumps) kit_art_ellipse(p, b[0] * k, b[1] * h / 14.0, b[2] * k, b[2] * h / 14.0 + 1, KC_GRASS);
    p.fill_rect(0, h - 2, w, 2, KC_GRASS);
    if (!mirror) {
        for (const auto& b : bumps) kit_art_ellipse(p, b[0] - 2, b[1] - 2, 2.5, 2, KC_LGREEN);
        kit_art_ellipse(p, 20, 12, 4, 2, KC_DGREY);
    }
    return {p, {1, h - 1, 0, 0}};
}

// ---- Trees, bushes and houses (ORed onto the verge) ------------------------------------
KitArt kit_art_roadside(int variant, int f) {
    const double u = 0.474 * (f + 1);   // pixels per road unit at the level's reference size
    auto px = [&](double units) { return std::max(1, int(std::lround(units * u))); };
    KitPicture p;
    switch (variant) {
    case 0: {   // a broad-leaved tree: a round crown, shaded on its lower right
        p = KitPicture(px(26), px(34));
        const double w = p.w, h = p.h;
        p.fill_rect(int(w * 0.44), int(h * 0.55), std::max(1, int(w * 0.12)), p.h - int(h * 0.55), KC_YELLOW);
        kit_art_ellipse(p, w * 0.5, h * 0.36, w * 0.5, h * 0.36, KC_LGREEN);
        if (f >= 1) {
            // Leaf clusters: darker gaps between lit lobes.
            KitPicture lobes = p;
            for (int y = 0; y < p.h; ++y)
                for (int x = 0; x < p.w; ++x) {
                    if (p.at(x, y) != KC_LGREEN) continue;
                    const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.36;
                    const double shade = dx * 0.8 + dy * 1.2 + 0.12 * std::sin(x * 1.7) * std::cos(y * 1.3);
                    if (shade > 0.2 || (shade > 0.05 && (x + y) % 2 == 0)) lobes.set(x, y, KC_GRASS);
                }
            p = lobes;
            if (f >= 2)
                for (int i = 0; i < 6; ++i)
                    p.set(int(w * (0.25 + 0.08 * i)), int(h * (0.15 + 0.05 * ((i * 3) % 5))), KC_YELLOW);
        }
        break;
    }
    case 1: {   // a flowering bush
        p = KitPicture(px(18), px(10));
        const double w = p.w, h = p.h;
        kit_art_ellipse(p, w * 0.3, h * 0.6, w * 0.3, h * 0.42, KC_LGREEN);
        kit_art_ellipse(p, w * 0.65, h * 0.5, w * 0.35, h * 0.5, KC_LGREEN);
        p.fill_rect(0, p.h - 1, p.w, 1, KC_LGREEN);
        if (f >= 1)
            for (int i = 0; i < 3 + 2 * f; ++i) p.set(int(w * (0.15 + 0.7 * ((i * 37) % 11) / 10.0)), int(h * (0.25 + 0.5 * ((i * 5) % 4) / 3.0)), KC_YELLOW);
        break;
    }
    case 2: {   // a cottage with a straw roof
        p = KitPicture(px(40), px(30));
        const double w = p.w, h = p.h;
        const int wall_top = int(h * 0.45);
        p.fill_rect(int(w * 0.08), wall_top, int(w * 0.84), p.h - wall_top, KC_WHITE);
        kit_art_polygon(p, {{0, h * 0.5}, {w * 0.25, h * 0.08}, {w * 0.75, h * 0.08}, {w, h * 0.5}}, KC_YELLOW);
        p.fill_rect(int(w * 0.66), 0, std::max(1, int(w * 0.08)), int(h * 0.2), KC_WHITE);
        if (f >= 1) {
            // Windows and the door are holes: the verge shows through dark.
            const int ww = std::max(1, int(w * 0.14)), wh = std::max(1, int(h * 0.16));
            p.fill_rect(int(w * 0.18), int(h * 0.6), ww, wh, -1);
            p.fill_rect(int(w * 0.66), int(h * 0.6), ww, wh, -1);
            p.fill_rect(int(w * 0.44), int(h * 0.62), std::max(1, int(w * 0.12)), p.h - int(h * 0.62), -1);
            if (f >= 2) {
                p.fill_rect(int(w * 0.18) + ww / 2, int(h * 0.6), 1, wh, KC_WHITE);
                p.fill_rect(int(w * 0.66) + ww / 2, int(h * 0.6), 1, wh, KC_WHITE);
                for (int y = int(h * 0.14); y < int(h * 0.48); y += 3)
                    for (int x = 0; x < p.w; x += 4)
                        if (p.at(x, y) == KC_YELLOW) p.set(x + (y % 2), y, KC_WHITE);
            }
        }
        break;
    }
    default: {  // a fir tree
        p = KitPicture(px(18), px(40));
        const double w = p.w, h = p.h;
        p.fill_rect(int(w * 0.44), int(h * 0.85), std::max(1, int(w * 0.14)), p.h - int(h * 0.85), KC_YELLOW);
        for (int tier = 0; tier < 3; ++tier) {
            const double top = h * (0.0 + 0.25 * tier), bottom = h * (0.42 + 0.22 * tier);
            const double half = w * (0.28 + 0.11 * tier);
            kit_art_polygon(p, {{w / 2, top}, {w / 2 + half, bottom}, {w / 2 - half, bottom}}, KC_LGREEN);
            if (f >= 2) kit_art_thick_line(p, w / 2 - half + 1, bottom - 1, w / 2 + half - 1, bottom - 1, 1, KC_WHITE);
        }
        break;
    }
    }
    // Beside the road: shifted right of its slot by about the road's half-width.
    return {p, {-int(std::lround(1.2 * 32 * (f + 1))), p.h - 1, 0, 0}};
}

// ---- Cars ------------------------------------------------------------------------------
namespace {

constexpr int CAR_W[5] = {9, 14, 22, 33, 51};
struct Model {
    int body, trim;
    double height;     // of the car, in widths
    double cabin_top;  // roof line, fraction of the height from the top
    double cabin_w;    // width of the roof, fraction of the width
    bool van, pickup, sports;
};
const Model MODELS[5] = {
    {KC_LRED, KC_WHITE, 0.62, 0.0, 0.62, false, false, false},      // red saloon
    {KC_YELLOW, KC_DGREY, 0.64, 0.0, 0.58, false, false, false},    // yellow taxi
    {KC_WHITE, KC_LBLUE, 0.82, 0.0, 0.86, true, false, false},      // white van
    {KC_LBLUE, KC_WHITE, 0.5, 0.0, 0.56, false, false, true},       // blue coupe
    {KC_LGREEN, KC_WHITE, 0.66, 0.0, 0.6, false, true, false},      // green pick-up
};

// Draws a car w pixels wide into p at (ox, oy): from the front (headlights)
// or from behind (tail lights). police: white with a blue band and a dark bar.
void draw_car(KitPicture& p, int ox, int oy, int w, const Model& m, bool rear, bool police) {
    const double W = w, H = std::round(w * m.height);
    const int body = police ? KC_WHITE : m.body;
    auto X = [&](double f) { return ox + f * W; };
    auto Y = [&](double f) { return oy + f * H; };
    const bool tiny = w < 12;
    // Wheels below the body's sides.
    p.fill_rect(int(X(0.06)), int(Y(0.84)), std::max(1, int(W * 0.16)), int(std::ceil(H * 0.16)), KC_DGREY);
    p.fill_rect(int(X(0.78)), int(Y(0.84)), std::max(1, int(W * 0.16)), int(std::ceil(H * 0.16)), KC_DGREY);
    // Cabin (glasshouse) and roof.
    const double roof_l = (1 - m.cabin_w) / 2, roof_r = 1 - roof_l;
    const double belt = m.van ? 0.5 : m.sports ? 0.5 : 0.46;
    kit_art_polygon(p, {{X(roof_l), Y(0.0)}, {X(roof_r), Y(0.0)}, {X(std::min(0.96, roof_r + 0.1)), Y(belt)},
                        {X(std::max(0.04, roof_l - 0.1)), Y(belt)}}, body);
    // Lower body.
    const double skirt = 0.9;
    kit_art_polygon(p, {{X(0.0), Y(belt)}, {X(1.0), Y(belt)}, {X(1.0), Y(skirt)}, {X(0.0), Y(skirt)}}, body);
    if (!tiny) {
        // The window.
        const double gi = std::max(1.0, W * 0.05) / W;
        kit_art_polygon(p, {{X(roof_l + gi), Y(0.0) + std::max(1.0, H * 0.08)},
                            {X(roof_r - gi), Y(0.0) + std::max(1.0, H * 0.08)},
                            {X(std::min(0.94, roof_r + 0.1) - gi), Y(belt) - 1},
                            {X(std::max(0.06, roof_l - 0.1) + gi), Y(belt) - 1}},
                        KC_LCYAN);
        if (w >= 30 && !rear) {
            // Driver and passenger seen through the windscreen.
            kit_art_ellipse(p, X(0.36), Y(belt) - H * 0.1, W * 0.06, H * 0.1, KC_DGREY);
            kit_art_ellipse(p, X(0.64), Y(belt) - H * 0.1, W * 0.06, H * 0.1, KC_DGREY);
        }
        if (m.pickup && rear) p.fill_rect(int(X(0.08)), int(Y(belt)), int(W * 0.84), std::max(1, int(H * 0.05)), KC_DGREY);
    } else {
        p.fill_rect(int(X(0.3)), int(Y(0.12)), std::max(1, int(W * 0.4)), 1, KC_LCYAN);
    }
    if (police) {
        const int band = std::max(1, int(H * 0.1));
        p.fill_rect(int(X(0.0)), int(Y(0.6)), w, band, KC_LBLUE);
        // The unlit light bar on the roof.
        p.fill_rect(int(X(0.3)), int(Y(0.0)) - std::max(1, int(H * 0.08)), std::max(2, int(W * 0.4)),
                    std::max(1, int(H * 0.08)), KC_DGREY);
    }
    // Lamps, grille or plate, bumper.
    const int lamp_w = std::max(1, int(W * 0.16)), lamp_h = std::max(1, int(H * 0.1));
    const int lamp_y = int(Y(belt + 0.1));
    const int lamp = rear ? KC_LRED : (tiny ? KC_YELLOW : KC_WHITE);
    p.fill_rect(int(X(0.04)), lamp_y, lamp_w, lamp_h, lamp);
    p.fill_rect(int(X(0.96)) - lamp_w, lamp_y, lamp_w, lamp_h, lamp);
    if (!tiny) {
        if (!rear) {
            if (w >= 20) {
                p.fill_rect(int(X(0.04)) + lamp_w / 2, lamp_y, std::max(1, lamp_w / 2), lamp_h, KC_YELLOW);
                p.fill_rect(int(X(0.96)) - lamp_w, lamp_y, std::max(1, lamp_w / 2), lamp_h, KC_YELLOW);
            }
            p.fill_rect(int(X(0.3)), lamp_y, int(W * 0.4), lamp_h, KC_DGREY);   // grille
            if (w >= 30)
                for (int x = int(X(0.32)); x < int(X(0.68)); x += 2) p.fill_rect(x, lamp_y, 1, lamp_h, m.trim == KC_DGREY ? KC_WHITE : m.trim);
        } else {
            const int pw = std::max(2, int(W * 0.22)), ph = std::max(1, int(H * 0.1));
            p.fill_rect(int(X(0.5)) - pw / 2, int(Y(belt + 0.22)), pw, ph, KC_WHITE);
            if (w >= 30) p.fill_rect(int(X(0.5)) - pw / 2 + 1, int(Y(belt + 0.22)) + ph / 2, pw - 2, 1, KC_DGREY);
        }
        p.fill_rect(int(X(0.0)), int(Y(0.8)), w, std::max(1, int(H * 0.08)), police ? KC_DGREY : m.trim);
    }
    if (m.body == KC_YELLOW && !police && w >= 20) {
        // The taxi's roof sign.
        p.fill_rect(int(X(0.4)), int(Y(0.0)) - std::max(1, int(H * 0.08)), std::max(2, int(W * 0.2)),
                    std::max(1, int(H * 0.08)), KC_WHITE);
    }
}

// A dark edge keeps a car apart from the sky and the grass behind it.
void outline_car(KitPicture& p, int l) {
    if (l >= 1) kit_art_outline(p, KC_DGREY);
}

}  // namespace

KitArt kit_art_car(int model, bool rear, int l) {
    const Model& m = MODELS[model];
    const int w = CAR_W[l];
    const int top = std::max(1, int(std::round(w * 0.62 * 0.08)));   // room for roof signs
    KitPicture p(w, int(std::round(w * m.height)) + top);
    draw_car(p, 0, top, w, m, rear, false);
    outline_car(p, l);
    return {p, {w / 2, p.h - 1, 0, 0}};
}

namespace {
// The police car is the red saloon's shape; its light bar sits on the roof.
KitPicture police_picture(bool rear, int l) {
    const int w = CAR_W[l];
    const int top = std::max(1, int(std::round(w * 0.62 * 0.08)));
    KitPicture p(w, int(std::round(w * MODELS[0].height)) + top);
    draw_car(p, 0, top, w, MODELS[0], rear, true);
    return p;
}
}  // namespace

KitArt kit_art_police(bool rear, int l) {
    KitPicture p = police_picture(rear, l);
    outline_car(p, l);
    return {p, {p.w / 2, p.h - 1, 0, 0}};
}

KitArt kit_art_police_bar(int l) {
    // The lit lamps: red on the left, blue on the right, the same place as the
    // body's bar (the same hot spot as the body).
    const KitPicture body = police_picture(true, l);
    const int w = CAR_W[l], H = int(std::round(w * MODELS[0].height));
    const int top = body.h - H;
    const int bh = std::max(1, int(H * 0.08)), bw = std::max(2, int(w * 0.4));
    KitPicture p(bw + 2, bh + (l >= 3 ? 2 : 0));
    p.fill_rect(0, 0, p.w / 2, p.h, KC_LRED);
    p.fill_rect(p.w / 2, 0, p.w - p.w / 2, p.h, KC_LBLUE);
    if (l >= 3) p.fill_rect(p.w / 2 - 1, 0, 2, p.h, KC_WHITE);
    const int x0 = int(w * 0.3) - 1, y0 = top - bh - (l >= 3 ? 2 : 0);
    return {p, {w / 2 - x0, body.h - 1 - y0, 0, 0}};
}

KitArt kit_art_police_extra() {
    // Up close, the word on the boot lid.
    const KitPicture body = police_picture(true, 4);
    KitPicture p(kit_art_text_width("POLICE", -1) + 2, 7, KC_WHITE);
    kit_art_text(p, 1, 1, "POLICE", -1, KC_LBLUE);
    const int w = CAR_W[4], H = int(std::round(w * MODELS[0].height));
    const int y0 = body.h - H + int(H * 0.47);
    const int x0 = (w - p.w) / 2;
    return {p, {w / 2 - x0, body.h - 1 - y0, 0, 0}};
}

// ---- Game over, pulled over, the dealership --------------------------------------------
KitArt kit_art_game_over() {
    KitPicture p(208, 64);
    kit_art_polygon(p, {{6, 0}, {202, 0}, {208, 6}, {208, 58}, {202, 64}, {6, 64}, {0, 58}, {0, 6}}, KC_RED);
    kit_art_polygon(p, {{8, 3}, {200, 3}, {205, 8}, {205, 56}, {200, 61}, {8, 61}, {3, 56}, {3, 8}}, KC_BLACK);
    kit_art_text(p, 104 - kit_art_text_width("GAME OVER", 3) / 2 + 2, 10, "GAME OVER", 3, KC_RED);
    kit_art_text(p, 104 - kit_art_text_width("GAME OVER", 3) / 2, 8, "GAME OVER", 3, KC_YELLOW);
    kit_art_text(p, 104 - kit_art_text_width("No cars left in the garage", 1) / 2, 40, "No cars left in the garage", 1,
                 KC_WHITE);
    // A little wrecked car with smoke on either side.
    for (int side = 0; side < 2; ++side) {
        const int x = side ? 180 : 12;
        p.fill_rect(x, 52, 16, 5, KC_LGREY);
        p.fill_rect(x + 3, 49, 8, 3, KC_LGREY);
        p.set(x + 11, 48, KC_LGREY);
        p.disc(x + 4, 57, 1, KC_DGREY);
        p.disc(x + 12, 57, 1, KC_DGREY);
        kit_art_ellipse(p, x + 8, 44, 3, 2.5, KC_DGREY);
        kit_art_ellipse(p, x + 11, 40, 2.5, 2, KC_LGREY);
    }
    return {p, {0, 0, 56, 40}};
}

KitArt kit_art_pulled_over() {
    // The officer at the driver's window hands over a ticket.
    KitPicture p(152, 56, KC_DGREY);
    p.fill_rect(1, 1, 150, 54, KC_LCYAN);
    // Officer: cap, face, shirt with badge.
    kit_art_ellipse(p, 30, 52, 24, 14, KC_LBLUE);
    p.fill_rect(26, 36, 8, 6, KC_WHITE);
    kit_art_ellipse(p, 30, 28, 10, 11, KC_WHITE);
    p.fill_rect(18, 14, 25, 6, KC_LBLUE);
    p.fill_rect(16, 19, 29, 3, KC_DGREY);
    p.fill_rect(28, 15, 4, 3, KC_YELLOW);
    p.fill_rect(25, 27, 2, 2, KC_DGREY);
    p.fill_rect(33, 27, 2, 2, KC_DGREY);
    p.fill_rect(27, 33, 6, 1, KC_DGREY);
    p.fill_rect(38, 44, 4, 4, KC_YELLOW);
    // The ticket.
    p.fill_rect(58, 10, 86, 40, KC_WHITE);
    p.fill_rect(58, 10, 86, 9, KC_LRED);
    kit_art_text(p, 62, 12, "SPEEDING TICKET", -1, KC_WHITE);
    kit_art_text(p, 62, 22, "Too fast!", 1, KC_DGREY);
    for (int y = 33; y < 47; y += 4) p.fill_rect(62, y, 78, 1, KC_LCYAN);
    kit_art_text(p, 64, 38, "PAY 50", -1, KC_DGREY);
    kit_art_thick_line(p, 100, 44, 136, 40, 1.2, KC_LBLUE);
    return {p, {0, 0, 84, 28}};
}

KitArt kit_art_ending(int n) {
    if (n == 2) {
        KitPicture p(224, 40, KC_YELLOW);
        p.fill_rect(2, 2, 220, 36, KC_BLUE);
        kit_art_text(p, 112 - kit_art_text_width("CONGRATULATIONS!", 2) / 2, 5, "CONGRATULATIONS!", 2, KC_YELLOW);
        kit_art_text(p, 112 - kit_art_text_width("Your new car is ready.", 1) / 2, 25, "Your new car is ready.", 1,
                     KC_WHITE);
        return {p, {0, 0, 48, 26}};
    }
    // The dealership seen through the windscreen: sky, the showroom with its
    // sign and bunting, a new car on the forecourt.
    KitPicture p(320, 92, KC_LCYAN);
    for (int y = 0; y < 20; ++y)
        for (int x = (y % 2) * 2; x < 320; x += 4)
            if (y < 12 || (x + y) % 8 == 0) p.set(x, y, KC_LBLUE);
    kit_art_ellipse(p, 282, 14, 9, 9, KC_YELLOW);
    p.fill_rect(0, 62, 320, 30, KC_LGREY);
    p.fill_rect(0, 60, 320, 2, KC_WHITE);
    for (int x = 0; x < 320; x += 32) p.fill_rect(x, 76, 18, 2, KC_WHITE);
    // The showroom.
    p.fill_rect(40, 26, 240, 36, KC_WHITE);
    p.fill_rect(36, 22, 248, 6, KC_RED);
    for (int i = 0; i < 5; ++i) {
        p.fill_rect(48 + 46 * i, 34, 38, 26, KC_CYAN);
        p.fill_rect(48 + 46 * i, 34, 38, 2, KC_BLUE);
        kit_art_thick_line(p, 52 + 46 * i, 56, 62 + 46 * i, 38, 1.5, KC_LCYAN);
    }
    p.fill_rect(130, 8, 60, 15, KC_BLUE);
    p.fill_rect(132, 10, 56, 11, KC_YELLOW);
    kit_art_text(p, 160 - kit_art_text_width("DEALER", 1) / 2, 12, "DEALER", 1, KC_RED);
    // Bunting from the roof to two poles.
    for (int side = 0; side < 2; ++side) {
        const int px = side ? 306 : 14;
        p.fill_rect(px, 14, 2, 48, KC_DGREY);
        for (int i = 0; i < 8; ++i) {
            const double t = (i + 0.5) / 8;
            const double x = side ? 284 + t * 22 : 36 - t * 22;
            const double y = 24 - 10 * t + 4 * std::sin(t * KIT_PI);
            kit_art_polygon(p, {{x - 2, y}, {x + 2, y}, {x, y + 4}}, i % 3 == 0 ? KC_RED : i % 3 == 1 ? KC_YELLOW : KC_BLUE);
        }
    }
    // The new car on a turntable, with a price tag.
    kit_art_ellipse(p, 160, 74, 44, 7, KC_DGREY);
    KitPicture car(51, 32);
    draw_car(car, 0, 0, 51, MODELS[3], false, false);
    kit_art_paste(p, car, 134, 46);
    p.fill_rect(196, 40, 30, 12, KC_WHITE);
    p.fill_rect(196, 40, 30, 1, KC_DGREY);
    kit_art_text(p, 199, 44, "NEW!", -1, KC_RED);
    return {p, {0, 0, 0, 19}};
}
