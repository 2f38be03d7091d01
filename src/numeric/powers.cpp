// Decimal scaling in the extended format: long double here is the x87
// format with a 64-bit significand, and a cast to double is a rounding to
// binary64.
#include <array>
#include <cstdint>

#include "numeric/numeric.h"

namespace newton {

namespace {

// 10^0 to 10^27 are exact in the extended format (5^27 < 2^64), so a table
// of them gives the very values the squaring gives.
constexpr std::int32_t EXACT_POWERS = 28;

constexpr std::array<long double, EXACT_POWERS> make_exact_powers() {
    std::array<long double, EXACT_POWERS> powers{};
    powers[0] = 1.0L;
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 10.0L;
    return powers;
}
constexpr std::array<long double, EXACT_POWERS> EXACT_POWERS_OF_TEN = make_exact_powers();

}  // namespace

long double power_of_ten(std::int32_t k) {
    if (k >= 0 && k < EXACT_POWERS) return EXACT_POWERS_OF_TEN[static_cast<std::size_t>(k)];
    std::uint32_t bits = static_cast<std::uint32_t>(k);
    long double result = (bits & 1u) != 0 ? 10.0L : 1.0L;
    long double base = 10.0L;
    bits >>= 1;
    while (bits != 0) {
        base = base * base;
        if ((bits & 1u) != 0) result = result * base;
        bits >>= 1;
    }
    return result;
}

double scale_by_power_of_ten(double m, std::int32_t n) {
    if (n > 0) return static_cast<double>(static_cast<long double>(m) / power_of_ten(n));
    if (n < 0) {
        // The magnitude in unsigned arithmetic, so that INT32_MIN has one.
        const auto magnitude = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(n));
        return static_cast<double>(static_cast<long double>(m) * power_of_ten(magnitude));
    }
    return m;
}

}  // namespace newton
