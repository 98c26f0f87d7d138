// The flow's texts and pictures of the demo game, all of our own wording and
// drawing: an invented studio, the title car and logo, a showroom per car, the
// name entry and the high-score table, and the credits.
#include "kit/kit_flow.h"

#include <cstdio>

#include "kit/kit_flow_art.h"
#include "kit/kit_shape.h"
#include "kit/kit_sim.h"
#include "kit/kit_stage.h"

namespace {

// Builds the flow's share of the demo game in two matching halves. kit_flow_items puts the texts,
// file names and picture names into the module's DGROUP, and kit_flow_files writes the archives,
// score file and drive-away files to a folder. Pictures come from the kit_art functions, gain a
// name and an encoding in picture(), and are then built into an archive and packed. Both halves
// take their names from the same constants and helpers, so a picture renamed or renumbered on one
// side alone could no longer be found under the name the other side gives.
constexpr const char* OWNER = "flow";

// Places of the texts and names (DGROUP).
constexpr uint16_t KIT_QUIT_QUESTION = 0x0063;
constexpr uint16_t KIT_AGAIN_LINE1 = 0x008C;
constexpr uint16_t KIT_AGAIN_LINE2 = 0x00AC;
constexpr uint16_t KIT_CARS_FILE_NAME = 0x00F5;
constexpr uint16_t KIT_INTRO_ARCHIVE1_NAME = 0x00FE;
constexpr uint16_t KIT_INTRO_ARCHIVE2_NAME = 0x010B;
constexpr uint16_t KIT_INTRO_PICS_A = 0x011C;
constexpr uint16_t KIT_INTRO_PICS_B = 0x0132;
constexpr uint16_t KIT_INTRO_CAR_PICS = 0x0148;
constexpr uint16_t KIT_PUB_NAMES = 0x01CD;          // four 5-byte names
constexpr uint16_t KIT_CAR_SCENE_BACK_NAME = 0x01E1;
constexpr uint16_t KIT_LOGO_NAME = 0x01E6;
constexpr uint16_t KIT_LOGO_PIC1_NAME = 0x01EB;
constexpr uint16_t KIT_LOGO_PIC2_NAME = 0x01F0;
constexpr uint16_t KIT_LOGO_LINE = 0x01F5;
constexpr uint16_t KIT_SHOWROOM_BACK_NAME = 0x0235;
constexpr uint16_t KIT_SHOWROOM_PANEL_NAME = 0x023A;
constexpr uint16_t KIT_SHOWROOM_CAR_NAME = 0x023F;
constexpr uint16_t KIT_MSG_NO_ANIMATION = 0x024C;
constexpr uint16_t KIT_SCORES_FILE_READ = 0x02BE;
constexpr uint16_t KIT_NAME_ARCHIVE_NAME = 0x02EA;
constexpr uint16_t KIT_NAME_MSG1 = 0x02F4;
constexpr uint16_t KIT_NAME_MSG2 = 0x030E;
constexpr uint16_t KIT_NAME_PROMPT = 0x032C;
constexpr uint16_t KIT_SCORES_FILE_WRITE = 0x033F;
constexpr uint16_t KIT_MSG_SCORES_WRITE = 0x0362;
constexpr uint16_t KIT_SCORES_TITLE = 0x0378;
constexpr uint16_t KIT_SMALL_CARS_ARCHIVE_NAME = 0x038A;
constexpr uint16_t KIT_SCORES_DEMO_LINE = 0x03B2;

// The first three name the publisher backs in drawing order and the fourth names the emblem, so a
// fourth back would take the emblem's name and a fifth would read past the array.
const char* const PUB_NAMES[4] = {"BAND", "NAME", "LINE", "BIRD"};
const char* const SHOWROOM_NAMES[3] = {"BACK", "INFO", "AUTO"};
constexpr int ANIM_FRAMES = 20;          // F
// Equals the frame number from which kit_art_showroom_frame keeps the lights on and advances the
// wheels; change the two together.
constexpr int ANIM_MOVE_AFTER = 10;      // M

// The texts, each within the room up to the next place.
struct Text {
    uint16_t at;
    const char* text;
};
// Room counts the closing NUL, and some entries fill theirs exactly: "CARS.TXT" needs 9 bytes and
// 0x00F5 to 0x00FE is 9, while "cars and roads" needs 15 and 0x0445 to 0x0454 is 15. One more
// letter in either would run into the next text.
const Text TEXTS[] = {
    {KIT_QUIT_QUESTION, "Leave the game? (Y/N)"},
    {KIT_AGAIN_LINE1, "Drive the same car again"},
    {KIT_AGAIN_LINE2, "Choose another car"},
    {KIT_CARS_FILE_NAME, "CARS.TXT"},
    {KIT_INTRO_ARCHIVE1_NAME, KIT_PUBLISHER_ARCHIVE},
    {KIT_INTRO_ARCHIVE2_NAME, KIT_TITLE_ARCHIVE},
    {KIT_LOGO_LINE, "Press a key to play, Esc to leave"},
    {KIT_MSG_NO_ANIMATION, "No drive-away file for this car"},
    {KIT_SCORES_FILE_READ, KIT_SCORES_FILE},
    {KIT_NAME_ARCHIVE_NAME, KIT_NAME_ARCHIVE},
    {KIT_NAME_MSG1, "That earns you a place"},
    {KIT_NAME_MSG2, "among the best drivers."},
    {KIT_NAME_PROMPT, "Your name:"},
    {KIT_SCORES_FILE_WRITE, KIT_SCORES_FILE},
    {KIT_MSG_SCORES_WRITE, "Cannot save scores"},
    {KIT_SCORES_TITLE, "BEST DRIVERS"},
    {KIT_SMALL_CARS_ARCHIVE_NAME, KIT_SMALL_CAR_ARCHIVE},
    {KIT_SCORES_DEMO_LINE, "Demonstration - press a key to play"},
    // The credits: four headings and thirteen lines.
    {0x03EA, "VANTORA"},
    {0x03F8, "The Kestrel crew"},
    {0x0411, "Music"},
    {0x0418, "With thanks to"},
    {0x042B, "A demo game of invented"},
    {0x0445, "cars and roads"},
    {0x0454, "Road design"},
    {0x0461, "Car bodies"},
    {0x046C, "Shape work"},
    {0x047A, "Palettes"},
    {0x0484, "Font drawing"},
    {0x0491, "Test rigs"},
    {0x049C, "Tea making"},
    {0x04A9, "Four short"},
    {0x04B7, "tunes"},
    {0x04C0, "everyone who"},
    {0x04CE, "keeps old games running"},
};

// The width is a minimum, not a limit: ("CA", 7, 2) gives "CA07", but ("WHL", 10, 1) would give
// the five-letter "WHL10". Callers pair stem and digits to make four characters; the buffer holds
// seven and snprintf cuts anything longer.
std::string numbered(const char* stem, int i, int digits) {
    char b[8];
    std::snprintf(b, sizeof b, "%s%0*d", stem, digits, i);
    return b;
}

// Names are joined with no separator, as in "DST0DST1DST2", so only their fixed length of four
// tells them apart. A count of zero gives an empty string.
std::string name_list(const char* stem, int n, int digits) {
    std::string s;
    for (int i = 0; i < n; ++i) s += numbered(stem, i, digits);
    return s;
}

// A 4-character name and its NUL.
void put_name(KitModule& m, uint16_t at, const std::string& name) { kit_dg_text(m, at, name.substr(0, 4), OWNER); }

// The picture's place (hot spot and position) is encoded along with its pixels, so moving a
// picture on the screen means changing the drawing function and rebuilding the archive.
KitResource picture(const std::string& name, const KitArt& p) {
    return {name, kit_shape_compact(p.pic, p.place)};
}

// The first four characters of a car's name, the name of its pictures.
std::string short_name(int car) { return std::string(kit_car_names[car]).substr(0, 4); }

}  // namespace

