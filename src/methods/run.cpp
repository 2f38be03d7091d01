// Each arithmetic and method instantiates the iteration once; a run then
// hands its iterates, held exactly, to the judging.
#include <cassert>
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "iteration.h"
#include "methods_internal.h"

namespace methods {

namespace {

using internal::Breakdown;
using internal::Ending;
using internal::ExactPoint;
using iteration::Model;
using iteration::Scalar;
using scalars::mpfr;
using scalars::quad;

// A value exactly, at the MPFR precision in force (never narrower than 113 bits).
mpfr exactly(float x) { return mpfr(x); }
mpfr exactly(double x) { return mpfr(x); }
mpfr exactly(long double x) { return mpfr(x); }
mpfr exactly(const quad& x) {
    // Three doubles hold the 113-bit significand; each difference is exact.
    const double high = static_cast<double>(x);
    const double middle = static_cast<double>(x - high);
    const double low = static_cast<double>(x - high - middle);
    mpfr sum(high);
    sum += middle;
    sum += low;
    return sum;
}
mpfr exactly(const mpfr& x) {
    // A copy would keep x's precision; adding it to a zero of the precision
    // in force widens it without rounding.
    mpfr widened(0);
    widened += x;
    return widened;
}

// Rebuilds, at the last finite iterate k, the three conditions the judging reads: f not finite, f
// exactly zero and the method's denominator zero. For the secant method at k = 0, only the first
// flag is computed, from f at the first start; the other two are false.
template <class Stored, class Working, Method method>
Breakdown breakdown_at(const Model<Stored, Working>& model, const iteration::Settings<Working>& settings,
                       const std::vector<Stored>& xs, std::int32_t k) {
    if (method == Method::secant && k == 0) {
        // The second start was given, not computed.
        return {!Scalar<Working>::is_finite(model.at(xs[0]).f), false, false};
    }
    const iteration::Parts<Working> parts = iteration::parts_at<Stored, Working, method>(model, settings, xs.data(), k);
    return {!Scalar<Working>::is_finite(parts.f), parts.f == Working(0), parts.denominator == Working(0)};
}

// Converts each iterate to double in order, keeping the count, because the judging and the quick
// verdict work on doubles.
template <class Stored>
std::vector<double> rounded(const std::vector<Stored>& xs) {
    std::vector<double> out;
    out.reserve(xs.size());
    for (const Stored& x : xs) out.push_back(Scalar<Stored>::to_double(x));
    return out;
}

// Sets the run's MPFR precision for the mpfr arithmetic, nothing otherwise;
// the previous one comes back when `precision` goes.
void set_run_precision(std::optional<scalars::MpfrPrecision>& precision, const Options& options) {
    // For every other arithmetic `precision` stays empty, so those runs leave the MPFR precision
    // untouched.
    if (options.arithmetic.kind == ArithmeticKind::mpfr) precision.emplace(options.arithmetic.mpfr_bits);
}

// The index before the first iterate that is not finite, else the last index.
template <class Stored>
std::int32_t last_finite_index(std::span<const Stored> xs) {
    // For example, {1, 2, inf, 3} gives 1 and four finite iterates give 3. A first iterate that is
    // not finite, or an empty span, gives -1.
    const auto size = static_cast<std::int32_t>(xs.size());
    for (std::int32_t k = 0; k < size; ++k)
        if (!Scalar<Stored>::is_finite(xs[k])) return k - 1;
    return size - 1;
}

QuickVerdict quick_verdict(std::span<const double> iterates, const Ending& ending) {
    const Verdict verdict = internal::shape_verdict(iterates, ending);
    // When no iterate is finite, last_finite is -1 and is clamped to 0, so this reads iterates[0];
    // the span must not be empty.
    const double last_x = iterates[static_cast<std::size_t>(std::max(ending.last_finite, 0))];
    return {verdict.outcome, verdict.steps, last_x, verdict.outcome == Outcome::converged || verdict.reached_root};
}

// Binds one Stored type for the iterates, one Working type for evaluating f, and one method to a
// function and options. It holds references only, so it must not outlive either. For example, the
// extended arithmetic stores doubles but evaluates in long double.
template <class Stored, class Working, Method method>
struct Instance {
    const scalars::Function& function;
    const Options& options;

