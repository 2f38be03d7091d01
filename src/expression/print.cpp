// Printing with the fewest parentheses the grammar needs to read the same
// tree back, plus a few for the eye: a negative operand on the right of a
// binary operator is parenthesised (x - (-2), not x - -2).
//
// Trees may be shared and deep (a long sum is a chain), so printing is a
// loop over the node array for the lengths and an explicit stack for the
// text, never recursion.
#include <algorithm>
#include <cassert>

#include "expression_internal.h"

namespace expression {

namespace {

// Binding strength of a node as printed: sums, products, signs, powers, atoms.
enum Level { SUM = 1, PRODUCT = 2, SIGN = 3, POWER = 4, ATOM = 5 };

bool negative(const Node& n) { return n.op == Op::neg || (n.op == Op::literal && n.text[0] == '-'); }

Level level(const Node& n) {
    switch (n.op) {
        case Op::add:
        case Op::sub: return SUM;
        case Op::mul:
        case Op::div: return PRODUCT;
        case Op::neg: return SIGN;
        case Op::pow: return POWER;
        case Op::literal: return negative(n) ? SIGN : ATOM;
        default: return ATOM;
    }
}

bool wraps_left(const Node& parent, const Node& child) {
    switch (parent.op) {
        case Op::add:
        case Op::sub: return false;
        case Op::mul:
        case Op::div: return level(child) < PRODUCT;
        case Op::pow: return level(child) <= POWER;
        case Op::neg: return level(child) < POWER;  // -(a*b) is not (-a)*b as a tree
        default: return false;  // a function's argument has its own parentheses
    }
}

bool wraps_right(const Node& parent, const Node& child) {
    switch (parent.op) {
        case Op::add:
        case Op::sub: return level(child) <= SUM || negative(child);
        case Op::mul:
        case Op::div: return level(child) <= PRODUCT || negative(child);
        default: return level(child) < SIGN;  // an exponent: x^-2 and x^y^z read back as written
    }
}

std::string_view operator_text(Op op) {
    switch (op) {
        case Op::add: return " + ";
        case Op::sub: return " - ";
        case Op::mul: return "*";
        case Op::div: return "/";
        default: return "^";
    }
}

std::string_view own_text(const Node& n) {
    if (n.op == Op::literal) return n.text;
    return name_of(n.op);
}

}  // namespace

Printed print(const Expression& e) {
    assert(e.root >= 0);
    const std::size_t n = e.nodes.size();
    // Lengths, saturating just past the limit.
    constexpr std::uint64_t CAP = MAX_PRINTED_LENGTH + 1;
    std::vector<std::uint64_t> length(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const Node& node = e.nodes[i];
        std::uint64_t total = 0;
        if (node.op == Op::literal || node.op == Op::variable || node.op == Op::pi || node.op == Op::e) {
            total = own_text(node).size();
        } else if (node.op == Op::neg) {
            const Node& child = e.nodes[static_cast<std::size_t>(node.left)];
            total = 1 + length[static_cast<std::size_t>(node.left)] + (wraps_left(node, child) ? 2 : 0);
        } else if (is_function(node.op)) {
            total = name_of(node.op).size() + 2 + length[static_cast<std::size_t>(node.left)];
        } else {
            const Node& left = e.nodes[static_cast<std::size_t>(node.left)];
            const Node& right = e.nodes[static_cast<std::size_t>(node.right)];
            total = length[static_cast<std::size_t>(node.left)] + (wraps_left(node, left) ? 2 : 0) + operator_text(node.op).size() +
                    length[static_cast<std::size_t>(node.right)] + (wraps_right(node, right) ? 2 : 0);
        }
        length[i] = std::min(total, CAP);
    }
    if (length[static_cast<std::size_t>(e.root)] > MAX_PRINTED_LENGTH) return {ERR_PRINT_TOO_LONG, {}};

    // A piece of text, or a node to print with or without parentheses.
    struct Item {
        std::int32_t node;
        bool wrapped;
        std::string_view piece;
    };
    std::string text;
    text.reserve(static_cast<std::size_t>(length[static_cast<std::size_t>(e.root)]));
    std::vector<Item> stack{{e.root, false, {}}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        if (item.node < 0) {
            text += item.piece;
            continue;
        }
        const Node& node = e.nodes[static_cast<std::size_t>(item.node)];
        if (item.wrapped) {
            text += '(';
            stack.push_back({-1, false, ")"});
        }
        if (node.op == Op::neg) {
            text += '-';
            stack.push_back({node.left, wraps_left(node, e.nodes[static_cast<std::size_t>(node.left)]), {}});
        } else if (is_function(node.op)) {
            text += name_of(node.op);
            stack.push_back({-1, false, ")"});
            stack.push_back({node.left, false, {}});
            stack.push_back({-1, false, "("});
        } else if (is_binary(node.op)) {
            stack.push_back({node.right, wraps_right(node, e.nodes[static_cast<std::size_t>(node.right)]), {}});
            stack.push_back({-1, false, operator_text(node.op)});
            stack.push_back({node.left, wraps_left(node, e.nodes[static_cast<std::size_t>(node.left)]), {}});
        } else {
            text += own_text(node);
        }
    }
    return {PRINT_OK, std::move(text)};
}

}  // namespace expression
