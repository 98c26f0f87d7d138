// The demo game's road scene data, all invented: a perspective road seen from
// the driver's seat (eye 12 units above the road, segments 15 units apart, the
// view centred on the driver at pixel 120), the drawing tables, the shape name
// lists and the archives that resolve them, and the cockpit's geometry.
#include "kit/kit_scene.h"

#include <algorithm>
#include <cmath>

#include "kit/kit_art.h"
#include "kit/kit_shape.h"
#include "kit/kit_sim.h"

namespace {

constexpr const char* OWNER = "scene";
constexpr double KIT_PI = 3.14159265358979323846;

// ---- DGROUP places ----------------------------------------------------------
constexpr uint32_t KIT_ROAD_ARCHIVE_NAMES[3] = {0x026E, 0x0279, 0x0284};
constexpr uint32_t KIT_SAVE_SHAPE = 0x08C0;          // 48 bytes
constexpr uint32_t KIT_VIEW_GEOMETRY = 0x092C;       // 4 words: main centre x4, horizon, mirror's
constexpr uint32_t KIT_SHAPE_LIST_AT[KIT_SHAPE_LISTS] = {0x0B16, 0x0CEB, 0x0DB4, 0x0EFD, 0x0F62};
constexpr uint32_t KIT_FILL_MASKS = 0x1449;          // left, right and dash masks, 8 bytes each
constexpr uint32_t KIT_FINISH_TEXT = 0x1FF7;         // up to 34 bytes
constexpr uint32_t KIT_FINISH_TEXT_LAST = 0x2019;    // up to 34 bytes
constexpr uint32_t KIT_DECAL_TABLE = 0x203E;         // 16 words
constexpr uint32_t KIT_HALF_WIDTHS = 0x21A5;         // word per segment 1-39 (and 40)
constexpr uint32_t KIT_MAIN_LEVELS = 0x21F5;         // byte per segment 0-39
constexpr uint32_t KIT_MIRROR_LEVELS = 0x221E;       // byte per segment 0-39
constexpr uint32_t KIT_DISTANCES = 0x2247;           // word per segment 1-39 (and 40)
constexpr uint32_t KIT_SINE_WORDS_AT = 0x22F2;       // word per degree 0-90
constexpr uint32_t KIT_MARKER_DX = 0x23A8;           // 60 bytes (v = 60 reads the first dy byte)
constexpr uint32_t KIT_MARKER_DY = 0x23E4;           // 61 bytes
constexpr uint32_t KIT_PROJ_VALUES_AT = 0x247A;      // 45 words; the 46th is the first threshold
constexpr uint32_t KIT_PROJ_THRESHOLDS_AT = 0x24D4;  // 47 words

constexpr int KIT_TABLE_ENTRIES = 40;                // segment tables reach k = 39 (the mirror's k + 2 = 40)
constexpr int KIT_CAR_LEVELS = 5;                    // level offsets 0, 8, 16, 24, 32
constexpr int KIT_DETAIL_LEVELS = 4;
constexpr int KIT_SIGNS = 7;
constexpr int KIT_DECALS = 6;
constexpr int KIT_ROADSIDE_VARIANTS = 4;
constexpr int KIT_CAR_MODELS = 5;
constexpr int KIT_MARKER_STEPS = 60;
constexpr int KIT_WHEEL_R = 36;              // the marker's circle on the rim
constexpr double KIT_MARKER_DEGREES = 0.8;   // of wheel turn per step of v

// ---- Projection ---------------------------------------------------------------
// The eye is 12 units above the road; segment k lies 34 + 15 k units ahead; the
// painted lines are 67.5 units either side of the centre; 180 rows and 150
// pixels per unit at unit distance. A height h at distance d then lies
// 180 h / d rows from the horizon: the value word is 180 x 256 = 46080 for a
// point straight ahead, a little less for one off to the side (its distance
// grows with the lateral offset x: the table holds 46080 / sqrt(1 + (r / 2)^2)
// for the ratio r of the smaller to the larger of x and d).
constexpr double KIT_EYE_SCALE = 180.0;
constexpr double KIT_LINE_HALF_WIDTH = 67.5;
constexpr double KIT_X_SCALE = 150.0;
constexpr int KIT_FIRST_DISTANCE = 34;
constexpr int KIT_SEGMENT_LENGTH = 15;
constexpr int KIT_MAIN_CENTRE_X = 120;     // the driver sits left of the middle
constexpr int KIT_MAIN_HORIZON = 70;
constexpr int KIT_MIRROR_CENTRE_X = 280;   // middle of the mirror, pixels 240-319
constexpr int KIT_MIRROR_HORIZON = 5;

double proj_value(double q) {
    const double r = 256.0 / q;
    return KIT_EYE_SCALE * 256.0 / std::sqrt(1.0 + 0.25 * r * r);
}

KitProjection make_projection() {
    KitProjection p;
    p.distance.assign(KIT_TABLE_ENTRIES + 1, 0);
    p.half_width.assign(KIT_TABLE_ENTRIES + 1, 0);
    for (int k = 1; k <= KIT_TABLE_ENTRIES; ++k) {
        const int d = KIT_FIRST_DISTANCE + KIT_SEGMENT_LENGTH * k;
        p.distance[size_t(k)] = d;
        p.half_width[size_t(k)] = int(std::lround(4.0 * KIT_X_SCALE * KIT_LINE_HALF_WIDTH / d));
    }
    for (int a = 0; a < KIT_SINE_WORDS; ++a)
        p.sine.push_back(int(std::lround(KIT_SEGMENT_LENGTH * std::sin(a * KIT_PI / 180.0))));

    // Thresholds of q (the larger of x and d over the smaller, x 256): offsets
    // 2-46 split 256-634 evenly (the low range; 2 holds 0 so the search never
    // reaches offset 0), 48 and 50 hold 635 (48 keeps the low range below the
    // straight-ahead value at 46), 52-92 rise geometrically to 16384.
    std::vector<int> t(KIT_PROJ_THRESHOLDS, 0);
    for (int i = 2; i <= 23; ++i) t[size_t(i)] = 256 + (i - 2) * (635 - 256) / 22;
    t[1] = 0;
    t[24] = 635;
    t[25] = 635;
    for (int i = 26; i < KIT_PROJ_THRESHOLDS; ++i)
        t[size_t(i)] = int(std::lround(635.0 * std::pow(16384.0 / 635.0, (i - 25) / 21.0)));
    // Value i serves q from threshold i + 1 up to the next threshold.
    std::vector<int> v(KIT_PROJ_VALUES, 0);
    for (int i = 0; i < KIT_PROJ_VALUES; ++i) {
        const int lo = std::max(t[size_t(i + 1)], 256);
        const int hi = i + 2 < KIT_PROJ_THRESHOLDS ? t[size_t(i + 2)] : 2 * lo;
        v[size_t(i)] = int(std::lround(proj_value(std::sqrt(double(lo) * std::max(hi, lo + 1)))));
    }
    v[23] = int(std::lround(KIT_EYE_SCALE * 256.0));   // offset 46: x = 0, or a huge ratio
    t[0] = v[KIT_PROJ_VALUES - 1];                      // the shared word
    p.values = v;
    p.thresholds = t;
    p.main_centre_x4 = 4 * KIT_MAIN_CENTRE_X;
    p.main_horizon = KIT_MAIN_HORIZON;
    p.mirror_centre_x4 = 4 * KIT_MIRROR_CENTRE_X;
    p.mirror_horizon = KIT_MIRROR_HORIZON;
    return p;
}

// ---- Drawing tables -----------------------------------------------------------------
// Level offsets by segment: the car pictures are about 9, 14, 22, 33 and 51
// pixels wide; a car (30 units) is 4500 / d pixels wide in the main view.
// The mirror shows the road at half that width and a quarter the height, so
// its cars take the level of about a third of that size.
std::vector<uint8_t> car_levels(double scale) {
    const double widths[KIT_CAR_LEVELS] = {9, 14, 22, 33, 51};
    std::vector<uint8_t> out(KIT_TABLE_ENTRIES, 0);
    for (int k = 0; k < KIT_TABLE_ENTRIES; ++k) {
        const double px = scale * 4500.0 / (KIT_FIRST_DISTANCE + KIT_SEGMENT_LENGTH * std::max(k, 1));
        int l = 0;
        while (l + 1 < KIT_CAR_LEVELS && px >= std::sqrt(widths[l] * widths[l + 1])) ++l;
        out[size_t(k)] = uint8_t(8 * l);
    }
    return out;
}

KitDrawTables make_draw_tables() {
    KitDrawTables t;
    for (int b = 0; b < 8; ++b) {
        t.left_masks.push_back(uint8_t(0xFF >> b));
        t.right_masks.push_back(uint8_t(0xFF80 >> b));
        t.dash_masks.push_back(uint8_t(0xE0 >> b));   // three pixels from x, cut at the byte's end
    }
    // Decals by phase: kerb blocks (0) and reflectors (1) on the edge stripe,
    // grass tufts (2), stones (3), flowers (4) and puddles (5) beyond it; the
    // high byte lifts a decal away from the edge by half the scale per step.
    const uint16_t none = 0x00FF;
    t.decals = {0x0000, none, 0x0102, 0x0001, 0x0000, 0x0204, none, 0x0003,
                0x0000, 0x0102, 0x0001, 0x0105, 0x0000, none, 0x0204, 0x0001};
    t.main_levels = car_levels(1.0);
    t.mirror_levels = car_levels(1.0 / 3.0);
    // The marker rides the rim: 0.8 degrees per step of v.
    for (int v = 0; v <= KIT_MARKER_STEPS; ++v) {
        const double a = v * KIT_MARKER_DEGREES * KIT_PI / 180.0;
        if (v < KIT_MARKER_STEPS) t.marker_dx.push_back(uint8_t(std::lround(KIT_WHEEL_R * std::sin(a))));
        t.marker_dy.push_back(uint8_t(-std::lround(KIT_WHEEL_R * (1.0 - std::cos(a)))));
    }
    t.finish_text = "Fuel stop ahead. Well driven!";
    t.finish_text_last = "The dealer is waiting for you!";
    return t;
}

// ---- Shape lists ---------------------------------------------------------------------
std::string nm(char a, char b, int c, int d) {
    const char* hex = "0123456789ABCDEF";
    return std::string{a, b, hex[c & 15], hex[d & 15]};
}

std::vector<std::string> make_list(int list) {
    std::vector<std::string> n;
    switch (list) {
    case 0:   // road archive 1 -> 0x0F9F
        n = {"VANM", "VANP"};
        for (int f = 0; f < KIT_DETAIL_LEVELS; ++f) n.push_back(nm('P', 'M', 0, f));
        for (int f = 0; f < KIT_DETAIL_LEVELS; ++f) n.push_back(nm('P', 'P', 0, f));
        for (int d = 0; d < KIT_DECALS; ++d)
            for (int f = 0; f < KIT_DETAIL_LEVELS; ++f) n.push_back(nm('D', 'C', d, f));
        for (const char* s : {"MVNM", "MVNP", "GOVP", "GOVM", "END1", "END2", "PULL"}) n.push_back(s);
        for (int s = 0; s < KIT_SIGNS; ++s)
            for (int f = 0; f < KIT_DETAIL_LEVELS; ++f) {
                n.push_back(nm('S', 'P', s, f));
                n.push_back(nm('S', 'M', s, f));
            }
        for (int f = 0; f < KIT_DETAIL_LEVELS; ++f) n.push_back(nm('P', 'O', 0, f));
        for (int v = 0; v < KIT_ROADSIDE_VARIANTS; ++v)
            for (int f = 0; f < KIT_DETAIL_LEVELS; ++f) n.push_back(nm('R', 'S', v, f));
        break;
    case 1:   // road archive 2 -> 0x1173: oncoming cars, kinds 0-4
    case 2:   // road archive 3 -> 0x123B: cars ahead, kinds 5-9, then the police
        for (int k = 0; k < KIT_CAR_MODELS; ++k)
            for (int l = 0; l < KIT_CAR_LEVELS; ++l) {
                const char view = list == 1 ? 'F' : 'R';
                n.push_back(nm(view, char('0' + k), l, 0xA));   // picture
                n.push_back(nm(view, char('0' + k), l, 0xB));   // mask
            }
        if (list == 2) {
            for (const char* v : {"QF", "QR", "QB"})   // mirror body, main body, light bar
                for (int l = 0; l < KIT_CAR_LEVELS; ++l) {
                    n.push_back(std::string(v) + char('0' + l) + 'P');
                    n.push_back(std::string(v) + char('0' + l) + 'M');
                }
            n.push_back("QXTP");
            n.push_back("QXTM");
        }
        break;
    case 3:   // the car's archive -> 0x1383
        n = {"DASH", "MRKP", "MRKM", "GBCV", "GBBG", "STKP", "STKM", "NC0P", "NC0M", "NC1P", "NC1M",
             "NC2P", "NC2M", "INST", "WMSK", "RDRI", "RDR0", "RDR1", "RDR2", "RDR3", "RDR4", "RDRD",
             "ROOF", "WHL0", "WHL2"};
        break;
    default:  // the car's archive, digit dashboard -> 0x13E7
        for (int d = 0; d < 10; ++d) n.push_back(nm('D', 'G', 0, d));
        n.push_back("SBAR");
        for (int h = 0; h < 4; ++h) n.push_back(nm('E', 'B', 0, h));
        break;
    }
    return n;
}

std::vector<uint8_t> list_bytes(const std::vector<std::string>& names) {
    std::vector<uint8_t> b;
    for (const std::string& s : names) b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return b;
}

// ---- Archives --------------------------------------------------------------------------
std::vector<uint8_t> pic_shape(const KitArt& a) { return kit_shape_picture(a.pic, a.place); }
std::vector<uint8_t> mask_shape(const KitArt& a) { return kit_shape_mask(a.pic, a.place); }

// Resources in the order of the list, each name once.
struct ArchiveBuilder {
    std::vector<KitResource> res;
    void add(const std::string& name, std::vector<uint8_t> shape) {
        for (const KitResource& r : res)
            if (r.name == name) return;
        res.push_back({name, std::move(shape)});
    }
    void pair(const std::string& pic, const std::string& mask, const KitArt& a) {
        add(pic, pic_shape(a));
        add(mask, mask_shape(a));
    }
};

std::vector<KitResource> road_archive_1() {
    ArchiveBuilder b;
    const std::vector<std::string>& n = kit_shape_list(0);
    b.pair(n[1], n[0], kit_art_vanish(false));
    for (int f = 0; f < KIT_DETAIL_LEVELS; ++f) b.pair(n[size_t(6 + f)], n[size_t(2 + f)], kit_art_post(f));
    for (int d = 0; d < KIT_DECALS; ++d)
        for (int f = 0; f < KIT_DETAIL_LEVELS; ++f) b.add(n[size_t(10 + 4 * d + f)], pic_shape(kit_art_decal(d, f)));
    b.pair(n[35], n[34], kit_art_vanish(true));
    b.pair(n[36], n[37], kit_art_game_over());
    b.add(n[38], pic_shape(kit_art_ending(1)));
    b.add(n[39], pic_shape(kit_art_ending(2)));
    b.add(n[40], pic_shape(kit_art_pulled_over()));
    for (int s = 0; s < KIT_SIGNS; ++s)
        for (int f = 0; f < KIT_DETAIL_LEVELS; ++f) {
            const size_t i = size_t(41 + 8 * s + 2 * f);
            b.pair(n[i], n[i + 1], kit_art_sign(s, f));
        }
    for (int f = 0; f < KIT_DETAIL_LEVELS; ++f) b.add(n[size_t(97 + f)], pic_shape(kit_art_pole(f)));
    for (int v = 0; v < KIT_ROADSIDE_VARIANTS; ++v)
        for (int f = 0; f < KIT_DETAIL_LEVELS; ++f)
            b.add(n[size_t(101 + 4 * v + f)], pic_shape(kit_art_roadside(v, f)));
    return b.res;
}

std::vector<KitResource> road_archive_cars(int list) {
    ArchiveBuilder b;
    const std::vector<std::string>& n = kit_shape_list(list);
    for (int k = 0; k < KIT_CAR_MODELS; ++k)
        for (int l = 0; l < KIT_CAR_LEVELS; ++l) {
            const size_t i = size_t(10 * k + 2 * l);
            b.pair(n[i], n[i + 1], kit_art_car(k, list == 2, l));
        }
    if (list == 2) {
        for (int l = 0; l < KIT_CAR_LEVELS; ++l) {
            b.pair(n[size_t(50 + 2 * l)], n[size_t(51 + 2 * l)], kit_art_police(false, l));
            b.pair(n[size_t(60 + 2 * l)], n[size_t(61 + 2 * l)], kit_art_police(true, l));
            b.pair(n[size_t(70 + 2 * l)], n[size_t(71 + 2 * l)], kit_art_police_bar(l));
        }
        b.pair(n[80], n[81], kit_art_police_extra());
    }
    return b.res;
}

// ---- Cockpit geometry ----------------------------------------------------------------
// Every car: the instruments across x 64-239 above the wheel, the wheel centred
// on the driver (x 120) with its top at row 151, the gear box on the right
// (x 248-311) and the radar detector above it.
KitCockpit make_cockpit(int car) {
    KitCockpit c;
    c.needles = car != 0;
    c.wheel_x = 120;
    c.wheel_y = 190;
    c.wheel_r = KIT_WHEEL_R;
    c.marker_x = c.wheel_x;
    c.marker_y = c.wheel_y - c.wheel_r;
    const int spread = car == 2 ? 44 : 40;
    c.speed_pivot_x = 136 - spread;
    c.rpm_pivot_x = 136 + spread;
    c.speed_pivot_y = c.rpm_pivot_y = 131;
    c.needle_len = car == 2 ? 14 : 13;
    c.dial_first_mph = car == 2 ? 18 : 0;
    c.dial_full_mph = car == 0 ? 100 : car == 2 ? 160 : 180;
    c.dial_full_rpm = 8000;
    c.instruments = {64, 112, 176, 38};
    c.gearbox = {248, 134, 64, 64};
    c.radar = {264, 114, 48, 14};
    c.wheel = {72, 170, 96, 30};
    // The save-under of the marker at every step: 16 x 4 pixels from
    // ((x - 2) & ~7, y - 2).
    int x0 = 320, x1 = 0, y0 = 200, y1 = 0;
    const KitDrawTables& t = kit_scene_draw_tables();
    for (int v = 0; v < KIT_MARKER_STEPS; ++v)
        for (int side : {-1, 1}) {
            const int x = c.marker_x + side * t.marker_dx[size_t(v)];
            const int y = (c.marker_y & 0xFF00) | ((c.marker_y - t.marker_dy[size_t(v)]) & 0xFF);
            x0 = std::min(x0, (x - 2) & ~7);
            x1 = std::max(x1, ((x - 2) & ~7) + 16);
            y0 = std::min(y0, y - 2);
            y1 = std::max(y1, y + 2);
        }
    c.marker_path = {x0, y0, x1 - x0, y1 - y0};
    c.gate_origin_x = -28;
    c.gate_origin_y = 2;
    return c;
}

}  // namespace

