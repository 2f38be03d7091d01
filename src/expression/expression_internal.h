// The expression layer's own pieces, shared by its files and its tests: the
// tree builder with exact constant folding, and the compiled program with
// its one-point evaluator.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "expression/expression.h"

namespace expression {

// ---------------------------------------------------------------------------
// Building trees.

bool is_constant_leaf(Op op);  // literal, pi, e
bool is_function(Op op);       // sqrt ... tanh
bool is_binary(Op op);         // add ... pow
// The name of a function as typed ("sin"), or of pi and e.
std::string_view name_of(Op op);

// The integer a literal denotes exactly, when it is one of magnitude at most
// MAX_MULTIPLIED_POWER ("3", "-2", "2.0", "1e1").
std::optional<int> small_integer(const std::string& text);

// Appends nodes to an expression, each after its operands.  A node equal to
// one already there is not added again (its index is returned), and an
// operation on literals is replaced by its value when that is exact (see
// expression.h); nothing else is rewritten.
class Builder {
public:
    explicit Builder(Expression& e);
    std::int32_t literal(std::string text);
    std::int32_t leaf(Op op);  // variable, pi, e
    std::int32_t unary(Op op, std::int32_t operand);
    std::int32_t binary(Op op, std::int32_t left, std::int32_t right);
    const Node& operator[](std::int32_t i) const { return e_.nodes[static_cast<std::size_t>(i)]; }

private:
    std::int32_t add(Node node);
    Expression& e_;
    std::unordered_map<std::string, std::int32_t> index_;
};

// The exact value of op applied to two literals as a literal's text, when it
// is representable as such within the folding bounds.
std::optional<std::string> fold(Op op, const std::string& left, const std::string& right);
// A literal's text negated ("2" <-> "-2").
std::string negated(const std::string& text);

// ---------------------------------------------------------------------------
// The compiled program: one step per value, each after its operands.  A
// literal, pi or e is a constant (a slot of the per-arithmetic constant
// table); operations with one constant operand have their own codes, so that
// complex arithmetic can treat the constant as real.

enum class Code : std::uint8_t {
    load,      // values[i] = constant a
    variable,  // values[i] = x
    add, sub, mul, div,
    add_c,     // v[a] + k[b]
    sub_c,     // v[a] - k[b]
    rsub_c,    // k[b] - v[a]
    mul_c,     // v[a] * k[b]
    div_c,     // v[a] / k[b]
    rdiv_c,    // k[b] / v[a]
    // Only in tapes: a sum with a product by a constant, rounded as the two
    // steps are, in one pass over the points.
    add_mul_c,  // v[a] + v[b]*k
    sub_mul_c,  // v[a] - v[b]*k
    mul_c_sub,  // v[b]*k - v[a]
    neg, pow,
    sqrt, cbrt, exp, log, sin, cos, tan, asin, acos, atan, sinh, cosh, tanh,
};

struct Step {
    Code code;
    std::int32_t a = -1;
    std::int32_t b = -1;
};

struct Constant {
    Op op;             // literal, pi or e
    std::string text;  // a literal's text
};

struct Program {
    std::vector<Step> steps;
    std::vector<Constant> constants;
    std::vector<std::int32_t> outputs;  // the values of the roots asked for
};

// The steps that compute `roots` of `e` (integer powers written out as
// products, repeated subexpressions computed once).
Program compile(const Expression& e, const std::vector<std::int32_t>& roots);

bool is_real_function(Code code);  // sqrt ... tanh
bool reads_constant(Code code);    // add_c ... rdiv_c

// The arithmetic a constant is held in: T itself, or double for complex,
// whose constants are real.
template <class T>
struct ConstantOf {
    using type = T;
};
template <>
struct ConstantOf<scalars::complex> {
    using type = double;
};
template <class T>
using ConstantType = typename ConstantOf<T>::type;

template <class C>
C constant_value(const Constant& c) {
    if (c.op == Op::pi) return scalars::Scalar<C>::pi();
    if (c.op == Op::e) return scalars::Scalar<C>::e();
    return scalars::Scalar<C>::from_decimal(c.text);
}

// ---------------------------------------------------------------------------
// Complex arithmetic written out on parts, shared by the one-point evaluator
// and the complex tape so that both give the same bits.

struct Parts {
    double re, im;
};
inline Parts complex_mul(Parts a, Parts b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Parts complex_div(Parts a, Parts b) {
    const double s = 1.0 / (b.re * b.re + b.im * b.im);
    return {(a.re * b.re + a.im * b.im) * s, (a.im * b.re - a.re * b.im) * s};
}
// k / b for a real k.
inline Parts real_div(double k, Parts b) {
    const double s = 1.0 / (b.re * b.re + b.im * b.im);
    return {(k * b.re) * s, -((k * b.im) * s)};
}

// One step's arithmetic in T, for the codes that are not loads.
template <class T>
struct StepArithmetic {
    using K = ConstantType<T>;
    static T binary(Code code, const T& a, const T& b) {
        switch (code) {
            case Code::add: return a + b;
            case Code::sub: return a - b;
            case Code::mul: return a * b;
            case Code::div: return a / b;
            default: return scalars::Scalar<T>::pow(a, b);
        }
    }
    static T with_constant(Code code, const T& a, const K& k) {
        switch (code) {
            case Code::add_c: return a + k;
            case Code::sub_c: return a - k;
            case Code::rsub_c: return k - a;
            case Code::mul_c: return a * k;
            case Code::div_c: return a / k;
            default: return k / a;
        }
    }
};

template <>
struct StepArithmetic<scalars::complex> {
    using T = scalars::complex;
    static Parts parts(const T& z) { return {z.real(), z.imag()}; }
    static T joined(Parts p) { return {p.re, p.im}; }
    static T binary(Code code, const T& a, const T& b) {
        switch (code) {
            case Code::add: return {a.real() + b.real(), a.imag() + b.imag()};
            case Code::sub: return {a.real() - b.real(), a.imag() - b.imag()};
            case Code::mul: return joined(complex_mul(parts(a), parts(b)));
            case Code::div: return joined(complex_div(parts(a), parts(b)));
            default: return scalars::Scalar<T>::pow(a, b);
        }
    }
    static T with_constant(Code code, const T& a, double k) {
        switch (code) {
            case Code::add_c: return {a.real() + k, a.imag()};
            case Code::sub_c: return {a.real() - k, a.imag()};
            case Code::rsub_c: return {k - a.real(), -a.imag()};
            case Code::mul_c: return {a.real() * k, a.imag() * k};
            case Code::div_c: return {a.real() / k, a.imag() / k};
            default: return joined(real_div(k, parts(a)));
        }
    }
};

template <class T>
T apply_function(Code code, const T& a) {
    using S = scalars::Scalar<T>;
    switch (code) {
        case Code::sqrt: return S::sqrt(a);
        case Code::cbrt: return S::cbrt(a);
        case Code::exp: return S::exp(a);
        case Code::log: return S::log(a);
        case Code::sin: return S::sin(a);
        case Code::cos: return S::cos(a);
        case Code::tan: return S::tan(a);
        case Code::asin: return S::asin(a);
        case Code::acos: return S::acos(a);
        case Code::atan: return S::atan(a);
        case Code::sinh: return S::sinh(a);
        case Code::cosh: return S::cosh(a);
        default: return S::tanh(a);
    }
}

// One step at one point: values[i] from the values before it.
template <class T>
T step_value(const Step& s, const ConstantType<T>* constants, const T& x, const T* values) {
    switch (s.code) {
        case Code::load: return T(constants[s.a]);
        case Code::variable: return x;
        case Code::add:
        case Code::sub:
        case Code::mul:
        case Code::div:
        case Code::pow: return StepArithmetic<T>::binary(s.code, values[s.a], values[s.b]);
        case Code::add_c:
        case Code::sub_c:
        case Code::rsub_c:
        case Code::mul_c:
        case Code::div_c:
        case Code::rdiv_c: return StepArithmetic<T>::with_constant(s.code, values[s.a], constants[s.b]);
        case Code::neg: return -values[s.a];
        default: return apply_function(s.code, values[s.a]);
    }
}

// The whole program at x; values has one element per step.
template <class T>
void run_program(const Program& p, const ConstantType<T>* constants, const T& x, T* values) {
    for (std::size_t i = 0; i < p.steps.size(); ++i) values[i] = step_value(p.steps[i], constants, x, values);
}

}  // namespace expression
