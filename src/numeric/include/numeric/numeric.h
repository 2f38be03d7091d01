// Numeric kernels shared by the number reader, the numeric fields and the
// error report: decimal scaling in the extended format, and decimal digits.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace newton {

// 10^k for k >= 1 in the extended format (64-bit significand), by squaring,
// each product rounded to nearest even; exact up to 10^27.  k is taken as an
// unsigned 32-bit count, so INT32_MIN asks for 10^(2^31), which overflows the
// extended range to infinity.
long double power_of_ten(std::int32_t k);

// m / 10^n for n > 0, m * 10^-n for n < 0, m for n = 0: the quotient or
// product is formed in the extended format and then rounded to double, and
// that double rounding is part of the result.  n = INT32_MIN scales by 10^(2^31).
double scale_by_power_of_ten(double m, std::int32_t n);

// The most decimal digits a 64-bit value has: 2^64 - 1 has twenty.
constexpr std::int32_t MAX_DECIMAL_DIGITS = 20;

constexpr std::array<std::uint64_t, MAX_DECIMAL_DIGITS> make_decimal_powers() {
    std::array<std::uint64_t, MAX_DECIMAL_DIGITS> powers{};
    powers[0] = 1;
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 10;
    return powers;
}
// 10^0 to 10^19 as integers.
inline constexpr std::array<std::uint64_t, MAX_DECIMAL_DIGITS> DECIMAL_POWERS = make_decimal_powers();

constexpr std::array<char, 200> make_digit_pairs() {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}
// "00" to "99": one division by 100 gives two characters.
inline constexpr std::array<char, 200> DIGIT_PAIRS = make_digit_pairs();

// The digit writers are inline: the numeric fields of every table line run
// through them, and a call each would cost more than the writing.

// The number of decimal digits of `value`, without leading zeros; 0 for 0.
inline std::int32_t decimal_digit_count(std::uint64_t value) {
    // bit_width x 1233 / 4096 is bit_width x log10(2) rounded down: the count
    // or one below it, and one comparison with a power of ten settles which.
    const auto estimate = static_cast<std::size_t>((std::bit_width(value) * 1233) >> 12);
    return static_cast<std::int32_t>(estimate) + (value >= DECIMAL_POWERS[estimate] ? 1 : 0);
}

// `count` (at most 9) digits of `value`, written backwards so that they end
// just before `end`.  Parts of nine digits keep the divisions in 32 bits.
inline void write_decimal_part(std::uint32_t value, std::int32_t count, char* end) {
    assert(count >= 0 && count <= 9 && value < DECIMAL_POWERS[static_cast<std::size_t>(count)]);
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, &DIGIT_PAIRS[2 * (value % 100)], 2);
        value /= 100;
    }
    if (count == 1) end[-1] = static_cast<char>('0' + value % 10);
}

// `value` in exactly `count` decimal digits, zero-padded on the left (to
// any length), at out[0] to out[count - 1]; no terminator.  `value` must
// have at most `count` digits.
inline void write_decimal_digits(std::uint64_t value, std::int32_t count, char* out) {
    constexpr std::int32_t PART_DIGITS = 9;
    constexpr std::uint32_t PART_DIVISOR = 1000000000u;
    assert(count >= MAX_DECIMAL_DIGITS || value < DECIMAL_POWERS[static_cast<std::size_t>(count)]);
    char* end = out + count;
    while (count > PART_DIGITS) {
        write_decimal_part(static_cast<std::uint32_t>(value % PART_DIVISOR), PART_DIGITS, end);
        end -= PART_DIGITS;
        count -= PART_DIGITS;
        value /= PART_DIVISOR;
    }
    write_decimal_part(static_cast<std::uint32_t>(value), count, end);
}

}  // namespace newton
