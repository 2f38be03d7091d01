// The table's rows against the study's own arrays, and what the rate and
// order columns show for each kind of convergence.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "explore/explore.h"

namespace {

using explore::Root;
using explore::Settings;
using newton::Arithmetic;
using newton::Method;

// Compares doubles bit for bit rather than with ==, so -0.0 and 0.0 count as different and a NaN
// matches a NaN with the same bits, which == never allows.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The starts the study's own tests use.
const double STUDY_STARTS[] = {2.0, -3.0, 0.5, 1.0, -2.0, 0.0, 0.25, -1e10};

// Builds the reference run straight from the study code: a zero-initialised Study with only the
// start in X[0], then iterate_study fills the arrays. The explore layer's run_study with default
// Settings must reproduce it exactly.
newton::Study program_study(double start) {
    newton::Study study{};
    study.X[0] = start;
    newton::iterate_study(study);
    return study;
}

// std::getline yields no field after a trailing separator, so the check below adds the empty last
// cell back. For example, "a,b," gives "a", "b" and "", keeping a row whose last column is blank
// at its full count.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> cells;
    std::stringstream stream(line);
    std::string cell;
    while (std::getline(stream, cell, separator)) cells.push_back(cell);
    if (!line.empty() && line.back() == separator) cells.emplace_back();
    return cells;
}

class DefaultTable : public testing::TestWithParam<double> {};

// Read back from the CSV text, every cell is the study's double to the bit.
TEST_P(DefaultTable, RowsAreTheStudysArraysBitForBit) {
    // The expected values come from the study code directly, the actual ones from the explore
    // layer, so the test compares the two paths rather than one run against itself.
    const newton::Study expected = program_study(GetParam());
    const newton::Study study = explore::run_study(GetParam(), Settings{});
    const std::vector<explore::TraceRow> rows = explore::trace_rows(study);
    std::string csv;
    const methods::Run run = methods::run(methods::quartic(), GetParam(), methods::Options{});
    // Writes the table and, after it, a footer line starting "# " holding the methods layer's
    // verdict text.
    explore::append_trace(csv, explore::Format::csv, rows, run.verdict);

    std::stringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    ASSERT_EQ(line, "step,x,abs_error,ratio,rate,order");
    int row = 0;
    // Reads data rows until the first "# " line. That footer then stays in line for the check on
    // the verdict text after the loop.
    while (std::getline(lines, line) && line.rfind("# ", 0) != 0) {
        SCOPED_TRACE(line);
        const std::vector<std::string> cells = split(line, ',');
        ASSERT_EQ(cells.size(), 6u);
        EXPECT_EQ(std::stoi(cells[0]), row);
        // strtod reads the printed x back into a double. Matching bits shows the CSV text
        // round-trips the study's value exactly, not just to a few digits.
        EXPECT_EQ(bits(std::strtod(cells[1].c_str(), nullptr)), bits(expected.X[row]));
        EXPECT_EQ(bits(std::strtod(cells[2].c_str(), nullptr)), bits(expected.ABSOLUTE[row]));
        EXPECT_EQ(bits(std::strtod(cells[3].c_str(), nullptr)), bits(expected.ERRORRATIO[row]));
        ++row;
    }
    // Rows run from step 0 to the last step inclusive, so the count read is one more than
    // NUMENDINTERATION.
    EXPECT_EQ(row - 1, expected.NUMENDINTERATION);
    // The methods layer's run is the study's, step for step.
    EXPECT_EQ(run.verdict.steps, expected.NUMENDINTERATION);
    EXPECT_EQ(line, "# " + methods::verdict_text(run.verdict));
}

INSTANTIATE_TEST_SUITE_P(StudyStarts, DefaultTable, testing::ValuesIn(STUDY_STARTS),
                         [](const testing::TestParamInfo<double>& info) { return "start_" + std::to_string(info.index); });

// One stopping case. last is the step where the study should end, and root is what root_reached
// should make of the final x.
struct StopCase {
    const char* name;
    double start;
    Settings settings;
    int last;
    Root root;
};

class Stops : public testing::TestWithParam<StopCase> {};

