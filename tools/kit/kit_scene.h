// The demo game's road scene: the projection and drawing tables, the five
// shape name lists, the three road archives and each car's archive, and the
// cockpit's screen geometry. The pictures themselves are drawn in kit_art_*.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_codec.h"

void kit_scene_items(KitModule& m);
// The three road archives and each car's archive.
bool kit_scene_files(const std::string& dir, std::string* err);

// ---- Projection -------------------------------------------------------------
constexpr int KIT_SEGMENTS = 39;            // segments 1-39 of the walk
constexpr int KIT_SINE_WORDS = 91;          // S[a], a = 0-90
constexpr int KIT_PROJ_VALUES = 46;         // value words at even offsets 0-90
constexpr int KIT_PROJ_THRESHOLDS = 47;     // threshold words at even offsets 0-92
constexpr int KIT_PROJ_LOW_START = 48;      // the low range's search starts here (offset)

// R[0], the car's own row in each view: never projected but compared with the
// first segment's row, so the image holds a row that no segment reaches.
constexpr uint16_t KIT_DG_MAIN_ROW0 = 0x1B73;
constexpr uint16_t KIT_DG_MIRROR_ROW0 = 0x1E7F;
constexpr uint8_t KIT_NO_ROW = 0xFF;

struct KitProjection {
    std::vector<int> distance;      // index k = 1..39 (entry 0 unused)
    std::vector<int> half_width;    // index k = 1..39, screen units x 4
    std::vector<int> sine;          // S[a]
    std::vector<int> values;        // 46 words
    std::vector<int> thresholds;    // 47 words; thresholds[0] is values[45]
    int main_centre_x4 = 0, main_horizon = 0;
    int mirror_centre_x4 = 0, mirror_horizon = 0;
};
const KitProjection& kit_scene_projection();

// ---- Drawing tables -----------------------------------------------------------
struct KitDrawTables {
    std::vector<uint8_t> left_masks, right_masks, dash_masks;   // 8 bytes each
    std::vector<uint16_t> decals;                                // 16 words
    std::vector<uint8_t> main_levels, mirror_levels;             // 40 bytes each
    std::vector<uint8_t> marker_dx, marker_dy;                   // 60 and 61 bytes
    std::string finish_text, finish_text_last;
};
const KitDrawTables& kit_scene_draw_tables();
// The wheel marker's save shape (48 bytes: header and four 2 x 4 planes).
std::vector<uint8_t> kit_scene_save_shape();

// ---- Shape lists and archives --------------------------------------------------
constexpr int KIT_SHAPE_LISTS = 5;
// The list's names in order (four characters each; names repeat).
const std::vector<std::string>& kit_shape_list(int list);
// Road archive i (0-2): its file name and resources.
extern const char* const kit_road_archive_files[3];
std::vector<KitResource> kit_road_archive_resources(int archive);
// Car c's archive "%s.pes" (resources for lists 4 and 5).
std::vector<KitResource> kit_car_archive_resources(int car);

// ---- Cockpit geometry (screen coordinates) ----------------------------------------
struct KitRect {
    int x = 0, y = 0, w = 0, h = 0;   // pixels
    bool overlaps(const KitRect& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};
struct KitCockpit {
    bool needles = false;           // the needle dashboard (else digits and bars)
    int marker_x = 0, marker_y = 0; // wheel marker at rest (top of the rim)
    int wheel_x = 0, wheel_y = 0, wheel_r = 0;   // the wheel's centre and rim radius
    int speed_pivot_x = 0, speed_pivot_y = 0;
    int rpm_pivot_x = 0, rpm_pivot_y = 0;
    int needle_len = 0;
    int dial_first_mph = 0, dial_full_mph = 0, dial_full_rpm = 0;
    KitRect instruments;            // the instrument buffer
    KitRect gearbox;                // the gear-box buffer
    KitRect radar;                  // the radar detector
    KitRect wheel;                  // the turned-wheel pictures
    KitRect marker_path;            // every save-under rectangle of the marker
    int gate_origin_x = 0, gate_origin_y = 0;   // gear-box pixel of stick position (0, 0)
};
const KitCockpit& kit_scene_cockpit(int car);
// A needle tip word (low byte x, high byte y) at fraction f (0-1) of a dial that
// sweeps 270 degrees clockwise from the lower left.
uint16_t kit_scene_dial_tip(int pivot_x, int pivot_y, int len, double f);
