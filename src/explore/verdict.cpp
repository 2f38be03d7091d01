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
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 2);
    assert(result.ec == std::errc{});
    return std::string(text, result.ptr);
}

std::string three_digits(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 3);
    assert(result.ec == std::errc{});
    return std::string(text, result.ptr);
}

bool near(double value, double target) { return std::fabs(value - target) < 0.15 * target; }

std::string method_subject(const std::string& method) {
    if (method == "newton") return "Newton's method";
    if (method == "multiple") return "The multiple-root method (Newton's method on f/f')";
    if (method == "modified") return "The modified method x - m f/f'";
    if (method == "halley") return "Halley's method";
    if (method == "secant") return "The secant method";
    if (method == "steffensen") return "Steffensen's method";
    return "The method " + method;
}

std::string order_words(double order) {
    if (near(order, 1.0)) return "linear";
    if (near(order, 2.0)) return "quadratic";
    if (near(order, 3.0)) return "cubic";
    return "of order " + three_digits(order);
}

std::string steps_text(std::int32_t steps) { return std::to_string(steps) + (steps == 1 ? " step" : " steps"); }

// Why the convergence has the order it has, and what it does to the error.
std::string convergence_reason(const Verdict& v) {
    const int m = v.multiplicity;
    const std::string multiplicity = "The root has multiplicity " + std::to_string(m);
    if (!v.order) return m > 1 ? multiplicity + ". " : "";
    const double order = *v.order;
    if (m > 1 && near(order, 1.0) && v.method == "newton") {
        std::string text = multiplicity + ", so the convergence is only linear: each step multiplies the error by (m-1)/m = " +
                           std::to_string(m - 1) + "/" + std::to_string(m);
        if (v.rate) text += " (measured " + three_digits(*v.rate) + ")";
        return text;
    }
    if (m > 1 && near(order, 2.0) && v.method == "multiple")
        return multiplicity + ", but f/f' has a simple root there, so the convergence is quadratic: the number of correct digits about doubles with each step";
    if (m > 1 && near(order, 2.0) && v.method == "modified")
        return multiplicity + ", and multiplying the step by m restores quadratic convergence: the number of correct digits about doubles with each step";
    const std::string kind = order_words(order);
    std::string text = (m > 1 ? multiplicity + ", and the" : "The root is simple, so the") + " convergence is " + kind;
    if (near(order, 2.0)) text += ": the number of correct digits about doubles with each step";
    if (near(order, 3.0)) text += ": the number of correct digits about triples with each step";
    if (near(order, 1.0) && v.rate) text += ": each step multiplies the error by about " + three_digits(*v.rate);
    return text;
}

// Where the error stopped falling, and why it could go no lower.
std::string floor_clause(const Verdict& v) {
    if (!v.floor) return "";
    const std::string from = v.floor_step ? " from step " + std::to_string(*v.floor_step) : "";
    if (*v.floor == 0.0) return ", until the iterate is the root exactly (error 0)" + from;
    std::string text = ", until rounding stops it at an error of about " + rough(*v.floor) + from;
    if (v.epsilon > 0 && v.multiplicity > 1) {
        const int m = v.multiplicity;
        text += ", near eps^(1/" + std::to_string(m) + ") = " + rough(std::pow(v.epsilon, 1.0 / m)) +
                " for this arithmetic: so close to a root of multiplicity " + std::to_string(m) +
                ", f is smaller than the rounding error of its own evaluation";
    } else if (v.epsilon > 0) {
        text += ", the precision of the arithmetic (eps = " + rough(v.epsilon) + ")";
    }
    return text;
}

std::string join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

}  // namespace

std::string verdict_sentence(const Verdict& v) {
    const std::string subject = method_subject(v.method);
    switch (v.kind) {
        case VerdictKind::converged: {
            std::string text = subject + " converges to the root " + v.root + " in " + steps_text(v.steps) + ". ";
            const std::string reason = convergence_reason(v);
            if (reason.empty() || reason.back() == ' ') {
                if (v.floor) text += "The error falls" + floor_clause(v) + ".";
                return text;
            }
            return text + reason + floor_clause(v) + ".";
        }
        case VerdictKind::cycle:
            assert(!v.cycle.empty());
            return subject + " does not converge: from step " + std::to_string(v.event_step) +
                   " the iterates repeat " + join(v.cycle) + ", a cycle of period " + std::to_string(v.cycle.size()) +
                   ", so no root is ever reached.";
        case VerdictKind::diverged:
            return subject + " diverges: from step " + std::to_string(v.event_step) +
                   " each step carries the iterate farther out, and no root is reached in " + steps_text(v.steps) + ".";
        case VerdictKind::left_domain:
            return subject + " leaves the function's domain: at step " + std::to_string(v.event_step) +
                   " f is not defined (NaN), and the iteration cannot go on.";
        case VerdictKind::overflow:
            return subject + " cannot go on after step " + std::to_string(v.event_step) +
                   ": f or f' there is too large for the arithmetic and overflows to infinity.";
        case VerdictKind::stalled:
            if (!v.root.empty())
                return subject + " reaches the root " + v.root + " exactly at step " + std::to_string(v.event_step) +
                       "; there f and f' are both 0, so the next step would divide 0 by 0 and the iteration stops. "
                       "It converged.";
            return subject + " stalls at step " + std::to_string(v.event_step) +
                   ": f' = 0 there, the tangent is flat, and the next step is undefined.";
        case VerdictKind::max_steps:
            return subject + " has not settled after " + steps_text(v.steps) +
                   ", the most allowed: the stop test was never met.";
    }
    return subject + ".";
}

}  // namespace explore
