// Building trees: sharing equal nodes, and folding operations on literals
// only where the result is exactly the real number they denote.
#include <boost/multiprecision/cpp_int.hpp>
#include <cassert>

#include "expression_internal.h"

namespace expression {

namespace {

using boost::multiprecision::cpp_int;

// Bounds on what is folded: beyond them the operation is simply kept, which
// is always correct, and no folding can take long or grow without bound.
constexpr int MAX_FOLDED_DIGITS = 40;
constexpr int MAX_FOLDED_EXPONENT = 4000;

// An exact decimal: (-1)^negative * digits * 10^exponent, digits without
// trailing zeros.  A zero keeps its sign, which the arithmetics do too.
struct Decimal {
    bool negative = false;
    // Always non-negative: the sign lives in negative, so a zero can be +0 or -0.
    cpp_int digits;
    int exponent = 0;
};

// Counts the characters of the decimal string, which is the digit count only because the one
// caller passes non-zero, non-negative digits; 0 would count as one digit.
int digit_count(const cpp_int& n) { return n == 0 ? 1 : static_cast<int>(n.str().size()); }

// Strips trailing zeros and checks the bounds.
std::optional<Decimal> normalised(Decimal d) {
    // Every zero gets exponent 0, so equal zeros have equal fields; the sign is left alone and no
    // bound applies.
    if (d.digits == 0) {
        d.exponent = 0;
        return d;
    }
    // Terminates because digits is non-zero here: 1200 with exponent 0 becomes 12 with exponent 2.
    // small_integer relies on this form, where a negative exponent means a fraction.
    while (d.digits % 10 == 0) {
        d.digits /= 10;
        ++d.exponent;
    }
    // A value past either bound is reported as none, so it is never folded.
    if (digit_count(d.digits) > MAX_FOLDED_DIGITS) return std::nullopt;
    if (d.exponent > MAX_FOLDED_EXPONENT || d.exponent < -MAX_FOLDED_EXPONENT) return std::nullopt;
    return d;
}

// Reads an optional '-', digits with an optional '.', and an optional exponent. Every digit is
// appended to digits, and each one after the point lowers the exponent by one, so "0.25" gives 25
// with exponent -2.
std::optional<Decimal> parse_decimal(const std::string& text) {
    Decimal d;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    int significant = 0;
    bool fraction = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            fraction = true;
            continue;
        }
        // Leading zeros are not counted, so "0.0001" is short. This cap only stops the integer
        // growing on long texts; normalised applies the real bound once trailing zeros are gone,
        // so "1" followed by 60 zeros still folds as 1e60.
        if (d.digits != 0 || text[i] != '0') ++significant;
        if (significant > 2 * MAX_FOLDED_DIGITS) return std::nullopt;
        d.digits = d.digits * 10 + (text[i] - '0');
        if (fraction) --d.exponent;
    }
    // Here text[i] is 'e' or 'E'. The exponent's magnitude is capped at ten times the fold bound
    // while it is read, so neither the long long nor the int conversion can overflow; 1e4005
    // passes this cap but fails normalised.
    if (i < text.size()) {
        ++i;
        bool exponent_negative = false;
        if (text[i] == '+' || text[i] == '-') exponent_negative = text[i++] == '-';
        long long exponent = 0;
        for (; i < text.size(); ++i) {
            exponent = exponent * 10 + (text[i] - '0');
            if (exponent > 10 * MAX_FOLDED_EXPONENT) return std::nullopt;
        }
        // Combines with the shift from the point: "1.5e3" is 15 with exponent -1 + 3 = 2, which is
        // 1500.
        d.exponent += static_cast<int>(exponent_negative ? -exponent : exponent);
    }
    return normalised(d);
}

