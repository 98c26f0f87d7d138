// The demo game's results screen: the results archive with its background
// and stage pictures, the names of its pictures, and the comments by average
// speed. (The road archives, the cockpit drawn at stage start and the
// game-over sign are the road scene's, in kit_scene.)
#pragma once

#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_codec.h"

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
