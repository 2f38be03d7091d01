// The reader's text-to-double conversion against the C library's strtod, on
// the same number texts, in one process.
//
// The reader converts in two steps: digits_to_double turns the scanned run of
// sign and mantissa digits into a double (one rounding per digit), and
// scale_by_power_of_ten applies the decimal scale n = fraction digits -
// exponent in the extended format.  Those two steps are timed here; the
// scanning of the text into the run is done once beforehand, because it reads
// the console line character by character through the unit and has no
// counterpart that could be timed on its own.  strtod is timed on the whole
// text, scanning included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/input.h"
#include "numeric/numeric.h"

namespace {

const char* const texts[] = {
    "1.5",          "0.1",          "-2.1",         "4493962.93437345",     "5312E25",
    "1.5E3",        "-0.005",       "99999999999999999", "12345678901234567890", "3.141592653589793",
    "2.718281828459045E-10", "1E-320", "6.02214076E23", "-1.602176634E-19", "123456789012345678901234567890",
};

struct Scanned {
    newton::DigitRun run;
    std::int32_t scale;  // n = fraction digits - exponent
};

// The run and scale the reader's scanner produces for a well-formed text of
// the form [sign] digits [. digits] [E [sign] digits].
Scanned scan(const std::string& text) {
    Scanned s{};
    std::size_t i = 0;
    auto append = [&](char c) {
        s.run.text[s.run.stored++] = c;
        s.run.text[s.run.stored] = '\0';
    };
    if (text[i] == '+' || text[i] == '-') append(text[i++]);
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) append(text[i]);
    std::int32_t fraction_digits = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fraction_digits) append(text[i]);
    }
    std::int32_t exponent = i < text.size() ? std::atoi(text.c_str() + i + 1) : 0;
    s.scale = fraction_digits - exponent;
    return s;
}

std::vector<Scanned> scanned_texts() {
    std::vector<Scanned> all;
    for (const char* t : texts) all.push_back(scan(t));
    return all;
}

void BM_reader_conversion(benchmark::State& state) {
    const std::vector<Scanned> all = scanned_texts();
    for (auto _ : state) {
        for (const Scanned& s : all) {
            std::int32_t status = 0;
            double m = newton::digits_to_double(s.run, status);
            double v = newton::scale_by_power_of_ten(m, s.scale);
            benchmark::DoNotOptimize(v);
            benchmark::DoNotOptimize(status);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_reader_conversion);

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
