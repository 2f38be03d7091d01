// The convergence study: Newton's method on f(x) = x^4 + 5x^3 + 6x^2 - 4x - 8
// = (x - 1)(x + 2)^3, a simple root at 1 and a triple root at -2.
//
// Every intermediate is a long double (64-bit significand); a value becomes a
// double only where it is stored in the study's arrays or returned by F and
// DF.  That rounding model is visible in the table: from -3.0 the study stops
// after 37 steps with it, after 38 with double intermediates.
#include "driver/driver.h"

#include <cmath>

#include "input/input.h"
#include "output/output.h"
#include "run/run.h"
#include "units/units.h"

namespace newton {

namespace {

// Error reports name this file and the statement's line as they stood when
// the study was first written; the line numbers below are those lines.
const char SOURCE_FILE[] = NEWTON_DRIVER_SOURCE;

const char PROMPT[] = "Input first interation: ";

// The single-precision value nearest 1.0e-14, compared in extended precision:
// the study has always stopped on it, not on the double nearest 1.0e-14.
constexpr float STOP_TOLERANCE = 1.0e-14f;

void check_subscript(std::int32_t subscript, std::int32_t line) {
    if (subscript < 0 || subscript > 99) report_subscript_error(line, SOURCE_FILE);
}

std::int32_t output_element(const double (&array)[100], std::int32_t subscript, std::int32_t line) {
    check_subscript(subscript, line);
    return output_real(array[subscript]);
}

// One table line: "Interation ", I, " is ", X(I), " Abs Error ", ABSOLUTE(I),
// "  Ratio is ", ERRORRATIO(I).  The first failed item skips the rest.
void write_table_line(std::int32_t unit_code, std::int32_t line, const Study& study, std::int32_t I) {
    record_location(line, SOURCE_FILE);
    begin_output(unit_code, &table_line_format);
    if (output_text("Interation ", 11) == 0 && output_integer(I) == 0 && output_text(" is ", 4) == 0 &&
        output_element(study.X, I, line) == 0 && output_text(" Abs Error ", 11) == 0 &&
        output_element(study.ABSOLUTE, I, line) == 0 && output_text("  Ratio is ", 11) == 0)
        output_element(study.ERRORRATIO, I, line);
    check_status(end_output());
}

}  // namespace

double F(const double& x) {
    const long double X = x;
    const long double x2 = X * X;
    const long double x3 = X * x2;
    const long double x4 = X * x3;
    return static_cast<double>((((x4 + 5.0L * x3) + 6.0L * x2) - 4.0L * X) - 8.0L);
}

double DF(const double& x) {
    const long double X = x;
    const long double x2 = X * X;
    const long double x3 = X * x2;
    return static_cast<double>(((4.0L * x3 + 15.0L * x2) + 12.0L * X) - 4.0L);
}

void iterate_study(Study& study) {
    double* X = study.X;
    double* ABSOLUTE = study.ABSOLUTE;
    double* ERRORRATIO = study.ERRORRATIO;

    // [17-21] A negative start expects the triple root; a NaN counts as negative.
    study.ROOT = !(X[0] >= 0.0) ? -2.0 : 1.0;
    const long double ROOT = study.ROOT;
    // [23-24]
    ABSOLUTE[0] = static_cast<double>(std::fabs(X[0] - ROOT));
    ERRORRATIO[0] = 0.0;

    // Without the stop test met, every one of the 100 iterates is shown.
    study.NUMENDINTERATION = MAXINTERATION;
    for (std::int32_t I = 1; I <= MAXINTERATION; ++I) {
        // [27]
        check_subscript(I, 27);
        check_subscript(I - 1, 27);
        const long double f = F(X[I - 1]);
        check_subscript(I - 1, 27);
        const long double df = DF(X[I - 1]);
        // X(I-1) - F/DF is taken as X(I-1) plus the negated quotient, so a NaN
        // quotient (0/0 at the triple root) reaches X(I) with its sign flipped.
        // volatile keeps the compiler from folding the two into one subtraction.
        volatile long double correction = -(f / df);
        X[I] = static_cast<double>(X[I - 1] + correction);
        // [28]
        check_subscript(I, 28);
        ABSOLUTE[I] = static_cast<double>(std::fabs(X[I] - ROOT));
        // [29]
        check_subscript(I, 29);
        check_subscript(I - 1, 29);
        const long double previous = ABSOLUTE[I - 1];
        ERRORRATIO[I] = static_cast<double>(ABSOLUTE[I] / (previous * previous));
        // [31-33] A NaN difference also ends the iteration.
        check_subscript(I, 31);
        check_subscript(I - 1, 31);
        const long double step = static_cast<long double>(X[I]) - X[I - 1];
        if (!(std::fabs(step) >= STOP_TOLERANCE)) {
            study.NUMENDINTERATION = I;
            break;
        }
    }
}

void _qr_main() {
    // X(0) is 0.0 until read, so a null value starts the study from 0.0.
    Study study{};

    record_location(12, SOURCE_FILE);
    check_status(open_unit(1, "ITER.dat", 8, "REPLACE", 7));

    record_location(14, SOURCE_FILE);
    begin_output(STDOUT_CODE, nullptr);
    output_text(PROMPT, 24);
    check_status(end_output());

    record_location(15, SOURCE_FILE);
    begin_input(STDIN_CODE);
    input_real(&study.X[0], 1);
    check_status(end_input());

    iterate_study(study);

    // [37-40] Each line goes to the console first, then to the results file.
    const std::int32_t last = study.NUMENDINTERATION;
    for (std::int32_t I = 0; I <= last; ++I) {
        write_table_line(STDOUT_CODE, 38, study, I);
        write_table_line(1, 39, study, I);
    }

    record_location(42, SOURCE_FILE);
    check_status(close_unit(1, nullptr, 0));

    check_status(stop_run("", 0));
    exit_run(0);
}

}  // namespace newton
