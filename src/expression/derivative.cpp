// d/dx by the rules of calculus, node by node in the order of the tree, each
// result simplified as it is built: the 0 and 1 rules, literals folded, a
// literal factor gathered to the front (c1*(c2*u) -> (c1 c2)*u), u - u, u/u
// and (a + u) - u cancelled, u*(1/w) written u/w.  These are identities of
// the real numbers; they rewrite only what the rules produce, never the
// function itself.
#include <cassert>

#include "expression_internal.h"

namespace expression {

namespace {

// Each method returns the index of a node for its operation, after first trying the rewrites
// above. Comparisons such as u == v compare indices, which match for equal nodes because the
// Builder shares them.
class Simplifier {
public:
    explicit Simplifier(Expression& e) : b_(e) {}

    const Node& operator[](std::int32_t i) const { return b_[i]; }
    bool is_literal(std::int32_t i, std::string_view text) const { return b_[i].op == Op::literal && b_[i].text == text; }
    // Matches by text only, against "0" and "-0" as folding writes them; a literal typed as "0.0"
    // is not treated as zero.
    bool is_zero(std::int32_t i) const { return is_literal(i, "0") || is_literal(i, "-0"); }
    bool is_one(std::int32_t i) const { return is_literal(i, "1"); }
    bool is_literal(std::int32_t i) const { return b_[i].op == Op::literal; }

    std::int32_t literal(std::string text) { return b_.literal(std::move(text)); }
    std::int32_t leaf(Op op) { return b_.leaf(op); }
    std::int32_t function(Op op, std::int32_t u) { return b_.unary(op, u); }

    std::int32_t neg(std::int32_t u) {
        // -(-w) is w: the operand's own index is returned.
        if (b_[u].op == Op::neg) return b_[u].left;
        // -(c*u) -> (-c)*u
        if (b_[u].op == Op::mul && is_literal(b_[u].left)) return b_.binary(Op::mul, b_.unary(Op::neg, b_[u].left), b_[u].right);
        return b_.unary(Op::neg, u);
    }

    std::int32_t add(std::int32_t u, std::int32_t v) {
        // x + 0 and 0 + x drop the zero, and u + (-w) becomes u - w.
        if (is_zero(v)) return u;
        if (is_zero(u)) return v;
        if (b_[u].op == Op::sub && b_[u].right == v) return b_[u].left;  // (a - v) + v
        if (b_[v].op == Op::neg) return b_.binary(Op::sub, u, b_[v].left);
        return b_.binary(Op::add, u, v);
    }

    std::int32_t sub(std::int32_t u, std::int32_t v) {
        if (is_zero(v)) return u;
        // 0 - v goes through neg, which may fold a literal or cancel a double negation. u - u is 0
        // because the same index means the same node.
        if (is_zero(u)) return neg(v);
        if (u == v) return literal("0");
        if (b_[u].op == Op::add && b_[u].right == v) return b_[u].left;  // (a + v) - v
        if (b_[u].op == Op::add && b_[u].left == v) return b_[u].right;  // (v + b) - v
        if (b_[v].op == Op::neg) return b_.binary(Op::add, u, b_[v].left);
        return b_.binary(Op::sub, u, v);
    }

    std::int32_t mul(std::int32_t u, std::int32_t v) {
        // A zero factor gives the literal "0" whatever the other factor is.
        if (is_zero(u) || is_zero(v)) return literal("0");
        if (is_one(u)) return v;
        if (is_one(v)) return u;
        // u*(1/w) -> u/w
        if (b_[v].op == Op::div && is_one(b_[v].left)) return div(u, b_[v].right);
        if (b_[u].op == Op::div && is_one(b_[u].left)) return div(v, b_[u].right);
        // The literal moves to the left, so x*3 becomes 3*x and the rules below, and the factor
        // gathering in neg and div, find it there.
        if (is_literal(v) && !is_literal(u)) std::swap(u, v);
        if (is_literal(u)) {
            if (is_literal(u, "-1")) return neg(v);
            // c1*(c2*w) -> (c1 c2)*w, when c1 c2 folds
            if (b_[v].op == Op::mul && is_literal(b_[v].left)) {
                // c is built even when it does not fold. 3*(2*x) gives c = 6 and then 6*x, while a
                // product of literals past the folding bounds leaves c a mul node and the rule is
                // skipped.
                const std::int32_t c = b_.binary(Op::mul, u, b_[v].left);
                if (is_literal(c)) return mul(c, b_[v].right);
            }
            // c*(-w) -> (-c)*w
            if (b_[v].op == Op::neg) return mul(b_.unary(Op::neg, u), b_[v].left);
        }
        return b_.binary(Op::mul, u, v);
    }

