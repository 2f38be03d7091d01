// The judging of a run, in terms independent of its arithmetic: the
// iterates rounded to double for their shape (cycle, divergence, breakdown)
// and held exactly in MPFR for their errors.  For src/methods and its tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "methods/methods.h"

namespace methods::internal {

using scalars::mpfr;

// The reference precision for a run in the given arithmetic.
unsigned reference_bits(Arithmetic arithmetic);

// Why the step from the last finite iterate gave a value that is not finite.
struct Breakdown {
    bool f_not_finite = false;      // f itself was NaN or infinite there
    bool f_zero = false;            // f was exactly 0
    bool denominator_zero = false;  // the method's denominator was exactly 0
};

// How the loop ended.
struct Ending {
    bool stop_test_met = false;
    // The index before the first iterate that is not finite (-1 for a start
    // that is not finite), else the last index.
    std::int32_t last_finite = 0;
    Breakdown breakdown;  // meaningful when last_finite is not the last index
};

// The verdict from the shape of the iterates (rounded to double) alone:
// left_domain, stalled (with reached_root for a 0/0 at an exact zero of f),
// diverged, cycle, max_steps, or converged when the stop test was met.
// No MPFR.
Verdict shape_verdict(std::span<const double> xs, const Ending& ending);

// The largest period looked for, and how close two passes of a cycle must be.
constexpr std::int32_t MAX_PERIOD = 16;
constexpr double CYCLE_TOLERANCE = 1e-9;  // relative to max(1, |x|)

// Where the arithmetic's rounding decides a step: f or f' off by more than
// this fraction of its exact value at an iterate.
constexpr double NOISE_FRACTION = 0.01;
// Errors within this many ulps of the root are at the resolution of the
// stored values.
constexpr double RESOLUTION_ULPS = 16.0;

// An iterate held exactly at the reference precision, and whether the run's
// f or f' there was off by more than NOISE_FRACTION.
struct ExactPoint {
    mpfr x;
    bool noisy;
};

// The root refined at the reference precision in force, from `start`, if one
// lies within `within` of it: Newton's method on f/f' (quadratic at a root
// of any multiplicity), else TOMS748 on a bracket of half-width `within`.
std::optional<mpfr> refine(const scalars::Function& function, const mpfr& start, const mpfr& within);

// The convergence columns and verdict fields (errors, rates, orders, floor,
// order, rate, multiplicity) of the iterates 0..last measured from root, at
// the reference precision in force.
void judge_convergence(const scalars::Function& function, std::span<const ExactPoint> points, const mpfr& root,
                       double epsilon, const Options& options, std::vector<Step>& steps, Verdict& verdict);

// The whole verdict: the shape, then for a run that may have approached a
// root, the reference root refined from its last finite iterate and the
// convergence judged from it.  At the reference precision in force.
// xs and f: every iterate and the run's f there, rounded to double; points:
// the finite ones exactly.
Run judge(const scalars::Function& function, std::span<const double> xs, std::span<const double> f,
          const Ending& ending, std::span<const ExactPoint> points, double epsilon, const Options& options);

// The median of the last three values, or the last when there are fewer.
std::optional<double> settled_value(std::span<const double> values);

}  // namespace methods::internal
