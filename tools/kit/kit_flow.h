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
// Car i's drive-away file ("%s.ss").
std::string kit_flow_anim_file(int car);
// A packed archive as the game folder holds it.
std::vector<uint8_t> kit_flow_archive_file(const std::vector<KitResource>& resources);
