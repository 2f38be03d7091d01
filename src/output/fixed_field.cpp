// The fixed-point field: a double scaled by a power of ten in extended
// precision, rounded half up to an integer, and laid out with d decimals.
//
// This is deliberately not an exact decimal expansion of the double: the
// scaled product is rounded to a double before the half is added, so a few
// values just below a rounding boundary round up (0.99999999995 with ten
// decimals shows as 1.0000000000).  Every step below keeps that arithmetic.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "output/output.h"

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

// For digit extraction: a rounded integer has at most 18 digits, handled as
// two 9-digit halves.
constexpr std::uint32_t POWERS_OF_TEN[10] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};

// 10^exponent built from 10 by repeated squaring and multiplying in extended
// precision; exact up to 10^27, where 5^27 still fits the 64-bit significand.
long double power_of_ten(std::uint64_t exponent) {
    long double result = 1.0L;
    long double square = 10.0L;
    while (exponent != 0) {
        if ((exponent & 1u) != 0) result *= square;
        exponent >>= 1;
        // The last square is not needed; skipping it also avoids an overflow to infinity.
        if (exponent != 0) square *= square;
    }
    return result;
}

// The value scaled by 10^s: the product or quotient formed in extended
// precision and rounded once to a double.
double scale_by_power_of_ten(double value, std::int64_t s) {
    // A 10^s past the double range is split: first 10^307, rounded to a double.
    if (s > PRE_SCALE_EXPONENT) {
        value = static_cast<double>(static_cast<long double>(value) * static_cast<long double>(PRE_SCALE));
        s -= PRE_SCALE_EXPONENT;
    }
    if (s > 0) return static_cast<double>(static_cast<long double>(value) * power_of_ten(static_cast<std::uint64_t>(s)));
    if (s < 0) return static_cast<double>(static_cast<long double>(value) / power_of_ten(static_cast<std::uint64_t>(-s)));
    return value;
}

// Decimal digits of a number below 10^9.
std::int32_t digit_count_32(std::uint32_t value) {
    std::int32_t count = 1;
    while (count < 10 && value >= POWERS_OF_TEN[count]) ++count;
    return count;
}

// Writes `count` digits of `value` (below 10^count) into `out`, zero-padded on the left.
void write_digits_32(std::uint32_t value, std::int32_t count, char* out) {
    for (std::int32_t i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Decimal digits of N (below 10^18) without leading zeros; returns their count.
std::int32_t write_integer_digits(std::uint64_t value, char* out) {
    const auto high = static_cast<std::uint32_t>(value / POWERS_OF_TEN[9]);
    const auto low = static_cast<std::uint32_t>(value % POWERS_OF_TEN[9]);
    if (high == 0) {
        const std::int32_t count = digit_count_32(low);
        write_digits_32(low, count, out);
        return count;
    }
    const std::int32_t high_count = digit_count_32(high);
    write_digits_32(high, high_count, out);
    write_digits_32(low, 9, out + high_count);
    return high_count + 9;
}

// Digit position p of the digit string: generated digits, then zeros.
char digit_at(const DigitString& digits, std::int64_t position) {
    return position >= 0 && position < digits.count ? digits.digits[position] : '0';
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

DigitString generate_digits(double value, std::int32_t d) {
    DigitString result{};
    std::int32_t exponent = estimate_decimal_exponent(std::fabs(value));

    // Positions wanted; only the first 17 can carry information from a double.
    // Kept in 64 bits because a huge d would overflow d + E.
    const std::int64_t wanted = std::int64_t{d} + exponent;
    const std::int64_t kept = std::min<std::int64_t>(wanted, MAX_SIGNIFICANT_DIGITS);

    // Scaling brings the kept digits in front of the point: y = value x 10^(m - E).
    const double scaled = scale_by_power_of_ten(value, kept - exponent);

    // Rounding half up: the half is added in extended precision, the sum rounded to a double, then truncated.
    const double rounded = static_cast<double>(static_cast<long double>(std::fabs(scaled)) + ROUNDING_ADDEND);
    const auto integer = static_cast<std::uint64_t>(rounded);

    std::int64_t shift = 0;
    if (integer == 0) {
        // Nothing survives at this precision: no digits, no sign.
        result.zero = true;
        exponent = 0;
    } else {
        char generated[MAX_SIGNIFICANT_DIGITS + 1];
        const std::int32_t generated_count = write_integer_digits(integer, generated);
        // Fewer digits than kept means leading zeros; more means a carry (9.99.. -> 10.0) or a low estimate,
        // and every extra digit moves the point one place.
        const std::int64_t padding = std::max<std::int64_t>(kept - generated_count, 0);
        shift = std::max<std::int64_t>(generated_count - kept, 0);
        std::memset(result.digits, '0', static_cast<std::size_t>(padding));
        std::memcpy(result.digits + padding, generated, static_cast<std::size_t>(generated_count));
        result.count = static_cast<std::int32_t>(padding + generated_count);
        exponent += static_cast<std::int32_t>(shift);
        // The sign follows the scaled value, so a negative zero never shows one.
        result.negative = scaled < 0.0;
    }
    result.E = exponent;
    result.n = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted + shift, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    return result;
}

bool format_fixed_field(double value, std::int32_t w, std::int32_t d, char* field) {
    // A field of negative size cannot be produced.
    if (w < 0 || d < 0) return false;

    // Infinities and NaNs (all eleven exponent bits set) have no digits to show.
    constexpr std::uint64_t EXPONENT_BITS = 0x7FF0000000000000u;
    if ((std::bit_cast<std::uint64_t>(value) & EXPONENT_BITS) == EXPONENT_BITS) {
        fill_asterisks(field, w);
        return true;
    }
    // The point and d decimals alone already overflow the width.
    if (d >= w) {
        fill_asterisks(field, w);
        return true;
    }

    const DigitString digits = generate_digits(value, d);

    // Body: integer digits, the point, d decimals; a rounded zero has no integer digits.
    const std::int64_t integer_digits = digits.zero ? 0 : std::max(digits.E, 0);
    const std::int64_t body_length = integer_digits + 1 + d;
    std::int64_t blanks = std::int64_t{w} - body_length - (digits.negative ? 1 : 0);
    // A "0" before the point only when there is room for it.
    const bool leading_zero = blanks > 0 && integer_digits == 0;
    if (leading_zero) --blanks;
    if (blanks < 0) {
        fill_asterisks(field, w);
        return true;
    }
    if (body_length > MAX_FIELD_BODY) return false;

    // Layout, right-justified.
    char* out = field;
    std::memset(out, ' ', static_cast<std::size_t>(blanks));
    out += blanks;
    if (digits.negative) *out++ = '-';
    if (leading_zero) *out++ = '0';
    for (std::int64_t position = 0; position < integer_digits; ++position) *out++ = digit_at(digits, position);
    *out++ = '.';
    // Decimals continue at position E; below 0 (a negative E, or a zero with no digits) they read as "0".
    for (std::int64_t i = 0; i < d; ++i) *out++ = digit_at(digits, std::int64_t{digits.E} + i);
    return true;
}

}  // namespace newton
