#include "core/launch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

#include "core/keys.h"
#include "core/paths.h"

extern char** environ;

namespace {

std::vector<pid_t> children;

}   // namespace

std::string launch_amiga_list(const std::array<bool, FEATURE_COUNT>& on) {
    std::string out;
    for (int i = 0; i < FEATURE_COUNT; ++i) {
        if (!on[i]) continue;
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
    if (!r.amiga.empty()) {
        a.push_back("--amiga");
        a.push_back(r.amiga);
        a.push_back("--amiga-disk");
        a.push_back(r.amiga_disk);
    }
    return a;
}

bool spawn_program(const std::string& path, const std::vector<std::string>& argv,
                   const std::string& cwd, pid_t* pid, std::string* reason) {
    std::vector<char*> args;
    for (const std::string& s : argv) args.push_back(const_cast<char*>(s.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The game starts with no blocked signals and the default actions, whatever the
    // toolkit set up in the launcher.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    int err = posix_spawn(&child, path.c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        *reason = std::strerror(err);
        return false;
    }
    children.push_back(child);
    if (pid) *pid = child;
    return true;
}

bool launch_start(const LaunchRecord& r, std::string* error, pid_t* pid_out) {
    if (!path_is_file(r.program)) {
        *error = "The game's program isn't there:\n\n" + r.program;
        return false;
    }
    std::string reason;
    if (!spawn_program(r.program, launch_args(r), path_parent(r.program), pid_out, &reason)) {
        *error = "Couldn't start " + path_file_name(r.program) + ".\n\n" + reason;
        return false;
    }
    return true;
}

int spawn_reap() {
    int reaped = 0;
    for (auto it = children.begin(); it != children.end();) {
        int status = 0;
        pid_t got = waitpid(*it, &status, WNOHANG);
        if (got == *it || (got < 0 && errno == ECHILD)) {
            it = children.erase(it);
            ++reaped;
        } else {
            ++it;
        }
    }
    return reaped;
}

int spawn_running() { return int(children.size()); }
