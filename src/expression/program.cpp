// The tree compiled into steps, and its evaluation at one point in every
// arithmetic.
#include <cassert>
#include <map>
#include <tuple>
#include <type_traits>

#include "expression_internal.h"

namespace expression {

namespace {

// A node's result while compiling: a constant slot, or a step's value.
struct Operand {
    // When constant is true, index is a slot in p.constants; otherwise it is a step.
    bool constant;
    std::int32_t index;
};

class Compiler {
public:
    // Appends to p's constants and steps, sharing duplicates of both.
    explicit Compiler(Program& p) : p_(p) {}

    Operand constant(const Node& n) {
        // Keyed by op and text, so "2" and "2.0" get separate slots, while every pi shares one.
        const auto key = std::make_pair(n.op, n.text);
        const auto [it, inserted] = slots_.emplace(key, static_cast<std::int32_t>(p_.constants.size()));
        if (inserted) p_.constants.push_back({n.op, n.text});
        return {true, it->second};
    }

    // A constant becomes a step only through a load, which is shared like any other step.
    std::int32_t value(Operand o) { return o.constant ? step(Code::load, o.index) : o.index; }

    std::int32_t step(Code code, std::int32_t a = -1, std::int32_t b = -1) {
        // An identical step reuses the earlier index, so sin(x) appearing in f and in df is
        // computed once.
        const auto [it, inserted] = steps_.emplace(std::make_tuple(code, a, b), static_cast<std::int32_t>(p_.steps.size()));
        if (inserted) p_.steps.push_back({code, a, b});
        return it->second;
    }

    // u^n by products from the left; 1/u^-n for negative n.
    std::int32_t integer_power(Operand u, int n) {
        // For n == 0 the result is the constant 1, and u is never loaded.
        if (n == 0) return value(constant(Node{Op::literal, -1, -1, "1"}));
        const std::int32_t base = value(u);
        std::int32_t p = base;
        // n = 3 gives mul(base, base) then mul(p, base). n = -2 gives p = base*base, then
        // rdiv_c(p, slot of 1), which is 1/p.
        for (int i = 1; i < std::abs(n); ++i) p = step(Code::mul, p, base);
        if (n < 0) return step(Code::rdiv_c, p, constant(Node{Op::literal, -1, -1, "1"}).index);
        return p;
    }

