// The program's statements: the results file opened, the prompt, the read of
// the first iterate, the study, the table on the console and in the file,
// the close and the stop.  Each statement records its source line first, so
// that an error report names it.
#include "driver/driver.h"

#include "input/input.h"
#include "output/output.h"
#include "run/run.h"
#include "study/study.h"
#include "units/units.h"

namespace newton {

namespace {

// Error reports name this file and the statement's line as they stood when
// the study was first written; the line numbers below are those lines.
const char SOURCE_FILE[] = NEWTON_DRIVER_SOURCE;

const char PROMPT[] = "Input first interation: ";

void check_subscript(std::int32_t subscript, std::int32_t line) {
    if (subscript < 0 || subscript > MAXINTERATION) report_subscript_error(line, SOURCE_FILE);
}

std::int32_t output_element(const double (&array)[STUDY_SIZE], std::int32_t subscript, std::int32_t line) {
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

    check_status(stop_run());
    exit_run(0);
}

}  // namespace newton
