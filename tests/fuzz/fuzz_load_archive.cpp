// Fuzz target: the archive loaders over a kit-made game folder. Each input is
// written as a game file and loaded as a packed and as a raw archive; a fatal
// ends the load (through a throwing handler). Nothing outside the cache area
// and the resource manager's own DGROUP places may change.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "kit/kit.h"
#include "platform/host.h"
#include "platform/mem.h"
#include "platform/res.h"

namespace {

struct Fatal {};
[[noreturn]] void on_fatal(const char*) { throw Fatal{}; }

std::string g_file;
std::vector<uint8_t> g_module;

// The resource manager's own places in DGROUP: cache variables, table and buffer slots.
constexpr uint32_t OWN_START = MEM_DGROUP_BASE + DG_CACHE_BASE_COPY;
constexpr uint32_t OWN_END = MEM_DGROUP_BASE + DG_BUF_SLOTS + 4 * RES_BUF_SLOTS;   // 0x7F3E

void reset() {
    std::memcpy(mem + 0x10000, g_module.data(), g_module.size());
    mem_init();
}

bool image_intact() {
    const uint8_t* m = g_module.data();
    const uint32_t end = 0x10000 + uint32_t(g_module.size());
    return std::memcmp(mem + 0x10000, m, OWN_START - 0x10000) == 0 &&
           std::memcmp(mem + OWN_END, m + (OWN_END - 0x10000), end - OWN_END) == 0;
}

void try_load(bool raw) {
    reset();
    try {
        const FarPtr a = raw ? load_raw_archive("FUZZ.ARC", 1) : load_archive("FUZZ.ARC", 1);
        for (const char* n : {"FANF", "A", "RUN", "NOIS"}) {
            char name[5] = {};
            std::strncpy(name, n, 4);
            try {
                res_find(a, name);
            } catch (const Fatal&) {
            }
        }
        // A second load of the same name is a cache hit.
        if ((raw ? load_raw_archive("FUZZ.ARC", 1) : load_archive("FUZZ.ARC", 1)) != a) std::abort();
    } catch (const Fatal&) {
    }
    if (!image_intact()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vn_fuzz_load_archive_" + std::to_string(::getpid()));
    std::string err;
    if (!kit_write_demo(dir.string(), &err)) {
        std::fprintf(stderr, "kit: %s\n", err.c_str());
        std::abort();
    }
    g_module = kit_module_bytes(kit_demo_module());
    g_file = (dir / "FUZZ.ARC").string();
    host_set_game_dir(dir.c_str());
    res_set_fatal_handler(on_fatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(g_file.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    try_load(false);
    try_load(true);
    return 0;
}
