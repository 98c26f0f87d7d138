// The host (early form: the fatal path and game-file lookup only).
#include "platform/host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

static std::string g_game_dir = ".";

const char* host_game_dir() { return g_game_dir.c_str(); }

char* host_game_path(const char* name, bool keep_if_missing) {
    std::string path = g_game_dir + "/" + name;
    if (plat_path_exists(path.c_str())) return strdup(path.c_str());
    std::vector<std::string> names;
    if (plat_list_dir(g_game_dir.c_str(), &names)) {
        for (const std::string& n : names)
            if (strcasecmp(n.c_str(), name) == 0) return strdup((g_game_dir + "/" + n).c_str());
    }
    return keep_if_missing ? strdup(path.c_str()) : nullptr;
}

void host_free(char* path) { std::free(path); }

void host_fatal(const char* fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "fatal: %s\n", text);
    std::exit(3);
}

// Early stand-ins until the pump lands.
void host_set_game_dir(const char* dir) { g_game_dir = dir ? dir : "."; }
void host_speaker(uint16_t, bool) {}
void host_set_frame_source(HostFrameSource, int, int) {}
void host_pump() {}
uint64_t host_time_ns() { return plat_monotonic_ns(); }
