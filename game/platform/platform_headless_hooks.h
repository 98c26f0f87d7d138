// The headless backend's switches and records that a test harness reaches
// (the test-support library under tests/support): what the backend was asked
// to do, refusals on demand and the machine's shape. A headless run leaves them
// as headless_reset() sets them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct HeadlessMessageBox {
    std::string title, text;
    bool with_parent = false;
};

// What the backend was asked to do.
struct HeadlessState {
    bool video = false, audio = false, gamepad_sub = false;
    bool window = false;
    std::string title;
    int window_w = 0, window_h = 0;
    int icon_w = 0, icon_h = 0;        // the window icon last set
    std::vector<uint32_t> icon;        // its pixels, 0xAARRGGBB
    bool vsync = false;
    bool fullscreen = false;
    int fullscreen_calls = 0;
    bool text_input = true;
    int texture_w = 0, texture_h = 0;
    int textures_created = 0;
    PlatScale scale = PlatScale::nearest;
    int logical_w = 0, logical_h = 0;
    int uploads = 0;
    int64_t gamepad_open_id = -1;     // instance id of the open gamepad, -1 none
    int threads_started = 0;
};

enum class HeadlessFail : int { video, window, audio, gamepad, texture, threads, sem, count };

struct HeadlessHooks {
    HeadlessState st;
    bool fail[int(HeadlessFail::count)] = {};     // the calls that are refused
    int cpu_count = 4;
    bool scale_refused[3] = {false, false, true};   // by PlatScale; pixel_art as in SDL2
    std::vector<HeadlessMessageBox> boxes;
    uint64_t slept_ns = 0;                        // total asked for by sleep_ns
};

HeadlessHooks& headless_hooks();