std::vector<KitResource> kit_flow_publisher() {
    std::vector<KitResource> r;
    const std::vector<KitArt> backs = kit_art_publisher_backs();
    for (size_t i = 0; i < backs.size(); ++i) r.push_back(picture(PUB_NAMES[i], backs[i]));
    r.push_back(picture(PUB_NAMES[3], kit_art_publisher_emblem()));
    return r;
}

std::vector<KitResource> kit_flow_title() {
    std::vector<KitResource> r;
    r.push_back(picture("ROAD", kit_art_title_back()));
    // These three runs use the same stems, counts and digits as the lists kit_flow_items writes,
    // which keeps each listed name present in the archive.
    for (int k = 0; k < KIT_TITLE_CAR_FRAMES; ++k) r.push_back(picture(numbered("CA", k, 2), kit_art_title_car_frame(k)));
    for (int k = 0; k < KIT_TITLE_PHASES; ++k) {
        r.push_back(picture(numbered("WHL", k, 1), kit_art_title_wheels(k)));
        r.push_back(picture(numbered("DST", k, 1), kit_art_title_dust(k)));
    }
    r.push_back(picture("LOGO", kit_art_logo()));
    r.push_back(picture("BADG", kit_art_logo_badge()));
    r.push_back(picture("FLAG", kit_art_logo_flag()));
    return r;
}

