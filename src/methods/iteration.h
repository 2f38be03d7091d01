// The iteration, written once over the stored type of the iterates, the
// working type of each step and the method.  Private to src/methods: run.cpp
// instantiates it for every arithmetic.
//
// With Stored = double and Working = long double it is the study's extended
// model, step for step: f, f', f'' evaluated in long double and rounded to
// double, the correction computed in long double from those doubles, the new
// iterate rounded to double; so on the study's quartic Newton's method and
// the multiple-root method give the study's arrays bit for bit.
#pragma once

#include <cassert>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "methods/methods.h"

namespace methods::iteration {

template <class T>
using Scalar = scalars::Scalar<T>;

// f, f' and f'' at a stored iterate as the arithmetic has them: for the
// extended model each rounded to the stored type and widened again.
template <class Stored, class Working>
struct Model {
    const scalars::Function& function;

    scalars::Values<Working> at(const Stored& x) const {
        if constexpr (std::is_same_v<Stored, Working>) {
            return function.at(x);
        } else {
            const scalars::Values<Working> v = function.at(static_cast<Working>(x));
            return {static_cast<Working>(static_cast<Stored>(v.f)), static_cast<Working>(static_cast<Stored>(v.df)),
                    static_cast<Working>(static_cast<Stored>(v.d2f))};
        }
    }
};

template <class Working>
struct Settings {
    Working tolerance;
    Working multiplicity;  // the modified method's M
    std::int32_t max_steps;
};

// A step's pieces at iterate k: the correction is -(numerator / denominator).
template <class Working>
struct Parts {
    Working f, numerator, denominator;
};

template <class Stored, class Working, Method method>
Parts<Working> parts_at(const Model<Stored, Working>& model, const Settings<Working>& settings, const Stored* xs,
                        std::int32_t k) {
    const Working x = static_cast<Working>(xs[k]);
    if constexpr (method == Method::secant) {
        assert(k >= 1);
        const Working f = model.at(xs[k]).f;
        const Working previous_f = model.at(xs[k - 1]).f;
        return {f, f * (x - static_cast<Working>(xs[k - 1])), f - previous_f};
    } else if constexpr (method == Method::steffensen) {
        const Working f = model.at(xs[k]).f;
        // The shifted point is an iterate-like argument: stored, then evaluated.
        const Stored shifted = static_cast<Stored>(x + f);
        return {f, f * f, model.at(shifted).f - f};
    } else {
        const scalars::Values<Working> v = model.at(xs[k]);
        if constexpr (method == Method::newton) return {v.f, v.f, v.df};
        if constexpr (method == Method::modified) return {v.f, settings.multiplicity * v.f, v.df};
        if constexpr (method == Method::multiple) return {v.f, v.f * v.df, v.df * v.df - v.f * v.d2f};
        if constexpr (method == Method::halley)
            return {v.f, Working(2) * v.f * v.df, Working(2) * v.df * v.df - v.f * v.d2f};
    }
}

// x + correction, rounded to the stored type.  The correction is added as the
// negated quotient, so a NaN quotient (0/0 at a multiple root) reaches the
// iterate with its sign flipped, as in the study; volatile keeps the
// compiler from folding the two into one subtraction.
template <class Stored, class Working>
Stored advanced(const Stored& x, const Working& correction) {
    if constexpr (std::is_same_v<Working, scalars::mpfr>) {
        return x + correction;
    } else {
        volatile Working negated_quotient = correction;
        return static_cast<Stored>(static_cast<Working>(x) + negated_quotient);
    }
}

template <class Stored, class Working, Method method>
Working correction_of(const Parts<Working>& parts) {
    // The study's multiple-root method leaves a point where f is exactly 0
    // where it is, rather than taking 0/0 there; so does Steffensen's, whose
    // quotient f^2 / (f(x + f) - f) is 0/0 at every exact zero of f.
    if constexpr (method == Method::multiple || method == Method::steffensen)
        if (parts.f == Working(0)) return Working(0);
    return -(parts.numerator / parts.denominator);
}

// The study's stop test: two iterates closer than the tolerance, or a
// difference that is not a number.
template <class Stored, class Working>
bool stop_test(const Stored& x, const Stored& previous, const Working& tolerance) {
    const Working step = static_cast<Working>(x) - static_cast<Working>(previous);
    return !(Scalar<Working>::abs(step) >= tolerance);
}

// Iterates from xs[0] (and xs[1], the secant method's second start) until the
// stop test is met or max_steps steps are taken; returns whether it was met.
template <class Stored, class Working, Method method>
bool iterate(const Model<Stored, Working>& model, const Settings<Working>& settings, std::vector<Stored>& xs) {
    assert(xs.size() == (method == Method::secant ? 2u : 1u));
    xs.reserve(static_cast<std::size_t>(settings.max_steps) + 1);
    if constexpr (method == Method::secant)
        if (stop_test(xs[1], xs[0], settings.tolerance)) return true;
    for (std::int32_t n = static_cast<std::int32_t>(xs.size()); n <= settings.max_steps; ++n) {
        const Parts<Working> parts = parts_at<Stored, Working, method>(model, settings, xs.data(), n - 1);
        xs.push_back(advanced(xs[n - 1], correction_of<Stored, Working, method>(parts)));
        if (stop_test(xs[n], xs[n - 1], settings.tolerance)) return true;
    }
    return false;
}

}  // namespace methods::iteration
