// The demo game's stage run and results screen, all of our own wording and
// drawing: the road archive names, the results archive (a sunny background and
// a postcard of each stage's stop), the comments by average speed, and the
// cockpit and game-over pictures.
#include "kit/kit_stage.h"

#include <cstring>

namespace {

constexpr const char* OWNER = "stage";

// ---- DGROUP places ----------------------------------------------------------
constexpr uint32_t KIT_STAGE_SECOND_VALUES = 0x02B2;  // word per stage
constexpr uint32_t KIT_RESULTS_ARCHIVE_NAME = 0x0768;
constexpr uint32_t KIT_RESULTS_P1_NAME = 0x0770;
constexpr uint32_t KIT_RESULTS_P2_NAME = 0x0775;
constexpr uint32_t KIT_COMMENT_FIRST = 0x077A;        // 5 x 3 words
constexpr uint32_t KIT_COMMENT_SECOND = 0x0798;       // 5 x 3 words
constexpr uint32_t KIT_CLOSING = 0x07B6;              // 3 words
constexpr uint32_t KIT_STAGE_PICTURE_NAMES = 0x07BC;  // word per stage
constexpr uint32_t KIT_LAST_LINE = 0x0865;            // up to 43 bytes
constexpr uint32_t KIT_STAGE_NAMES_AT = 0x07C6;       // the five picture names, 5 bytes each
constexpr uint32_t KIT_COMMENT_TEXTS = 0x04F7;        // up to 0x0768

constexpr int KIT_STAGES = 5;
constexpr int KIT_SCREEN_W = 320;
constexpr uint16_t KIT_ARCHIVE_METHOD = 8;            // crunched

// EGA colours of the default palette.
enum : int {
    BLACK = 0, BLUE = 1, GREEN = 2, CYAN = 3, RED = 4, MAGENTA = 5, BROWN = 6, LGREY = 7,
    DGREY = 8, LBLUE = 9, LGREEN = 10, LCYAN = 11, LRED = 12, LMAGENTA = 13, YELLOW = 14, WHITE = 15,
};

// ---- A blocky 5x7 font for the pictures' lettering --------------------------
struct Glyph {
    char ch;
    const char* rows[7];
};
const Glyph kit_glyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
};

// Letters of scale s from (x, y); spaces are 3 columns wide.
void lettering(KitPicture& p, int x, int y, const char* text, int s, int colour) {
    for (const char* c = text; *c; ++c) {
        if (*c == ' ') {
            x += 4 * s;
            continue;
        }
        for (const Glyph& g : kit_glyphs) {
            if (g.ch != *c) continue;
            for (int r = 0; r < 7; ++r)
                for (int k = 0; k < 5; ++k)
                    if (g.rows[r][k] == '#') p.fill_rect(x + k * s, y + r * s, s, s, colour);
        }
        x += 6 * s;
    }
}
int lettering_width(const char* text, int s) {
    int w = 0;
    for (const char* c = text; *c; ++c) w += (*c == ' ' ? 4 : 6) * s;
    return w - s;
}

// A rectangle with its corners cut off by r pixels.
void rounded_rect(KitPicture& p, int x, int y, int w, int h, int r, int colour) {
    for (int row = 0; row < h; ++row) {
        const int d = row < r ? r - row : (row >= h - r ? row - (h - r - 1) : 0);
        p.fill_rect(x + d, y + row, w - 2 * d, 1, colour);
    }
}