    // Tolerance and multiplicity are cast to the working type; the step limit passes unchanged.
    iteration::Settings<Working> settings() const {
        return {static_cast<Working>(options.tolerance), static_cast<Working>(options.multiplicity),
                options.max_steps};
    }

    // The iterates from x0 (and the second start) into xs, and how the loop ended.
    Ending iterate(double x0, std::vector<Stored>& xs) const {
        const Model<Stored, Working> model{function};
        // Clearing first lets a caller reuse the same vector across runs.
        xs.clear();
        xs.push_back(static_cast<Stored>(x0));
        if (method == Method::secant) xs.push_back(static_cast<Stored>(second_start(x0, options)));
        Ending ending;
        ending.stop_test_met = iteration::iterate<Stored, Working, method>(model, settings(), xs);
        const auto size = static_cast<std::int32_t>(xs.size());
        ending.last_finite = last_finite_index(std::span<const Stored>(xs));
        // A breakdown is recorded only when a finite iterate is followed by one that is not. If
        // every iterate is finite, or the very first is not, the default Ending's breakdown stays
        // as it is.
        if (ending.last_finite >= 0 && ending.last_finite + 1 < size)
            ending.breakdown = breakdown_at<Stored, Working, method>(model, settings(), xs, ending.last_finite);
        return ending;
    }

    // Runs in two phases. The first iterates and evaluates f at each iterate in the working
    // arithmetic, at the run's precision. The second re-evaluates every finite iterate in mpfr at
    // the reference precision and marks it noisy where the working f or f' strays from the exact
    // value.
    Run run(double x0) const {
        std::vector<Stored> xs;
        Ending ending;
        std::vector<scalars::Values<Working>> values;
        std::vector<double> f;
        {
            // The block ends before the reference precision is set on the next line, so the run's
            // precision is restored first. exactly() and function.at then work at the reference
            // bits.
            std::optional<scalars::MpfrPrecision> precision;
            set_run_precision(precision, options);
            ending = iterate(x0, xs);
            const Model<Stored, Working> model{function};
            values.reserve(xs.size());
            for (const Stored& x : xs) values.push_back(model.at(x));
            for (const auto& v : values) f.push_back(Scalar<Working>::to_double(v.f));
        }

        const scalars::MpfrPrecision reference(internal::reference_bits(options.arithmetic));
        std::vector<ExactPoint> points;
        points.reserve(xs.size());
        // Only iterates up to last_finite get exact points, while rounded(xs) and f still cover
        // every iterate.
        for (std::int32_t k = 0; k <= ending.last_finite; ++k) {
            mpfr x = exactly(xs[k]);
            const scalars::Values<mpfr> exact = function.at(x);
            // A value counts as off when its distance from the exact value exceeds NOISE_FRACTION
            // times |exact|. If the exact value is zero, any nonzero working value is off.
            const auto off = [](const Working& value, const mpfr& exact_value) {
                return boost::multiprecision::abs(exactly(value) - exact_value) >
                       internal::NOISE_FRACTION * boost::multiprecision::abs(exact_value);
            };
            const bool noisy = off(values[k].f, exact.f) || off(values[k].df, exact.df);
            points.push_back({std::move(x), noisy});
        }
        return internal::judge(function, rounded(xs), f, ending, points,
                               Scalar<Stored>::to_double(Scalar<Stored>::epsilon()), options);
    }

