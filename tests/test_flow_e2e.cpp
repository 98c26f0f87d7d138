// The game flow over the demo game folder, headless: the intro runs out, the
// high scores and credits follow, the demo picks cars in the showroom until a
// key takes over, a car drives away, a run scores, the name is typed, the
// play-again menu is left with Esc and the quit question answered Y. Every
// screen is saved as a PNG file (tests/out/flow_e2e) to be looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/mem.h"
#include "platform/platform_headless.h"
#include "png_write.h"
#include "port/flow.h"

namespace fs = std::filesystem;

namespace {

struct Event {
    uint64_t tick;
    int key;                 // a scan code to press and release, or 0
    std::string shot;        // a picture to save, or ""
};

std::vector<Event> g_events;
size_t g_next = 0;
fs::path g_out;
std::vector<std::string> g_saved;
std::set<size_t> g_colours;

void schedule(uint64_t from_now, int key, const std::string& shot = "") {
    g_events.push_back({host_ticks_run() + from_now, key, shot});
}

void save_shot(const std::string& name) {
    std::vector<uint32_t> px(size_t(GFX_W) * GFX_H);
    gfx_set_output_scale(1);
    ega.dirty = 1;
    gfx_compose(px.data());
    std::set<uint32_t> colours(px.begin(), px.end());
    g_colours.insert(colours.size());
    ASSERT_TRUE(write_png((g_out / (name + ".png")).string(), px, GFX_W, GFX_H));
    g_saved.push_back(name);
}

void pump_hook() {
    const uint64_t now = host_ticks_run();
    while (g_next < g_events.size() && g_events[g_next].tick <= now) {
        const Event e = g_events[g_next++];
        if (e.key) {
            headless_key(e.key, true);
            headless_key(e.key, false);
        }
        if (!e.shot.empty()) save_shot(e.shot);
    }
}

void sort_events() {
    std::stable_sort(g_events.begin() + std::ptrdiff_t(g_next), g_events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
}

int g_selects = 0;

int scripted_car_select() {
    ++g_selects;
    // The demo steps through the cars; Up takes over, Enter chooses.
    schedule(60, 0, "showroom_first");
    schedule(500, 0, "showroom_scrolling");
    schedule(700, PSC_UP);
    schedule(1100, 0, "showroom_player");
    schedule(1300, PSC_RETURN);
    schedule(1450, 0, "drive_away_lights");
    schedule(1850, 0, "drive_away_moving");
    sort_events();
    return car_select();
}

int scripted_run_game() {
    dg_wd(DG_SCORE, 104321);   // above the demo table's best
    schedule(150, 0, "name_entry");
    schedule(200, PSC_A);
    schedule(210, PSC_C);
    schedule(220, PSC_E);
    schedule(260, 0, "name_typed");
    schedule(300, PSC_RETURN);
    schedule(400, 0, "scores_after_run");
    schedule(500, PSC_SPACE);
    schedule(600, 0, "play_again");
    schedule(700, PSC_ESCAPE);
    schedule(800, 0, "quit_question");
    schedule(900, PSC_Y);
    sort_events();
    return 0;
}

}  // namespace

TEST(FlowE2E, EveryScreenOfTheDemoGame) {
    const fs::path dir = fs::temp_directory_path() / ("vn_flow_e2e_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string err;
    ASSERT_TRUE(kit_write_demo(dir.string(), &err)) << err;
    g_out = fs::path(VN_TEST_OUT) / "flow_e2e";
    fs::create_directories(g_out);

    char msg[256];
    ASSERT_TRUE(mem_load_exe((dir / "VNEGA.EXE").c_str(), msg, sizeof msg)) << msg;
    headless_reset();
    plat_select(plat_headless());
    kb_init(KB_SET_DOS);
    ASSERT_TRUE(host_init(dir.c_str(), 1));
    host_set_frame_rate(0);
    gfx_set_output_scale(1);
    host_set_pump_hook(pump_hook);

    flow_setup();
    flow_screens.car_select = scripted_car_select;
    flow_screens.run_game = scripted_run_game;

    // The intro as its scenes' timings give it, then the table and the credits.
    for (const auto& [tick, name] : std::vector<std::pair<uint64_t, const char*>>{
             {6, "publisher_dissolve"}, {50, "publisher_slide"}, {150, "publisher"},
             {420, "title_car_appearing"}, {800, "title_car_lights"}, {930, "title_car_driving"},
             {1130, "logo_falling"}, {1450, "logo_bouncing"}, {2000, "logo_settled"},
             {3000, "high_scores_demo"}, {5000, "credits"}})
        schedule(tick, 0, name);
    sort_events();

    EXPECT_EQ(flow_loop(), 0);
    host_shutdown();

    EXPECT_EQ(g_selects, 1);
    EXPECT_EQ(g_saved.size(), 21u);
    for (size_t n : g_colours) EXPECT_GT(n, 1u) << "a blank screen";
    std::ifstream scores(dir / "HISCORES.TXT", std::ios::binary);
    std::string first;
    std::getline(scores, first);
    EXPECT_EQ(first.substr(0, 4), "ace ") << first;
    fs::remove_all(dir);
}
