// Evaluation: the typed quartic bit for bit as the study computes it,
// literals rounded once per arithmetic, real domains, and the block tapes
// bit for bit as the one-point evaluation.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "expression/expression.h"
#include "iteration.h"

namespace {

using scalars::complex;
using scalars::mpfr;
using scalars::quad;

expression::Derivatives derivatives_of(const std::string& text) {
    const expression::Parsed p = expression::parse(text);
    EXPECT_EQ(p.error.status, expression::PARSE_OK) << text;
    return expression::derivatives(p.expression);
}

// Equal bits, or both NaN (a NaN's payload is not part of any result).
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (a != a && b != b); }

// Points of every kind: both zeros, subnormals, the near-roots, huge values
// whose powers overflow, infinities, NaN, and many at random.
std::vector<double> sample_points() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<double> points = {0.0, -0.0, 1.0, -2.0, -2.0000001, 1e-310, -4.9e-324, 0.1, -0.5, 2.0, -3.0,
                                  1e77, -1e77, 1e100, 1e300, -1.7976931348623157e308, inf, -inf,
                                  std::numeric_limits<double>::quiet_NaN(), -9.963219963219963};
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> near(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    for (int i = 0; i < 5000; ++i) {
        points.push_back(near(random));
        points.push_back(std::ldexp(near(random), exponent(random)));
    }
    return points;
}

// The quartic typed out gives the study's f, f', f'' bit for bit: in double
// throughout, and in 80-bit intermediates rounded to double.
TEST(ExpressionEvaluation, TypedQuarticIsTheStudysBitForBit) {
    using newton::iteration::d2f_of;
    using newton::iteration::df_of;
    using newton::iteration::f_of;
    const expression::ExpressionFunction f(derivatives_of("x^4 + 5*x^3 + 6*x^2 - 4*x - 8"));
    for (const double x : sample_points()) {
        const scalars::Values<double> d = f.at(x);
        EXPECT_TRUE(same(d.f, f_of<double>(x))) << x;
        EXPECT_TRUE(same(d.df, df_of<double>(x))) << x;
        EXPECT_TRUE(same(d.d2f, d2f_of<double>(x))) << x;
        const scalars::Values<long double> e = f.at(static_cast<long double>(x));
        EXPECT_TRUE(same(static_cast<double>(e.f), f_of<long double>(x))) << x;
        EXPECT_TRUE(same(static_cast<double>(e.df), df_of<long double>(x))) << x;
        EXPECT_TRUE(same(static_cast<double>(e.d2f), d2f_of<long double>(x))) << x;
    }
}

// 0.1 is rounded once from its text into each arithmetic, so f(1) = 0.1 is
// a different number in each, and none is another's rounded.
TEST(ExpressionEvaluation, LiteralsRoundOnceIntoEachArithmetic) {
    const expression::ExpressionFunction f(derivatives_of("0.1*x"));
    EXPECT_EQ(f.at(1.0f).f, 0.1f);
    EXPECT_EQ(f.at(1.0).f, 0.1);
    EXPECT_EQ(f.at(1.0L).f, 0.1L);
    EXPECT_TRUE(f.at(quad(1)).f == scalars::quad_from_decimal("0.1"));
    EXPECT_EQ(f.at(complex(1.0, 0.0)).f, complex(0.1, 0.0));
    EXPECT_NE(static_cast<long double>(f.at(1.0).f), f.at(1.0L).f);
    EXPECT_NE(static_cast<double>(f.at(1.0f).f), f.at(1.0).f);
    EXPECT_FALSE(f.at(quad(1)).f == static_cast<quad>(f.at(1.0L).f));
    // MPFR literals follow the precision in force, even one set after the
    // function was made.
    const scalars::MpfrPrecision precision(300);
    EXPECT_EQ(f.at(mpfr(1)).f, scalars::mpfr_from_decimal("0.1"));
    EXPECT_LT(abs(f.at(mpfr(1)).f * 10 - 1), mpfr("1e-85"));
    // A folded constant is rounded once too: 0.1*3 is 0.3, not 0.1 times 3.
    const expression::ExpressionFunction folded(derivatives_of("0.1*3 + 0*x"));
    EXPECT_EQ(folded.at(1.0).f, 0.3);
    EXPECT_NE(0.1 * 3, 0.3);
}

// Integer powers multiply from the left; others call pow.
TEST(ExpressionEvaluation, IntegerPowersMultiply) {
    const double x = 1.0000001;
    const auto f_at = [](const char* text, double at) { return expression::ExpressionFunction(derivatives_of(text)).at(at).f; };
    EXPECT_EQ(f_at("x^5", x), (((x * x) * x) * x) * x);
    EXPECT_EQ(f_at("x^-3", x), 1 / ((x * x) * x));
    EXPECT_EQ(f_at("x^0", std::nan("")), 1.0);
    EXPECT_EQ(f_at("x^2.0", -3.0), 9.0);
    EXPECT_EQ(f_at("x^64", x), [&] { double p = x; for (int i = 1; i < 64; ++i) p = p * x; return p; }());
    EXPECT_EQ(f_at("x^65", x), std::pow(x, 65.0));
    EXPECT_EQ(f_at("x^2.5", x), std::pow(x, 2.5));
    EXPECT_TRUE(std::isnan(f_at("x^2.5", -x)));
}

