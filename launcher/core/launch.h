// The launch record, the game's argument vector and the start of the game.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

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
// search. False with the message for the player in *error.
bool launch_start(const LaunchRecord& r, std::string* error, pid_t* pid_out = nullptr);
// Starts path with argv in folder cwd: the system's reason in *reason on failure.
bool spawn_program(const std::string& path, const std::vector<std::string>& argv,
                   const std::string& cwd, pid_t* pid, std::string* reason);
// Reaps the children that have ended (only those this module started); returns how many.
int spawn_reap();
// Children started and not yet reaped.
int spawn_running();
