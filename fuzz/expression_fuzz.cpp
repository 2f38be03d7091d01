// Fuzzes the expression layer with arbitrary text.  For every input:
//   - no crash and no undefined behaviour (the sanitizers watch);
//   - a refused text has a known status, a column within the text or one
//     past it, a message, and error lines with the caret last;
//   - an accepted one, its f' and its f'' print, and each printed text
//     parses back to itself (unless printing made it deeper or longer than
//     the parser takes);
//   - the block tapes give the bits of the one-point evaluation;
//   - at a few points, in 256-bit arithmetic, f' and f'' agree with central
//     difference quotients of f and f' wherever that comparison means
//     something: every value finite, a first-order bound on every rounding
//     error small, and the quotients converging as the step halves.  The
//     tolerance is the sum of those error estimates, with a margin.
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expression/expression.h"
#include "expression_internal.h"
#include "fuzz_input.h"

namespace {

using fuzz_input::check;
using scalars::complex;
using scalars::mpfr;

constexpr unsigned BITS = 256;
// Beyond this many nodes the quotient check is skipped, to keep each input quick.
constexpr std::size_t MAX_CHECKED_NODES = 3000;

bool same(double a, double b) { return a == b ? std::signbit(a) == std::signbit(b) : (a != a && b != b); }

// ---------------------------------------------------------------------------
// Printing.

void check_reprints(const expression::Expression& e) {
    const expression::Printed once = expression::print(e);
    if (once.status != expression::PRINT_OK) {
        check(once.status == expression::ERR_PRINT_TOO_LONG && once.text.empty());
        return;
    }
    const expression::Parsed again = expression::parse(once.text);
    if (again.error.status == expression::ERR_TOO_DEEP || again.error.status == expression::ERR_TOO_LONG) return;
    check(again.error.status == expression::PARSE_OK);
    check(expression::print(again.expression).text == once.text);
}

// ---------------------------------------------------------------------------
// The tapes against the one-point evaluation.

void check_tapes(const expression::Derivatives& d, const expression::ExpressionFunction& f) {
    static const double specials[] = {0.0, -0.0, 1.0, -1.0, 0.375, -2.5, 3.0, 1e-310, 1e200, -1e300,
                                      HUGE_VAL, -HUGE_VAL, std::numeric_limits<double>::quiet_NaN(), 0.1};
    constexpr int N = sizeof specials / sizeof specials[0];
    std::vector<double> re(expression::BLOCK), im(expression::BLOCK);
    for (int i = 0; i < expression::BLOCK; ++i) {
        re[static_cast<std::size_t>(i)] = specials[i % N] * (1 + i / N);
        im[static_cast<std::size_t>(i)] = specials[(i * 5 + 3) % N];
    }
    expression::RealTape real(d, expression::Outputs::f_df_d2f);
    expression::ComplexTape complex_tape(d, expression::Outputs::f_df);
    real.run(re.data());
    complex_tape.run(re.data(), im.data());
    for (int i = 0; i < expression::BLOCK; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const scalars::Values<double> v = f.at(re[k]);
        check(same(real.value(0)[i], v.f) && same(real.value(1)[i], v.df) && same(real.value(2)[i], v.d2f));
        const scalars::Values<complex> z = f.at(complex(re[k], im[k]));
        check(same(complex_tape.re(0)[i], z.f.real()) && same(complex_tape.im(0)[i], z.f.imag()));
        check(same(complex_tape.re(1)[i], z.df.real()) && same(complex_tape.im(1)[i], z.df.imag()));
    }
}

// ---------------------------------------------------------------------------
// Values with a first-order bound on their rounding error, node by node.

struct Bounded {
    mpfr value;
    mpfr error;  // |computed - exact| at most this, to first order
};

class BoundedEvaluation {
public:
    BoundedEvaluation() : unit_(ldexp(mpfr(1), -static_cast<int>(BITS) + 2)) {}

    // The nodes [0, count) of e at x; false when a bound is not small
    // enough for first-order analysis to hold, or a value is not finite.
    bool run(const expression::Expression& e, std::size_t count, const mpfr& x) {
        tree_ = &e;
        values_.assign(count, Bounded{});
        for (std::size_t i = 0; i < count; ++i) {
            const expression::Node& n = e.nodes[i];
            if (!node(n, i, x)) return false;
            const Bounded& b = values_[i];
            if (!boost::multiprecision::isfinite(b.value) || !boost::multiprecision::isfinite(b.error)) return false;
            if (b.error > abs(b.value) * RELIABLE && b.error > TINY) return false;
        }
        return true;
    }
    const Bounded& operator[](std::int32_t i) const { return values_[static_cast<std::size_t>(i)]; }

private:
    const mpfr RELIABLE = mpfr("1e-30");
    const mpfr TINY = mpfr("1e-200");

