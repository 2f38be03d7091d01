// A function of x typed by a user: parsed, differentiated exactly, printed
// for a person to read, and evaluated in every arithmetic of the scalars
// layer, one point at a time or over blocks of points.
//
// Grammar (blanks and tabs between tokens are ignored):
//
//   sum      = product { ("+" | "-") product }
//   product  = unary { ("*" | "/") unary | juxtaposed }
//   unary    = ("-" | "+") unary | power
//   power    = primary [ "^" unary ]              (so ^ binds right, and -x^2 is -(x^2))
//   primary  = number | "x" | "z" | "pi" | "e" | function "(" sum ")" | "(" sum ")"
//   function = sqrt cbrt exp log sin cos tan asin acos atan sinh cosh tanh
//   number   = digits [ "." [digits] ] [ exponent ] | "." digits [ exponent ]
//   exponent = ("e" | "E") [ "+" | "-" ] digits
//
// `z` is the same variable as `x`.  A number written directly before `x`,
// `z` or "(" multiplies it (5x^3 is 5*(x^3), 2(x+1) is 2*(x+1)); the product
// binds like "*", from the left, so 1/2x is (1/2)*x.  Only a number does so:
// x(2), (x+1)(x-1) and x^2x are errors, and a function's argument needs its
// parentheses (sin x is an error), so that no reading is a guess.
//
// Meaning, the same in every arithmetic:
//   - A literal keeps its decimal text and is rounded once, to nearest, into
//     each arithmetic (0.1 is a different number in float, double, ...).
//   - u^n with a literal integer n, |n| <= MAX_MULTIPLIED_POWER, is repeated
//     multiplication from the left: x^4 = ((x*x)*x)*x, x^0 = 1, and
//     x^-n = 1/(x^n).  Every other power is Scalar<T>::pow.
//   - Constant subexpressions are folded only when the result is exactly the
//     real number they denote and has a terminating decimal expansion
//     (2*3 -> 6, 1/4 -> 0.25, 2^-1 -> 0.5, 0.1*3 -> 0.3; not 1/3, not pi*2):
//     the folded literal is then still rounded once in every arithmetic.
//   - Otherwise evaluation follows the tree exactly: no reassociation, no
//     rewriting of what the user typed.
//   - Real arithmetics give NaN outside a function's real domain (sqrt(-1),
//     log(-1), (-8)^(1/3)); complex arithmetic takes principal branches.
//   - Complex products and quotients are written out without the recovery of
//     infinities and NaNs that the C library's complex operators do:
//       (a+bi)(c+di) = (ac - bd) + (ad + bc)i,
//       (a+bi)/(c+di) = ((ac + bd)s) + ((bc - ad)s)i with s = 1/(c^2 + d^2),
//     so a divisor beyond about 1e154 or below 1e-154 in modulus overflows
//     or underflows s.  A literal, pi or e is a real constant: it scales,
//     shifts or divides the real and imaginary parts alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scalars/scalars.h"

