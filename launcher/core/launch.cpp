/*
 * Turns the settings into a running game in three steps. launch_record copies what the game needs
 * and resolves the paths, launch_args spells the record as arguments, and launch_start checks the
 * program file and hands it with the arguments to the ChildRun. An empty keys or amiga text in the
 * record means its option is left out.
 */
#include "core/launch.h"

#include <unistd.h>

#include "core/keys.h"
#include "core/paths.h"

std::string launch_amiga_list(const std::array<bool, FEATURE_COUNT>& on) {
    std::string out;
    for (int i = 0; i < FEATURE_COUNT; ++i) {
        if (!on[i]) continue;
        // The comma goes in before each word but the first: features 0 and 2 alone give
        // "intro,dashboards".
        if (!out.empty()) out += ',';
        out += features[i].word;
    }
    return out;
}

LaunchRecord launch_record(const Settings& s, const std::string& launcher_folder) {
    LaunchRecord r;
    r.program = path_resolve(s.program, launcher_folder);
    r.game_folder = path_resolve(s.game_folder, launcher_folder);
    r.scale = s.scale;
    r.fullscreen = s.fullscreen;
    r.bios_keys = s.bios_keys;
    r.resolution = s.resolution;
    r.sprite_detail_max = s.sprite_detail_max;
    r.frame_rate = s.frame_rate;
    r.keys = keys::keys_list(s.keys);
    // For the PC version amiga stays empty whatever features are set, so none of them reaches the
    // game.
    if (s.amiga_version) {
        r.amiga = launch_amiga_list(s.features);
        r.amiga_disk = path_resolve(s.amiga_disk, launcher_folder);
    }
    return r;
}

std::vector<std::string> launch_args(const LaunchRecord& r) {
    std::vector<std::string> a{r.program,
                               "--game-dir",
                               r.game_folder,
                               "--scale",
                               std::to_string(r.scale),
                               "--res-scale",
                               std::to_string(r.resolution),
                               "--sprite-detail",
                               r.sprite_detail_max ? "max" : "auto",
                               "--frame-rate",
                               std::to_string(r.frame_rate)};
    if (r.fullscreen) a.push_back("--fullscreen");
    if (r.bios_keys) a.push_back("--bios-keys");
    if (!r.keys.empty()) {
        a.push_back("--keys");
        a.push_back(r.keys);
    }
    // Also empty when the Amiga version has no feature on; the disk folder isn't passed then
    // either.
    if (!r.amiga.empty()) {
        a.push_back("--amiga");
        a.push_back(r.amiga);
        a.push_back("--amiga-disk");
        a.push_back(r.amiga_disk);
    }
    return a;
}

bool launch_start(const LaunchRecord& r, ChildRun& run, std::string* error) {
    // Tested first so that a missing program gets its own message instead of the reason from
    // run.start.
    if (!path_is_file(r.program)) {
        *error = "The game's program isn't there:\n\n" + r.program;
        return false;
    }
    std::string reason;
    if (!run.start(r.program, launch_args(r), path_parent(r.program), false, STDERR_FILENO,
                   &reason)) {
        *error = "Couldn't start " + path_file_name(r.program) + ".\n\n" + reason;
        return false;
    }
    return true;
}
