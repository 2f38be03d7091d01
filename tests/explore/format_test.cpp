// The text and CSV forms: shortest numbers, special values, empty cells,
// header, aligned columns and the summary line.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "explore/explore.h"

namespace {

using explore::Format;

std::string cell_text(const explore::Cell& cell) { return std::string(cell.text, static_cast<std::size_t>(cell.length)); }

std::string trace_text(double start, Format format, explore::Settings settings = {}) {
    const newton::Study study = explore::run_study(start, settings);
    const std::vector<explore::TraceRow> rows = explore::trace_rows(study);
    std::string out;
    methods::Options options;
    if (settings.arithmetic == newton::Arithmetic::double_precision) options.arithmetic.kind = methods::ArithmeticKind::double_precision;
    if (settings.method == newton::Method::multiple) options.method = methods::Method::multiple;
    explore::append_trace(out, format, rows, methods::run(methods::quartic(), start, options).verdict);
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The shortest text in exponent form that reads back to `value`: the fewest
// significant digits that do.
std::string shortest_exponent_form(double value) {
    char text[64];
    for (int digits = 1;; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
        if (std::strtod(text, nullptr) == value || digits == 17) return text;
    }
}

// A finite number is the shortest text that reads back to the same double:
// it reads back bit for bit, and is no longer than the fewest significant
// digits that read back, in exponent form (a plain form is chosen when it
// is shorter still).
TEST(Format, NumbersAreTheShortestTextsThatReadBack) {
    std::vector<double> values = {2.0, 0.1, 1.4285714285714286, 4.440892098500626e-16, -0.0, 0.0,
                                  3185498.0241171615, 1e-320, 1.7976931348623157e308, 5e-324, -2.0, 1e23};
    // And a spread over many magnitudes, with full-length significands.
    for (int k = -300; k <= 300; k += 7) values.push_back(std::ldexp(0.7236067977499790, k) / 3.0);
    for (double value : values) {
        const std::string text = cell_text(explore::number_cell(value));
        SCOPED_TRACE(text);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)), std::bit_cast<std::uint64_t>(value));
        EXPECT_LE(text.size(), shortest_exponent_form(value).size()) << shortest_exponent_form(value);
    }
    EXPECT_EQ(cell_text(explore::number_cell(0.1)), "0.1");
}

