// The launch record, the game's argument vector and the start of the game.
#pragma once

#include <string>
#include <vector>

#include "core/child.h"
#include "core/settings.h"

struct LaunchRecord {
    std::string program;
    std::string game_folder;
    int scale = SCALE_DEFAULT;
    bool fullscreen = false;
    bool bios_keys = false;
    int resolution = RESOLUTION_DEFAULT;
    bool sprite_detail_max = true;
    int frame_rate = FRAME_RATE_DEFAULT;
    std::string keys;
    std::string amiga;
    std::string amiga_disk;
};

// The checked features' option words in table order, joined by commas.
std::string launch_amiga_list(const std::array<bool, FEATURE_COUNT>& on);
// The record for Play; paths made absolute against the launcher's folder.
LaunchRecord launch_record(const Settings& s, const std::string& launcher_folder);
// The argument vector, the program first.
std::vector<std::string> launch_args(const LaunchRecord& r);

// Starts the program with args in the program's folder, without a shell or a PATH
// search, as run: its standard error is captured and passed on to the launcher's.
// False with the message for the player in *error.
bool launch_start(const LaunchRecord& r, ChildRun& run, std::string* error);
