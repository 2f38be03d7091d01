#include "scalars/scalars.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using scalars::mpfr;
using scalars::quad;

// A literal is rounded once from its text: 0.1 is a different number in each
// type, and each is the one nearest 1/10.
TEST(ScalarsTest, DecimalLiteralsRoundOnceIntoEachType) {
    EXPECT_EQ(scalars::float_from_decimal("0.1"), 0.1f);
    EXPECT_EQ(scalars::double_from_decimal("0.1"), 0.1);
    EXPECT_EQ(scalars::long_double_from_decimal("0.1"), 0.1L);
    const quad tenth = scalars::quad_from_decimal("0.1");
    EXPECT_NE(tenth, static_cast<quad>(0.1L));
    EXPECT_LT(scalars::Scalar<quad>::abs(tenth * 10 - 1), scalars::Scalar<quad>::epsilon());
    // Rounded from the text, not from the double nearest it.
    EXPECT_NE(scalars::long_double_from_decimal("0.1"), static_cast<long double>(0.1));
    EXPECT_EQ(scalars::double_from_decimal("1e400"), HUGE_VAL);
    EXPECT_EQ(scalars::double_from_decimal("1e-400"), 0.0);
    EXPECT_EQ(scalars::double_from_decimal("4.9406564584124654e-324"), 4.9406564584124654e-324);
    EXPECT_EQ(scalars::float_from_decimal("16777217"), 16777216.0f);  // ties to even
}

TEST(ScalarsTest, MpfrLiteralsAndPrecision) {
    const scalars::MpfrPrecision precision(256);
    EXPECT_GE(scalars::mpfr_precision_bits(256), 256u);
    EXPECT_LT(scalars::mpfr_precision_bits(256), 260u);
    const mpfr tenth = scalars::mpfr_from_decimal("0.1");
    // 0.1 * 10 - 1 is below 2^-250 at this precision, far below double's.
    EXPECT_LT(scalars::Scalar<mpfr>::abs(tenth * 10 - 1), mpfr("1e-75"));
    EXPECT_NE(tenth, mpfr(0.1));
    EXPECT_EQ(scalars::Scalar<mpfr>::to_double(scalars::Scalar<mpfr>::pi()), 3.141592653589793);
}

TEST(ScalarsTest, RealDomainRules) {
    EXPECT_EQ(scalars::Scalar<double>::cbrt(-8.0), -2.0);
    EXPECT_TRUE(scalars::Scalar<quad>::cbrt(quad(-8)) == quad(-2));
    EXPECT_EQ(scalars::Scalar<quad>::to_double(scalars::Scalar<quad>::pi()), 3.141592653589793);
    EXPECT_TRUE(scalars::Scalar<double>::is_nan(scalars::Scalar<double>::sqrt(-1.0)));
    EXPECT_TRUE(scalars::Scalar<quad>::is_nan(scalars::Scalar<quad>::log(quad(-1))));
    // The complex cube root is the principal branch.
    const scalars::complex root = scalars::Scalar<scalars::complex>::cbrt(-8.0);
    EXPECT_NEAR(root.real(), 1.0, 1e-15);
    EXPECT_NEAR(root.imag(), std::sqrt(3.0), 1e-15);
}

}  // namespace
