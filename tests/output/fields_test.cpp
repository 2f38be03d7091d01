// The integer and fixed-point fields: exact characters for a table of values,
// the digit generation behind them, and agreement with correctly rounded
// decimal output wherever the scaled value is far from a rounding tie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/numeric.h"
#include "output/internal.h"

namespace {

using newton::DecimalDigits;
using newton::estimate_decimal_exponent;
using newton::format_fixed_field;
using newton::format_integer_field;
using newton::generate_digits;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// A field, or "<refused>".  The bytes past w must stay untouched.
std::string fixed(double value, int w, int d) {
    std::vector<char> buffer(static_cast<std::size_t>(w) + 8, '#');
    const bool done = format_fixed_field(value, w, d, buffer.data());
    for (std::size_t i = static_cast<std::size_t>(w); i < buffer.size(); ++i)
        if (buffer[i] != '#') return "<overrun>";
    return done ? std::string(buffer.data(), static_cast<std::size_t>(w)) : "<refused>";
}

std::string integer(std::int32_t value, int w, int m) {
    std::vector<char> buffer(static_cast<std::size_t>(w) + 8, '#');
    const bool done = format_integer_field(value, w, m, buffer.data());
    for (std::size_t i = static_cast<std::size_t>(w); i < buffer.size(); ++i)
        if (buffer[i] != '#') return "<overrun>";
    return done ? std::string(buffer.data(), static_cast<std::size_t>(w)) : "<refused>";
}

struct FixedCase {
    double value;
    int w;
    int d;
    const char* field;
};

const FixedCase TABLE_LINE_CASES[] = {
    {1.0, 12, 10, "1.0000000000"},
    {0.5, 12, 10, "0.5000000000"},
    {-0.5, 12, 10, "-.5000000000"},
    {-2.0, 12, 10, "************"},
    {12.5, 12, 10, "************"},
    {123.456, 12, 10, "************"},
    {0.0, 12, 10, "0.0000000000"},
    {-0.0, 12, 10, "0.0000000000"},
    {1.0e-11, 12, 10, "0.0000000000"},
    {-1.0e-12, 12, 10, "0.0000000000"},
    {5.0e-11, 12, 10, "0.0000000001"},
    {0.1, 12, 10, "0.1000000000"},
    {0.01, 12, 10, "0.0100000000"},
    {1.0 / 3.0, 12, 10, "0.3333333333"},
    {-1.0 / 3.0, 12, 10, "-.3333333333"},
    {2.0 / 3.0, 12, 10, "0.6666666667"},
    {1.4285714285714286, 12, 10, "1.4285714286"},
    {9.999999999949999, 12, 10, "9.9999999999"},
    {9.99999999995, 12, 10, "************"},
    {0.99999999995, 12, 10, "1.0000000000"},
    {-0.99999999994, 12, 10, "-.9999999999"},
    {-0.99999999995, 12, 10, "************"},
    {1.0e300, 12, 10, "************"},
    {1.0e-300, 12, 10, "0.0000000000"},
    {INF, 12, 10, "************"},
    {-INF, 12, 10, "************"},
    {NAN_VALUE, 12, 10, "************"},
    {-NAN_VALUE, 12, 10, "************"},
    // The worked example's values.
    {1.1168831168831168, 12, 10, "1.1168831169"},
    {0.11688311688311681, 12, 10, "0.1168831169"},
    {0.6363636363636359, 12, 10, "0.6363636364"},
    {0.011819641033124162, 12, 10, "0.0118196410"},
    {0.00013753640621794183, 12, 10, "0.0001375364"},
    {0.9844849877891492, 12, 10, "0.9844849878"},
    {1.8912794663705768e-08, 12, 10, "0.0000000189"},
    {1.0000000000000004, 12, 10, "1.0000000000"},
    {4.440892098500626e-16, 12, 10, "0.0000000000"},
    {1.24153453981464, 12, 10, "1.2415345398"},
    // Just below a power of ten the estimate holds; just above it is one too low and the carry corrects it.
    {0.0999999999, 12, 10, "0.0999999999"},
    {0.00999999999, 12, 10, "0.0100000000"},
    {0.000100000000001, 12, 10, "0.0001000000"},
    {-0.0000000001, 12, 10, "-.0000000001"},
    {-0.00000000005, 12, 10, "-.0000000001"},
    {-0.000000000049, 12, 10, "0.0000000000"},
    {9.99999999994, 12, 10, "9.9999999999"},
};

const FixedCase OTHER_WIDTH_CASES[] = {
    // A carry that still fits a wider field.
    {9.99999999995, 13, 10, "10.0000000000"},
    {-0.99999999995, 13, 10, "-1.0000000000"},
    // A negative value below 1 gets its "0" when there is room.
    {-0.5, 13, 10, "-0.5000000000"},
    {123.456, 20, 5, "           123.45600"},
    {-123.456, 9, 5, "*********"},
    {-123.456, 10, 5, "-123.45600"},
    {1.0e15, 20, 2, " 1000000000000000.00"},
    // No decimals: the point stays; a zero result still shows "0." when it fits.
    {2.5, 5, 0, "   3."},
    {0.4, 4, 0, "  0."},
    {0.6, 4, 0, "  1."},
    {-0.6, 4, 0, " -1."},
    {0.4, 1, 0, "."},
    {-0.4, 1, 0, "."},
    {0.6, 1, 0, "*"},
    // The narrowest fields.
    {0.5, 2, 1, ".5"},
    {0.5, 3, 1, "0.5"},
    {-0.5, 3, 1, "-.5"},
    {0.04, 2, 1, ".0"},
    {0.5, 1, 1, "*"},
    {0.5, 0, 0, ""},
    {NAN_VALUE, 0, 3, ""},
    // More decimals than a double carries: 17 significant digits, then zeros.
    {1.0 / 3.0, 25, 20, "   0.33333333333333332000"},
    {123456789.123456789, 25, 12, "   123456789.123456800000"},
    {2.0 / 3.0, 30, 25, "   0.6666666666666666400000000"},
    {1.0e20, 25, 2, " 100000000000000000000.00"},
    {1.0e-20, 25, 22, " 0.0000000000000000000100"},
    // Beyond 255 body characters: refused when the width would hold it, asterisks when it would not.
    {1.0e300, 400, 2, "<refused>"},
    {0.5, 300, 260, "<refused>"},
    {0.5, 258, 255, "<refused>"},
    // The smallest subnormal rounds to zero at any width the body allows.
    {4.9406564584124654e-324, 20, 10, "        0.0000000000"},
};

class FixedFieldTable : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedFieldTable, GivesExactCharacters) {
    const FixedCase& c = GetParam();
    EXPECT_EQ(fixed(c.value, c.w, c.d), c.field) << "value " << c.value << " w " << c.w << " d " << c.d;
}

