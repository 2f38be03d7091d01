// The grammar of expression.h by recursive descent, with the depth of its
// recursion counted so that no text can overflow the stack.
#include <algorithm>
#include <array>
#include <cassert>

#include "expression_internal.h"

namespace expression {

namespace {

// Pairs a name that may appear in the text with the Op it builds. named() looks it up by exact,
// case-sensitive match, and nearest_name() compares against it ignoring case.
struct KnownName {
    std::string_view name;
    Op op;
};
// x and z both build Op::variable. Lookup is linear and exact, so "Sin" is unknown and only earns
// a suggestion.
constexpr std::array<KnownName, 17> KNOWN_NAMES{{
    {"x", Op::variable}, {"z", Op::variable}, {"pi", Op::pi}, {"e", Op::e},
    {"sqrt", Op::sqrt}, {"cbrt", Op::cbrt}, {"exp", Op::exp}, {"log", Op::log},
    {"sin", Op::sin}, {"cos", Op::cos}, {"tan", Op::tan}, {"asin", Op::asin},
    {"acos", Op::acos}, {"atan", Op::atan}, {"sinh", Op::sinh}, {"cosh", Op::cosh},
    {"tanh", Op::tanh},
}};

// Names other programs use for ours, so that a suggestion finds them.
struct Synonym {
    // typed is matched only when its distance is zero, that is, equal ignoring case.
    std::string_view typed, known;
};
// Synonyms are never accepted as input; they only shape the "did you mean" message.
constexpr std::array<Synonym, 5> SYNONYMS{{
    {"ln", "log"}, {"arcsin", "asin"}, {"arccos", "acos"}, {"arctan", "atan"}, {"sqr", "sqrt"},
}};

// Lowers ASCII letters only; every other byte, including each byte of a UTF-8 sequence, passes
// through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The underscore counts as a letter, so a name may begin with one.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Edit distance, ignoring case; the names compared are short.
std::size_t distance(std::string_view a, std::string_view b) {
    // Single-row Levenshtein table: after the outer pass for i, row[j] is the distance between the
    // first i characters of a and the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal carries the previous row's row[j - 1], which is overwritten before it is read.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // Deletion, insertion or substitution, whichever is cheapest. A transposition costs
            // two: distance("sni", "sin") is 2.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known name nearest a typed one, if any is within a third of its length.
std::string_view nearest_name(std::string_view typed) {
    // A synonym wins outright, so "LN" suggests "log".
    for (const Synonym& s : SYNONYMS)
        if (distance(typed, s.typed) == 0) return s.known;
    // A long name is too far from every known name to match, so the search is skipped.
    if (typed.size() > 16) return {};
    std::string_view best;
    // A name qualifies at a distance of at most max(1, size / 3). For "sine", 4 / 3 = 1, so the
    // limit is 1 and "sin" (distance 1) is suggested. The strict < keeps the first of equally near
    // names in table order.
    std::size_t best_distance = std::max<std::size_t>(1, typed.size() / 3) + 1;
    for (const KnownName& k : KNOWN_NAMES) {
        const std::size_t d = distance(typed, k.name);
        if (d < best_distance) {
            best = k.name;
            best_distance = d;
        }
    }
    return best;
}

// Characters before a byte offset: UTF-8 continuation bytes do not count.
int column_of(std::string_view text, std::size_t offset) {
    // Columns are 1-based; an offset past the end is clamped to the text's length.
    int column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    return column;
}

std::string quoted(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 2);
    q += '\'';
    q += s;
    q += '\'';
    return q;
}

// bad is a single byte that starts no other token.
enum class Kind { end, number, name, plus, minus, times, divide, caret, open, close, bad };

struct Token {
    Kind kind;
    // Half-open range [begin, end) into the text.
    std::size_t begin, end;  // byte offsets
};

class Parser {
public:
    // Reads the first token at once, so token_ is always the lookahead. token_ starts as end at
    // offset 0, so the first scan begins at byte 0.
    Parser(std::string_view text, Expression& e) : text_(text), build_(e) { advance(); }

    // The sum must take the whole text. A leftover ')' is reported as unbalanced and anything else
    // as a missing operator. Returns the root node index, or -1 on failure.
    std::int32_t whole() {
        const std::int32_t root = sum();
        if (failed()) return -1;
        if (token_.kind == Kind::close) return fail(ERR_UNBALANCED, token_.begin, "')' without a matching '('");
        if (token_.kind != Kind::end) return unexpected("expected an operator or the end, found ");
        return root;
    }

