// Every intermediate is a long double (64-bit significand); a value becomes a
// double only where it is stored in the study's arrays or returned by F and
// DF.  That rounding model is visible in the table: from -3.0 the study stops
// after 37 steps with it, after 38 with double intermediates.
#include "study/study.h"

#include <cmath>

namespace newton {

double F(const double& x) {
    const long double X = x;
    const long double x2 = X * X;
    const long double x3 = X * x2;
    const long double x4 = X * x3;
    return static_cast<double>((((x4 + 5.0L * x3) + 6.0L * x2) - 4.0L * X) - 8.0L);
}

double DF(const double& x) {
    const long double X = x;
    const long double x2 = X * X;
    const long double x3 = X * x2;
    return static_cast<double>(((4.0L * x3 + 15.0L * x2) + 12.0L * X) - 4.0L);
}

void iterate_study(Study& study) {
    double* X = study.X;
    double* ABSOLUTE = study.ABSOLUTE;
    double* ERRORRATIO = study.ERRORRATIO;

    // A negative start expects the triple root; a NaN counts as negative.
    study.ROOT = !(X[0] >= 0.0) ? -2.0 : 1.0;
    const long double ROOT = study.ROOT;
    ABSOLUTE[0] = static_cast<double>(std::fabs(X[0] - ROOT));
    ERRORRATIO[0] = 0.0;

    // Without the stop test met, every one of the 100 iterates is shown.
    study.NUMENDINTERATION = MAXINTERATION;
    study.stop_test_met = false;
    // The loop bounds keep every subscript within 0 to 99.
    for (std::int32_t I = 1; I <= MAXINTERATION; ++I) {
        const long double f = F(X[I - 1]);
        const long double df = DF(X[I - 1]);
        // X(I-1) - F/DF is taken as X(I-1) plus the negated quotient, so a NaN
        // quotient (0/0 at the triple root) reaches X(I) with its sign flipped.
        // volatile keeps the compiler from folding the two into one subtraction.
        volatile long double correction = -(f / df);
        X[I] = static_cast<double>(X[I - 1] + correction);
        ABSOLUTE[I] = static_cast<double>(std::fabs(X[I] - ROOT));
        const long double previous = ABSOLUTE[I - 1];
        ERRORRATIO[I] = static_cast<double>(ABSOLUTE[I] / (previous * previous));
        // A NaN difference also ends the iteration.
        const long double step = static_cast<long double>(X[I]) - X[I - 1];
        if (!(std::fabs(step) >= STOP_TOLERANCE)) {
            study.NUMENDINTERATION = I;
            study.stop_test_met = true;
            break;
        }
    }
}

}  // namespace newton
