// The enhanced road view, one frame per iteration, over fixed scenes on the
// demo kit's data with a fake clock: EnhFrame/<scene>/scale:<L>/threads:<T>.
// Counters: crc32 of the finished picture, floor_ratio (frame time over one
// memset and one memcpy pass over the frame's buffers, measured here), and the
// median and 95th percentile frame times in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/enh_scenes.h"

namespace {

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One memset and one memcpy pass over every buffer a frame writes.
double floor_ms() {
    struct Buf {
        void* p;
        size_t bytes;
    };
    const size_t in = size_t(enh::RW) * size_t(enh::RH), outn = size_t(enh::OW) * size_t(enh::OH);
    const Buf bufs[] = {{enh::col, in * 4}, {enh::mat, in}, {enh::zbuf, in * 4},
                        {enh::valley, outn * 4}, {enh::soft, outn * 4}, {enh::out, outn * 4}};
    std::vector<uint8_t> scratch(in * 4);
    double best = 1e30;
    for (int rep = 0; rep < 7; ++rep) {
        const double t0 = now_ms();
        for (const Buf& b : bufs) {
            std::memcpy(scratch.data(), b.p, b.bytes);
            std::memset(b.p, rep, b.bytes);
        }
        benchmark::ClobberMemory();
        best = std::min(best, now_ms() - t0);
    }
    return best;
}

void BM_EnhFrame(benchmark::State& state, EnhScene scene, int scale, int threads) {
    enh_use_headless(2);
    headless_set_keep_pixels(false);
    enh_prepare_scene(scene, scale);
    enh::tuning.serial = threads == 1;
    std::vector<double> times;
    for (auto _ : state) {
        headless_advance_ns(16666667);
        const double t0 = now_ms();
        enh_frame();
        times.push_back(now_ms() - t0);
        benchmark::ClobberMemory();
    }
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    const double p95 = times.empty() ? 0 : times[std::min(times.size() - 1, size_t(times.size() * 0.95))];
    const uint32_t crc = enh_crc32(enh::out, size_t(enh::OW) * size_t(enh::OH));
    const double fl = floor_ms();
    state.counters["crc32"] = double(crc);
    char hex[16];
    std::snprintf(hex, sizeof hex, "crc %08x", crc);
    state.SetLabel(hex);
    state.counters["floor_ratio"] = fl > 0 ? median / fl : 0;
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = p95;
    enh::tuning.serial = false;
}

int register_cases() {
    for (EnhScene s : ENH_SCENES)
        for (int scale : {1, 2, 4, 8})
            for (int threads : {1, 2}) {
                const std::string name = std::string("EnhFrame/") + enh_scene_name(s) + "/scale:" +
                                         std::to_string(scale) + "/threads:" + std::to_string(threads);
                benchmark::RegisterBenchmark(name.c_str(), BM_EnhFrame, s, scale, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
    return 0;
}
const int registered = register_cases();

}  // namespace
