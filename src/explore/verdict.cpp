// A run's verdict told to a student: what the method did, and the reason
// from the root's multiplicity, the method and the arithmetic's precision.
#include <cassert>
#include <charconv>
#include <cmath>

#include "explore/explore.h"

namespace explore {

namespace {

// Two significant digits: these are sizes to compare, not values to read back.
std::string rough(double value) {
    // General format with 2 significant digits: 1.49e-08 becomes 1.5e-08, and 0.000123 becomes
    // 0.00012.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 2);
    assert(result.ec == std::errc{});
    return std::string(text, result.ptr);
}

// Three significant digits, for rates and orders: a rate of 0.66667 prints as 0.667.
std::string three_digits(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 3);
    assert(result.ec == std::errc{});
    return std::string(text, result.ptr);
}

// Within 15% of the target, so the target must be positive: around 2 it accepts 1.7 to 2.3, so
// 1.72 counts as 2 and 1.65 does not.
bool near(double value, double target) { return std::fabs(value - target) < 0.15 * target; }

// The shortest form that reads back exactly, so roots, cycle points and start values appear
// unrounded.
std::string shortest(double value) {
    const Cell cell = number_cell(value);
    return std::string(cell.text, static_cast<std::size_t>(cell.length));
}

// Steffensen leaves the switch and is named by the final return, which any other value of the enum
// also reaches.
std::string method_subject(methods::Method method) {
    switch (method) {
        case methods::Method::newton: return "Newton's method";
        case methods::Method::multiple: return "The multiple-root method (Newton's method on f/f')";
        case methods::Method::modified: return "The modified method x - m f/f'";
        case methods::Method::halley: return "Halley's method";
        case methods::Method::secant: return "The secant method";
        case methods::Method::steffensen: break;
    }
    return "Steffensen's method";
}

// The three bands 0.85 to 1.15, 1.7 to 2.3 and 2.55 to 3.45 do not overlap; an order of 1.6 falls
// in none and reads "of order 1.6".
std::string order_words(double order) {
    if (near(order, 1.0)) return "linear";
    if (near(order, 2.0)) return "quadratic";
    if (near(order, 3.0)) return "cubic";
    return "of order " + three_digits(order);
}

// Only exactly 1 is singular: 0 steps, 1 step, 2 steps.
std::string steps_text(std::int32_t steps) { return std::to_string(steps) + (steps == 1 ? " step" : " steps"); }

// The multiplicity as a whole number when the run measured one, else 1.
int whole_multiplicity(const methods::Verdict& v) {
    // A measured 3.0 gives 3; an absent value, 2.5 or 0.4 each give 1.
    if (!v.multiplicity || *v.multiplicity != std::round(*v.multiplicity) || *v.multiplicity < 1) return 1;
    return static_cast<int>(*v.multiplicity);
}

// Why the convergence has the order it has, and what it does to the error.
std::string convergence_reason(const methods::Verdict& v) {
    // Returns nothing, a finished sentence ending in ". ", or an open clause without a period;
    // converged_sentence tells these apart by the last character.
    const int m = whole_multiplicity(v);
    const std::string multiplicity = "The root has multiplicity " + std::to_string(m);
    if (!v.order) return m > 1 ? multiplicity + ". " : "";
    const double order = *v.order;
    // Newton at a multiple root: m = 3 gives "(m-1)/m = 2/3", followed by the measured rate, say
    // 0.667, when one exists.
    if (m > 1 && near(order, 1.0) && v.method == methods::Method::newton) {
        std::string text = multiplicity + ", so the convergence is only linear: each step multiplies the error by (m-1)/m = " +
                           std::to_string(m - 1) + "/" + std::to_string(m);
        if (v.rate) text += " (measured " + three_digits(*v.rate) + ")";
        return text;
    }
    if (m > 1 && near(order, 2.0) && v.method == methods::Method::multiple)
        return multiplicity + ", but f/f' has a simple root there, so the convergence is quadratic: the number of correct digits about doubles with each step";
    if (m > 1 && near(order, 2.0) && v.method == methods::Method::modified)
        return multiplicity + ", and multiplying the step by m restores quadratic convergence: the number of correct digits about doubles with each step";
    const std::string kind = order_words(order);
    // Every order and method not caught above lands here, such as Halley at a simple root: "The
    // root is simple, so the convergence is cubic". A remark on digits is added for orders near 2
    // or 3, and the rate for orders near 1.
    std::string text = (m > 1 ? multiplicity + ", and the" : "The root is simple, so the") + " convergence is " + kind;
    if (near(order, 2.0)) text += ": the number of correct digits about doubles with each step";
    if (near(order, 3.0)) text += ": the number of correct digits about triples with each step";
    if (near(order, 1.0) && v.rate) text += ": each step multiplies the error by about " + three_digits(*v.rate);
    return text;
}

// Where the error stopped falling, and why it could go no lower.
std::string floor_clause(const methods::Verdict& v, methods::Arithmetic arithmetic) {
    // The clause starts with a comma, so it continues either the convergence reason or "The error
    // falls"; floor_step adds "from step n" when it is known.
    if (!v.floor) return "";
    const std::string from = v.floor_step ? " from step " + std::to_string(*v.floor_step) : "";
    if (*v.floor == 0.0) return ", until the iterate is the root exactly (error 0)" + from;
    std::string text = ", until rounding stops it at an error of about " + rough(*v.floor) + from;
    const int m = whole_multiplicity(v);
    if (m > 1) {
        // For a root of multiplicity m the floor is compared with eps^(1/m), taken from
        // evaluation_epsilon: an eps of 2.2e-16 with m = 4 gives about 1.2e-4, printed as 0.00012.
        text += ", near eps^(1/" + std::to_string(m) + ") = " + rough(std::pow(evaluation_epsilon(arithmetic), 1.0 / m)) +
                " for this arithmetic: so close to a root of multiplicity " + std::to_string(m) +
                ", f is smaller than the rounding error of its own evaluation";
    } else {
        text += ", the precision of the arithmetic (eps = " + rough(methods::arithmetic_epsilon(arithmetic)) + ")";
    }
    return text;
}

std::string converged_sentence(const std::string& subject, const methods::Verdict& v, methods::Arithmetic arithmetic) {
    // Callers check v.root before calling, since it is read here without a check.
    std::string text = subject + " converges to the root " + shortest(*v.root) + " in " + steps_text(v.steps) + ". ";
    const std::string reason = convergence_reason(v);
    // An empty or finished reason leaves the floor its own sentence, "The error falls, until ...";
    // with no floor, the blank left after the reason is trimmed. An open reason instead takes the
    // floor clause and the closing period directly.
    if (reason.empty() || reason.back() == ' ') {
        text += reason;
        if (v.floor) text += "The error falls" + floor_clause(v, arithmetic) + ".";
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    return text + reason + floor_clause(v, arithmetic) + ".";
}

// Names the denominator that became zero for each method; Newton's method and the modified method
// both divide by f'.
std::string denominator_words(methods::Method method) {
    switch (method) {
        case methods::Method::newton:
        case methods::Method::modified: return "f' = 0 there, the tangent is flat";
        case methods::Method::multiple: return "f'^2 - f f'' = 0 there";
        case methods::Method::halley: return "2 f'^2 - f f'' = 0 there";
        case methods::Method::secant: return "f there equals f at the previous iterate, the secant is flat";
        case methods::Method::steffensen: break;
    }
    return "f(x + f(x)) = f(x) there";
}

}  // namespace

// One paragraph per outcome, built from the helpers above; a converged run with no root reports
// only that the stop test was met.
std::string verdict_sentence(const methods::Verdict& v, methods::Arithmetic arithmetic) {
    const std::string subject = method_subject(v.method);
    switch (v.outcome) {
        case methods::Outcome::converged:
            if (v.root) return converged_sentence(subject, v, arithmetic);
            return subject + " meets its stop test after " + steps_text(v.steps) + ".";
        case methods::Outcome::cycle: {
            assert(!v.cycle.empty());
            std::string points;
            // Joins the cycle's points with ", ", with none before the first.
            for (const double x : v.cycle) points += (points.empty() ? "" : ", ") + shortest(x);
            return subject + " does not converge: from step " + std::to_string(v.cycle_step) + " the iterates repeat " +
                   points + ", a cycle of period " + std::to_string(v.period) + ", so no root is ever reached.";
        }
        case methods::Outcome::diverged: {
            std::string text = subject + " diverges: each step carries the iterate farther out";
            // The growth factor is mentioned only when positive; an overflow step ends the
            // sentence at the overflow, and otherwise the last |x| is given roughly.
            if (v.growth_factor > 0) text += " (|x| grows by a factor of about " + three_digits(v.growth_factor) + " per step)";
            if (v.overflow_step)
                return text + ", until at step " + std::to_string(*v.overflow_step) +
                       " the numbers are too large for the arithmetic and overflow to infinity; no root is reached.";
            return text + ", to |x| = " + rough(v.last_magnitude) + " after " + steps_text(v.steps) + "; no root is reached.";
        }
        case methods::Outcome::left_domain:
            // A non-finite event_x is reported as a start value that is not finite; otherwise the
            // sentence gives the step and the x where f stopped being finite.
            if (!std::isfinite(v.event_x))
                return subject + " cannot start: the start value " + shortest(v.event_x) + " is not a finite number.";
            return subject + " leaves the function's domain: at step " + std::to_string(v.event_step) + " (x = " +
                   shortest(v.event_x) + ") f is not a finite number: undefined there (NaN), or too large for the "
                   "arithmetic; the iteration cannot go on.";
        case methods::Outcome::stalled:
            // A stall at a root reads as convergence, then says why the iteration stopped: f and
            // the denominator both at 0, or only the denominator.
            if (v.reached_root && v.root) {
                std::string text = converged_sentence(subject, v, arithmetic);
                if (v.zero_over_zero)
                    return text + " At step " + std::to_string(v.event_step) +
                           " f and the step's denominator round to 0 together, so the next step would divide 0 by 0 "
                           "and the iteration stops there.";
                return text + " At step " + std::to_string(v.event_step) + " " + denominator_words(v.method) +
                       ", and the iteration stops there.";
            }
            // An event at the last step is told as iterates that stopped moving; an earlier one is
            // told as a zero denominator.
            if (v.event_step == v.steps)
                return subject + " stalls: from step " + std::to_string(v.event_step) + " the iterates stop moving at " +
                       shortest(v.event_x) + ", where no root is near.";
            return subject + " stalls at step " + std::to_string(v.event_step) + ": " + denominator_words(v.method) +
                   ", and the next step is undefined.";
        case methods::Outcome::max_steps: break;
    }
    // max_steps, and any value outside the switch, end here.
    return subject + " has not settled after " + steps_text(v.steps) + ", the most allowed: the stop test was never met.";
}

}  // namespace explore
