// The game program's command line: the options, the usage text, and the steps of
// the start-up that come before the window (loading and checking VNEGA.EXE).
// Everything here returns the texts it would print, so that a test can run it.
#pragma once

#include <string>

// Exit statuses of the game program.
constexpr int CLI_EXIT_OK = 0;
constexpr int CLI_EXIT_FAILED = 1;     // executable missing or wrong, or no window
constexpr int CLI_EXIT_USAGE = 2;
// 3: a fatal error while running; 4: a replay's wait timed out (replay.h).

constexpr int CLI_OUTPUT_SCALE_MIN = 1;
constexpr int CLI_OUTPUT_SCALE_MAX = 8;
constexpr int CLI_DEFAULT_FRAME_RATE = 60;

// The values the start-up keeps while it parses (the other options act at once).
struct CliOptions {
    const char* game_dir = "Game";     // the argument itself, not copied
    int window_scale = 3;
    int output_scale = 4;              // already clamped to 1..8
    bool fullscreen = false;
    bool frame_rate_given = false;
    int frame_rate = CLI_DEFAULT_FRAME_RATE;   // what --frame-rate handed to the host
    bool check = false;
    bool headless = false;             // no window, no sound device, virtual clock
    bool trace = false;                // the flow's events on standard output
    const char* replay_path = nullptr; // the script the input comes from
    const char* record_path = nullptr; // where the run's key events are written
};

struct CliParse {
    bool go_on = true;           // false: stop with exit_status
    int exit_status = CLI_EXIT_OK;
    std::string out_text;        // for standard output (--help, --version)
    std::string err_text;        // for standard error
    CliOptions options;
};

// The usage text with the program's name.
std::string cli_usage(const char* prog);
// "vantora-enhanced 1.2.0\n": the program's name and version, for --version.
std::string cli_version_text();
// Parses argv[1..argc-1] left to right. --help, -h and --version stop at once with
// their text on standard output and status 0. An unknown option or a missing
// value is named on one line before the usage text. Options that act at once (--frame-rate,
// --bios-keys, --keys, --amiga, --amiga-disk, --sprite-detail) have acted when it
// returns, also those before a usage error. kb_init must have run before.
CliParse cli_parse(int argc, const char* const* argv);

// A decimal integer the C way (leading blanks, a sign, digits up to the first
// other character, 0 without digits), saturating at the ends of int.
int cli_int(const char* s);

struct CliLoad {
    int exit_status = -1;        // -1: go on and open the host
    std::string out_text;        // for standard output (--check)
    std::string message;         // the loader's error text (no line feed)
};
// Finds VNEGA.EXE in the game folder (any case), loads and checks it. With --check,
// a good executable gives the one line for standard output and status 0.
CliLoad cli_load_exe(const CliOptions& opt);