// Besides the step count, each case must end by meeting the stop test, not by running out of
// steps.
TEST_P(Stops, AtTheStepTheArithmeticAndMethodGive) {
    const StopCase& c = GetParam();
    const newton::Study study = explore::run_study(c.start, c.settings);
    const std::vector<explore::TraceRow> rows = explore::trace_rows(study);
    EXPECT_EQ(study.NUMENDINTERATION, c.last);
    EXPECT_TRUE(study.stop_test_met);
    EXPECT_EQ(explore::root_reached(rows.back().x), c.root);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Stops,
    testing::Values(
        StopCase{"extended_newton_from_minus_three", -3.0, {}, 37, Root::minus_two},
        // Double intermediates round differently near -2: one more step.
        StopCase{"double_newton_from_minus_three", -3.0, {Arithmetic::double_precision, Method::newton}, 38,
                 Root::minus_two},
        // Quadratic again at the triple root: 6 steps instead of 37.
        StopCase{"extended_multiple_from_minus_three", -3.0, {Arithmetic::extended, Method::multiple}, 6,
                 Root::minus_two},
        StopCase{"double_multiple_from_minus_three", -3.0, {Arithmetic::double_precision, Method::multiple}, 5,
                 Root::minus_two},
        // Where f is exactly 0 the multiple-root step is 0, not 0/0.
        StopCase{"multiple_at_the_triple_root", -2.0, {Arithmetic::extended, Method::multiple}, 1, Root::minus_two},
        StopCase{"double_newton_from_two", 2.0, {Arithmetic::double_precision, Method::newton}, 7, Root::one}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// The multiple-root method must end at least four times closer to -2 than plain Newton does from
// the same start.
TEST(Trace, MultipleMethodGetsCloserToTheTripleRootThanNewton) {
    const newton::Study newton_study = explore::run_study(-3.0, Settings{});
    const newton::Study multiple = explore::run_study(-3.0, Settings{Arithmetic::extended, Method::multiple});
    EXPECT_LT(multiple.ABSOLUTE[multiple.NUMENDINTERATION], newton_study.ABSOLUTE[newton_study.NUMENDINTERATION] / 4);
}

// Towards the simple root at 1, rows 4 to 6 show quadratic convergence with an order near 2.
TEST(Trace, OrderSettlesNearTwoTowardsTheSimpleRoot) {
    const newton::Study study = explore::run_study(2.0, Settings{});
    const std::vector<explore::TraceRow> rows = explore::trace_rows(study);
    for (int step = 4; step <= 6; ++step) {
        ASSERT_TRUE(rows[step].order.has_value()) << step;
        EXPECT_NEAR(*rows[step].order, 2.0, 0.1) << step;
    }
    // The last error is 0: no order from it.
    EXPECT_FALSE(rows[7].order.has_value());
}

// At the triple root -2, Newton's steps converge linearly. Each error is about two thirds of the
// one before, which is (m - 1)/m for m = 3, and the order stays near 1 over rows 8 to 28.
TEST(Trace, OrderSettlesNearOneAndRateNearTwoThirdsTowardsTheTripleRoot) {
    const newton::Study study = explore::run_study(-3.0, Settings{});
    const std::vector<explore::TraceRow> rows = explore::trace_rows(study);
    for (int step = 8; step <= 28; ++step) {
        ASSERT_TRUE(rows[step].order.has_value() && rows[step].rate.has_value()) << step;
        EXPECT_NEAR(*rows[step].order, 1.0, 0.005) << step;
        EXPECT_NEAR(*rows[step].rate, 2.0 / 3.0, 0.003) << step;
    }
    // The last two iterates are equal: the error stands, so no order.
    EXPECT_FALSE(rows[37].order.has_value());
}

// The rate needs one earlier error, so it starts at row 1. The order needs two, so it starts at
// row 2.
TEST(Trace, RateAndOrderAreUndefinedWhereTooFewErrorsCameBefore) {
    const std::vector<explore::TraceRow> rows = explore::trace_rows(explore::run_study(2.0, Settings{}));
    EXPECT_FALSE(rows[0].rate.has_value());
    EXPECT_FALSE(rows[0].order.has_value());
    EXPECT_TRUE(rows[1].rate.has_value());
    EXPECT_FALSE(rows[1].order.has_value());
    EXPECT_TRUE(rows[2].order.has_value());
}

// The window around each root is tested just inside and just outside 1e-4 on both sides. A NaN or
// infinite iterate names no root.
TEST(Trace, RootReachedOnlyWithinTheToleranceOfAFiniteIterate) {
    EXPECT_EQ(explore::root_reached(1.0), Root::one);
    EXPECT_EQ(explore::root_reached(1.0 + 0.9e-4), Root::one);
    EXPECT_EQ(explore::root_reached(1.0 + 1.1e-4), Root::none);
    EXPECT_EQ(explore::root_reached(-2.0 - 0.9e-4), Root::minus_two);
    EXPECT_EQ(explore::root_reached(-2.0 + 1.1e-4), Root::none);
    EXPECT_EQ(explore::root_reached(std::nan("")), Root::none);
    EXPECT_EQ(explore::root_reached(INFINITY), Root::none);
}

}  // namespace