std::vector<KitResource> kit_flow_showroom(int car) {
    const std::vector<uint8_t> rec = kit_car_record(car);
    const int top_gear = rec[0];
    // The red line is a 16-bit value with its low byte first: bytes 0x58, 0x1B give 0x1B58, or
    // 7000 rpm. The record must hold at least six bytes.
    const int red_line = rec[4] | rec[5] << 8;
    std::vector<KitResource> r;
    r.push_back(picture(SHOWROOM_NAMES[0], kit_art_showroom_back()));
    r.push_back(picture(SHOWROOM_NAMES[1], kit_art_showroom_panel(car, kit_car_names[car], top_gear, red_line)));
    r.push_back(picture(SHOWROOM_NAMES[2], kit_art_showroom_car(car)));
    // The EXH, WHE and FR names must stay in step with the lists in kit_flow_anim_file.
    for (int k = 0; k < KIT_SHOWROOM_PHASES; ++k) {
        r.push_back(picture(numbered("EXH", k, 1), kit_art_showroom_exhaust(k)));
        r.push_back(picture(numbered("WHE", k, 1), kit_art_showroom_wheels(car, k)));
    }
    for (int k = 0; k < KIT_SHOWROOM_FRAMES; ++k) r.push_back(picture(numbered("FR", k, 2), kit_art_showroom_frame(car, k)));
    // The results screen's car picture (the stage's kit names it).
    r.push_back(picture(KIT_RESULTS_CAR_PICTURE, kit_art_results_car(car, kit_car_names[car])));
    return r;
}

std::vector<KitResource> kit_flow_name_pictures() {
    std::vector<KitResource> r;
    // Cars are told apart by four letters only, so two names with the same first four would give
    // two resources of one name. The small pictures reuse these names in an archive of their own.
    for (int car = 0; car < KIT_CAR_COUNT; ++car) r.push_back(picture(short_name(car), kit_art_name_car(car)));
    return r;
}

std::vector<KitResource> kit_flow_small_pictures() {
    std::vector<KitResource> r;
    for (int car = 0; car < KIT_CAR_COUNT; ++car) r.push_back(picture(short_name(car), kit_art_small_car(car)));
    return r;
}

// The car number is ignored, so each car gets the same text: a line "20 10", then one line each of
// exhaust, wheel and frame names.
std::string kit_flow_anim_file(int) {
    // DOS line ends, as the game's own files have them.
    return std::to_string(ANIM_FRAMES) + " " + std::to_string(ANIM_MOVE_AFTER) + "\r\n" +
           name_list("EXH", KIT_SHOWROOM_PHASES, 1) + "\r\n" + name_list("WHE", KIT_SHOWROOM_PHASES, 1) + "\r\n" +
           name_list("FR", KIT_SHOWROOM_FRAMES, 2) + "\r\n";
}

std::vector<uint8_t> kit_flow_archive_file(const std::vector<KitResource>& resources) {
    return kit_packed_file(8, kit_archive_build(resources));
}

