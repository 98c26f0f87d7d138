// The kit's road scene: the five shape lists resolve against the road and car
// archives through the game's own resource manager, the cockpit's screen
// rectangles keep apart and inside the screen's cockpit, and the projection
// and drawing tables keep the invariants the road drawing relies on. With
// VN_KIT_ART_DIR set, every picture is also rendered to PNG there for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "gfx_fixture.h"
#include "png_write.h"
#include "kit/kit_art.h"
#include "kit/kit_gfx.h"
#include "kit/kit_scene.h"
#include "kit/kit_sim.h"
#include "platform/host.h"
#include "platform/res.h"
#include "port/sim.h"

namespace {

// Reads a zero-terminated string from the game's data segment. The terminator is left out of the
// result, so callers measuring the room it takes add 1.
std::string names_at(uint16_t dg_off) {
    std::string s;
    for (uint16_t o = dg_off; dg_rb(o) != 0; ++o) s.push_back(char(dg_rb(o)));
    return s;
}

// The six words that start a shape. The width counts bytes of 8 pixels, the other values are in
// pixels or rows. The own position is where the shape goes when it is drawn without coordinates.
struct ShapeHeader {
    int w = 0, h = 0, hot_x = 0, hot_y = 0, own_x = 0, own_y = 0;
};
// Joins little-endian byte pairs and keeps the sign, so a hot spot or own position may be
// negative. The data must hold at least the 12 header bytes.
ShapeHeader header_of(const std::vector<uint8_t>& b) {
    auto w = [&](size_t i) { return int(int16_t(b[i] | b[i + 1] << 8)); };
    return {w(0), w(2), w(4), w(6), w(8), w(10)};
}

// The result refers into the list passed in, so the list has to outlive it. The empty vector for a
// missing name is static for the same reason: a reference to it stays valid after the return.
const std::vector<uint8_t>& resource(const std::vector<KitResource>& res, const std::string& name) {
    for (const KitResource& r : res)
        if (r.name == name) return r.data;
    static const std::vector<uint8_t> none;
    ADD_FAILURE() << "no resource " << name;
    return none;
}

// ---- Shape lists and archives --------------------------------------------------------

constexpr int LISTS = 5;
// The index is the list number that kit_shape_list takes. Lists 0 to 2 belong to the three road
// archives, 3 and 4 to the car archives. The order must match LIST_TABLES, and both must ascend,
// because sizes are measured as the distance to the next entry.
constexpr uint16_t LIST_NAMES[LISTS] = {DG_SHAPE_NAMES_1, DG_SHAPE_NAMES_2, DG_SHAPE_NAMES_3, DG_SHAPE_NAMES_4,
                                        DG_SHAPE_NAMES_5};
constexpr uint16_t LIST_TABLES[LISTS] = {DG_SHAPES_1, DG_SHAPES_2, DG_SHAPES_3, DG_SHAPES_4, DG_SHAPES_5};

TEST(KitScene, ShapeListsFillTheirTablesAndResolveAgainstTheArchives) {
    // Every list fills its room up to the next list and names one far pointer
    // per slot of its table (the fifth table's slots are the fifth list's).
    test_load_kit_module();
    for (int l = 0; l < LISTS; ++l) {
        const std::string names = names_at(LIST_NAMES[l]);
        // The last list ends where the first pointer table begins, so a longer name list would run
        // into the tables.
        const uint16_t room_end = l + 1 < LISTS ? LIST_NAMES[l + 1] : LIST_TABLES[0];
        EXPECT_EQ(names.size() + 1, size_t(room_end - LIST_NAMES[l])) << "list " << l;
        EXPECT_LE(names.size() + 1, size_t(SHAPE_NAMES_MAX));
        // A name is four characters with no separator and a far pointer is four bytes, so the
        // string is as long as its table. Ten names would take 40 bytes in both. The last table
        // has no next one to measure against.
        if (l + 1 < LISTS) { EXPECT_EQ(names.size(), size_t(LIST_TABLES[l + 1] - LIST_TABLES[l])) << "list " << l; }
        for (char c : names) EXPECT_TRUE(c > ' ' && c < 127) << "list " << l << " holds '" << c << "'";
    }

    // Kit side first (a missing name would end the game through fatal).
    std::set<std::string> distinct;
    // The names are checked per archive, but distinct collects the picture bytes over all
    // archives, so one picture stored under two names counts once.
    auto check_names = [&](int l, const std::vector<KitResource>& res) {
        std::set<std::string> have;
        for (const KitResource& r : res) {
            have.insert(r.name);
            distinct.insert(std::string(r.data.begin(), r.data.end()));
        }
        for (const std::string& n : kit_shape_list(l)) EXPECT_TRUE(have.count(n)) << n << " of list " << l;
    };
    for (int a = 0; a < 3; ++a) check_names(a, kit_road_archive_resources(a));
    // The game-over, ending and pulled-over pictures go to their own position.
    const std::vector<KitResource> road1 = kit_road_archive_resources(0);
    // A shape drawn at its own position has its x rounded down to a multiple of 4. An own x of 6
    // would be drawn at 4, so these have to be multiples already.
    for (int slot = 36; slot <= 40; ++slot)
        EXPECT_EQ(header_of(resource(road1, kit_shape_list(0)[size_t(slot)])).own_x % 4, 0) << slot;
    // Both car lists are looked up in the same car archive, so every car has to supply the names
    // of both.
    for (int c = 0; c < KIT_CAR_COUNT; ++c) {
        check_names(3, kit_car_archive_resources(c));
        check_names(4, kit_car_archive_resources(c));
    }
    EXPECT_GE(distinct.size(), 80u) << "distinct shapes";
    // The expectations above do not stop the test by themselves. It has to end here on a failure,
    // since the game's lookup ends the whole process on a missing name.
    ASSERT_FALSE(HasFailure());

    // Then the game's loader and lookup on the folder the kit writes.
    const std::string dir = std::string(VN_TEST_OUT) + "/kit_scene_folder";
    std::string err;
    ASSERT_TRUE(kit_write_demo(dir, &err)) << err;
    mem_init();
    host_set_game_dir(dir.c_str());
    // Loads one archive, lets res_find_list turn the names in the data segment into far pointers
    // in the list's table, then checks the shape behind each pointer. A table is overwritten by
    // the next call for the same list, so the checks follow at once.
    auto resolve = [&](const std::string& file, int l) {
        const FarPtr archive = load_archive(file.c_str(), 0);
        res_find_list(archive, reinterpret_cast<const char*>(&mem[mem_addr(MEM_DGROUP_SEG, LIST_NAMES[l])]),
                      MEM_DGROUP_SEG, LIST_TABLES[l]);
        // The table's byte length equals the length of its name string, four for each slot, so the
        // names also give the end of the table.
        const uint16_t end = uint16_t(LIST_TABLES[l] + names_at(LIST_NAMES[l]).size());
        for (uint16_t t = LIST_TABLES[l]; t < end; t += 4) {
            // A far pointer is stored offset first, with the segment two bytes later.
            const FarPtr shape = far_make(dg_rw(uint16_t(t + 2)), dg_rw(t));
            EXPECT_GE(far_seg(shape), far_seg(archive)) << file << " slot " << (t - LIST_TABLES[l]) / 4;
            const int w = far_rw(shape) & 0xFF, h = mem_rw(far_seg(shape), uint16_t(far_off(shape) + 2)) & 0xFF;
            EXPECT_TRUE(w > 0 && h > 0) << file << " slot " << (t - LIST_TABLES[l]) / 4;
            // Byte 12 is the first after the six header words. In the save shape, bytes 12 to 15
            // hold 1, 2, 4 and 8, one plane bit each; here the low four bits must name at least
            // one plane.
            EXPECT_NE(far_rb(far_make(far_seg(shape), uint16_t(far_off(shape) + 12))) & 15, 0)
                << "a stored plane or a constant one";
        }
    };
    for (int a = 0; a < 3; ++a) resolve(kit_road_archive_files[a], a);
    for (int c = 0; c < KIT_CAR_COUNT; ++c) {
        resolve(std::string(kit_car_names[c]) + ".pes", 3);
        resolve(std::string(kit_car_names[c]) + ".pes", 4);
    }
}

// ---- Cockpit rectangles -----------------------------------------------------------------

TEST(KitScene, CockpitRectanglesKeepApartInsideTheCockpit) {
    // The cockpit begins right below the road window, whose last row is 110.
    constexpr int COCKPIT_TOP = 111, SCREEN_W = 320, SCREEN_H = 200;
    constexpr int DIGIT_COLUMNS[5] = {76, 82, 88, 185, 191};   // screen columns of the digits
    constexpr int DIGIT_ROW = 32;                              // buffer row of the digits' hot spot
    for (int car = 0; car < KIT_CAR_COUNT; ++car) {
        SCOPED_TRACE(kit_car_names[car]);
        const KitCockpit& k = kit_scene_cockpit(car);
        const std::vector<KitResource> res = kit_car_archive_resources(car);
        const std::vector<std::string>& n = kit_shape_list(3);
        const std::vector<std::string>& d = kit_shape_list(4);
        const std::map<std::string, KitRect> rects = {{"instruments", k.instruments}, {"gear box", k.gearbox},
                                                      {"radar", k.radar}, {"wheel", k.wheel},
                                                      {"marker path", k.marker_path}};
        for (const auto& [name, r] : rects) {
            EXPECT_GE(r.x, 0) << name;
            EXPECT_LE(r.x + r.w, SCREEN_W) << name;
            EXPECT_GE(r.y, COCKPIT_TOP) << name;
            EXPECT_LE(r.y + r.h, SCREEN_H) << name;
            // Comparing the names takes each pair once and keeps a rectangle from being tested
            // against itself.
            for (const auto& [other, o] : rects)
                if (name < other) { EXPECT_FALSE(r.overlaps(o)) << name << " and " << other; }
        }
        // The shapes sit exactly on their rectangles.
        auto on = [&](const std::string& shape, const KitRect& r, bool bytes_only) {
            const ShapeHeader h = header_of(resource(res, shape));
            EXPECT_EQ(h.own_x, r.x) << shape;
            EXPECT_EQ(h.own_y, r.y) << shape;
            EXPECT_EQ(h.w * 8, bytes_only ? (r.w + 7) / 8 * 8 : r.w) << shape;
            EXPECT_EQ(h.h, r.h) << shape;
        };
        on(n[13], k.instruments, false);
        on(n[4], k.gearbox, false);
        on(n[3], k.gearbox, false);
        // The seven radar pictures share one rectangle, so changing from one to another leaves no
        // strip of the old one outside the new.
        for (int i = 15; i <= 21; ++i) on(n[size_t(i)], k.radar, false);
        EXPECT_EQ(kit_art_cockpit(car).wheel_lost, 0) << "the turned spokes stay in the wheel's rectangle";
        on(n[23], k.wheel, true);
        on(n[24], k.wheel, true);
        // Shapes drawn at their own position are placed at own x & ~3.
        for (const std::string& own : {n[0], n[3], n[4], n[7], n[8], n[9], n[10], n[11], n[12], n[14], n[15],
                                        n[21], n[22], n[23], n[24], d[10], d[11], d[12], d[13], d[14]})
            EXPECT_EQ(header_of(resource(res, own)).own_x % 4, 0) << own;
        EXPECT_EQ(k.instruments.x % 8, 0) << "the buffer is copied to a byte column";
        EXPECT_EQ(k.gearbox.x % 8, 0);

        // The record's cockpit fields point into the pictures.
        const std::vector<uint8_t> rec = kit_car_record(car);
        // Takes a data segment address, not an index into the record: the record begins at DG_CAR,
        // so that is subtracted. The word is read unsigned.
        auto rw = [&](uint16_t dg) { return int(rec[dg - DG_CAR] | rec[dg - DG_CAR + 1] << 8); };
        EXPECT_EQ(rw(DG_CAR_MARKER_X), k.marker_x);
        EXPECT_EQ(rw(DG_CAR_MARKER_Y), k.marker_y);
        auto inside = [&](const KitRect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; };
        if (rw(DG_CAR_DASH_KIND) == CAR_DASH_NEEDLES) {
            for (int i = 0; i < 2; ++i) {
                // Pivots are pairs of bytes, x then y, in screen coordinates.
                const int px = rec[DG_CAR_PIVOTS - DG_CAR + 2 * i], py = rec[DG_CAR_PIVOTS - DG_CAR + 2 * i + 1];
                EXPECT_TRUE(inside(k.instruments, px, py)) << "pivot " << i;
            }
            for (int v = 0; v <= 214; ++v) {
                // A needle tip is one word with x in the low byte and y in the high byte, again in
                // screen coordinates: 0x8264 is x 100, y 130. There is one entry for each value
                // from 0 to 214.
                const int s = rw(uint16_t(DG_CAR_SPEED_TIPS + 2 * v)), e = rw(uint16_t(DG_CAR_RPM_TIPS + 2 * v));
                EXPECT_TRUE(inside(k.instruments, s & 0xFF, s >> 8)) << "speed tip " << v;
                EXPECT_TRUE(inside(k.instruments, e & 0xFF, e >> 8)) << "engine tip " << v;
            }
        } else {
            // Digits are placed by their hot spot. The columns are screen columns and are compared
            // with the rectangle itself, while the row is counted inside the instruments buffer
            // and is compared with 0 and its height.
            const ShapeHeader dg = header_of(resource(res, d[0]));
            for (int col : DIGIT_COLUMNS) {
                EXPECT_GE(col - dg.hot_x, k.instruments.x);
                EXPECT_LE(col - dg.hot_x + 8 * dg.w, k.instruments.x + k.instruments.w);
            }
            EXPECT_GE(DIGIT_ROW - dg.hot_y, 0);
            EXPECT_LE(DIGIT_ROW - dg.hot_y + dg.h, k.instruments.h);
            // The speed bar grows from the bottom row up, the engine bar fills
            // the last four bytes.
            const ShapeHeader sb = header_of(resource(res, d[10]));
            EXPECT_LE(sb.own_y + sb.h, k.instruments.h - 1);
            // 2 * 86 / 5 is 34, so the bar's lower edge may lie at most 34 rows above the last row
            // of the buffer.
            EXPECT_GE(sb.own_y + sb.h, k.instruments.h - 1 - 2 * 86 / 5);
            const ShapeHeader eb = header_of(resource(res, d[11]));
            EXPECT_EQ(eb.own_x, k.instruments.w - 32);
            EXPECT_EQ(eb.w, 4);
        }
        // Every stick position puts the whole knob inside the gear box.
        const ShapeHeader st = header_of(resource(res, n[5]));
        for (int p = 0; p < 7 + 16; ++p) {
            // Stick entries are four bytes, an x word and a y word. The words are read unsigned,
            // so the differences below are cut back to 16 bits to make a position left of or above
            // the box come out negative.
            const int kx = rw(uint16_t(DG_CAR_STICK + 4 * p)), ky = rw(uint16_t(DG_CAR_STICK + 4 * p + 2));
            const int x = int16_t(kx - k.gearbox.x - st.hot_x), y = int16_t(ky - k.gearbox.y - st.hot_y);
            // The knob's width counts whole bytes, so up to 7 pixels beyond the right edge are
            // allowed. No such allowance applies to the rows.
            EXPECT_TRUE(x >= 0 && y >= 0 && x + 8 * st.w <= k.gearbox.w + 7 && y + st.h <= k.gearbox.h)
                << "stick entry " << p << " at " << x << "," << y;
        }
        // The marker stays inside its save-under at every step.
        const ShapeHeader mk = header_of(resource(res, n[1]));
        const KitDrawTables& t = kit_scene_draw_tables();
        for (int v = 0; v < 60; ++v)
            for (int side : {-1, 1}) {
                const int x = k.marker_x + side * t.marker_dx[size_t(v)];
                // The step is subtracted in the low byte alone, and the high byte of marker_y
                // stays as it is. For marker_y 100, a step of 3 gives 97, and a step byte of 253,
                // which is -3, gives 103.
                const int y = (k.marker_y & 0xFF00) | ((k.marker_y - t.marker_dy[size_t(v)]) & 0xFF);
                // The saved area starts on a byte column and is 16 pixels by 4 rows, the size of
                // the save shape. For x = 101 it starts at (101 - 2) & ~7 = 96 and covers columns
                // 96 to 111.
                const int sx = (x - 2) & ~7, sy = y - 2;
                EXPECT_GE(x - mk.hot_x, sx) << v;
                EXPECT_LE(x - mk.hot_x + 5, sx + 16) << v;
                EXPECT_GE(y - mk.hot_y, sy) << v;
                EXPECT_LE(y - mk.hot_y + mk.h, sy + 4) << v;
                // Two opposite corners are enough for upright rectangles. Since the saved area
                // lies within the marker path, putting it back cannot touch the other instruments,
                // whose rectangles are kept apart from it above.
                EXPECT_TRUE(inside(k.marker_path, sx, sy) && inside(k.marker_path, sx + 15, sy + 3)) << v;
            }
    }
}

// ---- Tables ---------------------------------------------------------------------------

TEST(KitScene, ProjectionTablesMakeAPerspectiveRoad) {
    const KitProjection& p = kit_scene_projection();
    // Segments count from 1, and entry 0 is not examined. The tables also need a valid entry just
    // after the last segment, so the loop runs to KIT_SEGMENTS + 1.
    for (int k = 2; k <= KIT_SEGMENTS + 1; ++k) {
        EXPECT_GT(p.distance[size_t(k)], p.distance[size_t(k - 1)]) << k;
        EXPECT_LT(p.half_width[size_t(k)], p.half_width[size_t(k - 1)]) << k;
    }
    EXPECT_GT(p.distance[1], 0);
    EXPECT_GE(p.half_width[1], 512) << "the nearest segments reach the top scale index";
    EXPECT_LT(p.half_width[KIT_SEGMENTS], 128) << "the farthest use detail level 0";
    ASSERT_EQ(p.sine.size(), size_t(KIT_SINE_WORDS_COUNT));
    EXPECT_EQ(p.sine[0], 0);
    for (int a = 1; a < KIT_SINE_WORDS_COUNT; ++a) EXPECT_GE(p.sine[size_t(a)], p.sine[size_t(a - 1)]) << a;
    // A table with the same value throughout would pass the loop above; this makes sure that the
    // sine really rises.
    EXPECT_GT(p.sine[90], p.sine[45]);

    // The threshold search: offset 2 holds 0 (the search never reads the
    // shared word at offset 0, the last value); the thresholds rise; the low
    // range's start (offset 48) lies above every q of that range (<= 634) and
    // offset 50 catches every q above it.
    ASSERT_EQ(p.thresholds.size(), size_t(KIT_PROJ_THRESHOLDS_COUNT));
    ASSERT_EQ(p.values.size(), size_t(KIT_PROJ_VALUES_COUNT));
    EXPECT_EQ(p.thresholds[1], 0);
    EXPECT_EQ(p.thresholds[0], p.values[KIT_PROJ_VALUES_COUNT - 1]);
    for (int i = 2; i < KIT_PROJ_THRESHOLDS_COUNT; ++i) EXPECT_GE(p.thresholds[size_t(i)], p.thresholds[size_t(i - 1)]) << i;
    // KIT_PROJ_LOW_START is a byte offset, so half of it is the index of the word. As thresholds
    // may not fall, this check and the next together force both words to be exactly 635: one is
    // above 634, and the following one is neither smaller than it nor above 635.
    EXPECT_GT(p.thresholds[KIT_PROJ_LOW_START / 2], 634);
    EXPECT_LE(p.thresholds[KIT_PROJ_LOW_START / 2 + 1], 635);
    EXPECT_LT(p.thresholds[KIT_PROJ_THRESHOLDS_COUNT - 1], 32768) << "q is compared unsigned";
    // Values: the straight-ahead value at offset 46 is the largest, and each
    // range rises towards it.
    const int ahead = p.values[KIT_PROJ_LOW_START / 2 - 1];
    for (int i = 0; i < KIT_PROJ_VALUES_COUNT; ++i) {
        EXPECT_LE(p.values[size_t(i)], ahead) << i;
        EXPECT_GT(p.values[size_t(i)], ahead / 2) << i;
        // The two skipped indexes are the peak, already compared with all values above, and the
        // first value of the next range, which may drop from the peak.
        if (i > 0 && i != KIT_PROJ_LOW_START / 2 - 1 && i != KIT_PROJ_LOW_START / 2) {
            EXPECT_GE(p.values[size_t(i)], p.values[size_t(i - 1)]) << i;
        }
    }
    // The eye above a flat road: the nearest segment below the window's
    // bottom (row 110), the farthest just under the horizon, both views.
    const int near_main = p.main_horizon + ahead * 12 / p.distance[1] / 256;
    const int far_main = p.main_horizon + ahead * 12 / p.distance[KIT_SEGMENTS] / 256;
    EXPECT_GT(near_main, 100);
    EXPECT_GT(far_main, p.main_horizon);
    EXPECT_GT(p.main_horizon, 19);
    EXPECT_NE(p.mirror_horizon, 0);
    // The shift applies to the whole quotient, because / binds tighter than >>. The mirror is thus
    // a quarter of the main view's height: 40 rows below the main horizon become 10 below the
    // mirror's.
    EXPECT_LE(p.mirror_horizon + (ahead * 12 / p.distance[1] / 256 >> 2), 16) << "mirror rows 0-16";
    // The centre is stored times 4. Divided back, it has to fall in columns 240 to 319, the right
    // quarter of the screen.
    EXPECT_GE(p.mirror_centre_x4 / 4, 240);
    EXPECT_LT(p.mirror_centre_x4 / 4, 320);
}

TEST(KitScene, DrawingTablesAndTheImageCarry) {
    const KitDrawTables& t = kit_scene_draw_tables();
    for (int b = 0; b < 8; ++b) {
        // Pixel b of a byte is bit 7 - b; the left mask keeps b and right of it,
        // the right mask b and left of it; together they cover the byte once.
        EXPECT_EQ(t.left_masks[size_t(b)] | t.right_masks[size_t(b)], 0xFF);
        // For b = 2 the left mask is 0x3F and the right mask 0xE0. Their overlap is 0x20, the
        // pixel itself, so a span one pixel wide comes from ANDing the two.
        EXPECT_EQ(t.left_masks[size_t(b)] & t.right_masks[size_t(b)], 0x80 >> b);
        EXPECT_TRUE(t.dash_masks[size_t(b)] & (0x80 >> b)) << "the dash starts at its x";
        // A dash may not set pixels left of its start within the byte.
        EXPECT_EQ(t.dash_masks[size_t(b)] & ~t.left_masks[size_t(b)] & 0xFF, 0);
    }
    int decals = 0;
    // The low byte selects the decal, and values 0 to 5 match the six decal pictures; larger ones
    // are not counted as a decal.
    for (uint16_t w : t.decals) decals += (w & 0xFF) <= 5;
    EXPECT_GT(decals, 8);
    // Levels are multiples of 8 from 0 to 32 and may not rise with the index. Entry 1 is required
    // to be 32, so entry 0 must be 32 too. The mirror may not use a higher level than the main
    // view at the same index.
    for (int k = 0; k < 40; ++k) {
        EXPECT_EQ(t.main_levels[size_t(k)] % 8, 0);
        EXPECT_LE(t.main_levels[size_t(k)], 32);
        EXPECT_LE(t.mirror_levels[size_t(k)], t.main_levels[size_t(k)]);
        if (k > 0) { EXPECT_LE(t.main_levels[size_t(k)], t.main_levels[size_t(k - 1)]); }
    }
    EXPECT_EQ(t.main_levels[1], 32);
    EXPECT_EQ(t.main_levels[39], 0);
    EXPECT_EQ(t.marker_dx[0], 0);
    EXPECT_EQ(t.marker_dy[0], 0) << "also read as x offset 60";
    EXPECT_LE(t.finish_text.size() + 1, 34u);
    EXPECT_LE(t.finish_text_last.size() + 1, 34u);
    // The save shape: 2 bytes x 4 rows, the four planes one each, no padding.
    const std::vector<uint8_t> s = kit_scene_save_shape();
    // 12 header bytes, 4 plane bytes and 2 * 4 * 4 = 32 bytes of picture make 48.
    ASSERT_EQ(s.size(), 48u);
    EXPECT_EQ(s[12], 0x01);
    EXPECT_EQ(s[13], 0x02);
    EXPECT_EQ(s[14], 0x04);
    EXPECT_EQ(s[15], 0x08) << "padding 0";
    // R[0] of both views holds a row no segment reaches.
    test_load_kit_module();
    // These bytes are read from the emulated data segment, so the module has to be loaded first.
    EXPECT_EQ(dg_rb(KIT_DG_MAIN_ROW0), KIT_NO_ROW);
    EXPECT_EQ(dg_rb(KIT_DG_MIRROR_ROW0), KIT_NO_ROW);
    // And every item is where no other one is.
    std::string err;
    EXPECT_TRUE(kit_check(kit_demo_module(), &err)) << err;
}

// ---- Pictures to PNG for review ---------------------------------------------------------

// A sheet of pictures on backgrounds, scaled up 3 times.
struct Sheet {
    // A sheet holds colour indexes row by row, not RGB. They are translated in save, so XOR and OR
    // drawing can work on the index bits.
    int w, h;
    std::vector<int> px;
    Sheet(int width, int height, int bg) : w(width), h(height), px(size_t(width) * height, bg) {}
    void fill(int x, int y, int fw, int fh, int c) {
        for (int j = y; j < y + fh; ++j)
            for (int i = x; i < x + fw; ++i)
                if (i >= 0 && j >= 0 && i < w && j < h) px[size_t(j) * w + i] = c;
    }
    // Negative picture values are transparent, and pixels off the sheet are skipped. XOR wins if
    // both flags are set. Both modes combine the low three bits and set bit 3, so the result is
    // between 8 and 15: XOR of 3 onto 2 gives 8 | 1 = 9.
    void put(const KitPicture& p, int x, int y, bool xor_values = false, bool or_values = false) {
        for (int j = 0; j < p.h; ++j)
            for (int i = 0; i < p.w; ++i) {
                const int c = p.at(i, j);
                if (c < 0 || x + i < 0 || y + j < 0 || x + i >= w || y + j >= h) continue;
                int& d = px[size_t(y + j) * w + x + i];
                d = xor_values ? (8 | ((d ^ c) & 7)) : or_values ? (8 | ((d | c) & 7)) : c;
            }
    }
    // Repeats each pixel scale times both ways, so no new colours appear. The palette is read from
    // the data segment, which means the kit must be loaded before saving.
    bool save(const std::string& path, int scale) const {
        std::vector<uint32_t> out(size_t(w) * h * scale * scale);
        for (int y = 0; y < h * scale; ++y)
            for (int x = 0; x < w * scale; ++x)
                out[size_t(y) * w * scale + x] = gfx_ega_colour_rgb(dg_rb(uint16_t(KIT_DG_GAME_PALETTE + (px[size_t(y / scale) * w + x / scale] & 15))));
        return write_png(path, out, w * scale, h * scale);
    }
};

TEST(KitScene, PicturesToPng) {
    // Without the variable the test is skipped, so ordinary runs write no pictures.
    const char* dir = std::getenv("VN_KIT_ART_DIR");
    if (!dir) GTEST_SKIP() << "set VN_KIT_ART_DIR to render the pictures";
    std::filesystem::create_directories(dir);
    gfx_test_load_kit();
    const std::string out = dir;

    // Road objects over the road's colours: grey road, green verge, blue left.
    Sheet road(320, 200, KC_GRASS);
    road.fill(0, 0, 160, 200, KC_LBLUE);
    road.fill(0, 150, 320, 50, KC_DGREY);
    int x = 4;
    for (int f = 0; f < 4; ++f) {
        // Subtracting the height stands posts and poles of all sizes on row 150, where the grey
        // road begins.
        road.put(kit_art_post(f).pic, x, 150 - kit_art_post(f).pic.h);
        road.put(kit_art_pole(f).pic, x + 8, 150 - kit_art_pole(f).pic.h);
        x += 14;
    }
    for (int s = 0; s < 7; ++s)
        for (int f = 0; f < 4; ++f) road.put(kit_art_sign(s, f).pic, 64 + 24 * f, 4 + 24 * s);
    for (int v = 0; v < 4; ++v) {
        int rx = 164;
        for (int f = 0; f < 4; ++f) {
            const KitPicture& p = kit_art_roadside(v, f).pic;
            road.put(p, rx, 4 + 38 * v + (v == 2 ? 0 : 0), false, true);
            rx += p.w + 4;
        }
    }
    for (int d = 0; d < 6; ++d)
        for (int f = 0; f < 4; ++f) {
            // Decals are drawn by XOR, so their look depends on what lies below. Each gets its own
            // strip first, light cyan for the first two kinds and grass for the others.
            road.fill(4 + 14 * f, 160 + 6 * d, 12, 5, d < 2 ? KC_LCYAN : KC_GRASS);
            road.put(kit_art_decal(d, f).pic, 5 + 14 * f, 160 + 6 * d, true);
        }
    road.put(kit_art_vanish(false).pic, 70, 176);
    road.put(kit_art_vanish(true).pic, 120, 184);
    ASSERT_TRUE(road.save(out + "/road_objects.png", 3));

    Sheet cars(330, 200, KC_DGREY);
    for (int m = 0; m < 6; ++m)
        for (int rear = 0; rear < 2; ++rear) {
            int cx = 2 + 165 * rear;
            for (int l = 0; l < 5; ++l) {
                const KitPicture p = m < 5 ? kit_art_car(m, rear, l).pic : kit_art_police(rear, l).pic;
                // Sizes share a lower edge, 32 rows below the start of their 33-row band. Row 5 is
                // the police car, which also needs its light bar.
                cars.put(p, cx, 2 + 33 * m + 32 - p.h);
                if (m == 5) {
                    const KitArt bar = kit_art_police_bar(l);
                    const KitArt body = kit_art_police(rear, l);
                    // Lines up the two hot spots. If the body's hot x is 20 and the bar's is 12,
                    // the bar starts 8 pixels right of the body's left edge.
                    cars.put(bar.pic, cx + body.place.hot_x - bar.place.hot_x, 2 + 33 * m + 32 - p.h + body.place.hot_y - bar.place.hot_y);
                    if (l == 4 && rear) {
                        const KitArt ex = kit_art_police_extra();
                        cars.put(ex.pic, cx + body.place.hot_x - ex.place.hot_x, 2 + 33 * m + 32 - p.h + body.place.hot_y - ex.place.hot_y);
                    }
                }
                cx += p.w + 3;
            }
        }
    ASSERT_TRUE(cars.save(out + "/cars.png", 3));

    // The ending before and after the fire button, the game-over sign over a
    // grey windscreen, the pulled-over picture in the road window.
    Sheet screens(320, 600, KC_BLACK);
    for (int i = 0; i < 2; ++i) screens.put(kit_art_ending(1).pic, 0, 200 * i + kit_art_ending(1).place.own_y);
    screens.put(kit_art_ending(2).pic, kit_art_ending(2).place.own_x, 200 + kit_art_ending(2).place.own_y);
    screens.fill(0, 400, 320, 200, KC_DGREY);
    screens.put(kit_art_game_over().pic, kit_art_game_over().place.own_x, 400 + kit_art_game_over().place.own_y);
    // Taking off 19, the first row of the road window, puts the window's top at sheet row 500.
    screens.put(kit_art_pulled_over().pic, kit_art_pulled_over().place.own_x, 500 + kit_art_pulled_over().place.own_y - 19);
    ASSERT_TRUE(screens.save(out + "/screens.png", 2));

    // Each car's cockpit through the game's blitter, with the moving parts in
    // mid-drive: trap near, wheel turned left, 74 mph and 4800 rpm, stick in gear 1.
    for (int car = 0; car < KIT_CAR_COUNT; ++car) {
        // Loading again for each car sets up the emulated memory anew, so nothing drawn for the
        // last car remains.
        gfx_test_load_kit();
        gfx_set_palette(KIT_DG_GAME_PALETTE);
        const KitCockpitArt a = kit_art_cockpit(car);
        const KitCockpit& k = kit_scene_cockpit(car);
        uint16_t off = 0;
        // Places shapes one after another in segment 0x3000, each start rounded up to 16 bytes: 50
        // bytes move the offset to 64. Nothing is given back until the next car, and the offset is
        // 16 bits, so one car's shapes must fit in 64 KB.
        auto put = [&](const std::vector<uint8_t>& b) {
            const FarPtr p = test_put_bytes(0x3000, off, b);
            off = uint16_t(off + ((b.size() + 15) & ~size_t(15)));
            return p;
        };
        auto pic = [&](const KitArt& art) { return put(kit_shape_picture(art.pic, art.place)); };
        auto mask = [&](const KitArt& art) { return put(kit_shape_mask(art.pic, art.place)); };
        // Turns a drawing buffer into a shape pointer the blitter can copy from. The word two
        // bytes into the buffer's entry in segment 0x1000 is the segment of its picture, which
        // starts at offset 0.
        auto header = [](FarPtr buffer) { return far_make(mem_rw(0x1000, uint16_t(far_off(buffer) + 2)), 0); };
        // The stage start: the cockpit pictures over colour 8.
        gfx_clear_screen(8);
        blit_copy_own(pic(a.dash));
        blit_copy_own(pic(a.roof));
        // A plain road view in the road buffer (planes 0-2): sky left of the
        // road's end, grass right of it, the road, the mirror; framed by the
        // window mask and copied to rows 19-110.
        const FarPtr rb = gfx_create_buffer(40, 112, 0x07);
        gfx_select_target(rb);
        for (int y = 19; y < 111; ++y) {
            // From row 70 down the road widens by 4 pixels a row on both sides of column 120. At
            // row 100 half is 120: the verge strip runs from -30 for 300 pixels, and the road
            // covers 0 to 239 of it.
            const int half = y < 70 ? 0 : (y - 70) * 4;
            gfx_fill_rect(0, int16_t(y), 320, 1, 2);
            if (y < 70) gfx_fill_rect(0, int16_t(y), 136, 1, 4);
            if (half) {
                gfx_fill_rect(int16_t(120 - half * 5 / 4), int16_t(y), int16_t(half * 5 / 2), 1, 1);
                gfx_fill_rect(int16_t(120 - half), int16_t(y), int16_t(2 * half), 1, 0);
                if (y % 6 < 3) gfx_fill_rect(119, int16_t(y), 3, 1, 7);
            }
        }
        // The mirror is painted last because it lies over the road view, in columns 240 to 319 and
        // rows 27 to 43.
        gfx_fill_rect(240, 27, 80, 17, 2);
        gfx_fill_rect(240, 27, 30, 5, 4);
        gfx_fill_rect(250, 32, 60, 12, 1);
        gfx_fill_rect(256, 32, 48, 12, 0);
        // Clip columns count bytes and the end values are exclusive, so 0, 40, 19, 111 is the full
        // width of rows 19 to 110.
        gfx_set_clip(rb, 0, 40, 19, 111);
        blit_and_own(mask(a.window_mask));
        gfx_select_target(GFX_SCREEN);
        gfx_set_clip(GFX_SCREEN, 0, 40, 19, 111);
        blit_copy_clip_own(header(rb));
        // The full screen has to be opened again, since the radar, wheel and marker lie below row
        // 110 and clipped drawing there would be cut away.
        gfx_set_clip(GFX_SCREEN, 0, 40, 0, 200);
        blit_copy_own(pic(a.radar_near[1]));
        blit_xor_own(pic(a.wheel_xor[0]));
        const int v = 30;
        const KitDrawTables& t = kit_scene_draw_tables();
        // The mask clears the marker's place by AND before the picture is added by OR; in the
        // other order the mask would wipe the picture. The step is cast to a signed byte because
        // it may move the marker either way.
        blit_and_hot(mask(a.marker), int16_t(k.marker_x - t.marker_dx[v]), int16_t(k.marker_y - int8_t(t.marker_dy[v])));
        blit_or_hot(pic(a.marker), int16_t(k.marker_x - t.marker_dx[v]), int16_t(k.marker_y - int8_t(t.marker_dy[v])));
        // The buffer's width is given in bytes, so the rectangle's width has to be a multiple of
        // 8. The instruments are finished here and copied to the screen in one go.
        const FarPtr ib = gfx_create_buffer(uint16_t(k.instruments.w / 8), uint16_t(k.instruments.h), 0x0F);
        gfx_select_target(ib);
        blit_copy_hot(pic(a.instruments), 0, 0);
        const std::vector<uint8_t> rec = kit_car_record(car);
        auto rw = [&](uint16_t dg) { return int(rec[dg - DG_CAR] | rec[dg - DG_CAR + 1] << 8); };
        if (k.needles) {
            // Speeds index the tips directly, while engine speed advances one entry per 64 rpm:
            // 4800 >> 6 is entry 75, at byte 150.
            const int s = rw(uint16_t(DG_CAR_SPEED_TIPS + 2 * 74)), e = rw(uint16_t(DG_CAR_RPM_TIPS + 2 * (4800 >> 6)));
            // Pivots and tips are screen positions, so the rectangle's corner is subtracted to get
            // positions in the buffer.
            gfx_draw_line(int16_t(k.speed_pivot_x - k.instruments.x), int16_t(k.speed_pivot_y - k.instruments.y),
                          int16_t((s & 0xFF) - k.instruments.x), int16_t((s >> 8) - k.instruments.y), 255);
            gfx_draw_line(int16_t(k.rpm_pivot_x - k.instruments.x), int16_t(k.rpm_pivot_y - k.instruments.y),
                          int16_t((e & 0xFF) - k.instruments.x), int16_t((e >> 8) - k.instruments.y), 255);
            // The caps come after the needles so that they cover the lines at the pivots.
            blit_and_own(mask(a.needle_caps[0]));
            blit_or_own(pic(a.needle_caps[0]));
        } else {
            // The bar is drawn whole, and the clip's top edge sets how much shows. At 74 mph it
            // lies 2 * 74 / 5 = 29 rows above the last row. The full clip is put back before the
            // engine bar.
            gfx_set_clip(ib, 0, int16_t(k.instruments.w / 8), int16_t(k.instruments.h - 1 - 2 * 74 / 5), int16_t(k.instruments.h));
            blit_or_clip_own(pic(a.speed_bar));
            gfx_set_clip(ib, 0, int16_t(k.instruments.w / 8), 0, int16_t(k.instruments.h));
            blit_or_own(pic(a.engine_bars[3]));
            // Speed 74 goes into the last two of the three speed columns, leaving the hundreds
            // blank; 48 stands for 4800 rpm.
            const int cols[4] = {82, 88, 185, 191}, digs[4] = {7, 4, 4, 8};
            for (int i = 0; i < 4; ++i) blit_or_hot(pic(a.digits[digs[i]]), int16_t(cols[i] - k.instruments.x), 32);
        }
        gfx_select_target(GFX_SCREEN);
        blit_copy_hot(header(ib), int16_t(k.instruments.x), int16_t(k.instruments.y));
        const FarPtr gb = gfx_create_buffer(uint16_t(k.gearbox.w / 8), uint16_t(k.gearbox.h), 0x0F);
        gfx_select_target(gb);
        blit_copy_hot(pic(a.gearbox_back), 0, 0);
        // Entry 1 starts 4 bytes into the table, with x first and y two bytes later.
        const int kx = rw(uint16_t(DG_CAR_STICK + 4)), ky = rw(uint16_t(DG_CAR_STICK + 6));
        blit_and_clip_hot(mask(a.stick), int16_t(kx - k.gearbox.x), int16_t(ky - k.gearbox.y));
        blit_or_clip_hot(pic(a.stick), int16_t(kx - k.gearbox.x), int16_t(ky - k.gearbox.y));
        gfx_select_target(GFX_SCREEN);
        blit_copy_hot(header(gb), int16_t(k.gearbox.x), int16_t(k.gearbox.y));
        std::vector<uint32_t> px(320 * 200);
        gfx_set_output_scale(1);
        gfx_compose(px.data());
        // Doubles the composed 320 by 200 picture by taking each pixel twice across and twice
        // down.
        std::vector<uint32_t> big(640 * 400);
        for (int y = 0; y < 400; ++y)
            for (int xx = 0; xx < 640; ++xx) big[size_t(y) * 640 + xx] = px[size_t(y / 2) * 320 + xx / 2];
        ASSERT_TRUE(write_png(out + "/cockpit_" + kit_car_names[car] + ".png", big, 640, 400));
    }
}

}  // namespace