// Gives 1 for n <= 0; the callers pass only non-negative exponent differences and exponents from 0
// to 2.
cpp_int power_of_ten(int n) {
    cpp_int p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// Plain notation when the number is short, scientific otherwise: 15 with exponent 2 gives "1500",
// 123 with -1 gives "12.3", 25 with -2 gives "0.25", 1 with -25 gives "1e-25", and 12 with 30
// gives "1.2e31". Each text parses back to the same Decimal, and a signed zero prints as "-0".
std::string decimal_text(const Decimal& d) {
    std::string digits = d.digits.str();
    std::string text = d.negative ? "-" : "";
    const int n = static_cast<int>(digits.size());
    if (d.exponent >= 0 && n + d.exponent <= 21) return text + digits + std::string(static_cast<std::size_t>(d.exponent), '0');
    if (d.exponent < 0 && -d.exponent <= 20) {
        const int point = n + d.exponent;  // digits before the point
        if (point > 0) return text + digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
        return text + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    }
    // d.ddd e(exponent of the first digit)
    text += digits.substr(0, 1);
    if (n > 1) text += "." + digits.substr(1);
    return text + "e" + std::to_string(d.exponent + n - 1);
}

// Zeros first: two zeros give -0 only when both are -0, as in rounding to nearest. One zero
// returns the other operand unchanged, which is already normalised.
std::optional<Decimal> sum(const Decimal& a, const Decimal& b) {
    if (a.digits == 0 || b.digits == 0) {
        if (a.digits == 0 && b.digits == 0) return Decimal{a.negative && b.negative, 0, 0};
        return a.digits == 0 ? b : a;
    }
    // A sum of terms this far apart has more digits than are folded.
    if (std::abs(a.exponent - b.exponent) > 2 * MAX_FOLDED_DIGITS) return std::nullopt;
    // Both terms are scaled to the smaller exponent and added as signed integers: 25e-2 + 3 gives
    // 25 + 300 = 325 with exponent -2, that is 3.25.
    const int exponent = std::min(a.exponent, b.exponent);
    const cpp_int x = a.digits * power_of_ten(a.exponent - exponent) * (a.negative ? -1 : 1);
    const cpp_int y = b.digits * power_of_ten(b.exponent - exponent) * (b.negative ? -1 : 1);
    const cpp_int s = x + y;
    // An exact zero sum is +0 when rounding to nearest.
    return normalised(Decimal{s < 0, s < 0 ? cpp_int(-s) : s, exponent});
}

// The sign is the exclusive or of the signs, also for zeros, so -0 times 2 is -0; normalised
// bounds the digit count of the product.
std::optional<Decimal> product(const Decimal& a, const Decimal& b) {
    return normalised(Decimal{a.negative != b.negative, a.digits * b.digits, a.exponent + b.exponent});
}

// a / b when it terminates: b's digits, after the common factors, only 2s and 5s.
std::optional<Decimal> quotient(const Decimal& a, const Decimal& b) {
    // Division by zero is never folded, so the arithmetics evaluate it themselves.
    if (b.digits == 0) return std::nullopt;
    // For 1/4 the gcd leaves denominator 4 = 2^2, so k = 2 and the numerator becomes 1*5*5 = 25
    // with exponent -2, that is 0.25; 1/3 leaves 3 and is not folded. A zero numerator has gcd
    // equal to b's digits, so the denominator is 1 and the result is a signed zero.
    const cpp_int g = gcd(a.digits, b.digits);
    cpp_int numerator = a.digits / g;
    cpp_int denominator = b.digits / g;
    int twos = 0, fives = 0;
    while (denominator % 2 == 0) {
        denominator /= 2;
        ++twos;
    }
    while (denominator % 5 == 0) {
        denominator /= 5;
        ++fives;
    }
    if (denominator != 1) return std::nullopt;
    // n / (2^twos 5^fives) = n 2^(k-twos) 5^(k-fives) / 10^k
    const int k = std::max(twos, fives);
    for (int i = twos; i < k; ++i) numerator *= 2;
    for (int i = fives; i < k; ++i) numerator *= 5;
    return normalised(Decimal{a.negative != b.negative, numerator, a.exponent - b.exponent - k});
}

// a^n as the arithmetics compute it for a literal integer n: a product from
// the left, 1 for n = 0, and 1/a^-n.
std::optional<Decimal> power(const Decimal& a, int n) {
    Decimal p{false, 1, 0};
    // The first factor is a itself rather than 1*a, matching the multiplication chain the
    // arithmetics run. Every partial product goes through normalised, so the loop stops as soon as
    // a bound is passed. n = 0 gives 1, also for a = 0.
    for (int i = 0; i < std::abs(n); ++i) {
        const std::optional<Decimal> next = i == 0 ? std::optional<Decimal>(a) : product(p, a);
        if (!next) return std::nullopt;
        p = *next;
    }
    // A negative n folds only when 1/a^|n| terminates: 2^-1 gives 0.5, while 3^-1 and 0^-1 give
    // none.
    if (n < 0) return quotient(Decimal{false, 1, 0}, p);
    return p;
}

// The op number, both operand indices and the text are joined by ':'. The first three are integers
// without ':' and the text comes last, so two nodes share a key exactly when all four fields are
// equal.
std::string node_key(const Node& n) {
    return std::to_string(static_cast<int>(n.op)) + ':' + std::to_string(n.left) + ':' + std::to_string(n.right) + ':' + n.text;
}

}  // namespace

// is_function and is_binary rely on the order of Op: the functions come last from sqrt on, and add
// to pow are contiguous, so reordering Op changes their results.
bool is_constant_leaf(Op op) { return op == Op::literal || op == Op::pi || op == Op::e; }
bool is_function(Op op) { return op >= Op::sqrt; }
bool is_binary(Op op) { return op >= Op::add && op <= Op::pow; }