    mpfr rounding(const mpfr& v) const { return unit_ * abs(v); }

    Bounded product(const Bounded& a, const Bounded& b) const {
        const mpfr v = a.value * b.value;
        return {v, abs(a.value) * b.error + abs(b.value) * a.error + a.error * b.error + rounding(v)};
    }
    bool quotient(const Bounded& a, const Bounded& b, Bounded& out) const {
        if (b.error * 2 >= abs(b.value)) return false;
        out.value = a.value / b.value;
        out.error = (a.error + abs(out.value) * b.error) / (abs(b.value) - b.error) + rounding(out.value);
        return true;
    }
    // g(a), given |g'(a)|.
    Bounded applied(const mpfr& v, const mpfr& slope, const Bounded& a) const { return {v, abs(slope) * a.error + rounding(v)}; }

    bool node(const expression::Node& n, std::size_t i, const mpfr& x) {
        using expression::Op;
        using S = scalars::Scalar<mpfr>;
        Bounded& out = values_[i];
        const auto at = [&](std::int32_t j) -> const Bounded& { return values_[static_cast<std::size_t>(j)]; };
        switch (n.op) {
            case Op::literal: {
                const mpfr v = S::from_decimal(n.text);
                out = {v, rounding(v)};
                return true;
            }
            case Op::pi: out = {S::pi(), rounding(S::pi())}; return true;
            case Op::e: out = {S::e(), rounding(S::e())}; return true;
            case Op::variable: out = {x, mpfr(0)}; return true;
            case Op::add:
            case Op::sub: {
                const mpfr v = n.op == Op::add ? mpfr(at(n.left).value + at(n.right).value) : mpfr(at(n.left).value - at(n.right).value);
                out = {v, at(n.left).error + at(n.right).error + rounding(v)};
                return true;
            }
            case Op::mul: out = product(at(n.left), at(n.right)); return true;
            case Op::div: return quotient(at(n.left), at(n.right), out);
            case Op::neg: out = {-at(n.left).value, at(n.left).error}; return true;
            case Op::pow: {
                const Bounded& a = at(n.left);
                if (const std::optional<int> power = multiplied_power(n)) {
                    const int k = *power;
                    Bounded p{mpfr(1), mpfr(0)};
                    for (int j = 0; j < std::abs(k); ++j) p = j == 0 ? a : product(p, a);
                    if (k < 0) return quotient(Bounded{mpfr(1), mpfr(0)}, p, out);
                    out = p;
                    return true;
                }
                const Bounded& b = at(n.right);
                if (a.value <= 0) return false;  // NaN, or a pole of the slope
                const mpfr v = S::pow(a.value, b.value);
                out = {v, abs(b.value * v / a.value) * a.error + abs(v * S::log(a.value)) * b.error + rounding(v)};
                return true;
            }
            default: break;
        }
        const Bounded& a = at(n.left);
        const mpfr& u = a.value;
        switch (n.op) {
            case Op::sqrt: if (u <= 0) return false; out = applied(S::sqrt(u), 1 / (2 * S::sqrt(u)), a); return true;
            case Op::cbrt: if (u == 0) return false; out = applied(S::cbrt(u), 1 / (3 * S::cbrt(u) * S::cbrt(u)), a); return true;
            case Op::exp: out = applied(S::exp(u), S::exp(u), a); return true;
            case Op::log: if (u <= 0) return false; out = applied(S::log(u), 1 / u, a); return true;
            case Op::sin: out = applied(S::sin(u), S::cos(u), a); return true;
            case Op::cos: out = applied(S::cos(u), S::sin(u), a); return true;
            case Op::tan: out = applied(S::tan(u), 1 / (S::cos(u) * S::cos(u)), a); return true;
            case Op::asin: if (abs(u) >= 1) return false; out = applied(S::asin(u), 1 / S::sqrt(1 - u * u), a); return true;
            case Op::acos: if (abs(u) >= 1) return false; out = applied(S::acos(u), 1 / S::sqrt(1 - u * u), a); return true;
            case Op::atan: out = applied(S::atan(u), 1 / (1 + u * u), a); return true;
            case Op::sinh: out = applied(S::sinh(u), S::cosh(u), a); return true;
            case Op::cosh: out = applied(S::cosh(u), S::sinh(u), a); return true;
            default: out = applied(S::tanh(u), 1 - S::tanh(u) * S::tanh(u), a); return true;
        }
    }

