// The game program's command line and the executable check of the start-up.
#include "platform/cli.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "amiga/amiga_opts.h"
#include "enhanced/enhanced.h"
#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/mem.h"

namespace {

// Turns the argument list into a CliParse and then loads the executable, without printing or
// exiting: the outcome goes back to the caller as a status and texts. cli_parse stores the values
// needed later in the options struct and passes the other settings straight to the host, key,
// Amiga and sprite-detail code, so a parse that fails can leave some of them changed. While go_on
// is true, the options can go on to cli_load_exe, which sets the game folder before it looks for
// the file and loads it.
constexpr size_t CLI_ERR_SIZE = 256;   // the loader's error text buffer
constexpr const char* CLI_DEFAULT_PROG = "vantora-enhanced";
// The version the game program and the launcher share (set by the build).
#ifndef VN_VERSION_TEXT
#define VN_VERSION_TEXT "1.2.0"
#endif

// fmt must hold exactly one %s. The first snprintf only measures, the second writes; a failed
// measurement (negative) gives an empty string.
std::string format(const char* fmt, const char* arg) {
    const int n = std::snprintf(nullptr, 0, fmt, arg);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    // The extra byte is the terminator, which lands on the one the string already keeps behind its
    // text.
    std::snprintf(s.data(), s.size() + 1, fmt, arg);
    return s;
}

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

std::string cli_usage(const char* prog) {
    return format(
        "usage: %s [--game-dir DIR] [--scale N] [--fullscreen] [--res-scale N] [--frame-rate FPS]\n"
        "          [--sprite-detail max|auto] [--bios-keys] [--keys NAME=CODE,...]\n"
        "          [--amiga all|intro,menu,dashboards,music,projection,sky,cliffs,traffic,cops,wide-roads,signs]\n"
        "          [--amiga-disk PATH] [--check]\n"
        "          [--headless] [--replay FILE] [--record FILE] [--trace]\n",
        prog ? prog : CLI_DEFAULT_PROG);
}

std::string cli_version_text() {
    return std::string(CLI_DEFAULT_PROG) + " " + VN_VERSION_TEXT + "\n";
}

// Null gives 0. "12x" gives 12, "x12" gives 0, and "-99999999999" stops at INT_MIN.
int cli_int(const char* s) {
    if (!s) return 0;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    long long v = 0;
    // The negative limit is one larger than the positive one, 2147483648 against 2147483647, so
    // INT_MIN itself can be read. The sign is applied in long long, where that value still fits.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > limit) v = limit;    // saturate; keeps v far from overflowing
    }
    return int(negative ? -v : v);
}

CliParse cli_parse(int argc, const char* const* argv) {
    CliParse r;
    const char* prog = argc > 0 && argv[0] ? argv[0] : CLI_DEFAULT_PROG;
    // Works on r by reference and returns a copy, so the options parsed before the error stay in
    // the result.
    auto usage_error = [&](std::string before) {
        r.go_on = false;
        r.exit_status = CLI_EXIT_USAGE;
        r.err_text = std::move(before) + cli_usage(prog);
        return r;
    };

    CliOptions& o = r.options;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Requests that answer and stop.
        if (is(a, "--help") || is(a, "-h")) {
            // exit_status keeps its default, CLI_EXIT_OK. Arguments further left have already been
            // handled and those further right are not looked at, so an unknown option after --help
            // goes unreported.
            r.go_on = false;
            r.out_text = cli_usage(prog);
            return r;
        }
        if (is(a, "--version")) {
            r.go_on = false;
            r.out_text = cli_version_text();
            return r;
        }
        // Options without a value.
        if (is(a, "--fullscreen")) {
            o.fullscreen = true;
            continue;
        }
        if (is(a, "--bios-keys")) {
            host_set_held_keys(false);
            continue;
        }
        if (is(a, "--check")) {
            o.check = true;
            continue;
        }
        if (is(a, "--headless")) {
            o.headless = true;
            continue;
        }
        if (is(a, "--trace")) {
            o.trace = true;
            continue;
        }
        // Each name listed here needs its own branch below: one without a branch would reach the
        // last else and replace the Amiga disk path.
        const bool takes_value = is(a, "--game-dir") || is(a, "--scale") || is(a, "--res-scale") ||
                                 is(a, "--frame-rate") || is(a, "--sprite-detail") ||
                                 is(a, "--keys") || is(a, "--amiga") || is(a, "--amiga-disk") ||
                                 is(a, "--replay") || is(a, "--record");
        if (!takes_value) return usage_error(format("unknown option: %s\n", a));
        if (i + 1 >= argc) return usage_error(format("missing value for %s\n", a));
        const char* v = argv[++i];    // taken verbatim, even when it begins with "--"
        if (is(a, "--game-dir")) {
            // The options hold pointers into argv, here and for the replay and record paths, so
            // argv must outlive them.
            o.game_dir = v;
        } else if (is(a, "--scale")) {
            o.window_scale = cli_int(v);
        } else if (is(a, "--res-scale")) {
            const int n = cli_int(v);
            // A value without digits reads as 0 and becomes 1; 12 becomes 8.
            o.output_scale = n < CLI_OUTPUT_SCALE_MIN   ? CLI_OUTPUT_SCALE_MIN
                             : n > CLI_OUTPUT_SCALE_MAX ? CLI_OUTPUT_SCALE_MAX
                                                        : n;
        } else if (is(a, "--frame-rate")) {
            const int fps = cli_int(v);
            o.frame_rate = fps < 0 ? 0 : fps;
            // Tells an explicit 60 from the default of 60.
            o.frame_rate_given = true;
            host_set_frame_rate(o.frame_rate);
        } else if (is(a, "--sprite-detail")) {
            if (is(v, "max")) {
                enh_sprite_detail_max = true;
            } else if (is(v, "auto")) {
                enh_sprite_detail_max = false;
            } else {
                return usage_error(format("bad --sprite-detail word: %s\n", v));
            }
        } else if (is(a, "--keys")) {
            if (!kb_parse(v)) return usage_error(format("bad --keys list: %s\n", v));
        } else if (is(a, "--amiga")) {
            if (!amiga_parse(v)) return usage_error(format("bad --amiga list: %s\n", v));
        } else if (is(a, "--replay")) {
            o.replay_path = v;
        } else if (is(a, "--record")) {
            o.record_path = v;
        } else {   // --amiga-disk
            amiga_disk = v;
        }
    }
    return r;
}

CliLoad cli_load_exe(const CliOptions& opt) {
    CliLoad r;
    // The file is looked for in any case; a missing one is named "<folder>/VNEGA.EXE".
    host_set_game_dir(opt.game_dir);
    char* found = host_game_path("VNEGA.EXE", true);
    // The found name is copied into the string before host_free releases it.
    const std::string path = found ? std::string(found) : std::string(opt.game_dir) + "/VNEGA.EXE";
    host_free(found);

    // Zeroed so that the message is an empty string if the loader fails without writing a text.
    char err[CLI_ERR_SIZE] = {};
    if (!mem_load_exe(path.c_str(), err, sizeof err)) {
        r.exit_status = CLI_EXIT_FAILED;
        r.message = err;
        return r;
    }
    if (opt.check) {
        char line[128];
        std::snprintf(line, sizeof line, "VNEGA.EXE ok: image %u bytes at %04X:0000, DGROUP %04X\n",
                      unsigned(mem_image_size), unsigned(MEM_LOAD_SEG), unsigned(MEM_DGROUP_SEG));
        r.exit_status = CLI_EXIT_OK;
        r.out_text = line;
    }
    return r;
}