    std::int32_t div(std::int32_t u, std::int32_t v) {
        // 0/v is 0, v/1 is v and u/u is 1, judged by index or literal text.
        if (is_zero(u)) return literal("0");
        if (is_one(v)) return u;
        if (u == v) return literal("1");
        // (c1*w)/c2 -> (c1/c2)*w, when c1/c2 folds
        if (is_literal(v) && b_[u].op == Op::mul && is_literal(b_[u].left)) {
            // (6*x)/2 gives c = 3 and then 3*x; (5*x)/3 would need 5/3, which does not terminate,
            // so the quotient is kept.
            const std::int32_t c = b_.binary(Op::div, b_[u].left, v);
            if (is_literal(c)) return mul(c, b_[u].right);
        }
        return b_.binary(Op::div, u, v);
    }

    std::int32_t pow(std::int32_t u, std::int32_t v) {
        // u^0 is 1 and u^1 is u, again by literal text only.
        if (is_zero(v)) return literal("1");
        if (is_one(v)) return u;
        return b_.binary(Op::pow, u, v);
    }

private:
    Builder b_;
};

// d/du of f(u), for each function, as an expression in u.
std::int32_t outer_derivative(Simplifier& s, Op op, std::int32_t u) {
    // Each formula is built on the same u index, so sqrt(u), cos(u) and the like are shared with
    // equal nodes already in the tree.
    switch (op) {
        case Op::sqrt: return s.div(s.literal("1"), s.mul(s.literal("2"), s.function(Op::sqrt, u)));
        case Op::cbrt: return s.div(s.literal("1"), s.mul(s.literal("3"), s.pow(s.function(Op::cbrt, u), s.literal("2"))));
        case Op::exp: return s.function(Op::exp, u);
        case Op::log: return s.div(s.literal("1"), u);
        case Op::sin: return s.function(Op::cos, u);
        case Op::cos: return s.neg(s.function(Op::sin, u));
        case Op::tan: return s.div(s.literal("1"), s.pow(s.function(Op::cos, u), s.literal("2")));
        case Op::asin: return s.div(s.literal("1"), s.function(Op::sqrt, s.sub(s.literal("1"), s.pow(u, s.literal("2")))));
        case Op::acos: return s.div(s.literal("-1"), s.function(Op::sqrt, s.sub(s.literal("1"), s.pow(u, s.literal("2")))));
        case Op::atan: return s.div(s.literal("1"), s.add(s.literal("1"), s.pow(u, s.literal("2"))));
        case Op::sinh: return s.function(Op::cosh, u);
        case Op::cosh: return s.function(Op::sinh, u);
        case Op::tanh: return s.div(s.literal("1"), s.pow(s.function(Op::cosh, u), s.literal("2")));
        default: assert(false); return -1;
    }
}

// g'(u) * u', written as a quotient when g' is one: 1/g * u' -> u'/g.
std::int32_t chain(Simplifier& s, std::int32_t outer, std::int32_t du) {
    // log(x^2) gives the outer 1/(x^2) and u' = 2*x, so the result is (2*x)/(x^2) rather than a
    // product. A -1 numerator, as for acos, moves its sign onto u'.
    if (s[outer].op == Op::div && s.is_one(s[outer].left)) return s.div(du, s[outer].right);
    if (s[outer].op == Op::div && s.is_literal(s[outer].left, "-1")) return s.div(s.neg(du), s[outer].right);
    return s.mul(outer, du);
}

}  // namespace

Expression derivative(const Expression& f) {
    assert(f.root >= 0);
    // Works on a copy of f, so every index of f stays valid in the result. One pass in array order
    // reaches each operand's derivative before its parent's.
    Expression d = f;
    Simplifier s(d);
    const std::size_t n = f.nodes.size();
    // Whether each node depends on x, and its derivative.
    std::vector<bool> varies(n, false);
    std::vector<std::int32_t> dx(n, -1);
    // One shared zero for every node that does not depend on x.
    const std::int32_t zero = s.literal("0");
    for (std::size_t i = 0; i < n; ++i) {
        const Node node = f.nodes[i];  // a copy: d.nodes grows below
        const std::int32_t u = node.left;
        const std::int32_t v = node.right;
        // A node varies when it is the variable or when an operand varies; pi, e and literals
        // never do.
        varies[i] = node.op == Op::variable || (u >= 0 && varies[static_cast<std::size_t>(u)]) ||
                    (v >= 0 && varies[static_cast<std::size_t>(v)]);
        if (!varies[i]) {
            dx[i] = zero;
            continue;
        }
        // -1 stands for an absent operand; only the ops that have that operand read it.
        const std::int32_t du = u >= 0 ? dx[static_cast<std::size_t>(u)] : -1;
        const std::int32_t dv = v >= 0 ? dx[static_cast<std::size_t>(v)] : -1;
        switch (node.op) {
            case Op::variable: dx[i] = s.literal("1"); break;
            case Op::add: dx[i] = s.add(du, dv); break;
            case Op::sub: dx[i] = s.sub(du, dv); break;
            case Op::neg: dx[i] = s.neg(du); break;
            // Constant factors vanish through the zero rules: for 3*x, mul(0, x) is 0 and mul(3,
            // 1) is 3, so the sum is 3.
            case Op::mul: dx[i] = s.add(s.mul(du, v), s.mul(u, dv)); break;
            case Op::div:
                if (!varies[static_cast<std::size_t>(v)]) {
                    // A constant denominator takes u'/v, which avoids the v^2 of the quotient
                    // rule.
                    dx[i] = s.div(du, v);
                } else {
                    dx[i] = s.div(s.sub(s.mul(du, v), s.mul(u, dv)), s.pow(v, s.literal("2")));
                }
                break;
            case Op::pow: {
                // i is also this node's index in d, since d starts with f's nodes, so u^v is
                // reused rather than rebuilt.
                const std::int32_t w = static_cast<std::int32_t>(i);
                if (!varies[static_cast<std::size_t>(v)]) {
                    // (u^c)' = c u^(c-1) u', with c-1 folded when exact
                    dx[i] = s.mul(s.mul(v, s.pow(u, s.sub(v, s.literal("1")))), du);
                } else if (!varies[static_cast<std::size_t>(u)]) {
                    // (c^v)' = c^v log(c) v', and log(e) = 1
                    const std::int32_t factor = s[u].op == Op::e ? w : s.mul(w, s.function(Op::log, u));
                    dx[i] = s.mul(factor, dv);
                } else {
                    // (u^v)' = u^v (v' log(u) + v u'/u)
                    dx[i] = s.mul(w, s.add(s.mul(dv, s.function(Op::log, u)), s.div(s.mul(v, du), u)));
                }
                break;
            }
            // Functions: g'(u) from outer_derivative, combined with u' by chain.
            default: dx[i] = chain(s, outer_derivative(s, node.op, u), du); break;
        }
    }
    // The root's derivative; the derivatives of all the other nodes, built along the way, stay in
    // d.nodes.
    d.root = dx[static_cast<std::size_t>(f.root)];
    return d;
}

Derivatives derivatives(const Expression& f) {
    Expression df = derivative(f);
    // df extends f's nodes and d2f extends df's, so f.root and df.root are valid indices into d2f.
    Expression d2f = derivative(df);
    return {f, std::move(df), std::move(d2f)};
}

Expression newton_map(const Derivatives& d) {
    // Built on a copy of d2f, whose nodes hold f and f', so d.f.root and d.df.root index it
    // directly; the x leaf is shared when it is already present.
    Expression map = d.d2f;
    Builder b(map);
    map.root = b.binary(Op::sub, b.leaf(Op::variable), b.binary(Op::div, d.f.root, d.df.root));
    return map;
}

Expression multiple_root_map(const Derivatives& d) {
    Expression map = d.d2f;
    Builder b(map);
    const std::int32_t numerator = b.binary(Op::mul, d.f.root, d.df.root);
    // The exponent is the literal "2"; each operation here folds only when both of its operands
    // are literals.
    const std::int32_t denominator = b.binary(Op::sub, b.binary(Op::pow, d.df.root, b.literal("2")), b.binary(Op::mul, d.f.root, d.d2f.root));
    map.root = b.binary(Op::sub, b.leaf(Op::variable), b.binary(Op::div, numerator, denominator));
    return map;
}

}  // namespace expression
