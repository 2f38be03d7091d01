// Sweeps: the start values, one row per start agreeing with that start's
// table, and the same rows whatever the number of threads.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "explore/explore.h"

namespace {

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

explore::Sweep sweep(std::span<const double> starts, const methods::Options& options, int threads,
                     const explore::Subject& subject = explore::study_subject()) {
    explore::Progress progress{.total = static_cast<std::int64_t>(starts.size())};
    explore::Sweep result = explore::run_sweep(subject, starts, options, threads, progress);
    EXPECT_EQ(progress.done.load(), static_cast<std::int64_t>(starts.size()));
    return result;
}

methods::Options options_of(methods::ArithmeticKind arithmetic, methods::Method method) {
    methods::Options options;
    options.arithmetic.kind = arithmetic;
    options.method = method;
    return options;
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

class SweepRows : public testing::TestWithParam<methods::Options> {};

// With the study's settings, steps and final_x are the last row of that
// start's study table; the root named is the one the study reached, the
// error measured from it.
TEST_P(SweepRows, AreTheLastRowOfEachStartsTable) {
    std::vector<double> starts = explore::sweep_starts(-10.0, 10.0, 2001);
    starts.insert(starts.end(), {2.0, -3.0, 0.5, 1.0, -2.0, 0.0, 0.25, -1e10});
    const explore::Sweep result = sweep(starts, GetParam(), 2);
    ASSERT_EQ(result.rows.size(), starts.size());
    EXPECT_EQ(result.roots, (std::vector<double>{-2.0, 1.0}));
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const explore::SweepRow& row = result.rows[i];
        const newton::Study study = explore::run_study(starts[i], explore::study_settings(GetParam()));
        const std::vector<explore::TraceRow> table = explore::trace_rows(study);
        ASSERT_EQ(row.steps, table.back().step) << starts[i];
        EXPECT_EQ(bits(row.start), bits(starts[i]));
        EXPECT_EQ(bits(row.final_x), bits(table.back().x));
        const explore::Root root = explore::root_reached(table.back().x);
        if (root != explore::Root::none) {
            ASSERT_GE(row.root, 0) << starts[i];
            EXPECT_EQ(result.roots[static_cast<std::size_t>(row.root)], root == explore::Root::one ? 1.0 : -2.0);
            EXPECT_EQ(*row.final_error, std::fabs(table.back().x - result.roots[static_cast<std::size_t>(row.root)]));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SweepRows,
                         testing::Values(options_of(methods::ArithmeticKind::extended, methods::Method::newton),
                                         options_of(methods::ArithmeticKind::double_precision, methods::Method::newton),
                                         options_of(methods::ArithmeticKind::extended, methods::Method::multiple)),
                         [](const testing::TestParamInfo<methods::Options>& info) {
                             return methods::arithmetic_name(info.param.arithmetic) + "_" +
                                    std::string(methods::method_name(info.param.method));
                         });

TEST(Sweep, ThreadsDoNotChangeTheRows) {
    const std::vector<double> starts = explore::sweep_starts(-5.0, 5.0, 5001);
    const explore::Sweep one = sweep(starts, {}, 1);
    const explore::Sweep three = sweep(starts, {}, 3);
    ASSERT_EQ(one.rows.size(), three.rows.size());
    EXPECT_EQ(one.roots, three.roots);
    EXPECT_EQ(one.counts, three.counts);
    for (std::size_t i = 0; i < one.rows.size(); ++i) {
        EXPECT_EQ(one.rows[i].steps, three.rows[i].steps);
        EXPECT_EQ(bits(one.rows[i].final_x), bits(three.rows[i].final_x));
        EXPECT_EQ(one.rows[i].root, three.rows[i].root);
    }
}

// Each start's root is the one its run reached: the 0/0 at -2 reached it
// (from 0 the first step lands on -2 exactly), a start in (0, 0.25)
// reaches -2 with its error measured from -2, not from the 1 the study
// expects for a positive start; a run out of steps near a root is there.
TEST(Sweep, RowsInCsvAndText) {
    const double starts[] = {-3.0, 0.0, 0.1, 0.25, -1e10};
    const explore::Sweep rows = sweep(starts, {}, 1);
    std::string csv;
    explore::append_sweep_header(csv, explore::Format::csv);
    for (const explore::SweepRow& row : rows.rows) explore::append_sweep_row(csv, explore::Format::csv, rows, row);
    EXPECT_EQ(csv,
              "start,steps,outcome,root,final_x,final_error\n"
              "-3,37,converged,-2,-2.000000313922656,3.13922655870158e-07\n"
              "0,2,stalled,-2,nan,0\n"
              "0.1,37,converged,-2,-2.0000006520132056,6.520132056486716e-07\n"
              "0.25,2,stalled,none,nan,\n"
              "-1e+10,99,max-steps,-2,-2.000313702236114,0.000313702236113933\n");
    // Text: the start and final x in full, the root and error to 6 digits,
    // within 80 columns; then the count of starts per root.
    std::string text;
    explore::append_sweep_header(text, explore::Format::text);
    for (const explore::SweepRow& row : rows.rows) explore::append_sweep_row(text, explore::Format::text, rows, row);
    explore::append_sweep_counts(text, rows);
    EXPECT_EQ(text,
              "              start  steps      outcome      root              final_x  final_error\n"
              "                 -3     37    converged        -2   -2.000000313922656  3.13923e-07\n"
              "                  0      2      stalled        -2                  nan            0\n"
              "                0.1     37    converged        -2  -2.0000006520132056  6.52013e-07\n"
              "               0.25      2      stalled      none                  nan\n"
              "             -1e+10     99    max-steps        -2   -2.000313702236114  0.000313702\n"
              "starts per root: -2 4, none 1\n");
}

// A typed function's roots come from its own runs: x^3 - 2x + 2 has one real
// root, and the 2-cycle between 0 and 1 reaches none.
TEST(Sweep, TypedFunctionCountsItsOwnRoots) {
    explore::Subject subject;
    std::string error;
    ASSERT_EQ(explore::make_subject("x^3 - 2x + 2", subject, error), 0);
    const double starts[] = {-3.0, 0.0, 1.0, 2.0};
    const explore::Sweep rows = sweep(starts, options_of(methods::ArithmeticKind::double_precision, methods::Method::newton),
                                      2, subject);
    ASSERT_EQ(rows.roots.size(), 1u);
    EXPECT_NEAR(rows.roots[0], -1.7692923542386314, 1e-15);
    EXPECT_EQ(rows.counts, (std::vector<std::int64_t>{2, 2}));
    EXPECT_EQ(rows.rows[1].outcome, methods::Outcome::cycle);
    EXPECT_EQ(rows.rows[1].root, -1);
    EXPECT_FALSE(rows.rows[1].final_error.has_value());
}

struct LaneCase {
    const char* function;
    double from, to;
    double tolerance;
    std::int32_t max_steps;
};

class SweepLanes : public testing::TestWithParam<LaneCase> {};

// Newton's method in double on a typed function runs over blocks of starts;
// every row is what that start's own quick run gives: the same steps,
// outcome and final value to the bit, whichever way the run ends (cycles,
// divergence, f' = 0, leaving the domain, 0/0 at a root, out of steps).
TEST_P(SweepLanes, GiveEachStartsOwnRun) {
    const LaneCase& c = GetParam();
    explore::Subject subject;
    std::string error;
    ASSERT_EQ(explore::make_subject(c.function, subject, error), 0) << error;
    methods::Options options = options_of(methods::ArithmeticKind::double_precision, methods::Method::newton);
    options.tolerance = c.tolerance;
    options.max_steps = c.max_steps;
    std::vector<double> starts = explore::sweep_starts(c.from, c.to, 3001);
    starts.insert(starts.end(), {0.0, -0.0, 1.0, -1.0, -2.0, 1e300, -1e-300, -9.963219963219963});
    const explore::Sweep result = sweep(starts, options, 2, subject);
    ASSERT_EQ(result.rows.size(), starts.size());
    std::vector<double> iterates;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const methods::QuickVerdict own = methods::run_quick(*subject.function, starts[i], options, iterates);
        const explore::SweepRow& row = result.rows[i];
        ASSERT_EQ(bits(row.start), bits(starts[i]));
        ASSERT_EQ(row.steps, own.steps) << c.function << " from " << starts[i];
        ASSERT_EQ(row.outcome, own.outcome) << c.function << " from " << starts[i];
        ASSERT_EQ(bits(row.final_x), bits(iterates.back())) << c.function << " from " << starts[i];
        // A start that reached no root and had steps left names none.
        if (!own.reached_root && own.outcome != methods::Outcome::max_steps) {
            ASSERT_EQ(row.root, -1) << c.function << " from " << starts[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SweepLanes,
    testing::Values(LaneCase{"x^4 + 5*x^3 + 6*x^2 - 4*x - 8", -10, 10, newton::STOP_TOLERANCE, newton::MAXINTERATION},
                    LaneCase{"x^3 - 2x + 2", -3, 3, newton::STOP_TOLERANCE, newton::MAXINTERATION},
                    LaneCase{"sin(x) - x/2", -20, 20, newton::STOP_TOLERANCE, newton::MAXINTERATION},
                    LaneCase{"cbrt(x)", -2, 2, newton::STOP_TOLERANCE, newton::MAXINTERATION},
                    LaneCase{"atan(x)", -3, 3, newton::STOP_TOLERANCE, newton::MAXINTERATION},
                    LaneCase{"log(x)", -1, 3, newton::STOP_TOLERANCE, newton::MAXINTERATION},
                    LaneCase{"x^2 + 1", -2, 2, newton::STOP_TOLERANCE, newton::MAXINTERATION},
                    LaneCase{"(x-1)^2*(x+3)", -5, 5, 0.0, 300},
                    LaneCase{"exp(x) - 2", -50, 800, newton::STOP_TOLERANCE, newton::MAXINTERATION},
                    LaneCase{"1/x - 2", -1, 1, newton::STOP_TOLERANCE, 3},
                    LaneCase{"x^2 - 2", -4, 4, 0.0, 1}),
    [](const testing::TestParamInfo<LaneCase>& info) { return "case_" + std::to_string(info.index); });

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
