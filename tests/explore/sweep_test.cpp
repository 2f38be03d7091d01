// Sweeps: the start values, one row per start agreeing with that start's
// table, and the same rows whatever the number of threads.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "explore/explore.h"

namespace {

using newton::Arithmetic;
using newton::Method;

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

std::vector<explore::SweepRow> sweep(std::span<const double> starts, explore::Settings settings, int threads) {
    explore::Progress progress{.total = static_cast<std::int64_t>(starts.size())};
    std::vector<explore::SweepRow> rows = explore::run_sweep(starts, settings, threads, progress);
    EXPECT_EQ(progress.done.load(), static_cast<std::int64_t>(starts.size()));
    return rows;
}

TEST(Sweep, StartsAreEvenlySpacedWithBothEndsExact) {
    const std::vector<double> starts = explore::sweep_starts(-4.0, 4.0, 1001);
    ASSERT_EQ(starts.size(), 1001u);
    EXPECT_EQ(starts.front(), -4.0);
    EXPECT_EQ(starts[500], 0.0);
    EXPECT_EQ(starts[625], 1.0);
    EXPECT_EQ(starts.back(), 4.0);
    EXPECT_EQ(explore::sweep_starts(0.1, 0.7, 3).back(), 0.7);
    EXPECT_EQ(explore::sweep_starts(2.5, 9.0, 1), std::vector<double>{2.5});
}

class SweepRows : public testing::TestWithParam<explore::Settings> {};

// steps is the last row of that start's table; the rest is that row.
TEST_P(SweepRows, AreTheLastRowOfEachStartsTable) {
    std::vector<double> starts = explore::sweep_starts(-10.0, 10.0, 2001);
    starts.insert(starts.end(), {2.0, -3.0, 0.5, 1.0, -2.0, 0.0, 0.25, -1e10});
    const std::vector<explore::SweepRow> rows = sweep(starts, GetParam(), 2);
    ASSERT_EQ(rows.size(), starts.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const newton::Study study = explore::run_study(starts[i], GetParam());
        const std::vector<explore::TraceRow> table = explore::trace_rows(study);
        const explore::Summary summary = explore::summarize(study, table);
        ASSERT_EQ(rows[i].steps, table.back().step) << starts[i];
        EXPECT_EQ(bits(rows[i].start), bits(starts[i]));
        EXPECT_EQ(rows[i].stopped, summary.stopped);
        EXPECT_EQ(rows[i].root, summary.root);
        EXPECT_EQ(bits(rows[i].final_x), bits(table.back().x));
        EXPECT_EQ(bits(rows[i].final_error), bits(summary.final_error));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SweepRows,
                         testing::Values(explore::Settings{}, explore::Settings{Arithmetic::double_precision, Method::newton},
                                         explore::Settings{Arithmetic::extended, Method::multiple}),
                         [](const testing::TestParamInfo<explore::Settings>& info) {
                             return std::string(info.param.arithmetic == Arithmetic::extended ? "extended_" : "double_") +
                                    explore::method_name(info.param.method);
                         });

TEST(Sweep, ThreadsDoNotChangeTheRows) {
    const std::vector<double> starts = explore::sweep_starts(-5.0, 5.0, 5001);
    const std::vector<explore::SweepRow> one = sweep(starts, {}, 1);
    const std::vector<explore::SweepRow> three = sweep(starts, {}, 3);
    ASSERT_EQ(one.size(), three.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].steps, three[i].steps);
        EXPECT_EQ(bits(one[i].final_x), bits(three[i].final_x));
    }
}

TEST(Sweep, RowsInCsvAndText) {
    const double starts[] = {-3.0, 0.0, -1e10};
    const std::vector<explore::SweepRow> rows = sweep(starts, {}, 1);
    std::string csv;
    explore::append_sweep_header(csv, explore::Format::csv);
    for (const explore::SweepRow& row : rows) explore::append_sweep_row(csv, explore::Format::csv, row);
    EXPECT_EQ(csv,
              "start,steps,stopped,root,final_x,final_error\n"
              "-3,37,yes,-2,-2.000000313922656,3.13922655870158e-07\n"
              "0,2,yes,none,nan,nan\n"
              "-1e+10,99,no,none,-2.000313702236114,0.000313702236113933\n");
    // Text: the start and final x in full, the error to 6 digits, within
    // 80 columns; then the count of starts per root.
    std::string text;
    explore::append_sweep_header(text, explore::Format::text);
    for (const explore::SweepRow& row : rows) explore::append_sweep_row(text, explore::Format::text, row);
    explore::append_sweep_counts(text, rows);
    EXPECT_EQ(text,
              "              start  steps  stopped  root              final_x  final_error\n"
              "                 -3     37      yes    -2   -2.000000313922656  3.13923e-07\n"
              "                  0      2      yes  none                  nan          nan\n"
              "             -1e+10     99       no  none   -2.000313702236114  0.000313702\n"
              "starts per root: 1 0, -2 1, none 2\n");
}

struct RoundCase {
    double from, to;
    std::int64_t count, index;
    double value;  // the double nearest the exact decimal
};

class RoundStarts : public testing::TestWithParam<RoundCase> {};

// from + (to - from) * i / (count - 1) in double gave 0.20000000000000018
// for -4 to 4 by 41; where the ends are short decimals each start is the
// decimal itself.
TEST_P(RoundStarts, AreTheNearestDoubleToTheDecimal) {
    const RoundCase& c = GetParam();
    const std::vector<double> starts = explore::sweep_starts(c.from, c.to, c.count);
    EXPECT_EQ(starts[static_cast<std::size_t>(c.index)], c.value);
    EXPECT_EQ(starts.front(), c.from);
    EXPECT_EQ(starts.back(), c.to);
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_LT(starts[i - 1], starts[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundStarts,
    testing::Values(RoundCase{-4, 4, 41, 21, 0.2}, RoundCase{-4, 4, 41, 19, -0.2}, RoundCase{-10, 10, 1001, 501, 0.02},
                    RoundCase{0.1, 0.7, 7, 2, 0.3}, RoundCase{-0.3, 0.3, 7, 4, 0.1}, RoundCase{1e-3, 2e-3, 11, 3, 1.3e-3},
                    RoundCase{-1e10, 1e10, 3, 1, 0.0}, RoundCase{-4, 4, 1000, 999, 4.0},
                    // Ends that are no short decimal: the plain formula, still increasing.
                    RoundCase{1.0 / 3.0, 2.0 / 3.0, 3, 1, 1.0 / 3.0 + (1.0 / 3.0) * 0.5}),
    [](const testing::TestParamInfo<RoundCase>& info) { return "case_" + std::to_string(info.index); });

}  // namespace