const char* const kit_road_archive_files[3] = {"ROADA.PES", "ROADB.PES", "ROADC.PES"};

const KitProjection& kit_scene_projection() {
    static const KitProjection p = make_projection();
    return p;
}

const KitDrawTables& kit_scene_draw_tables() {
    static const KitDrawTables t = make_draw_tables();
    return t;
}

std::vector<uint8_t> kit_scene_save_shape() {
    // Two bytes by four rows in each of the four planes, back to back without
    // padding, as the grab writes them; hot spot and own position (0, 0).
    std::vector<uint8_t> b(16 + 4 * 8, 0);
    b[0] = 2;
    b[2] = 4;
    for (int p = 0; p < 4; ++p) b[size_t(12 + p)] = uint8_t(1 << p);
    return b;
}

const std::vector<std::string>& kit_shape_list(int list) {
    static const std::vector<std::string> lists[KIT_SHAPE_LISTS] = {make_list(0), make_list(1), make_list(2),
                                                                      make_list(3), make_list(4)};
    return lists[list];
}

std::vector<KitResource> kit_road_archive_resources(int archive) {
    return archive == 0 ? road_archive_1() : road_archive_cars(archive);
}

std::vector<KitResource> kit_car_archive_resources(int car) {
    const KitCockpitArt a = kit_art_cockpit(car);
    const std::vector<std::string>& n = kit_shape_list(3);
    const std::vector<std::string>& d = kit_shape_list(4);
    ArchiveBuilder b;
    b.add(n[0], pic_shape(a.dash));
    b.pair(n[1], n[2], a.marker);
    b.add(n[3], pic_shape(a.gearbox_cover));
    b.add(n[4], pic_shape(a.gearbox_back));
    b.pair(n[5], n[6], a.stick);
    for (int s = 0; s < 3; ++s) b.pair(n[size_t(7 + 2 * s)], n[size_t(8 + 2 * s)], a.needle_caps[s]);
    b.add(n[13], pic_shape(a.instruments));
    b.add(n[14], mask_shape(a.window_mask));
    b.add(n[15], pic_shape(a.radar_idle));
    for (int i = 0; i < 5; ++i) b.add(n[size_t(16 + i)], pic_shape(a.radar_near[i]));
    b.add(n[21], pic_shape(a.radar_dark));
    b.add(n[22], pic_shape(a.roof));
    b.add(n[23], pic_shape(a.wheel_xor[0]));
    b.add(n[24], pic_shape(a.wheel_xor[1]));
    // Every car carries the digit dashboard's pictures, so that any record works.
    for (int i = 0; i < 10; ++i) b.add(d[size_t(i)], pic_shape(a.digits[i]));
    b.add(d[10], pic_shape(a.speed_bar));
    for (int h = 0; h < 4; ++h) b.add(d[size_t(11 + h)], pic_shape(a.engine_bars[h]));
    return b.res;
}

