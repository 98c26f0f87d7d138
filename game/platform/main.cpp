// vantora-enhanced: the game program's entry point and its start-up order.
#include <cstdio>

#include "enhanced/enhanced.h"
#include "platform/cli.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/platform.h"
#include "port/flow.h"

namespace {

constexpr const char* MAIN_BOX_TITLE = "Vantora";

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

    // The host sizes the window in 64 bits and refuses one that does not fit.
    if (!host_init(opt.game_dir, opt.window_scale)) return CLI_EXIT_FAILED;
    if (opt.fullscreen) host_set_fullscreen(true);

    gfx_set_output_scale(opt.output_scale);

    enh_init();
    if (!opt.frame_rate_given) host_set_frame_rate(CLI_DEFAULT_FRAME_RATE);

    const int status = game_main();
    host_shutdown();
    return status;
}
