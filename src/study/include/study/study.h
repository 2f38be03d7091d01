// The convergence study: Newton's method on f(x) = x^4 + 5x^3 + 6x^2 - 4x - 8
// = (x - 1)(x + 2)^3, a simple root at 1 and a triple root at -2.
//
// Plain numerics with no input or output, so that any program can run the
// study and get the very arrays the table is printed from.  The arithmetic is
// the x87 extended format (64-bit significand, round to nearest even, every
// exception masked), which is the default control word of an x86-64 Linux
// process; the program's start-up loads it explicitly through
// set_study_floating_point.
#pragma once

#include <cstdint>

namespace newton {

// The quartic's facts, named once for every program that shows it.
// Coefficients from x^4 down to the constant term.
constexpr double QUARTIC_COEFFICIENTS[5] = {1.0, 5.0, 6.0, -4.0, -8.0};
struct KnownRoot {
    double value;
    int multiplicity;
};
constexpr KnownRoot QUARTIC_ROOTS[2] = {{1.0, 1}, {-2.0, 3}};
// f'(x) = (x + 2)^2 (4x - 1) vanishes at the triple root and at 1/4 alone.
constexpr double QUARTIC_CRITICAL_POINT = 0.25;

constexpr std::int32_t MAXINTERATION = 99;
constexpr std::int32_t STUDY_SIZE = MAXINTERATION + 1;  // subscripts 0 to 99

// The single-precision value nearest 1.0e-14, compared in extended precision:
// the study has always stopped on it, not on the double nearest 1.0e-14.
constexpr float STOP_TOLERANCE = 1.0e-14f;

// The study's arrays.  Elements past NUMENDINTERATION are never written.
struct Study {
    double X[STUDY_SIZE];           // X(0) the first iterate, X(i) the i-th Newton iterate
    double ABSOLUTE[STUDY_SIZE];    // |X(i) - ROOT|
    double ERRORRATIO[STUDY_SIZE];  // ABSOLUTE(i) / ABSOLUTE(i-1)^2; 0 for i = 0
    double ROOT;                    // the expected root: -2 for a negative (or NaN) start, else 1
    std::int32_t NUMENDINTERATION;  // index of the last iterate: where the stop test was met, else 99
    bool stop_test_met;             // false when all 99 steps ran without two iterates agreeing
};

// The floating-point environment the study's results are defined in: not-a-
// number values and infinities flow into the table instead of trapping.  The
// program's start-up sets it; whatever runs the study (or the number reader,
// whose rounding depends on it too) may check it.
void set_study_floating_point();
bool has_study_floating_point();

// f, f' and f'' in the extended arithmetic model, rounded to double.
double F(const double& x);
double DF(const double& x);
double D2F(const double& x);

// Runs the study from study.X[0]: chooses ROOT from its sign and takes up to
// MAXINTERATION Newton steps until two iterates agree to within STOP_TOLERANCE
// (or their difference is not a number).
void iterate_study(Study& study);

// The intermediates of a run: long double, as the study has them, or double
// (the same expressions with every operation rounded to binary64).
enum class Arithmetic { extended, double_precision };
// Newton's method on f, or Newton's method on u = f/f', x - f f' / (f'^2 - f f''),
// which converges quadratically to the triple root as well.
enum class Method { newton, multiple };

// The study with the same root choice, arrays and stop rule in the given
// arithmetic and method; extended Newton is iterate_study(study) itself.
void iterate_study(Study& study, Arithmetic arithmetic, Method method);

}  // namespace newton
