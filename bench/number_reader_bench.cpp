// The reader's whole text-to-double path against the C library's strtod, on
// the same number texts, in one process.
//
// Each text goes through the free-form read the program makes of its first
// iterate: a byte source over the text, the scan for the value (blanks,
// separators, repeat counts, the number grammar), the conversion with its
// rounding per digit and its decimal scaling, and the check that a
// separator follows.  strtod parses and converts the same texts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "input/internal.h"
#include "units/internal.h"

namespace {

const char* const texts[] = {
    "1.5",          "0.1",          "-2.1",         "4493962.93437345",     "5312E25",
    "1.5E3",        "-0.005",       "99999999999999999", "12345678901234567890", "3.141592653589793",
    "2.718281828459045E-10", "1E-320", "6.02214076E23", "-1.602176634E-19", "123456789012345678901234567890",
};

void BM_reader_text_to_double(benchmark::State& state) {
    // One unit, as the program has one standard input unit; each text is its next input.
    newton::IoUnit unit;
    newton::make_memory_unit(unit, newton::UnitKind::standard, newton::ByteSource{}, nullptr, 0);
    for (auto _ : state) {
        for (const char* t : texts) {
            unit.read.source = newton::text_source(t, std::strlen(t));
            double v = 0.0;
            const std::int32_t status = newton::read_free_form(unit, &v, 1);
            benchmark::DoNotOptimize(v);
            benchmark::DoNotOptimize(status);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(texts)));
}
BENCHMARK(BM_reader_text_to_double);

void BM_strtod(benchmark::State& state) {
    for (auto _ : state) {
        for (const char* t : texts) {
            double v = std::strtod(t, nullptr);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(texts)));
}
BENCHMARK(BM_strtod);

}  // namespace

BENCHMARK_MAIN();
