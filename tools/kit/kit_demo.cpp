// The demo game folder: every contributor's items and files.
#include "kit/kit.h"
#include "kit/kit_mem.h"

#include <filesystem>

// Each area of the game adds one line here (its items and files live in kit_<area>.cpp).
const KitContributor kit_contributors[] = {
    {"mem", kit_mem_items, nullptr},
    {nullptr, nullptr, nullptr},
};

const KitFuzzSeeds kit_fuzz_seeds[] = {
    {"fuzz_mem_load_exe", kit_mem_fuzz_seeds},
    {nullptr, nullptr},
};

KitModule kit_demo_module() {
    KitModule m;
    for (const KitContributor* c = kit_contributors; c->name; ++c)
        if (c->items) c->items(m);
    return m;
}

bool kit_write_demo(const std::string& dir, std::string* err) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        if (err) *err = "cannot make " + dir + ": " + ec.message();
        return false;
    }
    KitModule m = kit_demo_module();
    if (!kit_check(m, err)) return false;
    std::vector<uint8_t> exe = kit_exe_build(kit_module_bytes(m), m.relocs, KitExeOptions{});
    if (!kit_write_file(dir + "/VNEGA.EXE", exe, err)) return false;
    for (const KitContributor* c = kit_contributors; c->name; ++c)
        if (c->files && !c->files(dir, err)) return false;
    return true;
}
