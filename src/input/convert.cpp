// Conversion of a parsed number to a double, and of a run of sign and
// digits to a double or a 32-bit integer.
//
// Every step is written so that each rounding happens exactly where the
// reader's results depend on it: long double here is the x87 extended format
// (64-bit significand), and a cast to double is a rounding to binary64.

#include <cassert>
#include <cstdint>

#include "input/internal.h"
#include "numeric/numeric.h"

namespace newton {

bool is_value_separator(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '/'; }

namespace {

// Index of the first digit in the run, and whether a leading "-" was seen.
std::int32_t skip_sign(const DigitRun& run, bool& negative) {
    negative = run.stored > 0 && run.text[0] == '-';
    return run.stored > 0 && (run.text[0] == '+' || run.text[0] == '-') ? 1 : 0;
}

}  // namespace

bool has_digit(const DigitRun& run) {
    bool negative = false;
    return skip_sign(run, negative) < run.stored;
}

double digits_to_double(const DigitRun& run) {
    bool negative = false;
    std::int32_t i = skip_sign(run, negative);
    assert(i < run.stored);
    // While the value stays below 2^53 every step below is exact, and so is
    // the rounding to double: the digits are gathered as an integer first.
    constexpr std::uint64_t EXACT_IN_DOUBLE = std::uint64_t{1} << 53;
    std::uint64_t exact = 0;
    for (; i < run.stored; ++i) {
        const std::uint64_t next = exact * 10 + static_cast<std::uint64_t>(run.text[i] - '0');
        if (next >= EXACT_IN_DOUBLE) break;
        exact = next;
    }
    double acc = static_cast<double>(exact);
    for (; i < run.stored; ++i) {
        // 10 * acc and the added digit are exact in 64 bits while the sum is
        // below 2^64; the cast is the one rounding per digit that makes long
        // mantissas differ from the nearest double.
        long double digit = static_cast<long double>(run.text[i] - '0');
        acc = static_cast<double>(10.0L * static_cast<long double>(acc) + digit);
    }
    return negative ? -acc : acc;
}

std::int32_t digits_to_int32(const DigitRun& run) {
    bool negative = false;
    std::int32_t i = skip_sign(run, negative);
    // Unsigned arithmetic wraps by definition; the conversion back to a signed
    // 32-bit value is modular, so "2147483648" is INT32_MIN and
    // "4294967296" is 0, with no undefined behaviour on the way.
    std::uint32_t value = 0;
    for (; i < run.stored; ++i) value = value * 10u + static_cast<std::uint32_t>(run.text[i] - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

double convert_number(const ParsedNumber& number) {
    assert(number.error == 0);
    const double m = digits_to_double(number.mantissa);
    // n = f - e wraps in 32 bits like the exponent itself: an exponent beyond
    // the 32-bit range is taken modulo 2^32 as a signed value ("1E4294967296"
    // is 1.0), and a scale that wraps to INT32_MIN scales by 10^(2^31), an
    // infinity (a zero mantissa then gives not-a-number).
    const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(number.fraction_digits) -
                                             static_cast<std::uint32_t>(number.exponent));
    return scale_by_power_of_ten(m, n);
}

}  // namespace newton
