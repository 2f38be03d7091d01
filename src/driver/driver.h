// The Newton convergence study on f(x) = (x - 1)(x + 2)^3.
#pragma once

#include <cstdint>

namespace newton {

constexpr std::int32_t MAXINTERATION = 99;

// The study's arrays, subscripts 0 to 99.
struct Study {
    double X[100];
    double ABSOLUTE[100];
    double ERRORRATIO[100];
    double ROOT;
    std::int32_t NUMENDINTERATION;  // index of the last iterate
};

// The program: opens ITER.dat, prompts, reads X(0), iterates, writes the
// table to the console and the file, and stops.  Never returns.
[[noreturn]] void _qr_main();

// f and f' in the extended arithmetic model, rounded to double.
double F(const double& x);
double DF(const double& x);

// Chooses the root from the sign of X(0) and takes up to MAXINTERATION Newton
// steps until two iterates agree to within the stop tolerance.
void iterate_study(Study& study);

}  // namespace newton
