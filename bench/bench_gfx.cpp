// Composition of the EGA planes against a plain memcpy of the same output
// size: the ratio shows how close composition comes to the copy limit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "kit/kit.h"
#include "platform/gfx.h"
#include "platform/mem.h"
#include "platform/res.h"

namespace {

// Measures gfx_compose at output scales 1, 4 and 8, and a memcpy of equally many 32-bit pixels as
// the yardstick. Setup loads the demo module into mem before initialising memory and graphics,
// then fills 8000 bytes of each plane with noise from a fixed seed, so runs compose the same
// picture.
void setup_card() {
    const std::vector<uint8_t> module = kit_module_bytes(kit_demo_module());
    std::memcpy(mem + 0x10000, module.data(), module.size());
    mem_init();
    gfx_init();
    std::mt19937 rng(1);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 8000; ++i) ega.planes[p][i] = uint8_t(rng());
}

void BM_GfxCompose(benchmark::State& state) {
    const int s = int(state.range(0));
    setup_card();
    gfx_set_output_scale(s);
    std::vector<uint32_t> px(size_t(320 * s) * size_t(200 * s));
    for (auto _ : state) {
        // Marked dirty again before each call, so no iteration depends on the flag the last one
        // left.
        ega.dirty = 1;
        benchmark::DoNotOptimize(gfx_compose(px.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size() * 4));
}
BENCHMARK(BM_GfxCompose)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_MemcpySameOutput(benchmark::State& state) {
    const int s = int(state.range(0));
    std::vector<uint32_t> src(size_t(320 * s) * size_t(200 * s), 0x123456);
    // Both vectors are written on creation, so the timed copy does not pay for first touching
    // their pages.
    std::vector<uint32_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * 4));
}
BENCHMARK(BM_MemcpySameOutput)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