// ---- The results archive ----------------------------------------------------
// Sky, hills, a road to the horizon and the banner.
KitPicture results_background() {
    KitPicture p(KIT_SCREEN_W, 176, LBLUE);
    p.fill_rect(0, 0, KIT_SCREEN_W, 12, BLUE);
    p.fill_rect(0, 12, KIT_SCREEN_W, 10, CYAN);
    // Clouds.
    const int clouds[3][2] = {{40, 40}, {250, 30}, {180, 52}};
    for (const auto& c : clouds) {
        p.disc(c[0], c[1], 7, WHITE);
        p.disc(c[0] + 9, c[1] - 3, 8, WHITE);
        p.disc(c[0] + 19, c[1], 6, WHITE);
        p.fill_rect(c[0], c[1], 20, 6, WHITE);
    }
    p.disc(290, 62, 10, YELLOW);
    // Rolling hills on the horizon.
    for (int x = 0; x < KIT_SCREEN_W; ++x) {
        const int top = 78 - (x % 97 < 48 ? x % 97 : 96 - x % 97) / 4;
        p.fill_rect(x, top, 1, 92 - top, GREEN);
    }
    p.fill_rect(0, 92, KIT_SCREEN_W, 84, LGREEN);
    // The road, widening towards us, with its centre line.
    for (int y = 92; y < 176; ++y) {
        const int half = 6 + (y - 92) * 11 / 8;
        p.fill_rect(160 - half, y, 2 * half, 1, DGREY);
        p.fill_rect(160 - half, y, 2, 1, WHITE);
        p.fill_rect(160 + half - 2, y, 2, 1, WHITE);
        if ((y / 6) % 2 == 0) p.fill_rect(159, y, 2 + (y - 92) / 30, 1, YELLOW);
    }
    // Banner.
    rounded_rect(p, 164, 96, 148, 26, 3, RED);
    rounded_rect(p, 166, 98, 144, 22, 2, BLACK);
    lettering(p, 238 - lettering_width("STAGE CLEAR", 2) / 2, 102, "STAGE CLEAR", 2, YELLOW);
    return p;
}

// A postcard of stage s's stop: a fuel station (the last stage: the dealer).
KitPicture results_stage_picture(int stage) {
    KitPicture p(136, 88, WHITE);
    p.fill_rect(4, 4, 128, 64, LCYAN);
    p.fill_rect(4, 52, 128, 16, LGREEN);
    const int roof = stage == 4 ? LMAGENTA : (stage % 2 ? LRED : RED);
    // The building and its canopy.
    p.fill_rect(70, 26, 54, 32, stage == 4 ? WHITE : LGREY);
    p.fill_rect(66, 22, 62, 6, roof);
    p.fill_rect(78, 36, 14, 22, BROWN);
    p.fill_rect(98, 34, 18, 12, LBLUE);
    p.fill_rect(14, 20, 44, 5, roof);
    p.fill_rect(18, 25, 3, 33, DGREY);
    p.fill_rect(51, 25, 3, 33, DGREY);
    if (stage == 4) {
        // Cars for sale in the yard.
        for (int i = 0; i < 2; ++i) {
            p.fill_rect(16 + 20 * i, 48, 16, 6, i ? YELLOW : LRED);
            p.fill_rect(19 + 20 * i, 44, 10, 4, i ? YELLOW : LRED);
            p.disc(19 + 20 * i, 55, 2, BLACK);
            p.disc(29 + 20 * i, 55, 2, BLACK);
        }
    } else {
        // Two pumps with hoses.
        for (int i = 0; i < 2; ++i) {
            const int x = 26 + 14 * i;
            p.fill_rect(x, 38, 8, 20, i ? YELLOW : LRED);
            p.fill_rect(x + 1, 40, 6, 4, WHITE);
            p.line(x + 8, 44, x + 10, 52, BLACK);
        }
    }
    p.fill_rect(4, 58, 128, 10, DGREY);
    p.fill_rect(4, 62, 128, 1, YELLOW);
    const char* title[KIT_STAGES] = {"FUEL STOP 1", "FUEL STOP 2", "FUEL STOP 3", "FUEL STOP 4", "DEALER"};
    lettering(p, 68 - lettering_width(title[stage], 1) / 2, 74, title[stage], 1, BLACK);
    return p;
}

std::vector<uint8_t> name_bytes(const std::string& name) {
    std::vector<uint8_t> b(5, 0);
    for (size_t i = 0; i < name.size() && i < 4; ++i) b[i] = uint8_t(name[i]);
    return b;
}

}  // namespace


