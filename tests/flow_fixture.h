// Test helpers for the game flow: the demo game's folder and the headless host
// over it, keys pressed at given ticks, and fatal errors caught as exceptions.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_flow.h"
#include "kit/kit_res.h"
#include "kit/kit_sim.h"
#include "kit_fixture.h"
#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/platform_headless.h"
#include "platform/res.h"
#include "port/flow.h"

namespace fs = std::filesystem;


struct FatalThrown {
    std::string text;
};
[[noreturn]] inline void throw_fatal(const char* text) { throw FatalThrown{text}; }

inline std::string fatal_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const FatalThrown& e) {
        return e.text;
    }
    return "(no fatal)";
}

// Keys pressed at given ticks, through the pump.
struct KeyAt {
    uint64_t tick;
    int scancode;
};
inline std::vector<KeyAt> g_keys;
inline size_t g_key_next = 0;
inline void key_hook() {
    while (g_key_next < g_keys.size() && g_keys[g_key_next].tick <= host_ticks_run()) {
        headless_key(g_keys[g_key_next].scancode, true);
        headless_key(g_keys[g_key_next].scancode, false);
        ++g_key_next;
    }
}
// Presses the keys one after the other, `gap` ticks apart, starting `first` ticks from now.
inline void press(const std::vector<int>& scancodes, uint64_t first, uint64_t gap) {
    g_keys.clear();
    g_key_next = 0;
    for (size_t i = 0; i < scancodes.size(); ++i)
        g_keys.push_back({host_ticks_run() + first + gap * i, scancodes[i]});
}

// The demo game's folder (VNEGA.EXE's module in mem, the sound archive, the
// car list and the car records; the flow's archives on request), the headless
// host over it, and the flow's set-up.
class Flow : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("vn_flow_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::string err;
        ASSERT_TRUE(kit_res_files(dir_.string(), &err)) << err;
        ASSERT_TRUE(kit_sim_files(dir_.string(), &err)) << err;
        test_load_kit_module();
        headless_reset();
        plat_select(plat_headless());
        kb_init(KB_SET_DOS);
        ASSERT_TRUE(host_init(dir_.c_str(), 1));
        host_set_frame_rate(0);
        host_set_pump_hook(key_hook);
        g_keys.clear();
        g_key_next = 0;
        res_set_fatal_handler(throw_fatal);
    }
    void TearDown() override {
        res_set_fatal_handler(nullptr);
        flow_screens = flow_screens_real();
        host_shutdown();
        fs::remove_all(dir_);
    }
    void write(const std::string& name, const std::string& text) {
        std::string err;
        ASSERT_TRUE(kit_write_file((dir_ / name).string(), std::vector<uint8_t>(text.begin(), text.end()), &err));
    }
    void flow_files() {
        std::string err;
        ASSERT_TRUE(kit_flow_files(dir_.string(), &err)) << err;
    }
    std::vector<std::string> car_names() {
        std::vector<std::string> v;
        for (int i = 0; i < int(dg_rw(DG_CAR_LIST_COUNT)); ++i) {
            char n[64];
            flow_car_name(i, n, sizeof n);
            v.push_back(n);
        }
        return v;
    }
    fs::path dir_;
};

