// The flow's part of the demo game: its texts and file names in DGROUP, the
// intro archives, each car's showroom archive and drive-away file, and the
// name-entry and small-car archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_codec.h"

void kit_flow_items(KitModule& m);
bool kit_flow_files(const std::string& dir, std::string* err);

// The archives' file names and contents (resources before packing).
constexpr const char* KIT_PUBLISHER_ARCHIVE = "PUBLISH.PES";
constexpr const char* KIT_TITLE_ARCHIVE = "TITLE.PES";
constexpr const char* KIT_NAME_ARCHIVE = "NAMES.PES";
constexpr const char* KIT_SMALL_CAR_ARCHIVE = "SMALLCAR.PES";
constexpr const char* KIT_SCORES_FILE = "HISCORES.TXT";
std::vector<KitResource> kit_flow_publisher();
std::vector<KitResource> kit_flow_title();
std::vector<KitResource> kit_flow_showroom(int car);
std::vector<KitResource> kit_flow_name_pictures();
std::vector<KitResource> kit_flow_small_pictures();

// The high-score table the demo game starts with: eight invented drivers, each
// a data line ("%-20s%-20s%ld", name, car, score) and a check line (the
// line's CRC-8, polynomial 0xB8 reflected, started at its position, in hex).
struct KitScoreEntry {
    const char* name;
    const char* car;
    long score;
};
extern const KitScoreEntry kit_default_scores[8];
std::string kit_flow_scores_file(const KitScoreEntry* entries, int count);
// Car i's drive-away file ("%s.ss").
std::string kit_flow_anim_file(int car);
// A packed archive as the game folder holds it.
std::vector<uint8_t> kit_flow_archive_file(const std::vector<KitResource>& resources);
