// The names of methods, arithmetics and outcomes as the command line and
// the output spell them, and a verdict in one line of words.
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "methods/methods.h"

namespace methods {

namespace {

// One table serves both directions: parse_method looks names up and method_name looks values up,
// so a method added here becomes both parseable and printable; the list in status_message is
// separate text.
constexpr std::array<std::pair<std::string_view, Method>, 6> METHODS{{
    {"newton", Method::newton},
    {"multiple", Method::multiple},
    {"modified", Method::modified},
    {"halley", Method::halley},
    {"secant", Method::secant},
    {"steffensen", Method::steffensen},
}};

// mpfr is not listed because its name carries a bit count; parse_arithmetic and arithmetic_name
// handle it through MPFR_PREFIX.
constexpr std::array<std::pair<std::string_view, ArithmeticKind>, 5> FIXED_ARITHMETICS{{
    {"extended", ArithmeticKind::extended},
    {"double", ArithmeticKind::double_precision},
    {"float", ArithmeticKind::single},
    {"long-double", ArithmeticKind::long_double},
    {"quad", ArithmeticKind::quad},
}};

constexpr std::string_view MPFR_PREFIX = "mpfr:";

// Three significant digits, as %.3g would write them.
std::string short_number(double value, int digits = 3) {
    // For example, 1234567 gives "1.23e+06" and 0.0123456 gives "0.0123".
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    return std::string(text, result.ptr);
}

// The shortest text that reads back as the same double.
std::string exact_number(double value) {
    char text[32];
    // For example, 0.1 gives "0.1" rather than a seventeen-digit expansion.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// 1 gives "1 step"; 0 and 2 give "0 steps" and "2 steps".
std::string steps_text(std::int32_t steps) { return std::to_string(steps) + (steps == 1 ? " step" : " steps"); }

// Names the equation whose truth made the method's denominator exactly 0, for a stalled verdict;
// Steffensen's text is the return after the switch, which also covers any value outside the
// enumerators.
const char* denominator_text(Method method) {
    switch (method) {
        case Method::newton:
        case Method::modified: return "f' = 0";
        case Method::multiple: return "f'^2 - f f'' = 0";
        case Method::halley: return "2 f'^2 - f f'' = 0";
        case Method::secant: return "f(x) equals f at the previous iterate";
        case Method::steffensen: break;
    }
    return "f(x + f(x)) = f(x)";
}

// "-2 (multiplicity 3)"
std::string root_text(const Verdict& verdict) {
    // Needs verdict.root to be set. judge rounds a multiplicity within 0.05 of a whole number to
    // that number, so an estimate of 1.02 is printed as a simple root and 2.5 as "(multiplicity
    // 2.5)".
    std::string text = exact_number(*verdict.root);
    if (verdict.multiplicity) {
        text += *verdict.multiplicity == 1.0 ? " (simple root)"
                                              : " (multiplicity " + short_number(*verdict.multiplicity) + ")";
    }
    return text;
}

// Order bands: below 1.25 is linear, with its rate; 1.75 to 2.25 is quadratic; 2.65 to 3.35 is
// cubic. Anything else is printed as a number, so a secant-like 1.6 or 2.5 gives ", order 1.6" or
// ", order 2.5". Every piece starts with ", " to follow a preceding phrase.
std::string behaviour_text(const Verdict& verdict) {
    std::string text;
    if (verdict.order) {
        const double order = *verdict.order;
        if (order < 1.25) {
            text += ", linear";
            if (verdict.rate) text += ", rate " + short_number(*verdict.rate);
        } else if (std::fabs(order - 2.0) <= 0.25) {
            text += ", quadratic";
        } else if (std::fabs(order - 3.0) <= 0.35) {
            text += ", cubic";
        } else {
            text += ", order " + short_number(order);
        }
    }
    if (verdict.floor_step) {
        // judge sets floor together with floor_step. A floor of exactly 0 means the reference
        // error itself was 0: the iterates landed on the root.
        if (*verdict.floor == 0.0)
            text += ", exact from step " + std::to_string(*verdict.floor_step);
        else
            text += ", error floor " + short_number(*verdict.floor, 2) + " from step " +
                    std::to_string(*verdict.floor_step);
    } else if (verdict.final_error) {
        text += ", final error " + short_number(*verdict.final_error, 2);
    }
    return text;
}

}  // namespace

// bad_mpfr_bits takes the return after the switch.
const char* status_message(Status status) {
    switch (status) {
        case Status::ok: return "ok";
        case Status::unknown_method:
            return "unknown method: use newton, multiple, modified, halley, secant or steffensen";
        case Status::unknown_arithmetic:
            return "unknown arithmetic: use extended, double, float, long-double, quad or mpfr:BITS";
        case Status::bad_mpfr_bits: break;
    }
    return "mpfr:BITS needs a whole number of bits from 24 to 100000";
}

std::string_view method_name(Method method) {
    for (const auto& [name, value] : METHODS)
        if (value == method) return name;
    // Returned for a value missing from METHODS.
    return "newton";
}

// On failure, method is left as it was.
Status parse_method(std::string_view name, Method& method) {
    for (const auto& [known, value] : METHODS)
        if (known == name) {
            method = value;
            return Status::ok;
        }
    return Status::unknown_method;
}

std::string arithmetic_name(Arithmetic arithmetic) {
    // For example, 128 bits gives "mpfr:128", which parse_arithmetic reads back.
    if (arithmetic.kind == ArithmeticKind::mpfr) return std::string(MPFR_PREFIX) + std::to_string(arithmetic.mpfr_bits);
    for (const auto& [name, kind] : FIXED_ARITHMETICS)
        if (kind == arithmetic.kind) return std::string(name);
    return "extended";
}

Status parse_arithmetic(std::string_view name, Arithmetic& arithmetic) {
    for (const auto& [known, kind] : FIXED_ARITHMETICS)
        if (known == name) {
            arithmetic = {kind, 0};
            return Status::ok;
        }
    // Fixed names are matched first, so only names outside that table reach the prefix test.
    if (!name.starts_with(MPFR_PREFIX)) return Status::unknown_arithmetic;
    const std::string_view digits = name.substr(MPFR_PREFIX.size());
    unsigned bits = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    // Rejects "mpfr:" with no digits and text after the number: "mpfr:64x" reads 64 but stops at
    // 'x', so result.ptr falls short of the end. It also rejects a value too large for unsigned
    // and counts outside the MPFR bounds; arithmetic is untouched on any failure.
    if (digits.empty() || digits.front() == '+' || result.ec != std::errc() ||
        result.ptr != digits.data() + digits.size() || bits < scalars::MPFR_MIN_BITS || bits > scalars::MPFR_MAX_BITS)
        return Status::bad_mpfr_bits;
    arithmetic = {ArithmeticKind::mpfr, bits};
    return Status::ok;
}

double arithmetic_epsilon(Arithmetic arithmetic) {
    switch (arithmetic.kind) {
        case ArithmeticKind::extended:
        // The extended model stores its iterates as double, so its resolution is double's, not
        // long double's.
        case ArithmeticKind::double_precision: return std::numeric_limits<double>::epsilon();
        case ArithmeticKind::single: return std::numeric_limits<float>::epsilon();
        case ArithmeticKind::long_double: return static_cast<double>(std::numeric_limits<long double>::epsilon());
        // A 113-bit significand gives 2^-112, about 1.93e-34.
        case ArithmeticKind::quad: return std::ldexp(1.0, 1 - 113);
        case ArithmeticKind::mpfr: break;
    }
    // Uses the precision that scalars::mpfr_precision_bits derives from the requested bits, not
    // the request itself.
    return std::ldexp(1.0, 1 - static_cast<int>(scalars::mpfr_precision_bits(arithmetic.mpfr_bits)));
}

std::string_view outcome_name(Outcome outcome) {
    switch (outcome) {
        case Outcome::converged: return "converged";
        case Outcome::cycle: return "cycle";
        case Outcome::diverged: return "diverged";
        case Outcome::left_domain: return "left-domain";
        case Outcome::stalled: return "stalled";
        case Outcome::max_steps: break;
    }
    return "max-steps";
}

std::string verdict_text(const Verdict& verdict) {
    switch (verdict.outcome) {
        case Outcome::converged: {
            // The stop test can be unmet here when judge turned a max_steps run that reached an
            // error floor into converged.
            std::string text = "converged to " + root_text(verdict) + " in " + steps_text(verdict.steps) +
                               behaviour_text(verdict);
            if (!verdict.stop_test_met) text += "; the iterates never met the stop test";
            return text;
        }
        case Outcome::cycle: {
            std::string text = "cycle of period " + std::to_string(verdict.period) + " from step " +
                               std::to_string(verdict.cycle_step) + ":";
            // exact_number lets each cycle point be read back as the same double.
            for (double x : verdict.cycle) text.append(" ").append(exact_number(x));
            return text;
        }
        case Outcome::diverged: {
            std::string text = "diverged: |x| reached " + short_number(verdict.last_magnitude);
            // Only the growth test in shape_verdict sets growth_factor; a breakdown overflow
            // leaves it out.
            if (verdict.growth_factor > 0.0) text += ", growing by a factor " + short_number(verdict.growth_factor) + " per step";
            if (verdict.overflow_step) text += ", and overflowed at step " + std::to_string(*verdict.overflow_step);
            return text;
        }
        case Outcome::left_domain:
            // A start that is not finite is recorded by shape_verdict with last_finite -1 and
            // event_x = xs[0].
            if (!std::isfinite(verdict.event_x)) return "left the domain at the start: x0 = " + exact_number(verdict.event_x);
            return "left the domain at step " + std::to_string(verdict.event_step) + ": f(" +
                   exact_number(verdict.event_x) + ") is not a finite number";
        case Outcome::stalled: {
            std::string text = "stalled at step " + std::to_string(verdict.event_step);
            if (verdict.reached_root) {
                text += " after converging to " + root_text(verdict) + behaviour_text(verdict);
                // With a floor shown, the last error adds what the floor's median hides.
                if (verdict.floor_step && verdict.final_error)
                    text += ", last error " + short_number(*verdict.final_error, 2);
            } else if (verdict.root && verdict.final_error) {
                // The root was measured, but the run is not counted as having reached it.
                text += " near " + exact_number(*verdict.root) + " (error " + short_number(*verdict.final_error, 2) + ")";
            }
            // event_step equals steps only when judge demoted a converged run that had no root in
            // reach. A breakdown stall has event_step = last_finite, which is below steps.
            if (verdict.event_step == verdict.steps)
                return text + ": the iterates stopped moving at " + exact_number(verdict.event_x) + ", with no root near";
            text += std::string(": ") + denominator_text(verdict.method);
            if (verdict.zero_over_zero) text += " and f = 0";
            return text + " at x = " + exact_number(verdict.event_x);
        }
        case Outcome::max_steps: break;
    }
    std::string text = "no verdict after " + steps_text(verdict.steps);
    // root is set only when judge found a root in reach that the iterates were approaching.
    if (verdict.root) text += ", still approaching " + root_text(verdict) + behaviour_text(verdict);
    return text;
}

}  // namespace methods
