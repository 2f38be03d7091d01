// Root-finding methods on any scalars::Function, in any of newton-explore's
// arithmetics, each run kept whole and judged honestly.
//
// Every method is an unsafeguarded loop that keeps its trace: the point is to
// show what the method does, cycles, divergence and stalls included.  A run
// ends with a verdict read from the steps before rounding took over: the
// order and rate of convergence, the multiplicity of the root reached, the
// error floor of the arithmetic, or why there is no root.  Errors are
// measured from the root the iterates approach, refined independently in
// MPFR, not from a root chosen in advance.
//
// Plain functions over plain records; failures are Status values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scalars/scalars.h"
#include "study/study.h"

namespace methods {

// ---- Functions written in C++ ------------------------------------------------

// A Function from a generic callable body(x) returning scalars::Values<T>
// for x of each scalar type T: one text for every arithmetic.
template <class Body>
class FunctionOf final : public scalars::Function {
public:
    explicit FunctionOf(Body body) : body_(body) {}
    scalars::Values<float> at(float x) const override { return body_(x); }
    scalars::Values<double> at(double x) const override { return body_(x); }
    scalars::Values<long double> at(long double x) const override { return body_(x); }
    scalars::Values<scalars::quad> at(scalars::quad x) const override { return body_(x); }
    scalars::Values<scalars::mpfr> at(const scalars::mpfr& x) const override { return body_(x); }
    scalars::Values<scalars::complex> at(scalars::complex z) const override { return body_(z); }

private:
    Body body_;
};

// The study's quartic from newton::QUARTIC_COEFFICIENTS, evaluated as the
// study evaluates it (powers by repeated multiplication, the terms summed
// from the highest), so that in the extended and double arithmetics it gives
// the study's F, DF and D2F.
const scalars::Function& quartic();

// ---- Methods and arithmetics, and their names on the command line ----------

enum class Method : std::uint8_t {
    newton,      // x - f/f'
    multiple,    // Newton on f/f': x - f f' / (f'^2 - f f'')
    modified,    // x - M f/f' for a root of known multiplicity M
    halley,      // x - 2 f f' / (2 f'^2 - f f'')
    secant,      // x - f (x - x_prev) / (f - f_prev), from two starts
    steffensen,  // x - f^2 / (f(x + f) - f), without derivatives
};

enum class ArithmeticKind : std::uint8_t {
    extended,     // the study's model: iterates stored as double, f, f', f''
                  // evaluated in long double and rounded to double, each
                  // step computed in long double and its result rounded to double
    double_precision,
    single,       // float
    long_double,  // every value in the x87 80-bit format
    quad,         // __float128
    mpfr,         // MPFR at mpfr_bits
};

struct Arithmetic {
    ArithmeticKind kind = ArithmeticKind::extended;
    unsigned mpfr_bits = 0;  // scalars::MPFR_MIN_BITS..MPFR_MAX_BITS for mpfr, else 0
};

enum class Status : std::uint8_t {
    ok,
    unknown_method,      // not one of the names method_name gives
    unknown_arithmetic,  // not one of the names arithmetic_name gives
    bad_mpfr_bits,       // "mpfr:" without a decimal number of bits from 24 to 100000
};
// One line saying what was wrong, naming what is accepted.
const char* status_message(Status status);

// "newton", "multiple", "modified", "halley", "secant", "steffensen".
std::string_view method_name(Method method);
Status parse_method(std::string_view name, Method& method);

// "extended", "double", "float", "long-double", "quad", "mpfr:BITS".
std::string arithmetic_name(Arithmetic arithmetic);
Status parse_arithmetic(std::string_view name, Arithmetic& arithmetic);

// Machine epsilon of the arithmetic's stored values (for mpfr, at the
// precision mpfr_bits puts in force).
double arithmetic_epsilon(Arithmetic arithmetic);

// ---- Runs -------------------------------------------------------------------

struct Options {
    Method method = Method::newton;
    Arithmetic arithmetic{};
    double multiplicity = 1.0;  // the M of the modified method; > 0
    // The secant method's second start; by default x0 + 1e-4 max(1, |x0|).
    std::optional<double> x1;
    // The study's stop rule: two iterates closer than tolerance (compared in
    // the working arithmetic), or a difference that is not a number; with 0
    // only the latter, so a run goes on to its floor.
    double tolerance = newton::STOP_TOLERANCE;
    std::int32_t max_steps = newton::MAXINTERATION;  // 1..MAX_STEPS
};
constexpr std::int32_t MAX_STEPS = 1'000'000;

// The secant method's second start for x0 under these options.
double second_start(double x0, const Options& options);

enum class Outcome : std::uint8_t {
    converged,    // the stop test met near a root, or the error at its floor
    cycle,        // the iterates repeat with a period of 2 or more
    diverged,     // |x| grows without bound
    left_domain,  // f is NaN or infinite at a finite iterate (or the start is not finite)
    stalled,      // a step's denominator vanished (f' = 0), or the iterates
                  // stopped moving where no root is near
    max_steps,    // none of the above within max_steps
};
// "converged", "cycle", "diverged", "left-domain", "stalled", "max-steps".
std::string_view outcome_name(Outcome outcome);

// One iterate.  The error, rate and order are measured from the reference
// root and are empty where they are not numbers (no root, a zero error, or
// a step that left the error unchanged).
struct Step {
    double x;  // the iterate, rounded to double if the arithmetic is wider
    double f;  // f(x) as the run computed it, rounded to double
    std::optional<double> error;  // |x - root|
    std::optional<double> rate;   // error / previous error
    std::optional<double> order;  // ln(e_n / e_n-1) / ln(e_n-1 / e_n-2)
};

// What a run did, as a plain record; verdict_text puts it in one line.
struct Verdict {
    Outcome outcome = Outcome::max_steps;
    Method method = Method::newton;  // the run's, which names a stall's denominator
    std::int32_t steps = 0;      // index of the last iterate
    bool stop_test_met = false;

