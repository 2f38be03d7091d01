// Starts per second of the plain Newton loop in double on the study's
// quartic, reached through scalars::Function (virtual calls) as a typed
// function is: the
// path a sweep takes, run_quick with its iterates reused.  Against the same
// starts through run, which adds the MPFR reference root and the verdict.
#include <benchmark/benchmark.h>

#include <vector>

#include "methods/methods.h"

namespace {

// The sweep's starts: evenly spaced over -10..10.
std::vector<double> starts(int count) {
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(-10.0 + 20.0 * (i + 0.5) / count);
    return out;
}

methods::Options in_double() {
    methods::Options options;
    options.arithmetic = {methods::ArithmeticKind::double_precision, 0};
    return options;
}

void BM_quick_newton_double(benchmark::State& state) {
    const scalars::Function& quartic = methods::quartic();
    const std::vector<double> xs = starts(100'000);
    const methods::Options options = in_double();
    std::vector<double> iterates;
    for (auto _ : state) {
        for (const double x0 : xs) {
            const methods::QuickVerdict verdict = methods::run_quick(quartic, x0, options, iterates);
            benchmark::DoNotOptimize(verdict);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}
BENCHMARK(BM_quick_newton_double)->Unit(benchmark::kMillisecond);

void BM_full_run_double(benchmark::State& state) {
    const scalars::Function& quartic = methods::quartic();
    const std::vector<double> xs = starts(1'000);
    const methods::Options options = in_double();
    for (auto _ : state) {
        for (const double x0 : xs) {
            const methods::Run run = methods::run(quartic, x0, options);
            benchmark::DoNotOptimize(run.verdict.outcome);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}
BENCHMARK(BM_full_run_double)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
