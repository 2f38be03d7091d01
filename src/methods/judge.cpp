// The verdict of a run: first its shape (where it broke down, whether |x|
// ran away or the iterates repeat), then, for a run that may have reached a
// root, its convergence measured from the reference root, from the steps
// before rounding decided them.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "methods_internal.h"

namespace methods::internal {

namespace {

namespace mp = boost::multiprecision;

bool close(double a, double b) { return std::fabs(a - b) <= CYCLE_TOLERANCE * std::fmax(1.0, std::fabs(a)); }

// |x| growing at each of the last steps (8, or all there are, at least 3) up
// to last, and either overflowing next or grown a millionfold past the start.
bool diverging(std::span<const double> xs, std::int32_t last, bool overflowed, Verdict& verdict) {
    const std::int32_t span = std::min<std::int32_t>(8, last);
    if (span < 3) return false;
    for (std::int32_t j = last - span + 1; j <= last; ++j)
        if (!(std::fabs(xs[j]) > std::fabs(xs[j - 1]))) return false;
    if (!overflowed && !(std::fabs(xs[last]) >= 1e6 * std::fmax(1.0, std::fabs(xs[0])))) return false;
    verdict.outcome = Outcome::diverged;
    verdict.growth_factor = std::fabs(xs[last] / xs[last - 1]);
    verdict.last_magnitude = std::fabs(xs[last]);
    if (overflowed) verdict.overflow_step = last + 1;
    return true;
}

// The smallest period whose last two passes agree, with points that differ
// from each other; the cycle starts where the repetition began.
bool cycling(std::span<const double> xs, Verdict& verdict) {
    const auto last = static_cast<std::int32_t>(xs.size()) - 1;
    for (std::int32_t period = 2; period <= MAX_PERIOD && 3 * period <= last + 1; ++period) {
        bool repeats = true, distinct = true;
        for (std::int32_t j = last - 2 * period + 1; j <= last && repeats; ++j) repeats = close(xs[j], xs[j - period]);
        for (std::int32_t j = last - period + 1; j <= last && distinct; ++j)
            distinct = std::fabs(xs[j] - xs[j - 1]) > 1e3 * CYCLE_TOLERANCE * std::fmax(1.0, std::fabs(xs[j]));
        if (!repeats || !distinct) continue;
        std::int32_t first_repeat = last - 2 * period + 1;
        while (first_repeat - 1 - period >= 0 && close(xs[first_repeat - 1], xs[first_repeat - 1 - period]))
            --first_repeat;
        verdict.outcome = Outcome::cycle;
        verdict.period = period;
        verdict.cycle_step = first_repeat - period;
        verdict.cycle.assign(xs.begin() + verdict.cycle_step, xs.begin() + verdict.cycle_step + period);
        return true;
    }
    return false;
}

double to_double(const mpfr& x) { return scalars::Scalar<mpfr>::to_double(x); }

// f'^2 / (f'^2 - f f''), which tends to the multiplicity m at a root of f:
// with f = c (x - r)^m it is m exactly.
std::optional<double> multiplicity_at(const scalars::Function& function, const mpfr& x) {
    const scalars::Values<mpfr> v = function.at(x);
    const mpfr square = v.df * v.df;
    const double m = to_double(square / (square - v.f * v.d2f));
    if (!std::isfinite(m)) return std::nullopt;
    return m;
}

// The multiplicity that a linear rate implies for the methods whose rate
// depends on it alone.
std::optional<double> multiplicity_from_rate(const Options& options, double rate) {
    if (!(rate > 0.0 && rate < 1.0)) return std::nullopt;
    switch (options.method) {
        case Method::newton: return 1.0 / (1.0 - rate);                    // rate 1 - 1/m
        case Method::modified: return options.multiplicity / (1.0 - rate);  // rate 1 - M/m
        case Method::halley: return (1.0 + rate) / (1.0 - rate);          // rate (m - 1)/(m + 1)
        case Method::multiple:
        case Method::secant:
        case Method::steffensen: break;
    }
    return std::nullopt;
}

}  // namespace

unsigned reference_bits(Arithmetic arithmetic) {
    if (arithmetic.kind == ArithmeticKind::mpfr) return std::max(256u, arithmetic.mpfr_bits + 128u);
    return 256u;
}

std::optional<double> settled_value(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    if (values.size() < 3) return values.back();
    double last[3] = {values[values.size() - 3], values[values.size() - 2], values.back()};
    std::sort(last, last + 3);
    return last[1];
}

Verdict shape_verdict(std::span<const double> xs, const Ending& ending) {
    assert(!xs.empty());
    Verdict verdict;
    verdict.steps = static_cast<std::int32_t>(xs.size()) - 1;
    verdict.stop_test_met = ending.stop_test_met;
    const std::int32_t last = ending.last_finite;
    if (last < 0) {
        verdict.outcome = Outcome::left_domain;
        verdict.event_x = xs[0];
        return verdict;
    }
    const bool broke = last < verdict.steps;
    if (diverging(xs, last, broke && std::isinf(xs[last + 1]), verdict)) return verdict;
    if (broke) {
        verdict.event_step = last;
        verdict.event_x = xs[last];
        if (ending.breakdown.f_not_finite) {
            verdict.outcome = Outcome::left_domain;
        } else if (ending.breakdown.denominator_zero) {
            verdict.outcome = Outcome::stalled;
            verdict.zero_over_zero = ending.breakdown.f_zero;
            verdict.reached_root = ending.breakdown.f_zero;
        } else {
            // A finite f over a denominator that is not 0 overflowed.
            verdict.outcome = Outcome::diverged;
            verdict.last_magnitude = std::fabs(xs[last]);
            verdict.overflow_step = last + 1;
        }
        return verdict;
    }
    if (ending.stop_test_met) {
        verdict.outcome = Outcome::converged;
        return verdict;
    }
    if (cycling(xs, verdict)) return verdict;
    verdict.outcome = Outcome::max_steps;
    return verdict;
}

void judge_convergence(const scalars::Function& function, std::span<const ExactPoint> points, const mpfr& root,
                       double epsilon, const Options& options, std::vector<Step>& steps, Verdict& verdict) {
    const auto count = static_cast<std::int32_t>(points.size());
    assert(count >= 1 && steps.size() >= points.size());
    std::vector<double> errors;
    errors.reserve(points.size());
    for (const ExactPoint& point : points) errors.push_back(to_double(mp::abs(point.x - root)));

    // Each error is decided by the iterate before it: trusted while that
    // iterate's f and f' were right to NOISE_FRACTION and the error is above
    // the resolution of the stored values.
    const double resolution = RESOLUTION_ULPS * epsilon * std::fabs(to_double(root));
    std::int32_t trusted_end = count;  // the first untrusted step, the floor's
    for (std::int32_t k = 0; k < count; ++k) {
        if (!(errors[k] > resolution) || (k > 0 && points[k - 1].noisy)) {
            trusted_end = k;
            break;
        }
    }

    std::vector<double> trusted_rates, trusted_orders;
    for (std::int32_t k = 0; k < count; ++k) {
        Step& step = steps[k];
        step.error = errors[k];
        if (k >= 1 && errors[k - 1] > 0.0) step.rate = errors[k] / errors[k - 1];
        if (k >= 2 && errors[k] > 0.0 && errors[k - 1] > 0.0 && errors[k - 2] > 0.0 && errors[k] != errors[k - 1] &&
            errors[k - 1] != errors[k - 2]) {
            const double order = std::log(errors[k] / errors[k - 1]) / std::log(errors[k - 1] / errors[k - 2]);
            if (std::isfinite(order)) step.order = order;
        }
        if (k < trusted_end && step.rate) trusted_rates.push_back(*step.rate);
        if (k < trusted_end && step.order) trusted_orders.push_back(*step.order);
    }

    verdict.root = to_double(root);
    verdict.final_error = errors.back();
    verdict.order = settled_value(trusted_orders);
    verdict.rate = settled_value(trusted_rates);
    if (trusted_end < count) {
        verdict.floor_step = trusted_end;
        // The typical error in the noise: a long wander there has spikes.
        std::vector<double> noise(errors.begin() + trusted_end, errors.end());
        std::nth_element(noise.begin(), noise.begin() + noise.size() / 2, noise.end());
        verdict.floor = noise[noise.size() / 2];
    }

    // The multiplicity at the trustworthy iterate nearest the root, if it is
    // within 1e-3 of it (the estimate is m + O(error) there); else, for a
    // run that jumped onto the root or stopped short at a coarse floor, at a
    // point just off the root, 2^-32 away at 256 bits, where f keeps 100 bits
    // up to a multiplicity of 6.
    std::optional<mpfr> near;
    const double near_enough = 1e-3 * std::fmax(1.0, std::fabs(to_double(root)));
    for (std::int32_t k = trusted_end - 1; k >= 0 && !near; --k)
        if (errors[k] > 0.0 && errors[k] <= near_enough) near = points[k].x;
    if (!near) {
        const mpfr offset = mp::ldexp(mpfr(1), -static_cast<int>(reference_bits(options.arithmetic) / 8));
        near = root + offset * std::fmax(1.0, std::fabs(to_double(root)));
    }
    if (const std::optional<double> m = multiplicity_at(function, *near)) {
        const double whole = std::round(*m);
        verdict.multiplicity = std::fabs(*m - whole) < 0.05 ? whole : *m;
    }
    if (verdict.order && *verdict.order < 1.5 && verdict.rate)
        verdict.multiplicity_from_rate = multiplicity_from_rate(options, *verdict.rate);
}

Run judge(const scalars::Function& function, std::span<const double> xs, std::span<const double> f,
          const Ending& ending, std::span<const ExactPoint> points, double epsilon, const Options& options) {
    assert(xs.size() == f.size() && points.size() == static_cast<std::size_t>(ending.last_finite + 1));
    Run run;
    run.verdict = shape_verdict(xs, ending);
    run.verdict.method = options.method;
    run.steps.reserve(xs.size());
    for (std::size_t k = 0; k < xs.size(); ++k) run.steps.push_back({xs[k], f[k], {}, {}, {}});

    Verdict& verdict = run.verdict;
    if (verdict.outcome != Outcome::converged && verdict.outcome != Outcome::stalled &&
        verdict.outcome != Outcome::max_steps)
        return run;

    // The root must lie within reach of the last steps that moved: a hundred
    // times the largest of the last five (a linear rate of 0.99 still
    // qualifies).  Steps of 0 say nothing about where the root is.
    const std::int32_t last = ending.last_finite;
    mpfr reach(0);
    for (std::int32_t j = last, moves = 0; j >= 1 && moves < 5; --j) {
        const mpfr move = mp::abs(points[j].x - points[j - 1].x);
        if (move == 0) continue;
        reach = mp::max(reach, move);
        ++moves;
    }
    const std::optional<mpfr> root = refine(function, points[last].x, reach * 100);
    if (!root) {
        // A 0/0 where f underflowed to 0 far from any root reached none.
        verdict.reached_root = false;
        if (verdict.outcome == Outcome::converged) {
            // The iterates stopped moving where no root is: f underflowed, say.
            verdict.outcome = Outcome::stalled;
            verdict.event_step = last;
            verdict.event_x = xs[last];
        }
        return run;
    }
    const Verdict shape = verdict;
    judge_convergence(function, points, *root, epsilon, options, run.steps, verdict);
    if (verdict.outcome == Outcome::stalled) verdict.reached_root = verdict.zero_over_zero || verdict.floor_step;
    if (verdict.outcome == Outcome::max_steps && verdict.floor_step) verdict.outcome = Outcome::converged;
    const bool approaching =
        verdict.rate && *verdict.rate < 1.0 && run.steps[last].error < run.steps[0].error;
    if (verdict.outcome != Outcome::converged && !verdict.reached_root && !approaching) {
        // A root in reach that the iterates do not approach is not theirs.
        verdict = shape;
        verdict.reached_root = false;
        for (Step& step : run.steps) step.error = step.rate = step.order = std::nullopt;
    }
    return run;
}

}  // namespace methods::internal
