// newton-explore's two long runs, each on 1 and 2 threads in one process so
// that their ratio holds on a noisy machine: the basin map at 1024x1024 with
// 100 steps, and a sweep of a million starts from -10 to 10.  Wall time
// (UseRealTime), since the threads are the point.
#include <benchmark/benchmark.h>

#include "explore/explore.h"

namespace {

void BM_basins(benchmark::State& state) {
    const explore::BasinGrid grid{};  // -4:4 x -4:4, 1024x1024, 100 steps
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        explore::Progress progress{.total = grid.height};
        const explore::BasinMap map = explore::compute_basins(grid, explore::study_subject(), methods::Method::newton, 1, threads, progress);
        benchmark::DoNotOptimize(map.roots.data());
    }
    state.SetItemsProcessed(state.iterations() * grid.width * grid.height);
}
BENCHMARK(BM_basins)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_sweep(benchmark::State& state) {
    const std::vector<double> starts = explore::sweep_starts(-10.0, 10.0, 1'000'000);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        explore::Progress progress{.total = static_cast<std::int64_t>(starts.size())};
        const std::vector<explore::SweepRow> rows = explore::run_sweep(starts, {}, threads, progress);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(starts.size()));
}
BENCHMARK(BM_sweep)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