void kit_flow_items(KitModule& m) {
    for (const Text& t : TEXTS) kit_dg_text(m, t.at, t.text, OWNER);
    kit_dg_text(m, KIT_INTRO_PICS_A, name_list("DST", KIT_TITLE_PHASES, 1), OWNER);
    kit_dg_text(m, KIT_INTRO_PICS_B, name_list("WHL", KIT_TITLE_PHASES, 1), OWNER);
    // The place has 133 bytes before KIT_PUB_NAMES, enough for 33 four-letter names and the NUL. A
    // higher frame count would overwrite the publisher names.
    kit_dg_text(m, KIT_INTRO_CAR_PICS, name_list("CA", KIT_TITLE_CAR_FRAMES, 2), OWNER);
    // Four letters and a NUL make the step of 5; the last name starts at 0x01DC and ends just
    // before KIT_CAR_SCENE_BACK_NAME at 0x01E1.
    for (int i = 0; i < 4; ++i) put_name(m, uint16_t(KIT_PUB_NAMES + 5 * i), PUB_NAMES[i]);
    put_name(m, KIT_CAR_SCENE_BACK_NAME, "ROAD");
    put_name(m, KIT_LOGO_NAME, "LOGO");
    put_name(m, KIT_LOGO_PIC1_NAME, "BADG");
    put_name(m, KIT_LOGO_PIC2_NAME, "FLAG");
    put_name(m, KIT_SHOWROOM_BACK_NAME, SHOWROOM_NAMES[0]);
    put_name(m, KIT_SHOWROOM_PANEL_NAME, SHOWROOM_NAMES[1]);
    put_name(m, KIT_SHOWROOM_CAR_NAME, SHOWROOM_NAMES[2]);
}

// Scores a championship from the first stage reaches: a good run enters the
// lower half, a great one the top.
const KitScoreEntry kit_default_scores[8] = {
    {"Marta Quell", "Comet", 96000}, {"Odo Brannigan", "Bravo", 81500},
    {"Lise Kettering", "Comet", 67200}, {"Fen Aldous", "Alpha", 54000},
    {"Ivo Marsh", "Bravo", 41800}, {"June Tallis", "Alpha", 30500},
    {"Rolf Penhale", "Alpha", 19900}, {"Ada Wren", "Bravo", 9000},
};

std::string kit_flow_scores_file(const KitScoreEntry* entries, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        char line[80];
        // Name and car are padded or cut to exactly 20 characters, so the score starts at column
        // 40 whatever their length.
        std::snprintf(line, sizeof line, "%-20.20s%-20.20s%ld\n", entries[i].name, entries[i].car, entries[i].score);
        // The check covers the data line with its line feed, started at the entry's position.
        uint8_t crc = uint8_t(i);
        for (const char* c = line; *c; ++c) {
            crc ^= uint8_t(*c);
            // Bits leave at the low end, and a set one mixes in 0xB8: 0x03 shifts to 0x01 and
            // becomes 0xB9, while 0x02 just becomes 0x01.
            for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint8_t((crc >> 1) ^ 0xB8) : uint8_t(crc >> 1);
        }
        std::string data = line;
        // The line feed was needed for the check but is dropped here, because the file ends its
        // lines with CR LF. The CR is never part of the check, so a reader has to leave it out
        // too.
        data.pop_back();
        char check[8];
        // No leading zero is written: a check of 0x0A appears as "a".
        std::snprintf(check, sizeof check, "%x", unsigned(crc));
        out.append(data).append("\r\n").append(check).append("\r\n");
    }
    return out;
}

// Stops at the first write that fails and returns false; files already written stay in the folder.
// The err pointer is handed on to kit_write_file unchanged.
bool kit_flow_files(const std::string& dir, std::string* err) {
    const auto write = [&](const std::string& name, const std::vector<KitResource>& r) {
        return kit_write_file(dir + "/" + name, kit_flow_archive_file(r), err);
    };
    if (!write(KIT_PUBLISHER_ARCHIVE, kit_flow_publisher()) || !write(KIT_TITLE_ARCHIVE, kit_flow_title()) ||
        !write(KIT_NAME_ARCHIVE, kit_flow_name_pictures()) || !write(KIT_SMALL_CAR_ARCHIVE, kit_flow_small_pictures()))
        return false;
    // The entries are written in array order without sorting, so the table itself must be kept
    // highest first. The count has to follow the array's length.
    const std::string scores = kit_flow_scores_file(kit_default_scores, 8);
    if (!kit_write_file(dir + "/" + KIT_SCORES_FILE, std::vector<uint8_t>(scores.begin(), scores.end()), err))
        return false;
    for (int car = 0; car < KIT_CAR_COUNT; ++car) {
        const std::string name = kit_car_names[car];
        const std::string anim = kit_flow_anim_file(car);
        // File names use the car's full name, unlike the four-letter picture names: "Alpha" gives
        // "Alphasb.pes" and "Alpha.ss".
        if (!write(name + "sb.pes", kit_flow_showroom(car)) ||
            !kit_write_file(dir + "/" + name + ".ss", std::vector<uint8_t>(anim.begin(), anim.end()), err))
            return false;
    }
    return true;
}
