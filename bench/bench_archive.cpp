// Unpacking a 400 KB crunched archive through load_archive.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_codec.h"
#include "platform/host.h"
#include "platform/mem.h"
#include "platform/res.h"

namespace {

// Times load_archive on a packed file that is built on the fly. A fixed-seed generator makes
// compressible bytes, which are split into four resources, built into an archive, packed and
// written to a temporary folder named after the process id. The demo module image is copied into
// mem before the timed loop starts.
constexpr size_t ARCHIVE_BYTES = 400 * 1024;

// Shape-like content: rows of runs and patterns, some noise.
std::vector<uint8_t> content() {
    std::vector<uint8_t> b;
    uint32_t x = 12345;
    while (b.size() < ARCHIVE_BYTES - 64) {
        x = x * 1103515245u + 12345u;
        const uint8_t v = uint8_t(x >> 16);
        // A run of 0 to 5 adds one noise byte, 6 to 15 repeats one value below 16, and 16 to 23
        // writes the steps 0x00, 0x11 up to 0x77.
        const size_t run = (x >> 24) % 24;
        if (run < 6) {
            b.push_back(v);
        } else if (run < 16) {
            b.insert(b.end(), run, uint8_t(v & 0x0F));
        } else {
            for (size_t i = 0; i < run; ++i) b.push_back(uint8_t(0x11 * (i % 8)));
        }
    }
    // This pads with zeros: the loop ends at 409558 bytes at most, below the 409562 asked for
    // here.
    b.resize(ARCHIVE_BYTES - 6 - 8 * 4);
    return b;
}

void BM_LoadCrunchedArchive400K(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / std::string("vn_bench_archive_").append(std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> data = content();
    const size_t q = data.size() / 4;
    std::vector<KitResource> res;
    for (int i = 0; i < 4; ++i)
        res.push_back({std::string("R").append(std::to_string(i)),
                       std::vector<uint8_t>(data.begin() + i * q, i == 3 ? data.end() : data.begin() + (i + 1) * q)});
    const std::vector<uint8_t> archive = kit_archive_build(res);
    std::string err;
    if (!kit_write_file((dir / "BIG.PES").string(), kit_packed_file(8, archive), &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    const std::vector<uint8_t> module = kit_module_bytes(kit_demo_module());
    std::memcpy(mem + 0x10000, module.data(), module.size());
    host_set_game_dir(dir.c_str());
    for (auto _ : state) {
        // Clearing the cache table keeps one iteration's entries from serving the next, so the
        // load is repeated in full.
        std::memset(mem + MEM_DGROUP_BASE + DG_CACHE_TABLE, 0, RES_CACHE_ENTRIES * RES_CACHE_ENTRY_BYTES);
        mem_init();
        benchmark::DoNotOptimize(load_archive("BIG.PES", 0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(archive.size()));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadCrunchedArchive400K)->Unit(benchmark::kMillisecond);

}  // namespace