// Not-a-number values and infinities are written as the CSV's readers expect them.
TEST(Format, SpecialValuesAreWrittenOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {{nan, "nan"}, {-nan, "-nan"}, {inf, "inf"}, {-inf, "-inf"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(cell_text(explore::number_cell(value)), text);
}

struct TableCase {
    const char* name;
    double start;
    explore::Settings settings;
    std::vector<const char*> rows;  // CSV lines after the header, summary included
};

class CsvTables : public testing::TestWithParam<TableCase> {};

TEST_P(CsvTables, HaveTheHeaderTheRowsAndTheSummary) {
    const TableCase& c = GetParam();
    const std::vector<std::string> lines = lines_of(trace_text(c.start, Format::csv, c.settings));
    ASSERT_EQ(lines.size(), c.rows.size() + 1);
    EXPECT_EQ(lines[0], "step,x,abs_error,ratio,rate,order");
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(lines[i + 1], c.rows[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvTables,
    testing::Values(
        // 0/0 ratio and rate at the simple root: the sign-set default NaN.
        TableCase{"one", 1.0, {}, {"0,1,0,0,,", "1,1,0,-nan,-nan,", "# converged to 1 (simple root) in 1 step, exact from step 0"}},
        // At the triple root the step is 0/0 with its sign flipped.
        TableCase{"minus_two", -2.0, {}, {"0,-2,0,0,,", "1,nan,nan,nan,nan,", "# stalled at step 0 after converging to -2 (multiplicity 3), exact from step 0, last error 0: f' = 0 and f = 0 at x = -2"}},
        // DF(0.25) = +0: an infinite step, then a NaN.
        TableCase{"quarter", 0.25, {}, {"0,0.25,0.75,0,,", "1,inf,inf,inf,inf,", "2,nan,nan,nan,nan,", "# stalled at step 0: f' = 0 at x = 0.25"}},
        // The multiple-root method at the triple root stays put.
        TableCase{"multiple_minus_two", -2.0, {newton::Arithmetic::extended, newton::Method::multiple}, {"0,-2,0,0,,", "1,-2,0,-nan,-nan,", "# converged to -2 (multiplicity 3) in 1 step, exact from step 0"}}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

TEST(Format, TextTableHasAlignedColumnsAndAPlainSummary) {
    const std::vector<std::string> lines = lines_of(trace_text(2.0, Format::text));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0].substr(0, 4), "step");
    // Right-aligned columns: rows with an order end where the header ends;
    // the rows without one end at the rate, with no trailing blanks.
    for (std::size_t i = 3; i < 8; ++i) EXPECT_EQ(lines[i].size(), lines[0].size()) << lines[i];
    EXPECT_EQ(lines[2].size(), lines[0].size() - 11);
    EXPECT_EQ(lines[8].back(), '0');
    // x in full, the rest to 6 significant digits.
    EXPECT_EQ(lines[0], "step                       x    abs_error        ratio         rate      order");
    EXPECT_EQ(lines[3], "   2      1.1168831168831168     0.116883     0.636364     0.272727    1.53344");
    EXPECT_EQ(lines[9], "converged to 1 (simple root) in 7 steps, quadratic, error floor 4.4e-16 from");
    EXPECT_EQ(lines[10], "    step 6");
}

// The study's own starts and its hard cases: every text line within 80 columns.
TEST(Format, TextTablesFitEightyColumns) {
    const double starts[] = {2.0, -3.0, -0.5, 0.1, 0.25, -1e10, 1e300, -9.963219963219963, 1e-300,
                             std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()};
    for (const double start : starts)
        for (const newton::Method method : {newton::Method::newton, newton::Method::multiple})
            for (const std::string& line : lines_of(trace_text(start, Format::text, {newton::Arithmetic::extended, method})))
                EXPECT_LE(line.size(), 80u) << start << ": " << line;
}

TEST(Format, FarStartVerdictSaysTheRunIsStillApproachingTheRoot) {
    const std::vector<std::string> lines = lines_of(trace_text(-1e10, Format::text));
    // Wrapped to 80 columns.
    ASSERT_EQ(lines.size(), 103u);
    EXPECT_EQ(lines[101], "no verdict after 99 steps, still approaching -2 (multiplicity 3), linear, rate");
    EXPECT_EQ(lines[102], "    0.667, final error 0.00031");
}

// A verdict whose first word is as long as the continuation's indent keeps
// the blank after it: wrapping counts words, not columns.
TEST(Format, WrappedVerdictKeepsEveryBlank) {
    methods::Verdict verdict;
    verdict.outcome = methods::Outcome::left_domain;
    verdict.event_step = 0;
    verdict.event_x = -1.0;
    std::string out;
    explore::append_trace(out, Format::text, {}, verdict);
    const std::vector<std::string> lines = lines_of(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "left the domain at step 0: f(-1) is not a finite number");
}

TEST(Format, ErrorsCsvHasOneRowPerStepOfEachSeries) {
    methods::Options multiple;
    multiple.method = methods::Method::multiple;
    const explore::ErrorSeries series[] = {
        explore::error_series(methods::run(methods::quartic(), 2.0, {}), 2.0, {}),
        explore::error_series(methods::run(methods::quartic(), 2.0, multiple), 2.0, multiple)};
    std::string out;
    explore::append_errors_csv(out, series);
    const std::vector<std::string> lines = lines_of(out);
    ASSERT_EQ(lines.size(), 1 + series[0].errors.size() + series[1].errors.size());
    EXPECT_EQ(lines[0], "start,method,arithmetic,step,abs_error");
    EXPECT_EQ(lines[1], "2,newton,extended,0,1");
    EXPECT_EQ(lines[8], "2,newton,extended,7,0");
    EXPECT_EQ(lines[9], "2,multiple,extended,0,1");
}

}  // namespace
