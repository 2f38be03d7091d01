// The iteration written once, over the type of its intermediates and the
// method.  Private to src/study: study.cpp instantiates the extended Newton
// iteration that the program runs; variants.cpp the other arithmetic and the
// multiple-root method, in an object of their own, so that a program using
// only iterate_study links none of them.
#pragma once

#include <cmath>

#include "study/study.h"

namespace newton::iteration {

// f, f' and f'' with every intermediate a Real, rounded to double on return.
template <class Real>
double f_of(double x) {
    const Real X = x;
    const Real x2 = X * X;
    const Real x3 = X * x2;
    const Real x4 = X * x3;
    return static_cast<double>((((x4 + Real(5) * x3) + Real(6) * x2) - Real(4) * X) - Real(8));
}

template <class Real>
double df_of(double x) {
    const Real X = x;
    const Real x2 = X * X;
    const Real x3 = X * x2;
    return static_cast<double>(((Real(4) * x3 + Real(15) * x2) + Real(12) * X) - Real(4));
}

template <class Real>
double d2f_of(double x) {
    const Real X = x;
    const Real x2 = X * X;
    return static_cast<double>((Real(12) * x2 + Real(30) * X) + Real(12));
}

// The correction added to x: -f/f' for Newton's method; for the multiple-root
// method Newton's step on u = f/f', -f f' / (f'^2 - f f''), which is 0/0 where
// f and f' vanish together, so a point where f is exactly 0 stays put.
template <class Real, Method method>
Real correction_at(double x) {
    const Real f = f_of<Real>(x);
    const Real df = df_of<Real>(x);
    if constexpr (method == Method::newton) {
        return -(f / df);
    } else {
        if (f == Real(0)) return Real(0);
        const Real d2f = d2f_of<Real>(x);
        return -((f * df) / (df * df - f * d2f));
    }
}

// Inlined into each caller, so that iterate_study is the iteration itself
// rather than a jump to it.
template <class Real, Method method>
[[gnu::always_inline]] inline void iterate(Study& study) {
    double* X = study.X;
    double* ABSOLUTE = study.ABSOLUTE;
    double* ERRORRATIO = study.ERRORRATIO;

    // A negative start expects the triple root; a NaN counts as negative.
    study.ROOT = !(X[0] >= 0.0) ? -2.0 : 1.0;
    const Real ROOT = study.ROOT;
    ABSOLUTE[0] = static_cast<double>(std::fabs(X[0] - ROOT));
    ERRORRATIO[0] = 0.0;

    // Without the stop test met, every one of the 100 iterates is shown.
    study.NUMENDINTERATION = MAXINTERATION;
    study.stop_test_met = false;
    // The loop bounds keep every subscript within 0 to 99.
    for (std::int32_t I = 1; I <= MAXINTERATION; ++I) {
        // X(I-1) - F/DF is taken as X(I-1) plus the negated quotient, so a NaN
        // quotient (0/0 at the triple root) reaches X(I) with its sign flipped.
        // volatile keeps the compiler from folding the two into one subtraction.
        volatile Real correction = correction_at<Real, method>(X[I - 1]);
        X[I] = static_cast<double>(X[I - 1] + correction);
        ABSOLUTE[I] = static_cast<double>(std::fabs(X[I] - ROOT));
        const Real previous = ABSOLUTE[I - 1];
        ERRORRATIO[I] = static_cast<double>(ABSOLUTE[I] / (previous * previous));
        // A NaN difference also ends the iteration.
        const Real step = static_cast<Real>(X[I]) - X[I - 1];
        if (!(std::fabs(step) >= STOP_TOLERANCE)) {
            study.NUMENDINTERATION = I;
            study.stop_test_met = true;
            break;
        }
    }
}

}  // namespace newton::iteration