    // The root the iterates approached (converged, stalled after reaching a
    // root, or max_steps still approaching one), refined in MPFR.
    std::optional<double> root;
    bool reached_root = false;   // stalled: the root was reached before the stall
    // The multiplicity: f'^2 / (f'^2 - f f'') near the root, rounded when it
    // is within 0.05 of a whole number; with the estimate the rate implies
    // for the methods whose linear rate depends on it (newton, modified,
    // halley).
    std::optional<double> multiplicity;
    std::optional<double> multiplicity_from_rate;
    // Medians of the last three estimates before the floor.
    std::optional<double> order;
    std::optional<double> rate;
    // The first step whose error rounding decided (a step from an iterate
    // where the run's f or f' was off by more than 1% or the error within
    // 16 ulps of the root), and the median error from there on.
    std::optional<std::int32_t> floor_step;
    std::optional<double> floor;
    std::optional<double> final_error;

    // cycle: the period and the points, in the order visited, from cycle_step.
    std::int32_t period = 0;
    std::int32_t cycle_step = 0;
    std::vector<double> cycle;

    // diverged: |x| over the last step, |x| at the last finite iterate, and
    // the step whose iterate overflowed (or none).
    double growth_factor = 0.0;
    double last_magnitude = 0.0;
    std::optional<std::int32_t> overflow_step;

    // left_domain: the iterate where f was not a number.  stalled: the
    // iterate whose step had a zero denominator (0/0 when f is 0 too), or
    // where the iterates stopped moving.
    std::int32_t event_step = 0;
    double event_x = 0.0;
    bool zero_over_zero = false;  // stalled: f was 0 there as well as the denominator
};

struct Run {
    std::vector<Step> steps;
    Verdict verdict;
};

// Runs `options.method` from x0 (rounded to float in the float arithmetic)
// and judges it.  The reference root is refined in MPFR at max(256,
// mpfr_bits + 128) bits, once per run.  The extended arithmetic relies on the
// x87 control word of an x86-64 Linux process (64-bit precision, round to
// nearest).  MPFR's precision is one setting for the whole process, which a
// run changes while it lasts: runs in several threads at once use run_quick
// in an arithmetic other than mpfr.
Run run(const scalars::Function& function, double x0, const Options& options);

// One line, e.g. "converged to -2 (multiplicity 3) in 37 steps, linear, rate
// 0.667, error floor 1.2e-06 from step 34".
std::string verdict_text(const Verdict& verdict);

// ---- Sweeps -----------------------------------------------------------------

// The verdict of a run without the MPFR work: converged means the stop test
// was met at a finite iterate (or a 0/0 step where f was exactly 0), with no
// reference root, floor or order.  `iterates` is working space, reused so
// that a sweep allocates nothing per start once it has grown.
struct QuickVerdict {
    Outcome outcome;
    std::int32_t steps;
    double last_x;       // the last finite iterate
    bool reached_root;   // converged, or stalled at an exact zero of f
};
QuickVerdict run_quick(const scalars::Function& function, double x0, const Options& options,
                       std::vector<double>& iterates);

// Newton's method in the double arithmetic one step at a time, for a caller
// that evaluates f and f' for many starts at once (a sweep over blocks of
// starts): the next iterate from x with f and f' there, and the stop test
// between an iterate and the one before, exactly as run_quick takes them.
double newton_double_step(double x, double f, double df);
bool stop_test_met(double x, double previous, double tolerance);
// run_quick's verdict of such a run: its iterates from the start, whether
// the last step met the stop test, and f and f' at the last finite iterate
// (read only when a later iterate is not finite).
QuickVerdict newton_double_verdict(std::span<const double> iterates, bool met_stop_test, double f_at_last_finite,
                                   double df_at_last_finite);

// The root near x refined in MPFR at 256 bits (Newton's method on f/f' from
// x, or TOMS748 on a bracket when that fails), if one lies within `within`
// of x.  A sweep refines once per cluster of final values.
std::optional<double> refine_root(const scalars::Function& function, double x, double within);

}  // namespace methods
