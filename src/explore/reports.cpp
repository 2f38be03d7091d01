// The tables of one run and of its error curves.
#include <cassert>
#include <cfloat>
#include <cmath>

#include "explore/explore.h"

namespace explore {

namespace {

// x in full, the rest to 6 digits in text: 78 columns for the widest usual
// values ("-2.0000000867581136", "1.23457e-07", "-0.558413").
constexpr Column TRACE_COLUMNS[] = {
    {"step", 4}, {"x", 22}, {"abs_error", 11}, {"ratio", 11}, {"rate", 11}, {"order", 9},
};
// The same widths, f in place of the study's ratio.
constexpr Column RUN_COLUMNS[] = {
    {"step", 4}, {"x", 22}, {"f", 11}, {"abs_error", 11}, {"rate", 11}, {"order", 9},
};

// CSV keeps the shortest form that reads back to the same double; text cuts values to six
// significant digits so they fit the 11-wide columns, as in 1.23457e-07.
Cell value_cell(Format format, double value) {
    return format == Format::csv ? number_cell(value) : short_number_cell(value);
}

// An absent value gives an empty cell, as for the rate of step 0 and the order of steps 0 and 1 in
// a trace; append_row trims empty cells at the end of a text row.
Cell optional_cell(Format format, const std::optional<double>& value) {
    return value ? value_cell(format, *value) : empty_cell();
}

// One line in CSV after "# "; in text wrapped at blanks to TEXT_WIDTH
// columns, each further line indented, so the table and its verdict fit.
constexpr std::size_t TEXT_WIDTH = 80;
constexpr std::string_view CONTINUATION = "    ";

// Greedy wrap in text: line_start marks where the current output line began, so the width counts
// only that line, continuation blanks included. The first word of a line is placed whatever its
// length, so a word over 80 characters overflows the line.
void append_verdict_line(std::string& out, Format format, const methods::Verdict& verdict) {
    const std::string text = methods::verdict_text(verdict);
    if (format == Format::csv) {
        out += "# " + text + '\n';
        return;
    }
    std::size_t line_start = out.size();
    bool line_has_word = false;
    std::size_t word = 0;
    while (word < text.size()) {
        std::size_t end = text.find(' ', word);
        if (end == std::string::npos) end = text.size();
        // For example, a line holding 77 characters and a next word of 3 letters gives 77 + 1 + 3
        // = 81 > 80, so the word opens a new indented line.
        if (line_has_word && out.size() - line_start + 1 + (end - word) > TEXT_WIDTH) {
            out += '\n';
            line_start = out.size();
            out += CONTINUATION;
        } else if (line_has_word) {
            out += ' ';
        }
        out.append(text, word, end - word);
        line_has_word = true;
        // Skips the blank after the word; after the last word end is text.size(), so word passes
        // the end and the loop stops. Two blanks in a row give an empty word that still adds a
        // blank.
        word = end + 1;
    }
    out += '\n';
}

}  // namespace

void append_trace(std::string& out, Format format, std::span<const TraceRow> rows, const methods::Verdict& verdict) {
    assert(format != Format::json);
    append_header(out, format, TRACE_COLUMNS);
    for (const TraceRow& row : rows) {
        const Cell cells[] = {integer_cell(row.step),          number_cell(row.x),
                              value_cell(format, row.abs_error), value_cell(format, row.ratio),
                              optional_cell(format, row.rate), optional_cell(format, row.order)};
        append_row(out, format, TRACE_COLUMNS, cells);
    }
    append_verdict_line(out, format, verdict);
}

void append_run_table(std::string& out, Format format, const methods::Run& run) {
    assert(format != Format::json);
    append_header(out, format, RUN_COLUMNS);
    for (std::size_t i = 0; i < run.steps.size(); ++i) {
        const methods::Step& step = run.steps[i];
        const Cell cells[] = {integer_cell(static_cast<std::int64_t>(i)), number_cell(step.x),
                              value_cell(format, step.f),                 optional_cell(format, step.error),
                              optional_cell(format, step.rate),           optional_cell(format, step.order)};
        append_row(out, format, RUN_COLUMNS, cells);
    }
    append_verdict_line(out, format, run.verdict);
}

// A step without an error is kept as NaN so that later steps keep their index; append_errors_csv
// writes any NaN back as an empty cell.
ErrorSeries error_series(const methods::Run& run, double start, const methods::Options& options) {
    ErrorSeries series{start, options.method, options.arithmetic, {}, run.verdict};
    series.errors.reserve(run.steps.size());
    for (const methods::Step& step : run.steps) series.errors.push_back(step.error.value_or(NAN));
    return series;
}

// Extended arithmetic takes the epsilon of long double, and the others take
// methods::arithmetic_epsilon; floor_clause uses this value for the eps^(1/m) bound of multiple
// roots.
double evaluation_epsilon(methods::Arithmetic arithmetic) {
    return arithmetic.kind == methods::ArithmeticKind::extended ? static_cast<double>(LDBL_EPSILON)
                                                                : methods::arithmetic_epsilon(arithmetic);
}

// Long CSV: one row for each step of each series, repeating start, method and arithmetic; the
// widths are 0 because append_row pads only text.
void append_errors_csv(std::string& out, std::span<const ErrorSeries> series) {
    static constexpr Column columns[] = {{"start", 0}, {"method", 0}, {"arithmetic", 0}, {"step", 0}, {"abs_error", 0}};
    append_header(out, Format::csv, columns);
    for (const ErrorSeries& s : series) {
        const std::string arithmetic = methods::arithmetic_name(s.arithmetic);
        for (std::size_t step = 0; step < s.errors.size(); ++step) {
            const Cell cells[] = {number_cell(s.start), text_cell(methods::method_name(s.method)), text_cell(arithmetic),
                                  integer_cell(static_cast<std::int64_t>(step)),
                                  std::isnan(s.errors[step]) ? empty_cell() : number_cell(s.errors[step])};
            append_row(out, Format::csv, columns, cells);
        }
    }
}

}  // namespace explore
