// vantora-enhanced: the game program's entry point and its start-up order.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "enhanced/enhanced.h"
#include "platform/cli.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/platform.h"
#include "platform/platform_headless.h"
#include "platform/replay.h"
#include "port/flow.h"

namespace {

constexpr const char* MAIN_BOX_TITLE = "Vantora";

// The variables that change what a run does, named in a recording's header.
constexpr const char* MAIN_RUN_VARIABLES[] = {"VN_ENH_STAGE", "VN_ENH_UNIT", "VN_ENH_DEMO",
                                              "VN_ENH_CAR", "VN_ENH_THREADS"};

bool read_file(const char* path, std::string* text) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream s;
    s << f.rdbuf();
    *text = s.str();
    return !f.bad();
}

// The recording's header: the options a replay needs, without those of the
// recording and the trace, with the game folder and the frame rate always named,
// and the variables that change the run.
std::string record_header(int argc, char** argv, const CliOptions& opt) {
    std::string h = "recorded with:";
    bool dir_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--record" || a == "--replay") {
            ++i;
            continue;
        }
        if (a == "--trace") continue;
        if (a == "--game-dir") dir_given = true;
        h += " " + a;
    }
    if (!dir_given) h += std::string(" --game-dir ") + opt.game_dir;
    if (!opt.frame_rate_given) h += " --frame-rate " + std::to_string(CLI_DEFAULT_FRAME_RATE);
    for (const char* name : MAIN_RUN_VARIABLES)
        if (const char* value = std::getenv(name)) h += std::string(" ") + name + "=" + value;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    plat_select(plat_backend_named("sdl2"));

    // The bindings exist before the options, so that --keys edits the defaults.
    kb_init(KB_SET_DOS);

    const CliParse parsed = cli_parse(argc, argv);
    if (!parsed.go_on) {
        std::fputs(parsed.out_text.c_str(), stdout);
        std::fputs(parsed.err_text.c_str(), stderr);
        return parsed.exit_status;
    }
    const CliOptions& opt = parsed.options;

    // A headless run has no window, so no message box either.
    if (opt.headless) {
        plat_select(plat_headless());
        headless_set_capture(false);
    }
    ReplayScript script;
    if (opt.replay_path) {
        std::string text;
        if (!read_file(opt.replay_path, &text)) {
            std::fprintf(stderr, "replay: cannot read %s\n", opt.replay_path);
            return CLI_EXIT_USAGE;
        }
        script = replay_parse(text);
        if (!script.ok()) {
            std::fprintf(stderr, "%s\n", script.error.c_str());
            return CLI_EXIT_USAGE;
        }
    }

    const CliLoad load = cli_load_exe(opt);
    if (load.exit_status == CLI_EXIT_FAILED) {
        std::fprintf(stderr, "%s\n", load.message.c_str());
        if (!opt.check)
            plat().message_box(MAIN_BOX_TITLE, load.message.c_str(), false);
        return load.exit_status;
    }
    if (load.exit_status >= 0) {   // --check: the host is never opened
        std::fputs(load.out_text.c_str(), stdout);
        return load.exit_status;
    }

    // With a window, a replay's keys come in front of the platform's events.
    if (opt.replay_path && !opt.headless) plat_select(replay_input_backend(plat_backend()));
    if (opt.record_path) {
        std::string err;
        if (!replay_record_open(opt.record_path, record_header(argc, argv, opt), &err)) {
            std::fprintf(stderr, "record: %s\n", err.c_str());
            return CLI_EXIT_USAGE;
        }
        std::atexit(replay_record_close);
    }

    // The host sizes the window in 64 bits and refuses one that does not fit.
    if (!host_init(opt.game_dir, opt.window_scale)) return CLI_EXIT_FAILED;
    if (opt.fullscreen) host_set_fullscreen(true);

    gfx_set_output_scale(opt.output_scale);

    enh_init();
    if (!opt.frame_rate_given) host_set_frame_rate(CLI_DEFAULT_FRAME_RATE);

    replay_set_trace(opt.trace);
    if (opt.replay_path) replay_play(script.cmds, opt.headless ? ReplayInput::headless : ReplayInput::wrapped);

    const int status = game_main();
    host_shutdown();
    return status;
}
