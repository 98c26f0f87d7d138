// The demo game's results screen, all of our own wording and drawing: the
// results archive (a sunny background and a postcard of each stage's stop)
// and the comments by average speed.
#include "kit/kit_stage.h"

#include <cstring>

#include "kit/kit_art.h"
#include "kit/kit_shape.h"

namespace {

// Supplies the results screen from two sides: kit_stage_items writes names, texts and their offset
// tables into the module's data, and kit_stage_files draws the pictures, packs them into one
// archive and writes it to disk. The two calls share no mutable state, but they meet in the
// picture names: each name put in the data has to match a resource name in an archive. The texts
// are reached through 16-bit offsets, so text blocks and tables must be built from the same base
// addresses.
constexpr const char* OWNER = "stage";

// ---- DGROUP places ----------------------------------------------------------
constexpr uint32_t KIT_STAGE_SECOND_VALUES = 0x02B2;  // word per stage
constexpr uint32_t KIT_RESULTS_ARCHIVE_NAME = 0x0768;
// Two five-byte name slots, back to back: 0x0770 + 5 = 0x0775, and 0x0775 + 5 = 0x077A, where the
// comment tables begin. A longer name would run into its neighbour.
constexpr uint32_t KIT_RESULTS_P1_NAME = 0x0770;
constexpr uint32_t KIT_RESULTS_P2_NAME = 0x0775;
// The tables from here to the picture names leave no gaps. Fifteen words take 0x1E bytes, so
// 0x077A leads to 0x0798 and then 0x07B6; three words lead to 0x07BC, and five to 0x07C6. Adding a
// comment or a stage means moving what follows.
constexpr uint32_t KIT_COMMENT_FIRST = 0x077A;        // 5 x 3 words
constexpr uint32_t KIT_COMMENT_SECOND = 0x0798;       // 5 x 3 words
constexpr uint32_t KIT_CLOSING = 0x07B6;              // 3 words
constexpr uint32_t KIT_STAGE_PICTURE_NAMES = 0x07BC;  // word per stage
constexpr uint32_t KIT_LAST_LINE = 0x0865;            // up to 43 bytes
constexpr uint32_t KIT_STAGE_NAMES_AT = 0x07C6;       // the five picture names, 5 bytes each
// The room up to 0x0768 is 0x271 (625) bytes, terminators included, for both lines of the comments
// and the closing texts together.
constexpr uint32_t KIT_COMMENT_TEXTS = 0x04F7;        // up to 0x0768

constexpr int KIT_STAGES = 5;
constexpr int KIT_SCREEN_W = 320;
constexpr uint16_t KIT_ARCHIVE_METHOD = 8;            // crunched

// A rectangle with its corners cut off by r pixels.
void rounded_rect(KitPicture& p, int x, int y, int w, int h, int r, int colour) {
    for (int row = 0; row < h; ++row) {
        // The inset shrinks by one pixel per row from the top and grows again at the bottom. With
        // h = 26 and r = 3, rows 0, 1, 2 give 3, 2, 1 and rows 23, 24, 25 give 1, 2, 3. The width
        // must exceed 2 * r, or the end rows vanish.
        const int d = row < r ? r - row : (row >= h - r ? row - (h - r - 1) : 0);
        p.fill_rect(x + d, y + row, w - 2 * d, 1, colour);
    }
}

// ---- The results archive ----------------------------------------------------
// Sky, hills, a road to the horizon and the banner.
KitPicture results_background() {
    KitPicture p(KIT_SCREEN_W, 176, KC_LBLUE);
    p.fill_rect(0, 0, KIT_SCREEN_W, 12, KC_BLUE);
    p.fill_rect(0, 12, KIT_SCREEN_W, 10, KC_CYAN);
    // Clouds.
    const int clouds[3][2] = {{40, 40}, {250, 30}, {180, 52}};
    for (const auto& c : clouds) {
        p.disc(c[0], c[1], 7, KC_WHITE);
        p.disc(c[0] + 9, c[1] - 3, 8, KC_WHITE);
        p.disc(c[0] + 19, c[1], 6, KC_WHITE);
        p.fill_rect(c[0], c[1], 20, 6, KC_WHITE);
    }
    p.disc(290, 62, 10, KC_YELLOW);
    // Rolling hills on the horizon.
    for (int x = 0; x < KIT_SCREEN_W; ++x) {
        // A triangle wave with a period of 97 pixels: the hilltop rises from y = 78 to y = 66 at x
        // % 97 == 48, then falls back. Each column is filled down to the horizon at y = 92.
        const int top = 78 - (x % 97 < 48 ? x % 97 : 96 - x % 97) / 4;
        p.fill_rect(x, top, 1, 92 - top, KC_GREEN);
    }
    p.fill_rect(0, 92, KIT_SCREEN_W, 84, KC_LGREEN);
    // The road, widening towards us, with its centre line.
    for (int y = 92; y < 176; ++y) {
        // Half the road's width grows from 6 at the horizon to 120 on the last row (83 * 11 / 8 =
        // 114, plus 6), so the road ends 240 pixels wide.
        const int half = 6 + (y - 92) * 11 / 8;
        p.fill_rect(160 - half, y, 2 * half, 1, KC_DGREY);
        p.fill_rect(160 - half, y, 2, 1, KC_WHITE);
        p.fill_rect(160 + half - 2, y, 2, 1, KC_WHITE);
        // Dashes alternate in bands of six rows: 92 to 95 are bare, 96 to 101 painted. The line
        // thickens from 2 to 4 pixels as it comes nearer.
        if ((y / 6) % 2 == 0) p.fill_rect(159, y, 2 + (y - 92) / 30, 1, KC_YELLOW);
    }
    // Banner.
    rounded_rect(p, 164, 96, 148, 26, 3, KC_RED);
    rounded_rect(p, 166, 98, 144, 22, 2, KC_BLACK);
    // 238 is the middle of both banner rectangles (164 + 148 / 2), so subtracting half the text
    // width centres the words.
    kit_art_text(p, 238 - kit_art_text_width("STAGE CLEAR", 2) / 2, 102, "STAGE CLEAR", 2, KC_YELLOW);
    return p;
}

// A postcard of stage s's stop: a fuel station (the last stage: the dealer).
KitPicture results_stage_picture(int stage) {
    // The white ground stays visible as a 4 pixel border and as the caption strip below the scene.
    // Stage must be 0 to 4, since it indexes the titles.
    KitPicture p(136, 88, KC_WHITE);
    p.fill_rect(4, 4, 128, 64, KC_LCYAN);
    p.fill_rect(4, 52, 128, 16, KC_LGREEN);
    const int roof = stage == 4 ? KC_MAGENTA : (stage % 2 ? KC_LRED : KC_RED);
    // The building and its canopy.
    p.fill_rect(70, 26, 54, 32, stage == 4 ? KC_WHITE : KC_LGREY);
    p.fill_rect(66, 22, 62, 6, roof);
    p.fill_rect(78, 36, 14, 22, KC_BROWN);
    p.fill_rect(98, 34, 18, 12, KC_LBLUE);
    p.fill_rect(14, 20, 44, 5, roof);
    p.fill_rect(18, 25, 3, 33, KC_DGREY);
    p.fill_rect(51, 25, 3, 33, KC_DGREY);
    if (stage == 4) {
        // Cars for sale in the yard.
        for (int i = 0; i < 2; ++i) {
            p.fill_rect(16 + 20 * i, 48, 16, 6, i ? KC_YELLOW : KC_LRED);
            p.fill_rect(19 + 20 * i, 44, 10, 4, i ? KC_YELLOW : KC_LRED);
            p.disc(19 + 20 * i, 55, 2, KC_BLACK);
            p.disc(29 + 20 * i, 55, 2, KC_BLACK);
        }
    } else {
        // Two pumps with hoses.
        for (int i = 0; i < 2; ++i) {
            const int x = 26 + 14 * i;
            p.fill_rect(x, 38, 8, 20, i ? KC_YELLOW : KC_LRED);
            p.fill_rect(x + 1, 40, 6, 4, KC_WHITE);
            p.line(x + 8, 44, x + 10, 52, KC_BLACK);
        }
    }
    // The road's top edge is y = 58, exactly where the building, posts and pumps end, so they
    // stand on it. Changing one height means changing the others.
    p.fill_rect(4, 58, 128, 10, KC_DGREY);
    p.fill_rect(4, 62, 128, 1, KC_YELLOW);
    const char* title[KIT_STAGES] = {"FUEL STOP 1", "FUEL STOP 2", "FUEL STOP 3", "FUEL STOP 4", "DEALER"};
    kit_art_text(p, 68 - kit_art_text_width(title[stage], 1) / 2, 74, title[stage], 1, KC_BLACK);
    return p;
}

// Gives exactly five bytes: at most four characters, zero padded, so a terminator is certain.
// Longer names are cut silently: "rst10" would become "rst1" and no longer match its archive
// resource.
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
    // The resources carry the full names, while the module data holds the form cut by name_bytes;
    // they agree because "rst0" to "rst4" have four characters.
    for (int s = 0; s < KIT_STAGES; ++s)
        r.push_back({kit_results_stage_picture_name(s), kit_shape_picture(results_stage_picture(s), {0, 0, 16, 20})});
    return r;
}

