// host_parallel_for: the cost of one call (hand-over and wait) and of one index.
#include <benchmark/benchmark.h>

#include <thread>

#include "platform/host.h"
#include "headless_test.h"

namespace {

// Times host_parallel_for with an empty job, so what remains is the pool's own cost. Setup runs
// once per process because the library may call a benchmark function several times; the headless
// platform is selected and given its CPU count before host_init.
void setup_host() {
    static bool done = false;
    if (done) return;
    done = true;
    headless_reset();
    plat_select(plat_headless());
    headless_set_cpu_count(int(std::thread::hardware_concurrency()));
    host_init("bench", 1);
}

void nothing(int, void*) {}

void BM_ParallelForCall(benchmark::State& state) {
    setup_host();
    const int n = int(state.range(0));
    for (auto _ : state) host_parallel_for(n, nothing, nullptr);
    state.counters["pool"] = host_pool_size();
}
BENCHMARK(BM_ParallelForCall)->Arg(1)->Arg(2)->Arg(16)->UseRealTime();

void BM_ParallelForPerIndex(benchmark::State& state) {
    setup_host();
    const int n = int(state.range(0));
    for (auto _ : state) host_parallel_for(n, nothing, nullptr);
    // Counting n items per call turns the result into a rate per index.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ParallelForPerIndex)->Arg(1000)->Arg(100000)->UseRealTime();

}  // namespace