INSTANTIATE_TEST_SUITE_P(TableLine, FixedFieldTable, testing::ValuesIn(TABLE_LINE_CASES));
INSTANTIATE_TEST_SUITE_P(OtherWidths, FixedFieldTable, testing::ValuesIn(OTHER_WIDTH_CASES));

TEST(FixedField, RoundsTheScaledDoubleNotTheExactValue) {
    // 0.99999999995 is stored below that decimal, so exact rounding would give 0.9999999999.
    char exact[64];
    std::snprintf(exact, sizeof exact, "%.10f", 0.99999999995);
    ASSERT_STREQ(exact, "0.9999999999");
    EXPECT_EQ(fixed(0.99999999995, 12, 10), "1.0000000000");
}

TEST(FixedField, HoldsABodyOf255Characters) {
    EXPECT_EQ(fixed(0.5, 257, 254), " 0.5" + std::string(253, '0'));
}

TEST(FixedField, RefusesNegativeSizes) {
    char buffer[16];
    EXPECT_FALSE(format_fixed_field(1.0, -1, 2, buffer));
    EXPECT_FALSE(format_fixed_field(1.0, 12, -1, buffer));
}

TEST(FixedField, HugeDecimalCountsGiveAsterisksInNarrowFields) {
    for (const std::int32_t d : {255, 256, 100000, std::numeric_limits<std::int32_t>::max()})
        EXPECT_EQ(fixed(0.5, 12, d), "************") << d;
}