void kit_stage_items(KitModule& m) {
    kit_dg_words(m, KIT_STAGE_SECOND_VALUES, {1, 2, 3, 4, 5}, OWNER);
    kit_dg_text(m, KIT_RESULTS_ARCHIVE_NAME, KIT_RESULTS_ARCHIVE, OWNER);
    kit_dg_put(m, KIT_RESULTS_P1_NAME, name_bytes(KIT_RESULTS_CAR_PICTURE), OWNER);
    kit_dg_put(m, KIT_RESULTS_P2_NAME, name_bytes(KIT_RESULTS_BACKGROUND), OWNER);

    // The stage pictures' names, and the table of their offsets.
    std::vector<uint8_t> names;
    std::vector<uint16_t> name_offsets;
    for (int s = 0; s < KIT_STAGES; ++s) {
        // The offset is taken before the name is appended, so it points at the name's first byte:
        // 0x07C6, 0x07CB, 0x07D0 and so on, five apart.
        name_offsets.push_back(uint16_t(KIT_STAGE_NAMES_AT + names.size()));
        const std::vector<uint8_t> b = name_bytes(kit_results_stage_picture_name(s));
        names.insert(names.end(), b.begin(), b.end());
    }
    kit_dg_put(m, KIT_STAGE_NAMES_AT, names, OWNER);
    kit_dg_words(m, KIT_STAGE_PICTURE_NAMES, name_offsets, OWNER);

    // The comment texts, packed, and the tables that point at them.
    std::vector<uint8_t> texts;
    // Appends a text with its terminator and returns the offset where it starts. "Blistering
    // pace!" lands at 0x04F7 and takes 17 bytes, so its second line starts at 0x0508.
    auto place = [&](const char* t) {
        const uint16_t at = uint16_t(KIT_COMMENT_TEXTS + texts.size());
        texts.insert(texts.end(), t, t + std::strlen(t) + 1);
        return at;
    };
    std::vector<uint16_t> first, second, closing;
    // Both tables are filled in the same order, so speed class c and comment v share index 3 * c +
    // v. Class 2, comment 1 is entry 7, at 0x077A + 14 = 0x0788 for the first line.
    for (const auto& cls : kit_results_comments)
        for (const KitComment& c : cls) {
            first.push_back(place(c.first));
            second.push_back(place(c.second));
        }
    // Closing texts go into the same block, so this must run before the block is stored below.
    for (const char* t : kit_results_closing) closing.push_back(place(t));
    kit_dg_put(m, KIT_COMMENT_TEXTS, texts, OWNER);
    kit_dg_words(m, KIT_COMMENT_FIRST, first, OWNER);
    kit_dg_words(m, KIT_COMMENT_SECOND, second, OWNER);
    kit_dg_words(m, KIT_CLOSING, closing, OWNER);
    kit_dg_text(m, KIT_LAST_LINE, kit_results_last_line, OWNER);
}

bool kit_stage_files(const std::string& dir, std::string* err) {
    // The archive is built, then packed, then written under dir, which needs no trailing slash.
    // The result is that of the write, with err handed on to it.
    return kit_write_file(dir + "/" + KIT_RESULTS_ARCHIVE,
                          kit_packed_file(KIT_ARCHIVE_METHOD, kit_archive_build(kit_results_archive_resources())), err);
}
