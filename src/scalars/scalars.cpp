#include "scalars/scalars.h"

#include <cassert>
#include <cstdlib>
#include <string>

namespace scalars {

namespace {

// The precision Boost's mpfr_float gives for a default of `digits10` decimal digits.
unsigned bits_for_digits10(unsigned digits10) {
    return static_cast<unsigned>(boost::multiprecision::detail::digits10_2_2(digits10));
}

unsigned digits10_holding(unsigned bits) {
    unsigned digits10 = bits * 301u / 1000u;
    while (bits_for_digits10(digits10) < bits) ++digits10;
    return digits10;
}

// The C library's conversions round correctly, give infinity on overflow and
// zero or a subnormal on underflow; the program never sets a locale, so '.'
// is the decimal point.
std::string terminated(std::string_view text) {
    assert(!text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string_view::npos);
    return std::string(text);
}

}  // namespace

MpfrPrecision::MpfrPrecision(unsigned bits) : previous_digits10_(mpfr::default_precision()) {
    assert(bits >= MPFR_MIN_BITS && bits <= MPFR_MAX_BITS);
    mpfr::default_precision(digits10_holding(bits));
}

MpfrPrecision::~MpfrPrecision() { mpfr::default_precision(previous_digits10_); }

unsigned mpfr_precision_bits(unsigned bits) { return bits_for_digits10(digits10_holding(bits)); }

float float_from_decimal(std::string_view text) { return std::strtof(terminated(text).c_str(), nullptr); }
double double_from_decimal(std::string_view text) { return std::strtod(terminated(text).c_str(), nullptr); }
long double long_double_from_decimal(std::string_view text) {
    return std::strtold(terminated(text).c_str(), nullptr);
}
quad quad_from_decimal(std::string_view text) { return strtoflt128(terminated(text).c_str(), nullptr); }
// Rounded to nearest at the precision in force.
mpfr mpfr_from_decimal(std::string_view text) { return mpfr(terminated(text)); }

// Strict C++ has no quad literals; the text rounds once, to nearest.
quad Scalar<quad>::pi() { return quad_from_decimal("3.14159265358979323846264338327950288419716939937510582"); }
quad Scalar<quad>::e() { return quad_from_decimal("2.71828182845904523536028747135266249775724709369995957"); }

mpfr Scalar<mpfr>::pi() { return boost::math::constants::pi<mpfr>(); }
mpfr Scalar<mpfr>::e() { return boost::math::constants::e<mpfr>(); }

complex Scalar<complex>::cbrt(const complex& z) {
    if (z == complex(0.0, 0.0)) return z;
    return std::exp(std::log(z) / 3.0);
}

}  // namespace scalars