const KitComment kit_results_comments[5][3] = {
    {{"Blistering pace!", "The tarmac is smoking."},
     {"Were you flying?", "The tower called."},
     {"Pure rocket fuel!", "Tyres want a nap."}},
    {{"Quick and tidy.", "The crew approves."},
     {"Nice and brisk!", "Nearly record pace."},
     {"Sharp driving!", "Keep that foot down."}},
    {{"A decent drive.", "There's more pedal."},
     {"Not bad at all.", "The cows waved."},
     {"Steady going.", "Try the fast pedal."}},
    {{"A gentle cruise.", "Lovely scenery, eh?"},
     {"Sunday driving?", "A tortoise cheered."},
     {"Rather leisurely.", "Stopped for tea?"}},
    {{"Snail's pace!", "That car has gears."},
     {"Walking is faster.", "Time to head home."},
     {"Were you parked?", "The run ends here."}},
};
const char* const kit_results_closing[3] = {"On to the next!", "The road awaits.", "Fuel up, go on!"};
const char* const kit_results_last_line = "Press any key when ready.";

std::string kit_results_stage_picture_name(int stage) { return "rst" + std::to_string(stage); }

std::vector<KitResource> kit_results_archive_resources() {
    std::vector<KitResource> r;
    r.push_back({KIT_RESULTS_BACKGROUND, kit_shape_picture(results_background())});
    for (int s = 0; s < KIT_STAGES; ++s)
        r.push_back({kit_results_stage_picture_name(s), kit_shape_picture(results_stage_picture(s), {0, 0, 16, 20})});
    return r;
}

KitPicture kit_stage_cockpit_picture(int car) {
    const int body[3] = {DGREY, BROWN, BLUE};
    const int trim[3] = {LGREY, YELLOW, LCYAN};
    const int c = body[car % 3], t = trim[car % 3];
    KitPicture p(KIT_SCREEN_W, 200 - KIT_COCKPIT_Y, c);
    // The dashboard's rim, a shade line, and the glovebox and vents.
    p.fill_rect(0, 0, KIT_SCREEN_W, 3, BLACK);
    p.fill_rect(0, 3, KIT_SCREEN_W, 2, t);
    p.fill_rect(0, 5, KIT_SCREEN_W, 1, BLACK);
    rounded_rect(p, 226, 50, 80, 26, 3, BLACK);
    rounded_rect(p, 228, 52, 76, 22, 2, c);
    p.fill_rect(262, 61, 8, 3, t);
    for (int i = 0; i < 4; ++i) p.fill_rect(20 + 6 * i, 66, 4, 16, BLACK);
    // The centre console with its radio.
    p.fill_rect(134, 36, 52, 53, BLACK);
    p.fill_rect(136, 38, 48, 51, c == DGREY ? BLACK : DGREY);
    p.fill_rect(142, 46, 36, 10, BLACK);
    p.fill_rect(146, 49, 16, 4, LGREEN);
    p.disc(171, 51, 2, t);
    for (int i = 0; i < 3; ++i) p.fill_rect(144 + 12 * i, 64, 8, 4, t);
    p.fill_rect(0, 86, KIT_SCREEN_W, 3, BLACK);
    return p;
}

KitPicture kit_stage_roof_picture(int car) {
    const int lining[3] = {LGREY, LGREY, LCYAN};
    KitPicture p(KIT_SCREEN_W, 19, lining[car % 3]);
    for (int x = 0; x < KIT_SCREEN_W; x += 16) p.fill_rect(x, 2, 1, 12, DGREY);
    // The sun visors either side and the windscreen's top edge.
    rounded_rect(p, 12, 4, 120, 12, 3, BROWN);
    rounded_rect(p, 188, 4, 120, 12, 3, BROWN);
    p.fill_rect(0, 16, KIT_SCREEN_W, 3, BLACK);
    return p;
}

