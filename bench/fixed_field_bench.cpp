// The fixed-point field F12.10 against the C library's snprintf("%12.10f"),
// on the same values, in one process.
//
// The values are those a table line shows: iterates near the roots, errors
// from 1 down to 1e-16, ratios near 1, zeros, and the values that overflow
// the field (negative iterates, infinities, NaNs).  The two do not agree on
// every value (the field rounds the scaled double, drops the sign of a zero
// and the "0" of a negative fraction, and prints asterisks); the benchmark
// compares only their cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

#include "output/internal.h"

namespace {

const double values[] = {
    2.0,
    1.4285714285714286,
    1.1168831168831168,
    1.0118196410331242,
    1.000137536406218,
    1.0000000189127947,
    1.0000000000000004,
    1.0,
    0.4285714285714286,
    0.11688311688311681,
    0.011819641033124162,
    0.00013753640621794183,
    1.8912794663705768e-08,
    4.440892098500626e-16,
    0.0,
    0.6363636363636359,
    0.8651685393258425,
    0.9844849877891492,
    0.9998166460450217,
    1.24153453981464,
    -0.5,
    -3.0,
    -2.000000313922656,
    3185498.0241171615,
    std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
};

void BM_format_fixed_field(benchmark::State& state) {
    char field[12];
    for (auto _ : state) {
        for (const double value : values) {
            bool done = newton::format_fixed_field(value, 12, 10, field);
            benchmark::DoNotOptimize(done);
            benchmark::DoNotOptimize(field);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(values)));
}
BENCHMARK(BM_format_fixed_field);

void BM_snprintf(benchmark::State& state) {
    char field[64];
    for (auto _ : state) {
        for (const double value : values) {
            int length = std::snprintf(field, sizeof field, "%12.10f", value);
            benchmark::DoNotOptimize(length);
            benchmark::DoNotOptimize(field);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(values)));
}
BENCHMARK(BM_snprintf);

}  // namespace

BENCHMARK_MAIN();
