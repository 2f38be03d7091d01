// Many studies, one per start value, and the one row each leaves.
#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <optional>

#include "explore/explore.h"

namespace explore {

namespace {

// Start and final x in full, the error to 6 digits in text: 75 columns.
constexpr Column SWEEP_COLUMNS[] = {
    {"start", 19}, {"steps", 5}, {"stopped", 7}, {"root", 4}, {"final_x", 19}, {"final_error", 11},
};

// The value and the decimal exponent of its last significant digit in its
// shortest form: 0.25 gives -2, 300 gives 2.
int last_digit_exponent(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    assert(result.ec == std::errc{});
    const std::string_view written(text, static_cast<std::size_t>(result.ptr - text));
    const std::size_t e = written.find('e');
    const std::size_t point = written.find('.');
    const int fraction_digits = point == std::string_view::npos ? 0 : static_cast<int>(e - point - 1);
    int exponent = 0;
    std::from_chars(written.data() + e + 1 + (written[e + 1] == '+'), written.data() + written.size(), exponent);
    return exponent - fraction_digits;
}

// from + (to - from) i / (count - 1) as the nearest double, when both ends
// are integers times 10^-digits small enough for the sum to stay exact.
std::optional<double> exact_decimal_start(double from, double to, std::int64_t i, std::int64_t count) {
    const int digits = -std::min({0, last_digit_exponent(from), last_digit_exponent(to)});
    if (digits > 22) return std::nullopt;  // 10^digits must be an exact double
    const double scale = std::pow(10.0, digits);
    const double a = from * scale, b = to * scale, n = static_cast<double>(count - 1);
    // Every product and sum below 2^52 is an integer held exactly.
    constexpr double EXACT = 4503599627370496.0;  // 2^52
    if (a != std::trunc(a) || b != std::trunc(b) || (std::fabs(a) + std::fabs(b)) * n >= EXACT || n * scale >= EXACT)
        return std::nullopt;
    const double numerator = a * static_cast<double>(count - 1 - i) + b * static_cast<double>(i);
    // Both exact, so the one division rounds the exact quotient once.
    return numerator / (n * scale);
}

// A few thousand studies per chunk: enough to keep the hand-out cheap, small
// enough to keep both threads busy to the end.
constexpr std::int64_t SWEEP_CHUNK = 1024;

}  // namespace

std::vector<double> sweep_starts(double from, double to, std::int64_t count) {
    assert(count >= 1);
    std::vector<double> starts(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        // Both ends exact: the last start is `to` itself, not a rounded sum.
        const double t = count == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(count - 1);
        const std::optional<double> exact = count == 1 ? std::nullopt : exact_decimal_start(from, to, i, count);
        starts[static_cast<std::size_t>(i)] =
            i == count - 1 && count > 1 ? to : exact.value_or(from + (to - from) * t);
    }
    return starts;
}

std::vector<SweepRow> run_sweep(std::span<const double> starts, Settings settings, int threads, Progress& progress) {
    std::vector<SweepRow> rows(starts.size());
    parallel_for(static_cast<std::int64_t>(starts.size()), SWEEP_CHUNK, threads, progress,
                 [&](std::int64_t begin, std::int64_t end) {
                     assert(x87_has_study_defaults());
                     newton::Study study{};
                     for (std::int64_t i = begin; i < end; ++i) {
                         study.X[0] = starts[static_cast<std::size_t>(i)];
                         newton::iterate_study(study, settings.arithmetic, settings.method);
                         const std::int32_t last = study.NUMENDINTERATION;
                         rows[static_cast<std::size_t>(i)] =
                             SweepRow{study.X[0],         last, study.stop_test_met, root_reached(study.X[last]),
                                      study.X[last], study.ABSOLUTE[last]};
                     }
                 });
    return rows;
}

void append_sweep_header(std::string& out, Format format) { append_header(out, format, SWEEP_COLUMNS); }

void append_sweep_row(std::string& out, Format format, const SweepRow& row) {
    const Cell cells[] = {number_cell(row.start),       integer_cell(row.steps),
                          text_cell(row.stopped ? "yes" : "no"), text_cell(root_name(row.root)),
                          number_cell(row.final_x),
                          format == Format::csv ? number_cell(row.final_error) : short_number_cell(row.final_error)};
    append_row(out, format, SWEEP_COLUMNS, cells);
}

void append_sweep_counts(std::string& out, std::span<const SweepRow> rows) {
    std::int64_t counts[3] = {};
    for (const SweepRow& row : rows) ++counts[static_cast<int>(row.root)];
    out += "starts per root:";
    const char* separator = " ";
    for (const Root root : {Root::one, Root::minus_two, Root::none}) {
        out += separator;
        out += root_name(root);
        out += ' ';
        out += std::to_string(counts[static_cast<int>(root)]);
        separator = ", ";
    }
    out += '\n';
}

}  // namespace explore