struct DigitCase {
    double value;
    int d;
    const char* digits;
    int n;
    int E;
    bool zero;
    bool negative;
};

const DigitCase DIGIT_CASES[] = {
    {1.0, 10, "10000000000", 11, 1, false, false},
    {0.5, 10, "5000000000", 10, 0, false, false},
    {-0.5, 10, "5000000000", 10, 0, false, true},
    // The estimate for 0.1 is -1: nine digits wanted, ten produced, the exponent carried to 0.
    {0.1, 10, "1000000000", 10, 0, false, false},
    // A rounding carry: 9.99999999995 becomes 10.0000000000.
    {9.99999999995, 10, "100000000000", 12, 2, false, false},
    // Rounded to zero: no digits, E 0, no sign.
    {-1.0e-12, 10, "", -2, 0, true, false},
    {0.0, 10, "", 11, 0, true, false},
    // Leading zeros pad the integer to the digits wanted.
    {0.0118196410331242, 10, "118196410", 9, -1, false, false},
    // More positions wanted than a double holds: 17 digits generated.
    {1.0 / 3.0, 20, "33333333333333332", 20, 0, false, false},
};

TEST(GenerateDigits, GivesDigitsExponentAndFlags) {
    for (const DigitCase& c : DIGIT_CASES) {
        const DecimalDigits digits = generate_digits(c.value, c.d);
        std::string text(static_cast<std::size_t>(digits.count), '?');
        newton::write_decimal_digits(digits.integer, digits.count, text.data());
        EXPECT_EQ(text, c.digits) << c.value;
        EXPECT_EQ(digits.n, c.n) << c.value;
        EXPECT_EQ(digits.E, c.E) << c.value;
        EXPECT_EQ(digits.zero, c.zero) << c.value;
        EXPECT_EQ(digits.negative, c.negative) << c.value;
    }
}

TEST(EstimateDecimalExponent, IsExactOrOneTooLow) {
    struct Case {
        double magnitude;
        std::int32_t E;
    };
    const Case cases[] = {
        {0.0, 1},    {1.0, 1},       {9.99, 1},     {10.0, 2},      {99.99, 2},       {100.0, 3},  {123.456, 3},
        {0.5, 0},    {0.05, -1},     {0.1, -1},     {0.01, -2},     {0.0099, -2},     {0.001, -3}, {1.0e300, 301},
        {1.0e-5, -5}, {4.9406564584124654e-324, -323}, {1.7976931348623157e308, 309},
    };
    for (const Case& c : cases) EXPECT_EQ(estimate_decimal_exponent(c.magnitude), c.E) << c.magnitude;
}

struct IntegerCase {
    std::int32_t value;
    int w;
    int m;
    const char* field;
};

const IntegerCase INTEGER_CASES[] = {
    {0, 2, 1, " 0"},
    {7, 2, 1, " 7"},
    {9, 2, 1, " 9"},
    {10, 2, 1, "10"},
    {42, 2, 1, "42"},
    {99, 2, 1, "99"},
    {100, 2, 1, "**"},
    {123456, 2, 1, "**"},
    {-10, 2, 1, "**"},
    {-1, 2, 1, "-1"},
    {-5, 2, 1, "-5"},
    {-9, 2, 1, "-9"},
    {0, 3, 0, "   "},
    {0, 0, 0, ""},
    {5, 0, 0, ""},
    {7, 5, 3, "  007"},
    {-7, 5, 3, " -007"},
    {-7, 4, 3, "-007"},
    {-7, 3, 3, "***"},
    {std::numeric_limits<std::int32_t>::min(), 11, 1, "-2147483648"},
    {std::numeric_limits<std::int32_t>::min(), 10, 1, "**********"},
    {std::numeric_limits<std::int32_t>::max(), 12, 1, "  2147483647"},
    {1, 2, 255, "**"},
    {1, 2, 256, "<refused>"},
    {1, 300, 256, "<refused>"},
    {1, -1, 1, "<refused>"},
    {1, 3, -1, "<refused>"},
};

