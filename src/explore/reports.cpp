// The tables of one study and of its error curves.
#include <cassert>
#include <charconv>

#include "explore/explore.h"

namespace explore {

namespace {

// x in full, the rest to 6 digits in text: 78 columns for the widest usual
// values ("-2.0000000867581136", "1.23457e-07", "-0.558413").
constexpr Column TRACE_COLUMNS[] = {
    {"step", 4}, {"x", 22}, {"abs_error", 11}, {"ratio", 11}, {"rate", 11}, {"order", 9},
};

void append_cell(std::string& out, const Cell& cell) { out.append(cell.text, static_cast<std::size_t>(cell.length)); }

}  // namespace

void append_trace(std::string& out, Format format, std::span<const TraceRow> rows, const Summary& summary) {
    append_header(out, format, TRACE_COLUMNS);
    for (const TraceRow& row : rows) {
        const auto cell = [format](double value) { return format == Format::csv ? number_cell(value) : short_number_cell(value); };
        const auto optional_cell = [&](const std::optional<double>& value) { return value ? cell(*value) : empty_cell(); };
        const Cell cells[] = {integer_cell(row.step), number_cell(row.x),      cell(row.abs_error),
                              cell(row.ratio),        optional_cell(row.rate), optional_cell(row.order)};
        append_row(out, format, TRACE_COLUMNS, cells);
    }
    if (format == Format::csv) out += "# ";
    out += "steps ";
    append_cell(out, integer_cell(summary.steps));
    out += summary.stopped ? ", stop test met" : ", stop test not met";
    out += ", root ";
    out += root_name(summary.root);
    out += ", final error ";
    append_cell(out, format == Format::csv ? number_cell(summary.final_error) : short_number_cell(summary.final_error));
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
    const std::int32_t last = study.NUMENDINTERATION;
    return ErrorSeries{start, settings.method, std::vector<double>(errors, errors + last + 1), root_reached(study.X[last])};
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
