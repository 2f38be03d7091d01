// The fixed-point field: a double scaled by a power of ten in extended
// precision, rounded half up to an integer, and laid out with d decimals.
//
// This is deliberately not an exact decimal expansion of the double: the
// scaled product is rounded to a double before the half is added, so a few
// values just below a rounding boundary round up (0.99999999995 with ten
// decimals shows as 1.0000000000).  Every step below keeps that arithmetic.
#include <algorithm>
#include <cassert>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "numeric/numeric.h"
#include "output/internal.h"

namespace newton {
namespace {

// Biases log10 of a magnitude below 1 downwards, so that the estimate is
// never one too large; one too small is put right by the rounding carry.
constexpr long double EXPONENT_BIAS = 0.00001L;
constexpr long double ROUNDING_ADDEND = 0.5L;
// Scale factors past 10^307 would overflow a double on the way; very small
// values are first brought up by this step.
constexpr double PRE_SCALE = 1.0e307;
constexpr std::int32_t PRE_SCALE_EXPONENT = 307;

// The rounded integer N has at most MAX_SIGNIFICANT_DIGITS + 1 digits, after a carry.
static_assert(MAX_SIGNIFICANT_DIGITS + 1 <= MAX_DECIMAL_DIGITS);

// The value times 10^s: the product or quotient formed in extended precision
// and rounded once to a double, with 10^|s| built by repeated squaring.
double scale_to_digits(double value, std::int32_t s) {
    // A 10^s past the double range is split: first 10^307, rounded to a double.
    if (s > PRE_SCALE_EXPONENT) {
        value = static_cast<double>(static_cast<long double>(value) * static_cast<long double>(PRE_SCALE));
        s -= PRE_SCALE_EXPONENT;
    }
    // The number reader's scaling divides by 10^n, so multiplying by 10^s is a scale of -s.
    return scale_by_power_of_ten(value, -s);
}

// Inlined into both callers, so that its result stays in registers instead
// of going through a record in memory.
[[gnu::always_inline]] inline DecimalDigits round_to_digits(double value, std::int32_t d) {
    // Step 1, exponent: value = 0.d1d2... x 10^E, the estimate possibly one too low.
    std::int32_t exponent = estimate_decimal_exponent(std::fabs(value));

    // Step 2, digits wanted: n = d + E, of which a double carries at most 17 (m).
    // In 64 bits because d + E overflows 32 for a huge d.
    const std::int64_t wanted = std::int64_t{d} + exponent;
    const std::int64_t kept = std::min<std::int64_t>(wanted, MAX_SIGNIFICANT_DIGITS);

    // Step 3, scaling: y = value x 10^(m - E) puts the kept digits before the point;
    // m - E lies between 17 - 309 and 17 + 323 for any double.
    const double scaled = scale_to_digits(value, static_cast<std::int32_t>(kept - exponent));

    // Step 4, rounding half up: |y| + 0.5 in extended precision, rounded to a double, truncated.
    // The double rounding is what makes 0.99999999995 show as 1.0000000000.
    const double rounded = static_cast<double>(static_cast<long double>(std::fabs(scaled)) + ROUNDING_ADDEND);

    DecimalDigits result{};
    // N < 10^18: |y| < 10^(m + 1) because the estimate is never too high.
    result.integer = static_cast<std::uint64_t>(rounded);
    assert(result.integer < DECIMAL_POWERS[static_cast<std::size_t>(MAX_SIGNIFICANT_DIGITS + 1)]);

    // Step 5, where the digits stand: N padded on the left to m digits; nothing at all for N = 0.
    std::int64_t carry = 0;
    if (result.integer == 0) {
        // Nothing survives at this precision, so there is no sign either.
        result.zero = true;
        exponent = 0;
    } else {
        const std::int32_t length = decimal_digit_count(result.integer);
        // A digit more than m (9.99.. rounding to 10.0, or a low estimate) moves the point one place.
        carry = std::max<std::int64_t>(length - kept, 0);
        result.count = static_cast<std::int32_t>(std::max<std::int64_t>(kept, length));
        exponent += static_cast<std::int32_t>(carry);
        // The sign follows the scaled value, so a negative zero never shows one.
        result.negative = scaled < 0.0;
    }
    result.E = exponent;
    result.n = static_cast<std::int32_t>(std::min<std::int64_t>(wanted + carry, std::numeric_limits<std::int32_t>::max()));
    return result;
}

void fill_asterisks(char* field, std::int32_t w) { std::memset(field, '*', static_cast<std::size_t>(w)); }

}  // namespace

std::int32_t estimate_decimal_exponent(double magnitude) {
    // Zero and one-digit magnitudes need no logarithm: 0.d1d2... x 10^1.
    if (magnitude == 0.0 || (magnitude >= 1.0 && magnitude < 10.0)) return 1;
    const long double logarithm = std::log10(static_cast<long double>(magnitude));
    // Truncation toward zero; the bias keeps a magnitude just below 10^-k from landing on -k + 1.
    if (logarithm >= 0.0L) return static_cast<std::int32_t>(logarithm + 1.0L);
    return static_cast<std::int32_t>(logarithm - EXPONENT_BIAS);
}

DecimalDigits generate_digits(double value, std::int32_t d) { return round_to_digits(value, std::max(d, 0)); }

bool format_fixed_field(double value, std::int32_t w, std::int32_t d, char* field) {
    // A field of negative size cannot be produced.
    if (w < 0 || d < 0) return false;

    // Step 1, not a number: infinities and NaNs (all eleven exponent bits set) have no digits to show.
    constexpr std::uint64_t EXPONENT_BITS = 0x7FF0000000000000u;
    if ((std::bit_cast<std::uint64_t>(value) & EXPONENT_BITS) == EXPONENT_BITS) {
        fill_asterisks(field, w);
        return true;
    }
    // Step 2, hopeless width: the point and d decimals alone overflow it, whatever the digits.
    if (d >= w) {
        fill_asterisks(field, w);
        return true;
    }

    // Step 3, digits: rounded to d decimals.
    const DecimalDigits digits = round_to_digits(value, d);

    // Step 4, measure: integer digits (none below 1 or for a zero), the point, d decimals.
    const std::int64_t integer_digits = std::max(digits.E, 0);
    const std::int64_t body_length = integer_digits + 1 + d;
    std::int64_t blanks = std::int64_t{w} - body_length - (digits.negative ? 1 : 0);
    // A "0" before the point only when there is room for it.
    const bool leading_zero = blanks > 0 && integer_digits == 0;
    if (leading_zero) --blanks;

    // Step 5, overflow: asterisks for what does not fit; refusal for what would but is too long to hold.
    if (blanks < 0) {
        fill_asterisks(field, w);
        return true;
    }
    if (body_length > MAX_FIELD_BODY) return false;

    // Step 6, layout, right-justified: blanks, sign, optional "0", then the body.
    char* out = field;
    // A table field fills its width, so there is seldom a blank to place.
    if (blanks > 0) std::memset(out, ' ', static_cast<std::size_t>(blanks));
    out += blanks;
    if (digits.negative) *out++ = '-';
    if (leading_zero) *out++ = '0';

    // The body's digit positions all start as "0": those before N (the -E zeros
    // after the point of a value below 0.1) and those past its digits (more
    // positions than a double carries) keep it.
    char* body = out;
    std::memset(body, '0', static_cast<std::size_t>(body_length));
    body[integer_digits] = '.';
    // N's digits stand at positions 0 to count - 1: those before position E go
    // ahead of the point, the rest after it, which for E < 0 is -E zeros on.
    const std::int64_t before_point = std::min<std::int64_t>(integer_digits, digits.count);
    const std::int64_t after_point = digits.count - before_point;
    // N's digits after the point stay within the d decimals, -E zeros after the point included.
    assert(after_point >= 0 && after_point + std::max(-digits.E, 0) <= d);
    const std::uint64_t split = DECIMAL_POWERS[static_cast<std::size_t>(after_point)];
    write_decimal_digits(digits.integer / split, static_cast<std::int32_t>(before_point), body);
    write_decimal_digits(digits.integer % split, static_cast<std::int32_t>(after_point),
                        body + integer_digits + 1 + std::max(-digits.E, 0));
    return true;
}

}  // namespace newton
