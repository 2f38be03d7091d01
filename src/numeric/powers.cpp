// Decimal scaling in the extended format: long double here is the x87
// format with a 64-bit significand, and a cast to double is a rounding to
// binary64.
#include <cstdint>

#include "numeric/numeric.h"

namespace newton {

long double power_of_ten(std::int32_t k) {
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
