// The reference root: refined from the last iterate at a precision far
// beyond the run's, so that the run's errors are measured from the root
// itself rather than from the run's own best guess.
#include <boost/math/tools/toms748_solve.hpp>
#include <cstdint>

#include "methods_internal.h"

namespace methods::internal {

namespace {

namespace mp = boost::multiprecision;

constexpr int REFINE_STEPS = 200;

mpfr scaled(int exponent, const mpfr& x) { return mp::ldexp(mpfr(1), exponent) * mp::max(mpfr(1), mpfr(mp::abs(x))); }

// A root rather than a pole of f/f' (a critical point where f is not 0):
// f/f' small enough for a root of multiplicity up to 8 refined to this
// precision, or, closer in than that, f as small as rounding leaves it, a
// vanishing fraction of f at the start.
bool is_root(const scalars::Function& function, const mpfr& x, const mpfr& f_start, int bits) {
    const scalars::Values<mpfr> v = function.at(x);
    if (v.f == 0) return true;
    const mpfr quotient = v.f / v.df;
    if (mp::isfinite(quotient) && mp::abs(quotient) <= scaled(-bits / 8, x)) return true;
    return mp::abs(v.f) <= mp::ldexp(mpfr(mp::abs(f_start)), -bits / 2);
}

}  // namespace

std::optional<mpfr> refine(const scalars::Function& function, const mpfr& start, const mpfr& within) {
    const int bits = static_cast<int>(mp::detail::digits10_2_2(mpfr::default_precision()));
    // Newton's method on u = f/f', whose roots are all simple, stopped where a
    // step no longer shrinks below rounding of a multiple root.
    mpfr x = start;
    mpfr previous_step = mp::abs(within) + 1;
    for (int i = 0; i < REFINE_STEPS; ++i) {
        const scalars::Values<mpfr> v = function.at(x);
        if (v.f == 0) break;
        const mpfr step = (v.f * v.df) / (v.df * v.df - v.f * v.d2f);
        if (!mp::isfinite(step)) break;
        x -= step;
        const mpfr size = mp::abs(step);
        if (size <= scaled(4 - bits, x)) break;
        if (size >= previous_step && size <= scaled(-bits / 4, x)) break;
        previous_step = size;
    }
    if (mp::isfinite(x) && mp::abs(x - start) <= within && is_root(function, x, function.at(start).f, bits))
        return x;

    // A sign change within reach: TOMS748 on it.
    if (!(within > 0)) return std::nullopt;
    const mpfr low = start - within, high = start + within;
    const auto f = [&function](const mpfr& t) { return function.at(t).f; };
    const mpfr f_low = f(low), f_high = f(high);
    if (!mp::isfinite(f_low) || !mp::isfinite(f_high) || (f_low < 0) == (f_high < 0)) return std::nullopt;
    std::uintmax_t iterations = REFINE_STEPS;
    const auto bracket = boost::math::tools::toms748_solve(f, low, high, f_low, f_high,
                                                           boost::math::tools::eps_tolerance<mpfr>(bits - 8),
                                                           iterations);
    return mpfr((bracket.first + bracket.second) / 2);
}

}  // namespace methods::internal

namespace methods {

std::optional<double> refine_root(const scalars::Function& function, double x, double within) {
    const scalars::MpfrPrecision precision(256);
    const std::optional<scalars::mpfr> root = internal::refine(function, scalars::mpfr(x), scalars::mpfr(within));
    if (!root) return std::nullopt;
    return scalars::Scalar<scalars::mpfr>::to_double(*root);
}

}  // namespace methods