// Anything without a name here, the variable included, gets "x".
std::string_view name_of(Op op) {
    switch (op) {
        case Op::pi: return "pi";
        case Op::e: return "e";
        case Op::sqrt: return "sqrt";
        case Op::cbrt: return "cbrt";
        case Op::exp: return "exp";
        case Op::log: return "log";
        case Op::sin: return "sin";
        case Op::cos: return "cos";
        case Op::tan: return "tan";
        case Op::asin: return "asin";
        case Op::acos: return "acos";
        case Op::atan: return "atan";
        case Op::sinh: return "sinh";
        case Op::cosh: return "cosh";
        case Op::tanh: return "tanh";
        default: return "x";
    }
}

// Normalisation leaves an integer with an exponent of 0 or more, and exponent 3 or more means at
// least 1000, past MAX_MULTIPLIED_POWER (64). So only exponents 0 to 2 are scaled: "60" is 6 with
// exponent 1, giving 60; "100" gives 100 and is refused; "2.5" has exponent -1 and is refused.
std::optional<int> small_integer(const std::string& text) {
    const std::optional<Decimal> d = parse_decimal(text);
    if (!d || d->exponent < 0 || d->exponent > 2) return std::nullopt;
    const cpp_int n = d->digits * power_of_ten(d->exponent);
    if (n > MAX_MULTIPLIED_POWER) return std::nullopt;
    const int value = n.convert_to<int>();
    return d->negative ? -value : value;
}

// The text must be non-empty; "-0" becomes "0" and "0" becomes "-0".
std::string negated(const std::string& text) { return text[0] == '-' ? text.substr(1) : "-" + text; }

// Both texts must parse within the bounds. Subtraction is a sum with b's sign flipped, and a power
// folds only for an exponent that small_integer accepts, so 2^0.5 keeps its node. Other ops are
// not expected and trip the assertion.
std::optional<std::string> fold(Op op, const std::string& left, const std::string& right) {
    const std::optional<Decimal> a = parse_decimal(left);
    const std::optional<Decimal> b = parse_decimal(right);
    if (!a || !b) return std::nullopt;
    std::optional<Decimal> result;
    switch (op) {
        case Op::add: result = sum(*a, *b); break;
        case Op::sub: {
            Decimal minus_b = *b;
            minus_b.negative = !minus_b.negative;
            result = sum(*a, minus_b);
            break;
        }
        case Op::mul: result = product(*a, *b); break;
        case Op::div: result = quotient(*a, *b); break;
        case Op::pow: {
            const std::optional<int> n = small_integer(right);
            if (n) result = power(*a, *n);
            break;
        }
        default: assert(false);
    }
    if (!result) return std::nullopt;
    // The result is the value's own text, not the operands': "0.1" times "3" gives "0.3".
    return decimal_text(*result);
}

// Indexes the nodes already present so that later nodes equal to them are shared; where e holds
// two equal nodes, the key keeps the first index.
Builder::Builder(Expression& e) : e_(e) {
    for (std::size_t i = 0; i < e.nodes.size(); ++i) index_.emplace(node_key(e.nodes[i]), static_cast<std::int32_t>(i));
}

std::int32_t Builder::add(Node node) {
    // The prospective index is the current size, so an inserted key points at the node pushed
    // next; an existing key returns its index and the new node is dropped.
    const auto [it, inserted] = index_.emplace(node_key(node), static_cast<std::int32_t>(e_.nodes.size()));
    if (inserted) e_.nodes.push_back(std::move(node));
    return it->second;
}

std::int32_t Builder::literal(std::string text) {
    assert(!text.empty());
    // Literals are shared by exact text, so "2" and "2.0" are distinct nodes.
    return add(Node{Op::literal, -1, -1, std::move(text)});
}

std::int32_t Builder::leaf(Op op) {
    assert(op == Op::variable || op == Op::pi || op == Op::e);
    return add(Node{op, -1, -1, {}});
}

std::int32_t Builder::unary(Op op, std::int32_t operand) {
    assert(op == Op::neg || is_function(op));
    // Negating a literal edits its text ("2" to "-2", "-2" to "2") instead of adding a neg node;
    // other unary ops are never folded.
    if (op == Op::neg && (*this)[operand].op == Op::literal) return literal(negated((*this)[operand].text));
    return add(Node{op, operand, -1, {}});
}

std::int32_t Builder::binary(Op op, std::int32_t left, std::int32_t right) {
    assert(is_binary(op));
    // Only two literal operands fold, and pi and e do not count as literals. When fold gives
    // nothing, the operation is added as a node.
    if ((*this)[left].op == Op::literal && (*this)[right].op == Op::literal) {
        if (std::optional<std::string> folded = fold(op, (*this)[left].text, (*this)[right].text)) return literal(std::move(*folded));
    }
    return add(Node{op, left, right, {}});
}

}  // namespace expression