    bool failed() const { return error_.status != PARSE_OK; }
    const ParseError& error() const { return error_; }

private:
    std::string_view token_text(const Token& t) const { return text_.substr(t.begin, t.end - t.begin); }

    // A printable token is quoted. A bad control or non-ASCII byte is shown in hex, e.g. "byte
    // 0x01", so the message itself stays printable.
    std::string shown(const Token& t) const {
        if (t.kind == Kind::end) return "the end";
        const unsigned char c = static_cast<unsigned char>(text_[t.begin]);
        if (t.kind == Kind::bad && (c < 0x20 || c >= 0x7F)) {
            static const char hex[] = "0123456789ABCDEF";
            return std::string("byte 0x") + hex[c >> 4] + hex[c & 15];
        }
        return quoted(token_text(t));
    }

    // The current token where another was expected; a character no token
    // starts with is reported as such.
    std::int32_t unexpected(const std::string& expectation) {
        if (token_.kind == Kind::bad) return fail(ERR_BAD_CHARACTER, token_.begin, "unexpected character " + shown(token_));
        // The status follows the wording of the expectation. Those starting "expected an operator"
        // (from whole and parenthesised) are operator errors; the rest are operand errors.
        const int status = expectation.starts_with("expected an operator") ? ERR_EXPECTED_OPERATOR : ERR_EXPECTED_OPERAND;
        return fail(status, token_.begin, expectation + shown(token_));
    }

    std::int32_t fail(int status, std::size_t offset, std::string message) {
        // Only the first failure is kept; calls made while unwinding return -1 without overwriting
        // it.
        if (!failed()) error_ = ParseError{status, column_of(text_, offset), std::move(message)};
        return -1;
    }

    void advance() {
        // previous_ feeds juxtaposes() and the message for "()".
        previous_ = token_;
        // Scanning resumes at the end of the current token. Only spaces and tabs are skipped, so
        // other whitespace becomes a bad token.
        std::size_t i = token_.end;
        while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i;
        const std::size_t begin = i;
        if (i == text_.size()) {
            token_ = {Kind::end, i, i};
            return;
        }
        const char c = text_[i];
        // A number starts with a digit, or with '.' followed by a digit; a lone '.' is bad, while
        // "2." is a number.
        if (is_digit(c) || (c == '.' && i + 1 < text_.size() && is_digit(text_[i + 1]))) {
            while (i < text_.size() && is_digit(text_[i])) ++i;
            if (i < text_.size() && text_[i] == '.') {
                ++i;
                while (i < text_.size() && is_digit(text_[i])) ++i;
            }
            // An exponent only when digits follow; otherwise the e is a name.
            if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
                // "2e5" is one number, but "2e" is the number 2 followed by the name e, which is
                // not juxtaposed, so whole() reports "expected an operator or the end, found 'e'".
                if (j < text_.size() && is_digit(text_[j])) {
                    i = j;
                    while (i < text_.size() && is_digit(text_[i])) ++i;
                }
            }
            token_ = {Kind::number, begin, i};
            return;
        }
        if (is_letter(c)) {
            while (i < text_.size() && (is_letter(text_[i]) || is_digit(text_[i]))) ++i;
            token_ = {Kind::name, begin, i};
            return;
        }
        Kind kind = Kind::bad;
        switch (c) {
            case '+': kind = Kind::plus; break;
            case '-': kind = Kind::minus; break;
            case '*': kind = Kind::times; break;
            case '/': kind = Kind::divide; break;
            case '^': kind = Kind::caret; break;
            case '(': kind = Kind::open; break;
            case ')': kind = Kind::close; break;
            default: break;
        }
        // Any other byte is a one-byte token. A multibyte UTF-8 character yields a bad token for
        // its lead byte, and parsing stops there.
        token_ = {kind, begin, i + 1};
    }

    // Every construct that recurses passes here first.
    bool enter(std::size_t offset) {
        // Callers decrement after the recursive call returns. On failure the counter stays raised,
        // but the parse has already failed.
        if (++depth_ <= MAX_DEPTH) return true;
        fail(ERR_TOO_DEEP, offset, "expression nested deeper than " + std::to_string(MAX_DEPTH) + " levels");
        return false;
    }