// Outside a real domain: NaN, not an error; complex arithmetic takes the
// principal branch.
TEST(ExpressionEvaluation, RealDomainsGiveNaN) {
    for (const char* text : {"sqrt(x)", "log(x)", "asin(x - 1)", "acos(x - 1)", "x^0.5", "(x - 1)^(1/3)"}) {
        const expression::ExpressionFunction f(derivatives_of(text));
        EXPECT_TRUE(std::isnan(f.at(-1.0).f)) << text;
        EXPECT_TRUE(std::isnan(static_cast<double>(f.at(-1.0L).f))) << text;
    }
    const expression::ExpressionFunction root(derivatives_of("sqrt(x)"));
    EXPECT_EQ(root.at(complex(-4.0, 0.0)).f, complex(0.0, 2.0));
    EXPECT_EQ(expression::ExpressionFunction(derivatives_of("cbrt(x)")).at(-8.0).f, -2.0);
}

// The tapes give the bits of the one-point evaluation, for each function,
// at points of every kind.
TEST(ExpressionTape, GivesTheBitsOfTheOnePointEvaluation) {
    const char* functions[] = {
        "x^4 + 5*x^3 + 6*x^2 - 4*x - 8", "x^3 - 1", "x^3 - 2x + 2", "1/x - 3/x^2 + x/7 - 2", "sin(x)/x + sqrt(2)",
        "x^x - 2^x + x^0.5", "exp(-x^2)*cos(3x) - log(x)", "cbrt(x) + atan(x) + tanh(x) - asin(x/9)",
        "sqrt(-1)*x + 1/3", "7", "x", "-(x - 1)^2*(x + 3)",
    };
    std::vector<double> points = sample_points();
    points.resize(points.size() / expression::BLOCK * expression::BLOCK);
    for (const char* text : functions) {
        const expression::Derivatives d = derivatives_of(text);
        const expression::ExpressionFunction f(d);
        expression::RealTape real(d, expression::Outputs::f_df_d2f);
        expression::ComplexTape complex_tape(d, expression::Outputs::f_df);
        for (std::size_t first = 0; first < points.size(); first += expression::BLOCK) {
            const double* x = points.data() + first;
            // Imaginary parts: the same points in another order.
            std::vector<double> y(points.rbegin() + static_cast<std::ptrdiff_t>(first),
                                  points.rbegin() + static_cast<std::ptrdiff_t>(first + expression::BLOCK));
            for (double& v : y) v = std::fmod(v, 20.0);
            real.run(x);
            complex_tape.run(x, y.data());
            for (int i = 0; i < expression::BLOCK; ++i) {
                const scalars::Values<double> one = f.at(x[i]);
                ASSERT_TRUE(same(real.value(0)[i], one.f)) << text << " at " << x[i];
                ASSERT_TRUE(same(real.value(1)[i], one.df)) << text << " at " << x[i];
                ASSERT_TRUE(same(real.value(2)[i], one.d2f)) << text << " at " << x[i];
                const scalars::Values<complex> z = f.at(complex(x[i], y[static_cast<std::size_t>(i)]));
                ASSERT_TRUE(same(complex_tape.re(0)[i], z.f.real()) && same(complex_tape.im(0)[i], z.f.imag())) << text;
                ASSERT_TRUE(same(complex_tape.re(1)[i], z.df.real()) && same(complex_tape.im(1)[i], z.df.imag())) << text;
            }
        }
        // A copy works on its own arrays.
        expression::RealTape copy(real);
        copy.run(points.data());
        EXPECT_TRUE(same(copy.value(0)[0], f.at(points[0]).f)) << text;
    }
}

// Complex arithmetic: products and quotients written out, constants real.
TEST(ExpressionTape, ComplexArithmeticAsDocumented) {
    const expression::Derivatives d = derivatives_of("x^3 - 1");
    const expression::ExpressionFunction f(d);
    const complex z(0.5, -1.25);
    const complex z3 = {(z.real() * z.real() - z.imag() * z.imag()) * z.real() - (z.real() * z.imag() + z.imag() * z.real()) * z.imag(),
                        (z.real() * z.real() - z.imag() * z.imag()) * z.imag() + (z.real() * z.imag() + z.imag() * z.real()) * z.real()};
    EXPECT_EQ(f.at(z).f, complex(z3.real() - 1, z3.imag()));
    // 1/z: s = 1/|z|^2, (re s, -im s), finite for every finite nonzero z below 1e154.
    const expression::ExpressionFunction inverse(derivatives_of("1/x"));
    const complex w(3.0, 4.0);
    EXPECT_EQ(inverse.at(w).f, complex((1.0 * 3.0) * (1.0 / 25.0), -((1.0 * 4.0) * (1.0 / 25.0))));
    EXPECT_EQ(inverse.at(complex(1e200, 0.0)).f, complex(0.0, -0.0));  // |z|^2 overflows, as documented
}

}  // namespace