namespace expression {

// Limits that keep every pass over the text and the tree bounded.  They are
// checked before any recursion starts, so no text can overflow the stack.
constexpr std::size_t MAX_TEXT_LENGTH = 65536;  // bytes of the typed text
constexpr int MAX_DEPTH = 200;                  // nested "(", calls, signs and exponents
constexpr int MAX_MULTIPLIED_POWER = 64;        // larger integer powers call pow
constexpr std::size_t MAX_PRINTED_LENGTH = 1 << 20;

// ---------------------------------------------------------------------------
// The tree.  Nodes live in one array, each after its operands, so every pass
// is a loop over the array; a node may be shared by several parents.

enum class Op : std::uint8_t {
    literal, variable, pi, e,
    add, sub, mul, div, pow,
    neg,
    sqrt, cbrt, exp, log, sin, cos, tan, asin, acos, atan, sinh, cosh, tanh,
};

struct Node {
    Op op;
    std::int32_t left = -1;   // the operand of neg and of the functions
    std::int32_t right = -1;
    std::string text;         // a literal's decimal text, e.g. "0.1", "-2", "1e-3"
};

struct Expression {
    std::vector<Node> nodes;
    std::int32_t root = -1;
};

// ---------------------------------------------------------------------------
// Parsing.  Each status is a distinct failure; the column (1-based, counted
// in characters) is that of the offending character, or one past the end of
// the text when the text ends too soon.

constexpr int PARSE_OK = 0;
constexpr int ERR_EMPTY = 1;              // nothing but blanks
constexpr int ERR_TOO_LONG = 2;           // longer than MAX_TEXT_LENGTH bytes
constexpr int ERR_TOO_DEEP = 3;           // nested deeper than MAX_DEPTH
constexpr int ERR_BAD_CHARACTER = 4;      // a character no token starts with
constexpr int ERR_EXPECTED_OPERAND = 5;   // e.g. the second ^ of x^^2, or x + at the end
constexpr int ERR_EXPECTED_OPERATOR = 6;  // trailing garbage: x 2, x(2), 2pi
constexpr int ERR_UNKNOWN_NAME = 7;       // with the nearest known name when one is close
constexpr int ERR_NEEDS_PARENTHESES = 8;  // a function without "(": sin x
constexpr int ERR_UNBALANCED = 9;         // a ")" without "(", or a "(" never closed

struct ParseError {
    int status = PARSE_OK;
    int column = 0;
    std::string message;
};

struct Parsed {
    Expression expression;  // empty unless error.status == PARSE_OK
    ParseError error;
};

Parsed parse(std::string_view text);

// The two lines that show a parse error: the text (a window of it around the
// column when it is long, control characters shown as '?'), then a caret
// under the offending column.
struct ErrorLines {
    std::string text;
    std::string caret;
};
ErrorLines error_lines(std::string_view text, const ParseError& error);

// ---------------------------------------------------------------------------
// Exact derivatives, simplified by the 0 and 1 rules and constant folding.
// The result's nodes extend the argument's: its first nodes are the same.

Expression derivative(const Expression& f);

// f with f' and f'', in one tree: d2f's nodes extend df's, which extend f's.
struct Derivatives {
    Expression f, df, d2f;
};
Derivatives derivatives(const Expression& f);

// x - f/f' and x - f f' / (f'^2 - f f''), for printing.
Expression newton_map(const Derivatives& d);
Expression multiple_root_map(const Derivatives& d);

// ---------------------------------------------------------------------------
// Printing with the fewest parentheses that parse back to the same tree
// ("4*x^3 + 15*x^2 + 12*x - 4"), the variable spelled x and every product
// with its *; parse(print(e)) prints the same text, unless the parentheses
// added (x - (-2)) take it past MAX_DEPTH or MAX_TEXT_LENGTH.
// A text beyond MAX_PRINTED_LENGTH (a huge derivative) is not made.

constexpr int PRINT_OK = 0;
constexpr int ERR_PRINT_TOO_LONG = 1;

struct Printed {
    int status = PRINT_OK;
    std::string text;  // empty unless status == PRINT_OK
};
Printed print(const Expression& e);

// ---------------------------------------------------------------------------
// Evaluation.

struct Program;  // the compiled form, shared by the evaluators below

// f, f' and f'' of a typed expression (d as derivatives() makes it),
// compiled once into a program of steps over values, each after its
// operands (no recursion at evaluation time), with its literals rounded into
// each arithmetic beforehand.  The steps follow the tree; a subexpression
// that occurs twice is computed once, which changes no value.  For MPFR the literals are those
// of the precision in force when it was made; at another precision they are
// rounded afresh on each call.
class ExpressionFunction final : public scalars::Function {
public:
    explicit ExpressionFunction(const Derivatives& d);
    ~ExpressionFunction() override;
    ExpressionFunction(const ExpressionFunction&) = delete;
    ExpressionFunction& operator=(const ExpressionFunction&) = delete;

    scalars::Values<float> at(float x) const override;
    scalars::Values<double> at(double x) const override;
    scalars::Values<long double> at(long double x) const override;
    scalars::Values<scalars::quad> at(scalars::quad x) const override;
    scalars::Values<scalars::mpfr> at(const scalars::mpfr& x) const override;
    scalars::Values<scalars::complex> at(scalars::complex z) const override;

    struct Tables;

private:
    std::shared_ptr<const Program> program_;
    std::unique_ptr<const Tables> tables_;
};

// Block evaluators ("tapes") for maps over many points: one instruction at a
// time over BLOCK points held as separate arrays, so that the loop over the
// points vectorises and no point branches.  Each gives the same bits as the
// one-point evaluation in its arithmetic.  A tape holds its working arrays:
// make one per thread.  Points past the caller's last one must still be
// filled (with any value, e.g. a copy of a real point).
constexpr int BLOCK = 128;

// How many of f, f', f'' a tape computes: f and f' (Newton), or all three
// (Halley, the multiple-root method).
enum class Outputs { f_df = 2, f_df_d2f = 3 };

struct TapeCode;

class RealTape {
public:
    RealTape(const Derivatives& d, Outputs outputs);
    ~RealTape();
    RealTape(const RealTape& other);
    RealTape& operator=(const RealTape&) = delete;

    // Evaluates the outputs at x[0..BLOCK); they stay until the next run.
    void run(const double* x);
    // Output 0 is f, 1 is f', 2 is f''.
    const double* value(int output) const;

private:
    std::shared_ptr<const TapeCode> code_;
    std::vector<double> registers_;
};

class ComplexTape {
public:
    ComplexTape(const Derivatives& d, Outputs outputs);
    ~ComplexTape();
    ComplexTape(const ComplexTape& other);
    ComplexTape& operator=(const ComplexTape&) = delete;

    // Evaluates the outputs at re[i] + im[i] i, i in [0, BLOCK).
    void run(const double* re, const double* im);
    const double* re(int output) const;
    const double* im(int output) const;

private:
    std::shared_ptr<const TapeCode> code_;
    std::vector<double> registers_;  // each register's real parts, then its imaginary parts
};

}  // namespace expression