    std::int32_t sum() {
        // Left-associative: "a-b-c" builds sub(sub(a, b), c).
        std::int32_t left = product();
        while (!failed() && (token_.kind == Kind::plus || token_.kind == Kind::minus)) {
            const Op op = token_.kind == Kind::plus ? Op::add : Op::sub;
            advance();
            const std::int32_t right = product();
            if (failed()) return -1;
            left = build_.binary(op, left, right);
        }
        return left;
    }

    // A number just read (not as an exponent) may multiply an x or "(" after it.
    bool juxtaposes() const {
        // "2x" and "3(x+1)" multiply. After "x^2", exponent_end_ equals the 2's end, so "x^2x"
        // stops here and becomes an error rather than (x^2)*x. Names other than x and z, as in
        // "2pi", never juxtapose.
        if (previous_.kind != Kind::number || exponent_end_ == previous_.end) return false;
        if (token_.kind == Kind::open) return true;
        if (token_.kind != Kind::name) return false;
        const std::string_view name = token_text(token_);
        return name == "x" || name == "z";
    }

    std::int32_t product() {
        // Juxtaposition binds like '*', left to right after '/': "1/2x" is (1/2)*x.
        std::int32_t left = unary();
        while (!failed()) {
            Op op;
            if (token_.kind == Kind::times || token_.kind == Kind::divide) {
                op = token_.kind == Kind::times ? Op::mul : Op::div;
                advance();
            } else if (juxtaposes()) {
                op = Op::mul;
            } else {
                break;
            }
            // The right operand goes through unary, so "2*-x" is accepted.
            const std::int32_t right = unary();
            if (failed()) return -1;
            left = build_.binary(op, left, right);
        }
        return left;
    }

    std::int32_t unary() {
        // Signs nest recursively: "--x" is neg(neg(x)), and '+' adds no node. The operand is a
        // power, so "-x^2" is neg(pow(x, 2)).
        if (token_.kind != Kind::plus && token_.kind != Kind::minus) return power();
        if (!enter(token_.begin)) return -1;
        const bool minus = token_.kind == Kind::minus;
        advance();
        const std::int32_t operand = unary();
        --depth_;
        if (failed()) return -1;
        return minus ? build_.unary(Op::neg, operand) : operand;
    }

    std::int32_t power() {
        const std::int32_t base = primary();
        if (failed() || token_.kind != Kind::caret) return base;
        if (!enter(token_.begin)) return -1;
        advance();
        // The exponent is parsed by unary, which reaches power again, so "x^y^z" is x^(y^z) and
        // "x^-2" is accepted.
        const std::int32_t exponent = unary();
        --depth_;
        // The number just read was an exponent: it multiplies nothing after it.
        exponent_end_ = previous_.end;
        if (failed()) return -1;
        return build_.binary(Op::pow, base, exponent);
    }

    // "(" sum ")", the "(" being the current token.
    std::int32_t parenthesised(Token opening) {
        // The opening token is passed in separately because token_ has moved on by the time a
        // missing ')' is reported.
        if (!enter(token_.begin)) return -1;
        advance();
        const std::int32_t inside = sum();
        --depth_;
        if (failed()) return -1;
        if (token_.kind != Kind::close) {
            // "sin(x" ends inside the parentheses and reports "missing ')' for the '(' at column
            // 4".
            if (token_.kind == Kind::end)
                return fail(ERR_UNBALANCED, token_.begin,
                            "missing ')' for the '(' at column " + std::to_string(column_of(text_, opening.begin)));
            // Any other token, as in "(1 2", is a missing operator or ')'.
            return unexpected("expected an operator or ')', found ");
        }
        advance();
        return inside;
    }

    std::int32_t primary() {
        // A copy, since advance() overwrites token_.
        const Token t = token_;
        switch (t.kind) {
            case Kind::number:
                advance();
                // The literal keeps the digits as written, such as "1.5e3".
                return build_.literal(std::string(token_text(t)));
            case Kind::open: return parenthesised(t);
            case Kind::name: return named(t);
            case Kind::end:
                // Text ending after an operator, as in "2+", expects an operand at the end.
                return fail(t.begin == 0 ? ERR_EMPTY : ERR_EXPECTED_OPERAND, t.begin,
                            t.begin == 0 ? "empty expression" : "expected a number, x, a function or '(' at the end");
            case Kind::close:
                // "()" gets its own message.
                if (previous_.kind == Kind::open)
                    return fail(ERR_EXPECTED_OPERAND, t.begin, "expected an expression inside '()'");
                return fail(ERR_EXPECTED_OPERAND, t.begin, "expected a number, x, a function or '(', found ')'");
            default: return unexpected("expected a number, x, a function or '(', found ");
        }
    }

