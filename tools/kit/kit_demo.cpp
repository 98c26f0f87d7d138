// The demo game folder: every contributor's items and files.
#include "kit/kit.h"
#include "kit/kit_flow.h"
#include "kit/kit_gfx.h"
#include "kit/kit_input.h"
#include "kit/kit_mem.h"
#include "kit/kit_res.h"
#include "kit/kit_scene.h"
#include "kit/kit_sim.h"
#include "kit/kit_stage.h"

#include <filesystem>

// Each area of the game adds one line here (its items and files live in kit_<area>.cpp).
const KitContributor kit_contributors[] = {
    {"mem", kit_mem_items, nullptr},
    {"gfx", kit_gfx_items, nullptr},
    {"res", kit_res_items, kit_res_files},
    {"input", kit_input_items, nullptr},
    {"sim", kit_sim_items, kit_sim_files},
    {"scene", kit_scene_items, kit_scene_files},
    {"flow", kit_flow_items, kit_flow_files},
    {"stage", kit_stage_items, kit_stage_files},
    {nullptr, nullptr, nullptr},
};

// Pairs a fuzz target's name with the function that supplies its seeds. The null row marks the
// end, so new rows go above it.
const KitFuzzSeeds kit_fuzz_seeds[] = {
    {"fuzz_mem_load_exe", kit_mem_fuzz_seeds},
    {"fuzz_load_archive", kit_res_seeds_load_archive},
    {"fuzz_decoders", kit_res_seeds_decoders},
    {nullptr, nullptr},
};

KitModule kit_demo_module() {
    KitModule m;
    // The null name ends the walk. Items are appended in table order, and a contributor without an
    // items function is skipped.
    for (const KitContributor* c = kit_contributors; c->name; ++c)
        if (c->items) c->items(m);
    return m;
}

bool kit_write_demo(const std::string& dir, std::string* err) {
    std::error_code ec;
    // An existing directory is not an error, so the demo can be written again into the same
    // folder.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        if (err) *err = "cannot make " + dir + ": " + ec.message();
        return false;
    }
    KitModule m = kit_demo_module();
    // Checked before assembly, so a clash between contributors stops the run before any game file
    // is written.
    if (!kit_check(m, err)) return false;
    std::vector<uint8_t> exe = kit_exe_build(kit_module_bytes(m), m.relocs, KitExeOptions{});
    if (!kit_write_file(dir + "/VNEGA.EXE", exe, err)) return false;
    for (const KitContributor* c = kit_contributors; c->name; ++c)
        if (c->files && !c->files(dir, err)) return false;
    return true;
}
