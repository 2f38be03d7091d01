// The tables of one study and of its error curves.
#include <cassert>
#include <charconv>

#include "explore/explore.h"

namespace explore {

namespace {

constexpr Column TRACE_COLUMNS[] = {
    {"step", 4}, {"x", 24}, {"abs_error", 24}, {"ratio", 24}, {"rate", 24}, {"order", 24},
};

Cell optional_cell(const std::optional<double>& value) { return value ? number_cell(*value) : empty_cell(); }

void append_cell(std::string& out, const Cell& cell) { out.append(cell.text, static_cast<std::size_t>(cell.length)); }

}  // namespace

void append_trace(std::string& out, Format format, std::span<const TraceRow> rows, const Summary& summary) {
    append_header(out, format, TRACE_COLUMNS);
    for (const TraceRow& row : rows) {
        const Cell cells[] = {integer_cell(row.step),    number_cell(row.x),      number_cell(row.abs_error),
                              number_cell(row.ratio),    optional_cell(row.rate), optional_cell(row.order)};
        append_row(out, format, TRACE_COLUMNS, cells);
    }
    if (format == Format::csv) out += "# ";
    out += "steps ";
    append_cell(out, integer_cell(summary.steps));
    out += summary.stopped ? ", stop test met" : ", stop test not met";
    out += ", root ";
    out += root_name(summary.root);
    out += ", final error ";
    append_cell(out, number_cell(summary.final_error));
    out += ", order ";
    if (summary.order) {
        // Three digits: the order is an estimate, not a value to read back.
        char digits[32];
        const auto result = std::to_chars(digits, digits + sizeof digits, *summary.order, std::chars_format::general, 3);
        assert(result.ec == std::errc{});
        out.append(digits, result.ptr);
    } else {
        out += "unknown";
    }
    out += '\n';
}

const char* method_name(newton::Method method) {
    return method == newton::Method::newton ? "newton" : "multiple";
}

ErrorSeries error_series(double start, Settings settings) {
    const newton::Study study = run_study(start, settings);
    const double* errors = study.ABSOLUTE;
    return ErrorSeries{start, settings.method, std::vector<double>(errors, errors + study.NUMENDINTERATION + 1)};
}

void append_errors_csv(std::string& out, std::span<const ErrorSeries> series) {
    static constexpr Column columns[] = {{"start", 0}, {"method", 0}, {"step", 0}, {"abs_error", 0}};
    append_header(out, Format::csv, columns);
    for (const ErrorSeries& s : series) {
        for (std::size_t step = 0; step < s.errors.size(); ++step) {
            const Cell cells[] = {number_cell(s.start), text_cell(method_name(s.method)),
                                  integer_cell(static_cast<std::int64_t>(step)), number_cell(s.errors[step])};
            append_row(out, Format::csv, columns, cells);
        }
    }
}

}  // namespace explore
