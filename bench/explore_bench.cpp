// newton-explore's two long runs, each on 1 and 2 threads in one process so
// that their ratio holds on a noisy machine: the basin map at 1024x1024 with
// 100 steps, and a sweep of a million starts from -10 to 10; then sweeps of
// typed functions on one thread.  Wall time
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
        const explore::Sweep sweep = explore::run_sweep(explore::study_subject(), starts, {}, threads, progress);
        benchmark::DoNotOptimize(sweep.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(starts.size()));
}
BENCHMARK(BM_sweep)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A sweep of a million starts of a typed function, Newton's method in
// double on one thread: the quartic written out (half its starts creep
// linearly to the triple root), x^3 - 2x + 2 (a 2-cycle traps a band of
// starts for all 99 steps) and sin(x) - x/2 (simple roots only).  Each
// over blocks of starts through the tape (lanes 1), and one start at a time
// through the one-point evaluation (lanes 0), which a subject not marked
// typed takes; then the built-in quartic, one start at a time, beside them.
const char* const TYPED[] = {"x^4 + 5*x^3 + 6*x^2 - 4*x - 8", "x^3 - 2x + 2", "sin(x) - x/2"};

void BM_sweep_typed(benchmark::State& state) {
    const bool builtin = state.range(0) < 0;
    const char* text = builtin ? "built-in quartic" : TYPED[state.range(0)];
    explore::Subject subject = explore::study_subject();
    std::string error;
    if (!builtin && explore::make_subject(text, subject, error) != 0) {
        state.SkipWithError(error.c_str());
        return;
    }
    subject.typed = subject.typed && state.range(1) == 1;
    methods::Options options;
    options.arithmetic.kind = methods::ArithmeticKind::double_precision;
    const std::vector<double> starts = explore::sweep_starts(-10.0, 10.0, 1'000'000);
    for (auto _ : state) {
        explore::Progress progress{.total = static_cast<std::int64_t>(starts.size())};
        const explore::Sweep sweep = explore::run_sweep(subject, starts, options, 1, progress);
        benchmark::DoNotOptimize(sweep.rows.data());
    }
    state.SetLabel(text);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(starts.size()));
}
BENCHMARK(BM_sweep_typed)
    ->ArgNames({"function", "lanes"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Args({-1, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
