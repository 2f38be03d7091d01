// On the study's quartic, Newton's method and the multiple-root method in the
// extended and double arithmetics give the study's iterates bit for bit,
// NaNs and their signs included, and stop at the same step.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "functions.h"
#include "methods/methods.h"

namespace {

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

struct Pairing {
    newton::Arithmetic study;
    newton::Method study_method;
    methods::ArithmeticKind arithmetic;
    methods::Method method;
};

const Pairing PAIRINGS[] = {
    {newton::Arithmetic::extended, newton::Method::newton, methods::ArithmeticKind::extended, methods::Method::newton},
    {newton::Arithmetic::extended, newton::Method::multiple, methods::ArithmeticKind::extended,
     methods::Method::multiple},
    {newton::Arithmetic::double_precision, newton::Method::newton, methods::ArithmeticKind::double_precision,
     methods::Method::newton},
    {newton::Arithmetic::double_precision, newton::Method::multiple, methods::ArithmeticKind::double_precision,
     methods::Method::multiple},
};

// The study's worked starts and edge cases: both roots, the critical point
// (f' = +0), a start on the triple root (0/0), one that lands on it, a far
// one that never stops, a NaN.
const double STARTS[] = {2.0, -3.0, -0.5, 0.1,  1.0, -2.0, 0.0, -0.0, 0.25, 0.5, -1e10, -9.963219963219963,
                         std::numeric_limits<double>::quiet_NaN()};

TEST(StudyAgreement, QuarticValuesAreTheStudysInItsArithmeticModel) {
    for (const double x : {2.0, -3.0, -0.5, 0.1, 0.25, -2.000000313922656, 1e10}) {
        SCOPED_TRACE(x);
        const scalars::Values<long double> v = methods::quartic().at(static_cast<long double>(x));
        EXPECT_EQ(bits(static_cast<double>(v.f)), bits(newton::F(x)));
        EXPECT_EQ(bits(static_cast<double>(v.df)), bits(newton::DF(x)));
        EXPECT_EQ(bits(static_cast<double>(v.d2f)), bits(newton::D2F(x)));
    }
}

TEST(StudyAgreement, IteratesAndStopStepMatchTheStudy) {
    for (const Pairing& pairing : PAIRINGS) {
        for (const double start : STARTS) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", " << methods::method_name(pairing.method)
                                            << " in " << methods::arithmetic_name({pairing.arithmetic, 0}));
            newton::Study study{};
            study.X[0] = start;
            newton::iterate_study(study, pairing.study, pairing.study_method);

            methods::Options options;
            options.method = pairing.method;
            options.arithmetic = {pairing.arithmetic, 0};
            std::vector<double> iterates;
            const methods::QuickVerdict quick = methods::run_quick(methods_test::quartic(), start, options, iterates);
            const methods::Run run = methods::run(methods_test::quartic(), start, options);

            ASSERT_EQ(run.verdict.steps, study.NUMENDINTERATION);
            EXPECT_EQ(run.verdict.stop_test_met, study.stop_test_met);
            ASSERT_EQ(quick.steps, study.NUMENDINTERATION);
            for (int i = 0; i <= study.NUMENDINTERATION; ++i) {
                // Of two NaN operands the sum carries the one the compiled
                // code puts first, which neither the study's code nor ours
                // pins: a NaN iterate after a NaN is compared as a NaN.
                if (i >= 1 && std::isnan(study.X[i - 1])) {
                    EXPECT_TRUE(std::isnan(run.steps[i].x) && std::isnan(iterates[i])) << "iterate " << i;
                    continue;
                }
                EXPECT_EQ(bits(run.steps[i].x), bits(study.X[i])) << "iterate " << i;
                EXPECT_EQ(bits(iterates[i]), bits(study.X[i])) << "iterate " << i;
            }
        }
    }
}

}  // namespace