    std::int32_t named(const Token& t) {
        const std::string_view name = token_text(t);
        const auto known = std::find_if(KNOWN_NAMES.begin(), KNOWN_NAMES.end(), [&](const KnownName& k) { return k.name == name; });
        if (known == KNOWN_NAMES.end()) {
            std::string message = "unknown name " + quoted(name);
            const std::string_view suggestion = nearest_name(name);
            if (!suggestion.empty()) message += "; did you mean " + quoted(suggestion) + "?";
            return fail(ERR_UNKNOWN_NAME, t.begin, std::move(message));
        }
        advance();
        // Names that are not functions, such as x, z, pi and e, become leaves.
        if (!is_function(known->op)) return build_.leaf(known->op);
        // "sin x" fails here, at the column of x.
        if (token_.kind != Kind::open)
            return fail(ERR_NEEDS_PARENTHESES, token_.begin,
                        quoted(name) + " needs its argument in parentheses: " + std::string(name) + "(...)");
        // The argument goes through parenthesised(), so it counts toward the depth limit.
        const std::int32_t argument = parenthesised(token_);
        if (failed()) return -1;
        return build_.unary(known->op, argument);
    }

    std::string_view text_;
    Builder build_;
    Token token_{Kind::end, 0, 0};
    Token previous_{Kind::end, 0, 0};
    // No token can end at this offset, so no number counts as an exponent until power() sets it.
    std::size_t exponent_end_ = static_cast<std::size_t>(-1);
    int depth_ = 0;
    ParseError error_;
};

// Blank means only spaces and tabs, the same bytes the tokenizer skips; the empty string is blank.
bool blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

Parsed parse(std::string_view text) {
    Parsed parsed;
    // The length is checked in bytes, before any scanning.
    if (text.size() > MAX_TEXT_LENGTH) {
        parsed.error = {ERR_TOO_LONG, column_of(text, MAX_TEXT_LENGTH),
                        "expression longer than " + std::to_string(MAX_TEXT_LENGTH) + " characters"};
        return parsed;
    }
    if (blank(text)) {
        parsed.error = {ERR_EMPTY, 1, "empty expression"};
        return parsed;
    }
    Parser parser(text, parsed.expression);
    const std::int32_t root = parser.whole();
    if (parser.failed()) {
        parsed.error = parser.error();
        // On failure, the nodes built so far are discarded with the expression.
        parsed.expression = {};
        return parsed;
    }
    // The root is set only after a full, successful parse.
    parsed.expression.root = root;
    return parsed;
}

ErrorLines error_lines(std::string_view text, const ParseError& error) {
    assert(error.status != PARSE_OK && error.column >= 1);
    // Shown as characters, one column each, a window of them when the text is long.
    constexpr int WINDOW = 72;
    std::vector<std::string> characters;
    // A lead byte of 0xC0 or above takes the continuation bytes after it, forming one shown
    // character.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xC0)
            while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        // Control bytes and stray continuation bytes show as '?', one column each.
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xC0);
        characters.push_back(control ? "?" : std::string(text.substr(i, n)));
        i += n;
    }
    const int count = static_cast<int>(characters.size());
    int first = 0;
    int last = count;  // one past
    if (count > WINDOW) {
        // Centres the window on the error. With 200 characters and column 150: first = clamp(113,
        // 0, 128) = 113 and last = 185.
        first = std::clamp(error.column - 1 - WINDOW / 2, 0, count - WINDOW);
        last = first + WINDOW;
    }
    ErrorLines lines;
    if (first > 0) lines.text += "...";
    for (int i = first; i < last; ++i) lines.text += characters[static_cast<std::size_t>(i)];
    if (last < count) lines.text += "...";
    // Continuing the example: 150 - 1 - 113 + 3 = 39 spaces, which puts the caret under character
    // 149, after the leading "...".
    lines.caret = std::string(static_cast<std::size_t>(error.column - 1 - first + (first > 0 ? 3 : 0)), ' ') + "^";
    return lines;
}

}  // namespace expression