    std::int32_t binary(Op op, Operand u, Operand v) {
        // These defaults serve add, whose constant can stand on either side.
        Code plain = Code::add, with_right = Code::add_c, with_left = Code::add_c;
        switch (op) {
            case Op::add: break;
            case Op::sub: plain = Code::sub, with_right = Code::sub_c, with_left = Code::rsub_c; break;
            // Sums and products of one value and a constant commute bit for bit.
            case Op::mul: plain = Code::mul, with_right = Code::mul_c, with_left = Code::mul_c; break;
            case Op::div: plain = Code::div, with_right = Code::div_c, with_left = Code::rdiv_c; break;
            // A power always uses plain values, loading any constant operand.
            default: return step(Code::pow, value(u), value(v));
        }
        // With a constant on the right the step is u op c. When both operands are constants, only
        // u is loaded.
        if (v.constant) return step(with_right, value(u), v.index);
        // With the constant on the left the operands are swapped and the reversed code is used:
        // 2-x becomes rsub_c(x, slot of 2).
        if (u.constant) return step(with_left, v.index, u.index);
        return step(plain, u.index, v.index);
    }

private:
    Program& p_;
    std::map<std::pair<Op, std::string>, std::int32_t> slots_;
    std::map<std::tuple<Code, std::int32_t, std::int32_t>, std::int32_t> steps_;
};

Code function_code(Op op) {
    assert(is_function(op));
    // Maps by offset from sqrt, so Op's functions and Code's functions from sqrt on must stay in
    // the same order.
    return static_cast<Code>(static_cast<int>(Code::sqrt) + (static_cast<int>(op) - static_cast<int>(Op::sqrt)));
}

}  // namespace

// Both tests depend on the order of the Code enumeration.
bool is_real_function(Code code) { return code >= Code::sqrt; }
bool reads_constant(Code code) { return code >= Code::add_c && code <= Code::rdiv_c; }

// Nodes are visited by index, so each child must have a lower index than its parent. The backward
// pass then marks every node a root reaches, and the forward pass compiles children first.
Program compile(const Expression& e, const std::vector<std::int32_t>& roots) {
    const std::size_t n = e.nodes.size();
    std::vector<bool> needed(n, false);
    for (const std::int32_t r : roots) needed[static_cast<std::size_t>(r)] = true;
    for (std::size_t i = n; i-- > 0;) {
        if (!needed[i]) continue;
        if (e.nodes[i].left >= 0) needed[static_cast<std::size_t>(e.nodes[i].left)] = true;
        if (e.nodes[i].right >= 0) needed[static_cast<std::size_t>(e.nodes[i].right)] = true;
    }
    Program p;
    Compiler c(p);
    // Nodes no root needs keep {false, -1}.
    std::vector<Operand> operand(n, Operand{false, -1});
    for (std::size_t i = 0; i < n; ++i) {
        if (!needed[i]) continue;
        const Node& node = e.nodes[i];
        const auto of = [&](std::int32_t j) { return operand[static_cast<std::size_t>(j)]; };
        switch (node.op) {
            case Op::literal:
            case Op::pi:
            case Op::e: operand[i] = c.constant(node); break;
            case Op::variable: operand[i] = {false, c.step(Code::variable)}; break;
            case Op::neg: operand[i] = {false, c.step(Code::neg, c.value(of(node.left)))}; break;
            case Op::pow:
                // A power whose exponent is a small integer literal is expanded into
                // multiplications: x^3 becomes two mul steps.
                if (e.nodes[static_cast<std::size_t>(node.right)].op == Op::literal) {
                    if (const std::optional<int> k = small_integer(e.nodes[static_cast<std::size_t>(node.right)].text)) {
                        operand[i] = {false, c.integer_power(of(node.left), *k)};
                        break;
                    }
                }
                operand[i] = {false, c.binary(node.op, of(node.left), of(node.right))};
                break;
            case Op::add:
            case Op::sub:
            case Op::mul:
            case Op::div: operand[i] = {false, c.binary(node.op, of(node.left), of(node.right))}; break;
            // Every remaining op is compiled as a one-argument function.
            default: operand[i] = {false, c.step(function_code(node.op), c.value(of(node.left)))}; break;
        }
    }
    // Outputs follow the order of roots; a constant root is loaded.
    for (const std::int32_t r : roots) p.outputs.push_back(c.value(operand[static_cast<std::size_t>(r)]));
    return p;
}

// ---------------------------------------------------------------------------

struct ExpressionFunction::Tables {
    // One table of constants per arithmetic, each rounded once.
    std::vector<float> f;
    std::vector<double> d;
    std::vector<long double> ld;
    std::vector<scalars::quad> q;
    std::vector<scalars::mpfr> m;
    unsigned mpfr_digits10;  // the precision m was rounded at
};

namespace {

template <class C>
std::vector<C> rounded(const Program& p) {
    std::vector<C> table;
    table.reserve(p.constants.size());
    for (const Constant& c : p.constants) table.push_back(constant_value<C>(c));
    return table;
}

template <class T>
scalars::Values<T> evaluate(const Program& p, const ConstantType<T>* constants, const T& x) {
    // The machine types reuse one array per thread: an allocation would cost
    // more than a short program's steps.  An mpfr value owns memory of its own.
    std::vector<T> fresh;
    thread_local std::vector<T> scratch;
    // Trivially copyable types reuse the thread's scratch array; an mpfr array is fresh on each
    // call. Each step gets one slot.
    std::vector<T>& values = std::is_trivially_copyable_v<T> ? scratch : fresh;
    values.resize(p.steps.size());
    run_program(p, constants, x, values.data());
    // out(0), out(1) and out(2) are the values of the three roots.
    const auto out = [&](int k) { return values[static_cast<std::size_t>(p.outputs[static_cast<std::size_t>(k)])]; };
    return {out(0), out(1), out(2)};
}

}  // namespace

// All three roots index into d.d2f's node array; the program is shared between copies.
ExpressionFunction::ExpressionFunction(const Derivatives& d)
    : program_(std::make_shared<const Program>(compile(d.d2f, {d.f.root, d.df.root, d.d2f.root}))) {
    auto tables = std::make_unique<Tables>();
    tables->f = rounded<float>(*program_);
    tables->d = rounded<double>(*program_);
    tables->ld = rounded<long double>(*program_);
    tables->q = rounded<scalars::quad>(*program_);
    tables->m = rounded<scalars::mpfr>(*program_);
    // Records the precision so at(mpfr) can tell when it has changed.
    tables->mpfr_digits10 = scalars::mpfr::default_precision();
    tables_ = std::move(tables);
}

ExpressionFunction::~ExpressionFunction() = default;

scalars::Values<float> ExpressionFunction::at(float x) const { return evaluate(*program_, tables_->f.data(), x); }
scalars::Values<double> ExpressionFunction::at(double x) const { return evaluate(*program_, tables_->d.data(), x); }
scalars::Values<long double> ExpressionFunction::at(long double x) const { return evaluate(*program_, tables_->ld.data(), x); }
scalars::Values<scalars::quad> ExpressionFunction::at(scalars::quad x) const { return evaluate(*program_, tables_->q.data(), x); }
// The complex evaluation reads the double table.
scalars::Values<scalars::complex> ExpressionFunction::at(scalars::complex z) const { return evaluate(*program_, tables_->d.data(), z); }

scalars::Values<scalars::mpfr> ExpressionFunction::at(const scalars::mpfr& x) const {
    // If the default precision has changed since construction, the constants are rounded again on
    // every call.
    if (scalars::mpfr::default_precision() == tables_->mpfr_digits10) return evaluate(*program_, tables_->m.data(), x);
    const std::vector<scalars::mpfr> constants = rounded<scalars::mpfr>(*program_);
    return evaluate(*program_, constants.data(), x);
}

}  // namespace expression