KitPicture kit_stage_game_over_picture() {
    KitPicture p(192, 56);
    rounded_rect(p, 0, 0, 192, 56, 6, RED);
    rounded_rect(p, 3, 3, 186, 50, 5, BLACK);
    lettering(p, 96 - lettering_width("GAME OVER", 3) / 2, 9, "GAME OVER", 3, YELLOW);
    lettering(p, 96 - lettering_width("ROAD CLOSED", 1) / 2, 39, "ROAD CLOSED", 1, LRED);
    return p;
}

std::vector<KitResource> kit_stage_car_resources(int car) {
    return {{KIT_COCKPIT_NAME, kit_shape_picture(kit_stage_cockpit_picture(car), {0, 0, 0, KIT_COCKPIT_Y})},
            {KIT_ROOF_NAME, kit_shape_picture(kit_stage_roof_picture(car))}};
}

std::vector<KitResource> kit_stage_road_resources() {
    const KitPicture sign = kit_stage_game_over_picture();
    const KitShapePlace at{0, 0, KIT_GAME_OVER_X, KIT_GAME_OVER_Y};
    return {{KIT_GAME_OVER_NAME, kit_shape_picture(sign, at)}, {KIT_GAME_OVER_MASK_NAME, kit_shape_mask(sign, at)}};
}

void kit_stage_items(KitModule& m) {
    // The road archives' names are the road scene's kit's, which writes those archives.
    kit_dg_words(m, KIT_STAGE_SECOND_VALUES, {1, 2, 3, 4, 5}, OWNER);
    kit_dg_text(m, KIT_RESULTS_ARCHIVE_NAME, KIT_RESULTS_ARCHIVE, OWNER);
    kit_dg_put(m, KIT_RESULTS_P1_NAME, name_bytes(KIT_RESULTS_CAR_PICTURE), OWNER);
    kit_dg_put(m, KIT_RESULTS_P2_NAME, name_bytes(KIT_RESULTS_BACKGROUND), OWNER);

    // The stage pictures' names, and the table of their offsets.
    std::vector<uint8_t> names;
    std::vector<uint16_t> name_offsets;
    for (int s = 0; s < KIT_STAGES; ++s) {
        name_offsets.push_back(uint16_t(KIT_STAGE_NAMES_AT + names.size()));
        const std::vector<uint8_t> b = name_bytes(kit_results_stage_picture_name(s));
        names.insert(names.end(), b.begin(), b.end());
    }
    kit_dg_put(m, KIT_STAGE_NAMES_AT, names, OWNER);
    kit_dg_words(m, KIT_STAGE_PICTURE_NAMES, name_offsets, OWNER);

    // The comment texts, packed, and the tables that point at them.
    std::vector<uint8_t> texts;
    auto place = [&](const char* t) {
        const uint16_t at = uint16_t(KIT_COMMENT_TEXTS + texts.size());
        texts.insert(texts.end(), t, t + std::strlen(t) + 1);
        return at;
    };
    std::vector<uint16_t> first, second, closing;
    for (const auto& cls : kit_results_comments)
        for (const KitComment& c : cls) {
            first.push_back(place(c.first));
            second.push_back(place(c.second));
        }
    for (const char* t : kit_results_closing) closing.push_back(place(t));
    kit_dg_put(m, KIT_COMMENT_TEXTS, texts, OWNER);
    kit_dg_words(m, KIT_COMMENT_FIRST, first, OWNER);
    kit_dg_words(m, KIT_COMMENT_SECOND, second, OWNER);
    kit_dg_words(m, KIT_CLOSING, closing, OWNER);
    kit_dg_text(m, KIT_LAST_LINE, kit_results_last_line, OWNER);
}

bool kit_stage_files(const std::string& dir, std::string* err) {
    return kit_write_file(dir + "/" + KIT_RESULTS_ARCHIVE,
                          kit_packed_file(KIT_ARCHIVE_METHOD, kit_archive_build(kit_results_archive_resources())), err);
}
