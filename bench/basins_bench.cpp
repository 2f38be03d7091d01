// The basin map through the expression tape against the quartic's
// hand-written kernel, in one process so that the ratio holds on a noisy
// machine: the same 1024x1024 map of -4:4 x -4:4 with 100 steps, the quartic
// built in and typed, then z^3 - 1 typed (which bench/basins_numpy.py
// compares with numpy, on 1 and 2 threads).  One thread unless said, wall time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "explore/explore.h"

namespace {

const char* const QUARTIC = "x^4 + 5*x^3 + 6*x^2 - 4*x - 8";
const char* const CUBIC = "z^3 - 1";

void run(benchmark::State& state, const explore::Subject& subject, methods::Method method, int threads = 1) {
    const explore::BasinGrid grid{};  // -4:4 x -4:4, 1024x1024, 100 steps
    for (auto _ : state) {
        explore::Progress progress{.total = grid.height};
        const explore::BasinMap map = explore::compute_basins(grid, subject, method, 1, threads, progress);
        benchmark::DoNotOptimize(map.root.data());
    }
    state.SetItemsProcessed(state.iterations() * grid.width * grid.height);
}

explore::Subject typed(const char* text) {
    explore::Subject subject;
    std::string error;
    if (explore::make_subject(text, subject, error) != 0) std::abort();
    return subject;
}

void BM_basins_quartic_built_in(benchmark::State& state) { run(state, explore::study_subject(), methods::Method::newton); }
void BM_basins_quartic_typed(benchmark::State& state) { run(state, typed(QUARTIC), methods::Method::newton); }
void BM_basins_cubic_typed(benchmark::State& state) {
    run(state, typed(CUBIC), methods::Method::newton, static_cast<int>(state.range(0)));
}
void BM_basins_cubic_typed_halley(benchmark::State& state) { run(state, typed(CUBIC), methods::Method::halley); }

BENCHMARK(BM_basins_quartic_built_in)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_basins_quartic_typed)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_basins_cubic_typed)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_basins_cubic_typed_halley)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