const KitCockpit& kit_scene_cockpit(int car) {
    static const KitCockpit c[KIT_CAR_COUNT] = {make_cockpit(0), make_cockpit(1), make_cockpit(2)};
    return c[car];
}

uint16_t kit_scene_dial_tip(int pivot_x, int pivot_y, int len, double f) {
    const double a = (225.0 - 270.0 * std::clamp(f, 0.0, 1.0)) * KIT_PI / 180.0;
    const long x = pivot_x + std::lround(len * std::cos(a));
    const long y = pivot_y - std::lround(len * std::sin(a));
    return uint16_t((y << 8) | x);
}

void kit_scene_items(KitModule& m) {
    for (int i = 0; i < 3; ++i) kit_dg_text(m, KIT_ROAD_ARCHIVE_NAMES[i], kit_road_archive_files[i], OWNER);

    const KitProjection& p = kit_scene_projection();
    kit_dg_words(m, KIT_VIEW_GEOMETRY,
                 {uint16_t(p.main_centre_x4), uint16_t(p.main_horizon), uint16_t(p.mirror_centre_x4),
                  uint16_t(p.mirror_horizon)},
                 OWNER);
    std::vector<uint16_t> dist, half;
    for (int k = 1; k <= KIT_TABLE_ENTRIES; ++k) {
        dist.push_back(uint16_t(p.distance[size_t(k)]));
        half.push_back(uint16_t(p.half_width[size_t(k)]));
    }
    kit_dg_words(m, KIT_DISTANCES, dist, OWNER);
    kit_dg_words(m, KIT_HALF_WIDTHS, half, OWNER);
    kit_dg_put(m, KIT_DG_MAIN_ROW0, {KIT_NO_ROW}, OWNER);
    kit_dg_put(m, KIT_DG_MIRROR_ROW0, {KIT_NO_ROW}, OWNER);
    std::vector<uint16_t> sine(p.sine.begin(), p.sine.end());
    kit_dg_words(m, KIT_SINE_WORDS_AT, sine, OWNER);
    std::vector<uint16_t> values(p.values.begin(), p.values.end() - 1);
    std::vector<uint16_t> thresholds(p.thresholds.begin(), p.thresholds.end());
    kit_dg_words(m, KIT_PROJ_VALUES_AT, values, OWNER);
    kit_dg_words(m, KIT_PROJ_THRESHOLDS_AT, thresholds, OWNER);

    const KitDrawTables& t = kit_scene_draw_tables();
    std::vector<uint8_t> masks = t.left_masks;
    masks.insert(masks.end(), t.right_masks.begin(), t.right_masks.end());
    masks.insert(masks.end(), t.dash_masks.begin(), t.dash_masks.end());
    kit_dg_put(m, KIT_FILL_MASKS, masks, OWNER);
    kit_dg_words(m, KIT_DECAL_TABLE, t.decals, OWNER);
    kit_dg_put(m, KIT_MAIN_LEVELS, t.main_levels, OWNER);
    kit_dg_put(m, KIT_MIRROR_LEVELS, t.mirror_levels, OWNER);
    kit_dg_put(m, KIT_MARKER_DX, t.marker_dx, OWNER);
    kit_dg_put(m, KIT_MARKER_DY, t.marker_dy, OWNER);
    kit_dg_text(m, KIT_FINISH_TEXT, t.finish_text, OWNER);
    kit_dg_text(m, KIT_FINISH_TEXT_LAST, t.finish_text_last, OWNER);
    kit_dg_put(m, KIT_SAVE_SHAPE, kit_scene_save_shape(), OWNER);

    for (int l = 0; l < KIT_SHAPE_LISTS; ++l) {
        const std::vector<uint8_t> b = list_bytes(kit_shape_list(l));
        kit_dg_put(m, KIT_SHAPE_LIST_AT[l], b, OWNER);
    }
}

bool kit_scene_files(const std::string& dir, std::string* err) {
    constexpr uint16_t method = 8;   // crunched
    for (int i = 0; i < 3; ++i)
        if (!kit_write_file(dir + "/" + kit_road_archive_files[i],
                            kit_packed_file(method, kit_archive_build(kit_road_archive_resources(i))), err))
            return false;
    for (int c = 0; c < KIT_CAR_COUNT; ++c)
        if (!kit_write_file(dir + "/" + kit_car_names[c] + ".pes",
                            kit_packed_file(method, kit_archive_build(kit_car_archive_resources(c))), err))
            return false;
    return true;
}