    QuickVerdict quick(double x0, std::vector<double>& iterates) const {
        std::optional<scalars::MpfrPrecision> precision;
        set_run_precision(precision, options);
        Ending ending;
        // Double iterates go straight into the caller's vector; any other storage type is rounded
        // into it afterwards.
        if constexpr (std::is_same_v<Stored, double>) {
            ending = iterate(x0, iterates);
        } else {
            std::vector<Stored> xs;
            ending = iterate(x0, xs);
            iterates = rounded(xs);
        }
        return quick_verdict(iterates, ending);
    }
};

// Calls visit with the Instance of the options' arithmetic and method.
template <class Stored, class Working, class Visit>
auto with_method(const scalars::Function& function, const Options& options, Visit visit) {
    // Each named method gets its own instantiation. steffensen, and any value not named in the
    // switch, reaches the final call.
    switch (options.method) {
        case Method::newton: return visit(Instance<Stored, Working, Method::newton>{function, options});
        case Method::multiple: return visit(Instance<Stored, Working, Method::multiple>{function, options});
        case Method::modified: return visit(Instance<Stored, Working, Method::modified>{function, options});
        case Method::halley: return visit(Instance<Stored, Working, Method::halley>{function, options});
        case Method::secant: return visit(Instance<Stored, Working, Method::secant>{function, options});
        case Method::steffensen: break;
    }
    return visit(Instance<Stored, Working, Method::steffensen>{function, options});
}

template <class Visit>
auto with_instance(const scalars::Function& function, const Options& options, Visit visit) {
    assert(options.max_steps >= 1 && options.max_steps <= MAX_STEPS);
    assert(options.multiplicity > 0.0 && options.tolerance >= 0.0);
    // The arithmetic picks the Stored and Working pair. Only mpfr has its bit count checked, since
    // only it reads mpfr_bits.
    switch (options.arithmetic.kind) {
        case ArithmeticKind::extended: return with_method<double, long double>(function, options, visit);
        case ArithmeticKind::double_precision: return with_method<double, double>(function, options, visit);
        case ArithmeticKind::single: return with_method<float, float>(function, options, visit);
        case ArithmeticKind::long_double: return with_method<long double, long double>(function, options, visit);
        case ArithmeticKind::quad: return with_method<quad, quad>(function, options, visit);
        case ArithmeticKind::mpfr: break;
    }
    assert(options.arithmetic.mpfr_bits >= scalars::MPFR_MIN_BITS &&
           options.arithmetic.mpfr_bits <= scalars::MPFR_MAX_BITS);
    return with_method<mpfr, mpfr>(function, options, visit);
}

}  // namespace

// An explicit x1 takes precedence. Otherwise the offset is 1e-4 scaled by max(1, |x0|): x0 = 0
// gives 0.0001, and x0 = 200 gives 200.02.
double second_start(double x0, const Options& options) {
    if (options.x1) return *options.x1;
    return x0 + 1e-4 * std::fmax(1.0, std::fabs(x0));
}

Run run(const scalars::Function& function, double x0, const Options& options) {
    // Each run instantiates one Instance for the options' arithmetic and method and returns its
    // judged Run.
    return with_instance(function, options, [x0](const auto& instance) { return instance.run(x0); });
}

// Fills `iterates` with the run's iterates as doubles and returns only the verdict drawn from
// their shape, with no exact re-evaluation.
QuickVerdict run_quick(const scalars::Function& function, double x0, const Options& options,
                       std::vector<double>& iterates) {
    return with_instance(function, options,
                         [x0, &iterates](const auto& instance) { return instance.quick(x0, iterates); });
}

// Applies the same correction and advance as the templated Newton iteration at double precision,
// so a caller stepping one value at a time gets the same steps.
double newton_double_step(double x, double f, double df) {
    return iteration::advanced(x, iteration::correction_of<double, double, Method::newton>({f, f, df}));
}

bool stop_test_met(double x, double previous, double tolerance) { return iteration::stop_test(x, previous, tolerance); }

// Builds an Ending from iterates that a caller computed itself. Unlike iterate(), the breakdown
// flags here are always set from the given f and f', even when every iterate is finite.
QuickVerdict newton_double_verdict(std::span<const double> iterates, bool met_stop_test, double f_at_last_finite,
                                   double df_at_last_finite) {
    assert(!iterates.empty());
    Ending ending;
    ending.stop_test_met = met_stop_test;
    ending.last_finite = last_finite_index(iterates);
    // What breakdown_at reads for Newton's method, whose denominator is f'.
    ending.breakdown = {!std::isfinite(f_at_last_finite), f_at_last_finite == 0.0, df_at_last_finite == 0.0};
    return quick_verdict(iterates, ending);
}

}  // namespace methods