    // n when the node is u^n with a literal integer n that evaluation multiplies out.
    std::optional<int> multiplied_power(const expression::Node& n) const {
        const expression::Node& exponent = tree_->nodes[static_cast<std::size_t>(n.right)];
        if (exponent.op != expression::Op::literal) return std::nullopt;
        return expression::small_integer(exponent.text);
    }

    const expression::Expression* tree_ = nullptr;
    mpfr unit_;
    std::vector<Bounded> values_;
};

// The compiled program's values at x within the bounds of the tree's own.
void check_program(const expression::Derivatives& d, const expression::ExpressionFunction& f, const mpfr& x) {
    BoundedEvaluation ev;
    if (!ev.run(d.d2f, d.d2f.nodes.size(), x)) return;
    const scalars::Values<mpfr> v = f.at(x);
    const mpfr tiny("1e-200");
    check(abs(v.f - ev[d.f.root].value) <= 2 * ev[d.f.root].error + tiny);
    check(abs(v.df - ev[d.df.root].value) <= 2 * ev[d.df.root].error + tiny);
    check(abs(v.d2f - ev[d.d2f.root].value) <= 2 * ev[d.d2f.root].error + tiny);
}

struct Quotient {
    bool ok;
    mpfr value, error;  // the central difference and a bound on its rounding error
};

// (g(x + h) - g(x - h)) / 2h with g the node `root`, whose nodes are the first `count`.
Quotient central_difference(BoundedEvaluation& ev, const expression::Expression& e, std::size_t count, std::int32_t root,
                            const mpfr& x, const mpfr& h) {
    if (!ev.run(e, count, x + h)) return {false, 0, 0};
    const Bounded above = ev[root];
    if (!ev.run(e, count, x - h)) return {false, 0, 0};
    const Bounded below = ev[root];
    return {true, (above.value - below.value) / (2 * h), (above.error + below.error) / (2 * h)};
}

// The symbolic derivative dg of g at x against central differences of g
// with steps h, h/2, h/4.
void check_derivative(const expression::Expression& e, std::size_t g_count, std::int32_t g, std::size_t dg_count,
                      std::int32_t dg, const mpfr& x) {
    BoundedEvaluation ev;
    if (!ev.run(e, dg_count, x)) return;
    const Bounded symbolic = ev[dg];
    const mpfr h = ldexp(mpfr(1), -30);
    const Quotient d1 = central_difference(ev, e, g_count, g, x, h);
    const Quotient d2 = central_difference(ev, e, g_count, g, x, h / 2);
    const Quotient d4 = central_difference(ev, e, g_count, g, x, h / 4);
    if (!d1.ok || !d2.ok || !d4.ok) return;
    const mpfr rounding = d1.error + d2.error + d4.error + symbolic.error;
    const mpfr e1 = abs(d1.value - d2.value);
    const mpfr e2 = abs(d2.value - d4.value);
    // Converging as h^2 does: each halving shrinks the difference about fourfold.
    if (e2 > e1 / 2 + 4 * rounding) return;
    const mpfr tolerance = 8 * (e2 + rounding);
    const mpfr scale = std::max(abs(d4.value), abs(symbolic.value));
    if (tolerance > scale * mpfr("1e-8")) return;  // too coarse to judge
    check(abs(symbolic.value - d4.value) <= tolerance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const expression::Parsed parsed = expression::parse(text);
    if (parsed.error.status != expression::PARSE_OK) {
        check(parsed.error.status >= expression::ERR_EMPTY && parsed.error.status <= expression::ERR_UNBALANCED);
        check(parsed.error.column >= 1 && static_cast<std::size_t>(parsed.error.column) <= size + 1);
        check(!parsed.error.message.empty());
        check(parsed.expression.nodes.empty());
        const expression::ErrorLines lines = expression::error_lines(text, parsed.error);
        check(!lines.caret.empty() && lines.caret.back() == '^');
        return 0;
    }
    const expression::Derivatives d = expression::derivatives(parsed.expression);
    check_reprints(d.f);
    check_reprints(d.df);
    check_reprints(d.d2f);
    check_reprints(expression::newton_map(d));

    const scalars::MpfrPrecision precision(BITS);
    const expression::ExpressionFunction f(d);
    check_tapes(d, f);

    if (d.d2f.nodes.size() > MAX_CHECKED_NODES) return 0;
    for (const char* point : {"0.375", "1.3125", "-0.8125", "2.90625"}) {
        const mpfr x(point);
        check_program(d, f, x);
        check_derivative(d.d2f, d.f.nodes.size(), d.f.root, d.df.nodes.size(), d.df.root, x);
        check_derivative(d.d2f, d.df.nodes.size(), d.df.root, d.d2f.nodes.size(), d.d2f.root, x);
    }
    return 0;
}