TEST(IntegerField, GivesExactCharacters) {
    for (const IntegerCase& c : INTEGER_CASES)
        EXPECT_EQ(integer(c.value, c.w, c.m), c.field) << c.value << " w " << c.w << " m " << c.m;
}

// The field as correct decimal rounding gives it, with this field's conventions:
// no sign on a zero result, and the "0" before the point only where it fits.
std::string correctly_rounded(double value, int w, int d) {
    char text[128];
    std::snprintf(text, sizeof text, "%.*f", d, value);
    std::string body = text;
    if (d == 0) body += '.';
    bool negative = body[0] == '-';
    if (negative) body.erase(0, 1);
    if (body.find_first_not_of("0.") == std::string::npos) negative = false;
    if (body.rfind("0.", 0) == 0) body.erase(0, 1);
    const std::string sign = negative ? "-" : "";
    std::string field = sign + body;
    if (static_cast<int>(field.size()) < w && body[0] == '.') field = sign + "0" + body;
    if (static_cast<int>(field.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - field.size(), ' ') + field;
}

TEST(FixedField, AgreesWithCorrectRoundingAwayFromTies) {
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-14, 6);
    std::uniform_int_distribution<int> decimals(0, 8);
    int compared = 0;
    for (int i = 0; i < 200000; ++i) {
        const int d = decimals(random);
        const int e = exponent(random);
        double value = mantissa(random) * std::pow(10.0, e);
        if ((i & 1) != 0) value = -value;
        // Only where y = value x 10^d is held to well under 1/64 and its fraction is far from a half.
        const long double scaled = std::fabs(static_cast<long double>(value) * std::pow(10.0L, d));
        if (scaled >= 1.0e13L) continue;
        const long double fraction = scaled - std::floor(scaled);
        if (std::fabs(fraction - 0.5L) < 0.01L) continue;
        const int w = d + 12;
        ASSERT_EQ(fixed(value, w, d), correctly_rounded(value, w, d)) << value << " d " << d;
        ++compared;
    }
    EXPECT_GT(compared, 100000);
}

TEST(FixedField, IsExactlyWideOrRefusedForAnyValueAndSize) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  INF,
                                  NAN_VALUE};
    for (int e = -324; e <= 308; ++e) {
        const double power = std::pow(10.0, e);
        values.push_back(power);
        values.push_back(std::nextafter(power, 0.0));
        values.push_back(-std::nextafter(power, INF));
        values.push_back(power * 9.99999999999999);
        values.push_back(power * 0.5);
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        double value;
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    const int sizes[] = {0, 1, 2, 3, 12, 17, 18, 19, 30, 254, 255, 256, 257, 320, 400, 1000};
    for (const double value : values) {
        for (const int w : sizes) {
            for (const int d : sizes) {
                const std::string field = fixed(value, w, d);
                ASSERT_NE(field, "<overrun>") << value << " w " << w << " d " << d;
                if (field == "<refused>") {
                    // Only a body over 255 characters that the width would hold is refused.
                    ASSERT_GE(w, 256) << value << " d " << d;
                    ASSERT_GT(w, d) << value;
                    continue;
                }
                if (field.find_first_not_of('*') == std::string::npos) continue;
                // Right-justified: blanks, an optional sign, digits around one point, d decimals.
                const std::size_t point = field.find('.');
                ASSERT_NE(point, std::string::npos) << field;
                ASSERT_EQ(field.size() - point - 1, static_cast<std::size_t>(d)) << field;
                const std::size_t first = field.find_first_not_of(' ');
                ASSERT_EQ(field.find_first_not_of("0123456789.", field[first] == '-' ? first + 1 : first),
                          std::string::npos)
                    << field;
            }
        }
    }
}

}  // namespace
