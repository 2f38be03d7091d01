// Verdicts of the classic cases: what each method does on each function,
// read from the steps before rounding took over.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "functions.h"
#include "methods/methods.h"

namespace {

using methods::Method;
using methods::Outcome;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

methods::Options with(Method method, double multiplicity = 1.0) {
    methods::Options options;
    options.method = method;
    options.multiplicity = multiplicity;
    return options;
}

// A value expected within a tolerance.
struct Near {
    double value, tolerance;
};

struct Case {
    const char* name;
    const scalars::Function& function;
    double x0;
    methods::Options options;
    Outcome outcome;
    std::optional<Near> root{};
    std::optional<double> multiplicity{};
    std::optional<Near> order{};
    std::optional<Near> rate{};
    bool reached_root = false;  // stalled: after converging
    std::int32_t event_step = 0;
};

void expect_near(const std::optional<double>& actual, const std::optional<Near>& expected, const char* what) {
    if (!expected) return;
    ASSERT_TRUE(actual.has_value()) << what;
    EXPECT_NEAR(*actual, expected->value, expected->tolerance) << what;
}

class Verdicts : public testing::TestWithParam<Case> {};

TEST_P(Verdicts, OutcomeAndMeasures) {
    const Case& c = GetParam();
    const methods::Run run = methods::run(c.function, c.x0, c.options);
    const methods::Verdict& v = run.verdict;
    SCOPED_TRACE(methods::verdict_text(v));
    ASSERT_EQ(methods::outcome_name(v.outcome), methods::outcome_name(c.outcome));
    expect_near(v.root, c.root, "root");
    expect_near(v.order, c.order, "order");
    expect_near(v.rate, c.rate, "rate");
    if (c.multiplicity) {
        ASSERT_TRUE(v.multiplicity.has_value());
        EXPECT_EQ(*v.multiplicity, *c.multiplicity);
        // Where the rate implies the multiplicity, the two agree.
        if (v.multiplicity_from_rate) {
            EXPECT_NEAR(*v.multiplicity_from_rate, *c.multiplicity, 0.05);
        }
    }
    if (c.outcome == Outcome::stalled || c.outcome == Outcome::left_domain) {
        EXPECT_EQ(v.reached_root, c.reached_root);
        EXPECT_EQ(v.event_step, c.event_step);
    }
    // The order and rate never come from steps past the floor.
    if (v.floor_step && v.order) {
        EXPECT_GT(*v.floor_step, 2);
    }
}

using namespace methods_test;

INSTANTIATE_TEST_SUITE_P(
    Classics, Verdicts,
    testing::Values(
        Case{"atan_1_3", arctangent(), 1.3, with(Method::newton), Outcome::converged, Near{0.0, 0.0}, 1.0,
             Near{3.0, 0.3}},
        Case{"double_root", double_root(), 2.0, with(Method::newton), Outcome::converged, Near{1.0, 0.0}, 2.0,
             Near{1.0, 0.05}, Near{0.5, 0.01}},
        Case{"quartic_modified_3", quartic(), -3.0, with(Method::modified, 3.0), Outcome::converged, Near{-2.0, 0.0},
             3.0, Near{2.0, 0.25}},
        Case{"square_halley", square_minus_2(), 1.0, with(Method::halley), Outcome::converged,
             Near{std::sqrt(2.0), 0.0}, 1.0, Near{3.0, 0.35}},
        Case{"square_secant", square_minus_2(), 1.0, with(Method::secant), Outcome::converged,
             Near{std::sqrt(2.0), 0.0}, 1.0, Near{1.618, 0.15}},
        Case{"square_steffensen", square_minus_2(), 1.0, with(Method::steffensen), Outcome::converged,
             Near{std::sqrt(2.0), 0.0}, 1.0, Near{2.0, 0.25}},
        Case{"sine_3", sine(), 3.0, with(Method::newton), Outcome::converged, Near{M_PI, 0.0}, 1.0, Near{3.0, 0.35}},
        // The triple root: Newton linear at rate 2/3, the multiple-root method quadratic.
        Case{"quartic_minus_half", quartic(), -0.5, with(Method::newton), Outcome::converged, Near{-2.0, 0.0}, 3.0,
             Near{1.0, 0.05}, Near{2.0 / 3.0, 0.01}},
        Case{"quartic_minus_3_multiple", quartic(), -3.0, with(Method::multiple), Outcome::converged,
             Near{-2.0, 0.0}, 3.0, Near{2.0, 0.25}},
        // Halley at a root of multiplicity m: linear, rate (m - 1)/(m + 1).
        Case{"quartic_minus_3_halley", quartic(), -3.0, with(Method::halley), Outcome::converged, Near{-2.0, 0.0},
             3.0, Near{1.0, 0.05}, Near{0.5, 0.01}},
        // Modified with M = 2 at a triple root: linear, rate 1 - 2/3.
        Case{"quartic_minus_3_modified_2", quartic(), -3.0, with(Method::modified, 2.0), Outcome::converged,
             Near{-2.0, 0.0}, 3.0, Near{1.0, 0.05}, Near{1.0 / 3.0, 0.01}},
        // Steffensen's first step from -3 lands exactly on 1 (x + f = 1, f(1) = 0).
        Case{"quartic_minus_3_steffensen", quartic(), -3.0, with(Method::steffensen), Outcome::converged,
             Near{1.0, 0.0}, 1.0},
        // A positive start reaching the triple root: errors from -2.
        Case{"quartic_tenth", quartic(), 0.1, with(Method::newton), Outcome::converged, Near{-2.0, 0.0}, 3.0,
             Near{1.0, 0.05}, Near{2.0 / 3.0, 0.01}},
        Case{"quartic_two", quartic(), 2.0, with(Method::newton), Outcome::converged, Near{1.0, 0.0}, 1.0,
             Near{2.0, 0.25}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NoRoot, Verdicts,
    testing::Values(Case{"cubic_cycle", cubic(), 0.0, with(Method::newton), Outcome::cycle},
                    Case{"cube_root", cube_root(), 1.0, with(Method::newton), Outcome::diverged},
                    // M = 2 on a simple root overshoots it exactly: x - (x^2 - 2)/x = 2/x.
                    Case{"square_modified_2", square_minus_2(), 1.0, with(Method::modified, 2.0), Outcome::cycle},
                    Case{"atan_1_5", arctangent(), 1.5, with(Method::newton), Outcome::diverged},
                    Case{"log_from_3", logarithm(), 3.0, with(Method::newton), Outcome::left_domain, {}, {}, {},
                         {}, false, 1},
                    Case{"nan_start", quartic(), NaN, with(Method::newton), Outcome::left_domain},
                    // f' = +0 at the critical point: the step is infinite.
                    Case{"quartic_quarter", quartic(), 0.25, with(Method::newton), Outcome::stalled}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Stalls, Verdicts,
    testing::Values(
        // Reaches -2 to 3.8e-11, where f and f' round to 0: converged, then 0/0.
        Case{"quartic_far_left", quartic(), -9.963219963219963, with(Method::newton), Outcome::stalled,
             Near{-2.0, 0.0}, 3.0, Near{1.0, 0.05}, Near{2.0 / 3.0, 0.01}, true, 43},
        // A start on the triple root is 0/0 at once.
        Case{"quartic_on_triple_root", quartic(), -2.0, with(Method::newton), Outcome::stalled, Near{-2.0, 0.0}, 3.0,
             {}, {}, true, 0}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(VerdictShapes, CycleDivergenceAndDomain) {
    const methods::Verdict cycle = methods::run(methods_test::cubic(), 0.0, {}).verdict;
    EXPECT_EQ(cycle.period, 2);
    EXPECT_EQ(cycle.cycle_step, 0);
    EXPECT_EQ(cycle.cycle, (std::vector<double>{0.0, 1.0}));

    // Newton's step on cbrt is x - 3x: |x| doubles each step.
    const methods::Verdict cbrt = methods::run(methods_test::cube_root(), 1.0, {}).verdict;
    EXPECT_EQ(cbrt.growth_factor, 2.0);
    EXPECT_FALSE(cbrt.overflow_step.has_value());

    // atan's Newton map squares |x| roughly, until x^2 overflows.
    const methods::Verdict atan = methods::run(methods_test::arctangent(), 1.5, {}).verdict;
    EXPECT_TRUE(atan.overflow_step.has_value());

    const methods::Verdict log = methods::run(methods_test::logarithm(), 3.0, {}).verdict;
    EXPECT_LT(log.event_x, 0.0);
}

// The error column is measured from the root reached, not the study's
// expected root: 0.1 converges to -2, not 1.
TEST(ErrorColumn, MeasuredFromTheRootReached) {
    const methods::Run run = methods::run(methods_test::quartic(), 0.1, {});
    ASSERT_TRUE(run.steps.back().error.has_value());
    EXPECT_LT(*run.steps.back().error, 1e-5);
    EXPECT_EQ(*run.steps[0].error, 2.1);
}

// The triple root's error floor moves with the precision.  Near -2,
// f = -3 (x + 2)^3 while its rounding is c eps with c a small number (the
// terms' rounding errors, mostly cancelling); the iterates wander where the
// two are alike, |x + 2| = (c eps / 3)^(1/3), about 0.5 to 2 eps^(1/3).  The
// floor reported is the median of that wander: within 0.1 to 10 eps^(1/3).
TEST(ErrorFloor, TripleRootFloorNearTheCubeRootOfEpsilon) {
    const unsigned digits10 = scalars::mpfr::default_precision();
    for (const char* name : {"float", "double", "long-double", "quad", "mpfr:200"}) {
        SCOPED_TRACE(name);
        // No stop test: it would end the wider arithmetics before their floors.
        methods::Options options;
        options.tolerance = 0.0;
        options.max_steps = 400;
        ASSERT_EQ(methods::parse_arithmetic(name, options.arithmetic), methods::Status::ok);
        const methods::Verdict v = methods::run(methods_test::quartic(), -3.0, options).verdict;
        SCOPED_TRACE(methods::verdict_text(v));
        ASSERT_EQ(v.outcome, Outcome::converged);
        ASSERT_TRUE(v.floor.has_value());
        const double scale = std::cbrt(methods::arithmetic_epsilon(options.arithmetic));
        EXPECT_GT(*v.floor, 0.1 * scale);
        EXPECT_LT(*v.floor, 10 * scale);
        ASSERT_TRUE(v.rate.has_value());
        EXPECT_NEAR(*v.rate, 2.0 / 3.0, 0.01);
    }
    // Each run put MPFR's precision back.
    EXPECT_EQ(scalars::mpfr::default_precision(), digits10);
}

// Out of steps while still approaching a root: the verdict says so, with
// the rate so far, and does not claim convergence.
TEST(Options, MaxStepsBeforeTheFloorIsNoVerdictYet) {
    methods::Options options;
    options.max_steps = 10;
    const methods::Verdict v = methods::run(methods_test::quartic(), -3.0, options).verdict;
    EXPECT_EQ(v.outcome, Outcome::max_steps);
    EXPECT_EQ(v.steps, 10);
    ASSERT_TRUE(v.root && v.rate);
    EXPECT_EQ(*v.root, -2.0);
    EXPECT_NEAR(*v.rate, 2.0 / 3.0, 0.02);
    EXPECT_FALSE(v.floor_step.has_value());
}

// A looser tolerance stops sooner, at a larger error.
TEST(Options, ToleranceDecidesTheStop) {
    methods::Options options;
    options.tolerance = 1e-3;
    const methods::Verdict loose = methods::run(methods_test::square_minus_2(), 1.0, options).verdict;
    const methods::Verdict strict = methods::run(methods_test::square_minus_2(), 1.0, {}).verdict;
    EXPECT_EQ(loose.outcome, Outcome::converged);
    EXPECT_LT(loose.steps, strict.steps);
    EXPECT_GT(*loose.final_error, 1e-12);
}

// The sweep's path reaches the same outcome as the full run wherever the
// shape of the iterates decides it.
TEST(QuickVerdicts, AgreeWithTheFullRun) {
    struct Start {
        const scalars::Function& function;
        double x0;
    };
    std::vector<double> iterates;
    for (const Start& s : {Start{methods_test::cubic(), 0.0}, Start{methods_test::cube_root(), 1.0},
                           Start{methods_test::arctangent(), 1.5}, Start{methods_test::logarithm(), 3.0},
                           Start{methods_test::quartic(), 0.25}, Start{methods_test::quartic(), NaN},
                           Start{methods_test::quartic(), -9.963219963219963}, Start{methods_test::quartic(), 0.1},
                           Start{methods_test::sine(), 3.0}}) {
        SCOPED_TRACE(s.x0);
        const methods::Verdict full = methods::run(s.function, s.x0, {}).verdict;
        const methods::QuickVerdict quick = methods::run_quick(s.function, s.x0, {}, iterates);
        EXPECT_EQ(quick.outcome, full.outcome);
        EXPECT_EQ(quick.steps, full.steps);
        EXPECT_EQ(quick.reached_root, full.outcome == Outcome::converged || full.reached_root);
    }
}

// exp(x) walks left a unit a step; far out f and f' underflow to 0 and the
// step is 0/0 where no root is: stalled, not converged.
TEST(VerdictShapes, UnderflowIsNoRoot) {
    const methods::FunctionOf exponential([](auto x) {
        using T = decltype(x);
        const T e = scalars::Scalar<T>::exp(x);
        return scalars::Values<T>{e, e, e};
    });
    const methods::Verdict v = methods::run(exponential, -740.0, {}).verdict;
    EXPECT_EQ(v.outcome, Outcome::stalled);
    EXPECT_TRUE(v.zero_over_zero);
    EXPECT_FALSE(v.reached_root);
    EXPECT_FALSE(v.root.has_value());
}

TEST(VerdictText, SaysWhatHappenedInOneLine) {
    EXPECT_EQ(methods::verdict_text(methods::run(methods_test::cubic(), 0.0, {}).verdict),
              "cycle of period 2 from step 0: 0 1");
    const std::string far = methods::verdict_text(methods::run(methods_test::quartic(), -9.963219963219963, {}).verdict);
    EXPECT_EQ(far.rfind("stalled at step 43 after converging to -2 (multiplicity 3), linear, rate 0.667", 0), 0u)
        << far;
    EXPECT_NE(far.find("last error 3.8e-11: f' = 0 and f = 0 at x = -1.9999999999616744"), std::string::npos) << far;
    EXPECT_EQ(methods::verdict_text(methods::run(methods_test::quartic(), 0.25, {}).verdict),
              "stalled at step 0: f' = 0 at x = 0.25");
    EXPECT_EQ(methods::verdict_text(methods::run(methods_test::quartic(), -0.5, {}).verdict),
              "converged to -2 (multiplicity 3) in 38 steps, linear, rate 0.667, error floor 7.1e-07 from step 32");
}

}  // namespace

namespace {

// The reference root: any multiplicity, with or without a sign change in
// reach, and never a critical point where f is not 0.
TEST(ReferenceRoot, RefinesToTheRootOrToNothing) {
    struct Case {
        const scalars::Function& function;
        double x, within;
        std::optional<double> root;
    };
    for (const Case& c : {Case{methods_test::quartic(), -2.0198577256240386, 4.8, -2.0},
                          Case{methods_test::quartic(), 1.01, 0.1, 1.0},
                          Case{methods_test::double_root(), 1.2, 10.0, 1.0},  // no sign change at 1
                          Case{methods_test::square_minus_2(), 1.5, 1.0, std::sqrt(2.0)},
                          Case{methods_test::quartic(), 0.25, 0.1, std::nullopt},     // f' = 0, f = -8.5
                          Case{methods_test::quartic(), -1.0, 0.01, std::nullopt},    // -2 out of reach
                          Case{methods_test::cubic(), 0.5, 1.0, std::nullopt}}) {    // the real root is -1.77
        SCOPED_TRACE(c.x);
        EXPECT_EQ(methods::refine_root(c.function, c.x, c.within), c.root);
    }
}

}  // namespace
