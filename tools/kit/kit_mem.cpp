// The kit's part of the executable image: the build identity that the loader
// checks, and the fuzz seeds of the loader.
#include "kit/kit.h"
#include "kit/kit_mem.h"

#include <cstring>
#include <random>

namespace {

constexpr uint32_t KIT_DG_BUILD_DIGITS = 0x00DE;
constexpr uint32_t KIT_DG_ROAD_SHAPE_NAME = 0x08F5;
// Our own build number, used when the build names no expected digits.
constexpr char KIT_OWN_DIGITS[] = "19870412000000000001";

}   // namespace

void kit_mem_items(KitModule& m) {
    // The pointer must lead to at least 20 characters, because the copy below takes exactly that
    // many and leaves out the NUL; kit_build_digits guarantees this on both of its paths.
    const char* digits = kit_build_digits();
    kit_dg_put(m, KIT_DG_BUILD_DIGITS, std::vector<uint8_t>(digits, digits + 20), "mem");
    static const char road[] = "ROADDATA.SHP";   // stored without its NUL
    kit_dg_put(m, KIT_DG_ROAD_SHAPE_NAME, std::vector<uint8_t>(road, road + 12), "mem");
}

// Only the length of VN_BUILD_DIGITS is tested, so an empty, shorter or longer string falls back
// to KIT_OWN_DIGITS, and non-digit characters pass unchanged.
const char* kit_build_digits() {
    // 20 digits plus the terminating NUL.
    static_assert(sizeof KIT_OWN_DIGITS == 21);
    const char* set = VN_BUILD_DIGITS;
    return std::strlen(set) == 20 ? set : KIT_OWN_DIGITS;
}

// The same seed and size give the same bytes, as long as the order of the rng() calls stays:
// length, kind, then one draw per noise byte.
std::vector<uint8_t> kit_random_module(uint32_t seed, size_t size) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> m(size);
    size_t i = 0;
    while (i < size) {
        // Stretches are 1 to 300 bytes, so the loop always advances; the last is cut to fit, e.g.
        // to at most 50 bytes when i is 650 of 700.
        const size_t len = std::min(size - i, size_t(1 + rng() % 300));
        // Kinds 0 to 2 pick a run byte, 3 and 4 give noise.
        const uint8_t kind = uint8_t(rng() % 5);
        static const uint8_t run_bytes[] = {0x00, 0x90, 0xFF};
        for (size_t k = 0; k < len; ++k)
            m[i + k] = kind < 3 ? run_bytes[kind] : uint8_t(rng());
        i += len;
    }
    return m;
}

bool kit_mem_fuzz_seeds(const std::string& dir, std::string* err) {
    KitModule demo = kit_demo_module();
    const std::vector<uint8_t> demo_bytes = kit_module_bytes(demo);
    const std::vector<uint8_t> small = kit_random_module(7, 700);
    std::vector<uint32_t> small_relocs = {0x10, 0x22, 0x100, 0x2BE};
    struct Seed {
        const char* name;
        KitPacking packing;
        int skip;
    };
    static const Seed seeds[] = {
        {"plain", KitPacking::plain, 1},
        {"long", KitPacking::exepack_long, 1},
        {"long_skip3", KitPacking::exepack_long, 3},
        {"short", KitPacking::exepack_short, 1},
    };
    // Each row writes a demo and a small executable; the first failed write ends the loop and
    // leaves earlier files in place.
    for (const Seed& s : seeds) {
        KitExeOptions opt;
        opt.packing = s.packing;
        opt.skip_len = s.skip;
        if (!kit_write_file(dir + "/demo_" + s.name + ".exe",
                            kit_exe_build(demo_bytes, demo.relocs, opt), err) ||
            !kit_write_file(dir + "/small_" + s.name + ".exe",
                            kit_exe_build(small, small_relocs, opt), err))
            return false;
    }
    return true;
}
