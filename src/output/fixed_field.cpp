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

#include "input/input.h"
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
    // A negative count of decimals asks for none.
    d = std::max(d, 0);
    DigitString result{};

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
    const auto integer = static_cast<std::uint64_t>(rounded);

    // Step 5, digits: N in decimal, padded on the left to m digits; nothing at all for N = 0.
    std::int64_t carry = 0;
    if (integer == 0) {
        // Nothing survives at this precision, so there is no sign either.
        result.zero = true;
        exponent = 0;
    } else {
        // N < 10^18: |y| < 10^(m + 1) because the estimate is never too high.
        char generated[MAX_SIGNIFICANT_DIGITS + 1];
        const std::int32_t generated_count = write_integer_digits(integer, generated);
        const std::int64_t padding = std::max<std::int64_t>(kept - generated_count, 0);
        // A digit more than m (9.99.. rounding to 10.0, or a low estimate) moves the point one place.
        carry = std::max<std::int64_t>(generated_count - kept, 0);
        std::memset(result.digits, '0', static_cast<std::size_t>(padding));
        std::memcpy(result.digits + padding, generated, static_cast<std::size_t>(generated_count));
        result.count = static_cast<std::int32_t>(padding + generated_count);
        exponent += static_cast<std::int32_t>(carry);
        // The sign follows the scaled value, so a negative zero never shows one.
        result.negative = scaled < 0.0;
    }
    result.E = exponent;
    result.n = static_cast<std::int32_t>(std::min<std::int64_t>(wanted + carry, std::numeric_limits<std::int32_t>::max()));
    return result;
}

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
    const DigitString digits = generate_digits(value, d);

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

    // Step 6, layout, right-justified: blanks, sign, optional "0", integer digits, point, decimals.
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
