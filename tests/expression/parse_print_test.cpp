// The grammar: what it accepts and how it reads it, what it refuses and
// where, and printing that reads back as the same tree.
#include <gtest/gtest.h>

#include <string>

#include "expression/expression.h"
#include "expression_internal.h"

namespace {

using expression::Expression;

Expression parsed(const std::string& text) {
    expression::Parsed p = expression::parse(text);
    EXPECT_EQ(p.error.status, expression::PARSE_OK) << text << ": " << p.error.message;
    return p.expression;
}

std::string printed(const Expression& e) {
    const expression::Printed p = expression::print(e);
    EXPECT_EQ(p.status, expression::PRINT_OK);
    return p.text;
}

double value_at(const std::string& text, double x) {
    const expression::ExpressionFunction f(expression::derivatives(parsed(text)));
    return f.at(x).f;
}

// How each text reads, shown by its value: precedence, associativity, the
// product of a number with what follows it.
TEST(ExpressionGrammar, ReadsPrecedenceAndAssociativity) {
    struct Case {
        const char* text;
        double x;
        double value;
    };
    const Case cases[] = {
        {"-x^2", 3, -9},              // unary minus below ^
        {"(-x)^2", 3, 9},
        {"x^3^2", 2, 512},            // ^ binds right
        {"(x^3)^2", 2, 64},
        {"x^-1", 4, 0.25},            // a sign in an exponent
        {"2^-x^2", 1, 0.5},           // 2^(-(x^2))
        {"1 - x - 2", 1, -2},         // - binds left
        {"x/2/x", 4, 0.5},            // / binds left
        {"1 + 2*x^2", 3, 19},
        {"-2*x", 3, -6},
        {"5x^3", 2, 40},              // a number before x multiplies it
        {"2(x + 1)", 3, 8},
        {"2 (x + 1)", 3, 8},
        {"1/2x", 4, 2},               // the product binds like *, from the left
        {"-2x", 3, -6},
        {"3z", 2, 6},                 // z is x
        {"+x", 5, 5},
        {"--x", 5, 5},
        {"x - -2", 1, 3},
        {"2e3x", 1, 2000},            // an exponent, then x
        {".5x + 5.", 2, 6},
        {"1E-1 * 10", 0, 1},
        {"e^x", 0, 1},
        {"sin(pi*x)", 0, 0},
        {" \tx\t+ 1 ", 1, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(value_at(c.text, c.x), c.value) << c.text;
}

// Printing: fewest parentheses, a negative operand on the right wrapped;
// constant subexpressions folded where exact, kept where not.
TEST(ExpressionGrammar, PrintsWhatItRead) {
    const std::pair<const char*, const char*> cases[] = {
        {"x^4 + 5*x^3 + 6*x^2 - 4*x - 8", "x^4 + 5*x^3 + 6*x^2 - 4*x - 8"},
        {"5x^3", "5*x^3"},
        {"2(x+1)", "2*(x + 1)"},
        {"z", "x"},
        {"-x^2", "-x^2"},
        {"(-x)^2", "(-x)^2"},
        {"-(x^2)", "-x^2"},
        {"(x^2)^3", "(x^2)^3"},
        {"x^(2^x)", "x^2^x"},
        {"x^(-x)", "x^-x"},
        {"x^(x+1)", "x^(x + 1)"},
        {"1 - (x - 2)", "1 - (x - 2)"},
        {"(1 - x) - 2", "1 - x - 2"},
        {"x/(2*x)", "x/(2*x)"},
        {"x*(2/x)", "x*(2/x)"},
        {"(x*2)/x", "x*2/x"},
        {"-(x*2)", "-(x*2)"},
        {"(-x)*2", "-x*2"},
        {"--x", "-(-x)"},
        {"x - -2", "x - (-2)"},
        {"x*-x", "x*(-x)"},
        {"sin(x)^2", "sin(x)^2"},
        {"sqrt((x))", "sqrt(x)"},
        {"(2)^x", "2^x"},
        {"(-2)^x", "(-2)^x"},
        {"1e3 + .5", "1000.5"},
        // folded: the exact real number, as a decimal
        {"2*3*x", "6*x"},
        {"x*2*3", "x*2*3"},        // not a constant subexpression: kept
        {"1/4 + x", "0.25 + x"},
        {"1/3 + x", "1/3 + x"},    // not a terminating decimal: kept
        {"0.1*3", "0.3"},
        {"2^-1", "0.5"},
        {"-2^2", "-4"},
        {"(-2)^2", "4"},
        {"2^3^2", "512"},
        {"2^0.5", "2^0.5"},
        {"pi*2", "pi*2"},
        {"1e400*1e400", "1e800"},
        {"3 - 3", "0"},
        {"-0", "-0"},
        {"0*-1", "-0"},
        {"-0 + 0", "0"},
        {"1/0", "1/0"},
        {"0^0", "1"},
        {"2.50*4", "10"},
        {"1/1024", "0.0009765625"},
        {"2^-40", "9.094947017729282379150390625e-13"},
        {"2^-70", "2^-70"},       // beyond the integer powers that fold
        {"7e-30/2", "3.5e-30"},
        {"x^2.0", "x^2.0"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(printed(parsed(text)), expected) << text;
}

struct Rejected {
    const char* text;
    int status;
    int column;
    const char* message;
};

TEST(ExpressionGrammar, RefusesWithColumnAndMessage) {
    using namespace expression;
    const Rejected cases[] = {
        {"", ERR_EMPTY, 1, "empty expression"},
        {"  \t", ERR_EMPTY, 1, "empty expression"},
        {"x^^2", ERR_EXPECTED_OPERAND, 3, "expected a number, x, a function or '(', found '^'"},
        {"x +", ERR_EXPECTED_OPERAND, 4, "expected a number, x, a function or '(' at the end"},
        {"x * / 2", ERR_EXPECTED_OPERAND, 5, "expected a number, x, a function or '(', found '/'"},
        {"()", ERR_EXPECTED_OPERAND, 2, "expected an expression inside '()'"},
        {"sin(", ERR_EXPECTED_OPERAND, 5, "expected a number, x, a function or '(' at the end"},
        {"sin x", ERR_NEEDS_PARENTHESES, 5, "'sin' needs its argument in parentheses: sin(...)"},
        {"2*sqrt", ERR_NEEDS_PARENTHESES, 7, "'sqrt' needs its argument in parentheses: sqrt(...)"},
        {"sinn(x)", ERR_UNKNOWN_NAME, 1, "unknown name 'sinn'; did you mean 'sin'?"},
        {"x + Cos(x)", ERR_UNKNOWN_NAME, 5, "unknown name 'Cos'; did you mean 'cos'?"},
        {"ln(x)", ERR_UNKNOWN_NAME, 1, "unknown name 'ln'; did you mean 'log'?"},
        {"arctan(x)", ERR_UNKNOWN_NAME, 1, "unknown name 'arctan'; did you mean 'atan'?"},
        {"y", ERR_UNKNOWN_NAME, 1, "unknown name 'y'; did you mean 'x'?"},
        {"foo", ERR_UNKNOWN_NAME, 1, "unknown name 'foo'"},
        {"abs(x)", ERR_UNKNOWN_NAME, 1, "unknown name 'abs'"},
        {"x + 1)", ERR_UNBALANCED, 6, "')' without a matching '('"},
        {"(x + 1", ERR_UNBALANCED, 7, "missing ')' for the '(' at column 1"},
        {"sin((x)", ERR_UNBALANCED, 8, "missing ')' for the '(' at column 4"},
        {"(x 1)", ERR_EXPECTED_OPERATOR, 4, "expected an operator or ')', found '1'"},
        {"x 2", ERR_EXPECTED_OPERATOR, 3, "expected an operator or the end, found '2'"},
        {"x(2)", ERR_EXPECTED_OPERATOR, 2, "expected an operator or the end, found '('"},
        {"(x+1)(x-1)", ERR_EXPECTED_OPERATOR, 6, "expected an operator or the end, found '('"},
        {"x^2x", ERR_EXPECTED_OPERATOR, 4, "expected an operator or the end, found 'x'"},
        {"2pi", ERR_EXPECTED_OPERATOR, 2, "expected an operator or the end, found 'pi'"},
        {"2e", ERR_EXPECTED_OPERATOR, 2, "expected an operator or the end, found 'e'"},
        {"1.2.3", ERR_EXPECTED_OPERATOR, 4, "expected an operator or the end, found '.3'"},
        {"x # 2", ERR_BAD_CHARACTER, 3, "unexpected character '#'"},
        {"x.", ERR_BAD_CHARACTER, 2, "unexpected character '.'"},
        {"\xC3\xA9 + x", ERR_BAD_CHARACTER, 1, "unexpected character byte 0xC3"},
        {"(x + 1 ! 2)", ERR_BAD_CHARACTER, 8, "unexpected character '!'"},
        {"x^!", ERR_BAD_CHARACTER, 3, "unexpected character '!'"},
        {"x\n", ERR_BAD_CHARACTER, 2, "unexpected character byte 0x0A"},
    };
    for (const Rejected& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.error.status, c.status) << c.text;
        EXPECT_EQ(p.error.column, c.column) << c.text;
        EXPECT_EQ(p.error.message, c.message) << c.text;
        EXPECT_TRUE(p.expression.nodes.empty()) << c.text;
    }
}

// Deep and long texts end in a clear error, never in a stack overflow.
TEST(ExpressionGrammar, RefusesTextsTooDeepOrTooLong) {
    using namespace expression;
    // Deep but within the length limit, so that the depth is what is refused.
    const std::string deep = std::string(30000, '(') + "x" + std::string(30000, ')');
    std::string powers;
    for (int i = 0; i < 30000; ++i) powers += "x^";
    powers += "x";
    const std::string long_sum = [] {
        std::string s = "x";
        while (s.size() < (1u << 20)) s += "+x";
        return s;
    }();
    const struct {
        std::string text;
        int status;
        int column;
    } cases[] = {
        {deep, ERR_TOO_DEEP, MAX_DEPTH + 1},
        {std::string(60000, '-') + "x", ERR_TOO_DEEP, MAX_DEPTH + 1},
        {std::string(100000, '(') + "x" + std::string(100000, ')'), ERR_TOO_LONG, static_cast<int>(MAX_TEXT_LENGTH) + 1},
        {"sin(" + deep + ")", ERR_TOO_DEEP, 4 + MAX_DEPTH},
        {powers, ERR_TOO_DEEP, 2 * (MAX_DEPTH + 1)},
        {long_sum, ERR_TOO_LONG, static_cast<int>(MAX_TEXT_LENGTH) + 1},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.error.status, c.status);
        EXPECT_EQ(p.error.column, c.column);
    }
    EXPECT_EQ(parse(deep).error.message, "expression nested deeper than 200 levels");
    EXPECT_EQ(parse(long_sum).error.message, "expression longer than 65536 characters");
    // Exactly at the limits: accepted.
    const std::string deepest = std::string(MAX_DEPTH, '(') + "x" + std::string(MAX_DEPTH, ')');
    EXPECT_EQ(parse(deepest).error.status, PARSE_OK);
}

// A sum as long as the text allows is a chain as deep as it is long: it is
// differentiated, printed and evaluated without recursion.
TEST(ExpressionGrammar, LongestTextIsDifferentiatedPrintedAndEvaluated) {
    std::string text = "x";
    while (text.size() + 4 <= expression::MAX_TEXT_LENGTH) text += "+x*x";
    const Expression f = parsed(text);
    const expression::Derivatives d = expression::derivatives(f);
    EXPECT_EQ(printed(f), [&] {
        std::string spaced = "x";
        for (std::size_t i = 1; i < text.size(); i += 4) spaced += " + x*x";
        return spaced;
    }());
    const expression::ExpressionFunction function(d);
    const double terms = static_cast<double>((text.size() - 1) / 4);
    EXPECT_EQ(function.at(2.0).f, 2 + 4 * terms);
    EXPECT_EQ(function.at(2.0).df, 1 + 4 * terms);
    EXPECT_EQ(function.at(2.0).d2f, 2 * terms);
}

TEST(ExpressionGrammar, ErrorLinesPutTheCaretUnderTheColumn) {
    using expression::error_lines;
    const auto lines_of = [](const std::string& text) { return error_lines(text, expression::parse(text).error); };
    EXPECT_EQ(lines_of("x^^2").text, "x^^2");
    EXPECT_EQ(lines_of("x^^2").caret, "  ^");
    EXPECT_EQ(lines_of("(x + 1").caret, "      ^");  // one past the end
    EXPECT_EQ(lines_of("x\t+ # 1").text, "x?+ # 1");  // a tab keeps its one column
    EXPECT_EQ(lines_of("x\t+ # 1").caret, "    ^");
    // A long text shows a window around the column.
    std::string half;
    for (int i = 0; i < 50; ++i) half += "x+";
    const std::string text = half + "#" + half;  // the # at column 101
    const expression::ErrorLines lines = lines_of(text);
    EXPECT_EQ(lines.text, "..." + text.substr(64, 72) + "...");
    EXPECT_EQ(lines.caret, std::string(39, ' ') + "^");
}

// print -> parse -> print is a fixed point, for typed functions and for the
// derivatives and maps built from them.
TEST(ExpressionPrinting, ReadsBackAsTheSameText) {
    const char* functions[] = {
        "x^4 + 5*x^3 + 6*x^2 - 4*x - 8", "x^3 - 2x + 2", "cbrt(x)", "atan(x)", "sin(x)/x",
        "exp(-x^2/2)", "x^x", "2^x", "e^x - 2", "(x - 1)^2*(x + 3)", "-x^-3 + x^0.5", "log(cos(x)^2 + 1)",
        "tan(x) - asin(x/2) + acos(x/3)", "sinh(x)*cosh(x) - tanh(x)", "1/(1 + 25x^2)", "x^pi", "sqrt(1 - x^2)",
        "x - -2", "--x", "x*-x", "(-2)^x",
    };
    for (const char* text : functions) {
        const expression::Derivatives d = expression::derivatives(parsed(text));
        for (const Expression& e :
             {d.f, d.df, d.d2f, expression::newton_map(d), expression::multiple_root_map(d)}) {
            const std::string once = printed(e);
            EXPECT_EQ(printed(parsed(once)), once) << text;
        }
    }
}

TEST(ExpressionPrinting, MapsReadAsTheirFormulas) {
    const expression::Derivatives d = expression::derivatives(parsed("x^3 - 2x + 2"));
    EXPECT_EQ(printed(expression::newton_map(d)), "x - (x^3 - 2*x + 2)/(3*x^2 - 2)");
    EXPECT_EQ(printed(expression::multiple_root_map(d)),
              "x - (x^3 - 2*x + 2)*(3*x^2 - 2)/((3*x^2 - 2)^2 - (x^3 - 2*x + 2)*(6*x))");
}

// A derivative too long to print is refused rather than made.
TEST(ExpressionPrinting, RefusesTextBeyondItsLimit) {
    // The product rule copies each factor into every term: f'' of a product
    // of 2000 factors prints to far more than the limit.
    std::string text = "sin(x)";
    for (int i = 0; i < 2000; ++i) text += "*sin(x + " + std::to_string(i) + ")";
    const expression::Derivatives d = expression::derivatives(parsed(text));
    EXPECT_EQ(expression::print(d.d2f).status, expression::ERR_PRINT_TOO_LONG);
    EXPECT_TRUE(expression::print(d.d2f).text.empty());
    // It still evaluates: the tree shares what the text repeats.
    const expression::ExpressionFunction f(d);
    EXPECT_TRUE(std::isfinite(f.at(0.5).d2f));
}

}  // namespace
