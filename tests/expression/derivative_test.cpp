// Exact derivatives: each rule's result as text, and its values against a
// difference quotient taken in 256-bit arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "expression/expression.h"

namespace {

using scalars::mpfr;

// Parses the text, reports it on a parse failure, and returns the first and second derivatives
// built from the parsed tree.
expression::Derivatives derivatives_of(const std::string& text) {
    const expression::Parsed p = expression::parse(text);
    EXPECT_EQ(p.error.status, expression::PARSE_OK) << text;
    return expression::derivatives(p.expression);
}

std::string printed(const expression::Expression& e) { return expression::print(e).text; }

// The expected strings pin the exact simplified and printed forms. Any change to simplification,
// constant folding or print order shows up here as a text difference.
TEST(ExpressionDerivative, EachRuleSimplified) {
    struct Case {
        const char* f;
        const char* df;
        const char* d2f;
    };
    const Case cases[] = {
        {"x^4 + 5*x^3 + 6*x^2 - 4*x - 8", "4*x^3 + 15*x^2 + 12*x - 4", "12*x^2 + 30*x + 12"},
        {"7", "0", "0"},
        {"pi + sqrt(2)", "0", "0"},
        {"x", "1", "0"},
        {"-x", "-1", "0"},
        {"x*5", "5", "0"},
        {"x/4", "0.25", "0"},       // 1/4 folds: it is exactly 0.25
        {"2x - x/2", "1.5", "0"},
        {"x/3", "1/3", "0"},        // 1/3 does not
        {"x^2", "2*x", "2"},
        {"x^-2", "-2*x^-3", "6*x^-4"},
        {"x^0.5", "0.5*x^-0.5", "-0.25*x^-1.5"},
        {"x^pi", "pi*x^(pi - 1)", "pi*((pi - 1)*x^(pi - 1 - 1))"},
        {"1/x", "-1/x^2", "2*x/(x^2)^2"},
        {"sqrt(x)", "1/(2*sqrt(x))", "-(2/(2*sqrt(x)))/(2*sqrt(x))^2"},
        {"cbrt(x)", "1/(3*cbrt(x)^2)", "-3*(2*cbrt(x)/(3*cbrt(x)^2))/(3*cbrt(x)^2)^2"},
        {"exp(x)", "exp(x)", "exp(x)"},
        {"exp(2x)", "2*exp(2*x)", "4*exp(2*x)"},
        {"log(x)", "1/x", "-1/x^2"},
        {"sin(x)", "cos(x)", "-sin(x)"},
        {"cos(x)", "-sin(x)", "-cos(x)"},
        {"sin(x^2)", "cos(x^2)*(2*x)", "-sin(x^2)*(2*x)*(2*x) + 2*cos(x^2)"},
        {"tan(x)", "1/cos(x)^2", "-(2*cos(x)*(-sin(x)))/(cos(x)^2)^2"},
        {"asin(x)", "1/sqrt(1 - x^2)", "-(-2*x/(2*sqrt(1 - x^2)))/sqrt(1 - x^2)^2"},
        {"acos(x)", "-1/sqrt(1 - x^2)", "-2*x/(2*sqrt(1 - x^2))/sqrt(1 - x^2)^2"},
        {"atan(x)", "1/(1 + x^2)", "-2*x/(1 + x^2)^2"},
        {"sinh(x)", "cosh(x)", "sinh(x)"},
        {"cosh(x)", "sinh(x)", "cosh(x)"},
        {"tanh(x)", "1/cosh(x)^2", "-(2*cosh(x)*sinh(x))/(cosh(x)^2)^2"},
        {"2^x", "2^x*log(2)", "2^x*log(2)*log(2)"},
        {"e^x", "e^x", "e^x"},
        {"e^(3x)", "3*e^(3*x)", "9*e^(3*x)"},
        {"x^x", "x^x*(log(x) + 1)", "x^x*(log(x) + 1)*(log(x) + 1) + x^x/x"},
        {"exp(-x^2/2)", "exp(-x^2/2)*(-x)", "exp(-x^2/2)*(-x)*(-x) - exp(-x^2/2)"},
        {"sin(x)/x", "(cos(x)*x - sin(x))/x^2", "(-sin(x)*x*x^2 - (cos(x)*x - sin(x))*(2*x))/(x^2)^2"},
    };
    // Both derivatives are checked for each function, so a wrong first-derivative rule also shows
    // in the second, which is built from it.
    for (const Case& c : cases) {
        const expression::Derivatives d = derivatives_of(c.f);
        EXPECT_EQ(printed(d.df), c.df) << c.f;
        EXPECT_EQ(printed(d.d2f), c.d2f) << c.f;
    }
}

// f'(x) and f''(x) against central differences of f and f' with a tiny step
// in 256-bit arithmetic: their error, about h^2 f''', is far below 1e-30.
TEST(ExpressionDerivative, AgreesWithDifferenceQuotients) {
    // With 256 bits, about 77 decimal digits, x ± 1e-35 stays distinct from x, which no double
    // could hold.
    const scalars::MpfrPrecision precision(256);
    const char* functions[] = {
        "x^4 + 5*x^3 + 6*x^2 - 4*x - 8", "sqrt(x)", "cbrt(x)", "exp(x)", "log(x)", "sin(x)", "cos(x)", "tan(x)",
        "asin(x)", "acos(x)", "atan(x)", "sinh(x)", "cosh(x)", "tanh(x)", "x^x", "2^x", "x^pi", "x^-3",
        "1/(1 + 25x^2)", "sin(x)/x", "exp(-x^2/2)*cos(3x)", "log(cos(x)^2 + 1)", "cbrt(x^2 - 1)*atan(1/x)",
        "(x - 1)^2*(x + 3)", "x^3 - 2x + 2", "tanh(sinh(x))^3", "sqrt(x)^x",
    };
    // Points 1.6 and 2.45 lie outside the domain of asin and acos. Those pairs are skipped by the
    // finiteness check below.
    const char* points[] = {"0.3", "0.71", "0.9", "1.6", "2.45"};
    // Truncation error is about h^2 f'''/6, near 1e-70. Rounding error is about 2^-256 / h, near
    // 1e-42. Both lie far under the 1e-30 bound.
    const mpfr h("1e-35");
    const mpfr tolerance("1e-30");
    for (const char* text : functions) {
        const expression::Derivatives d = derivatives_of(text);
        const expression::ExpressionFunction f(d);
        for (const char* point : points) {
            const mpfr x(point);
            const scalars::Values<mpfr> at = f.at(x);
            if (!scalars::Scalar<mpfr>::is_finite(at.f)) continue;  // outside the domain (asin(1.6))
            const scalars::Values<mpfr> above = f.at(mpfr(x + h));
            const scalars::Values<mpfr> below = f.at(mpfr(x - h));
            // Central differences of f and f' estimate f' and f'' independently of the derivative
            // rules under test.
            const mpfr df = (above.f - below.f) / (2 * h);
            const mpfr d2f = (above.df - below.df) / (2 * h);
            // Adding 1 keeps the bound absolute where the derivatives are small. Scaling by |f'| +
            // |f''| makes it relative where they are large, for example tan near its pole.
            const mpfr scale = 1 + abs(at.df) + abs(at.d2f);
            EXPECT_LT(abs(df - at.df), tolerance * scale) << text << " at " << point;
            EXPECT_LT(abs(d2f - at.d2f), tolerance * scale) << text << " at " << point;
        }
    }
}

}  // namespace
