// The demo game's stage run and results: the names of the three road archives,
// the results archive with its background and stage pictures, the comments of
// the results screen, and the pictures the stage draws itself (the cockpit
// shown at the start of a stage and the game-over sign).
#pragma once

#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_codec.h"
#include "kit/kit_shape.h"

void kit_stage_items(KitModule& m);
// The results archive.
bool kit_stage_files(const std::string& dir, std::string* err);

// The second results archive: its file name, and the names of its pictures.
constexpr const char* KIT_RESULTS_ARCHIVE = "RES.PES";
constexpr const char* KIT_RESULTS_BACKGROUND = "rbkg";
// The results picture P1, looked up in each car's showroom archive.
constexpr const char* KIT_RESULTS_CAR_PICTURE = "rcar";
// Stage s's results picture is "rst" followed by the digit s.
std::string kit_results_stage_picture_name(int stage);
std::vector<KitResource> kit_results_archive_resources();

// The comments of the results screen: five speed classes (fastest first), three
// comments each, two lines per comment; three closing comments; the last line.
struct KitComment {
    const char* first;
    const char* second;
};
extern const KitComment kit_results_comments[5][3];
extern const char* const kit_results_closing[3];
extern const char* const kit_results_last_line;

// The pictures the stage run draws itself, as shapes for the archives that
// carry them: the cockpit at the start of a stage (two shapes, in the car's
// archive) and the game-over sign with its mask (in the first road archive).
KitPicture kit_stage_cockpit_picture(int car);
KitPicture kit_stage_roof_picture(int car);
KitPicture kit_stage_game_over_picture();
constexpr const char* KIT_COCKPIT_NAME = "cpit";
constexpr const char* KIT_ROOF_NAME = "roof";
constexpr const char* KIT_GAME_OVER_NAME = "gmov";
constexpr const char* KIT_GAME_OVER_MASK_NAME = "gmom";
// Their resources: the two cockpit shapes of a car, and the sign with its mask.
std::vector<KitResource> kit_stage_car_resources(int car);
std::vector<KitResource> kit_stage_road_resources();
// Screen places of these pictures.
constexpr int KIT_COCKPIT_Y = 111;
constexpr int KIT_GAME_OVER_X = 64;
constexpr int KIT_GAME_OVER_Y = 36;
