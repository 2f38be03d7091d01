// Cells and rows of the text and CSV tables.
#include <cassert>
#include <charconv>
#include <cstring>

#include "explore/explore.h"

namespace explore {

namespace {

// Writes the value with to_chars' default format, which for a double is the shortest round-trip
// form; the cell starts zeroed, and length marks where the text ends, with no terminator added.
template <class Number>
Cell written_by_to_chars(Number value) {
    Cell cell{};
    const std::to_chars_result result = std::to_chars(cell.text, cell.text + sizeof cell.text, value);
    assert(result.ec == std::errc{});
    cell.length = static_cast<int>(result.ptr - cell.text);
    return cell;
}

}  // namespace

// std::to_chars without a format: the shortest form that reads back to the
// same double.
Cell number_cell(double value) { return written_by_to_chars(value); }

// Precision 6 in general format, as printf's %g: -0.558413, or 1.23457e-07 once the exponent falls
// below -4.
Cell short_number_cell(double value) {
    Cell cell{};
    const std::to_chars_result result =
        std::to_chars(cell.text, cell.text + sizeof cell.text, value, std::chars_format::general, 6);
    assert(result.ec == std::errc{});
    cell.length = static_cast<int>(result.ptr - cell.text);
    return cell;
}

Cell integer_cell(std::int64_t value) { return written_by_to_chars(value); }

// The text may fill the whole buffer, so readers must go by length, not by a terminator.
Cell text_cell(std::string_view text) {
    assert(text.size() <= sizeof(Cell{}.text));
    Cell cell{};
    std::memcpy(cell.text, text.data(), text.size());
    cell.length = static_cast<int>(text.size());
    return cell;
}

Cell empty_cell() { return Cell{}; }

// Headers pass through append_row like data, so in text each name is right-aligned to its column's
// width; at most 16 columns fit the local buffer.
void append_header(std::string& out, Format format, std::span<const Column> columns) {
    Cell cells[16];
    assert(columns.size() <= std::size(cells));
    for (std::size_t i = 0; i < columns.size(); ++i) cells[i] = text_cell(columns[i].name);
    append_row(out, format, columns, std::span<const Cell>(cells, columns.size()));
}

// In text each cell is padded on the left to its width, with two blanks between cells; a cell
// wider than its column is kept whole and shifts the cells after it. CSV ignores widths and quotes
// nothing.
void append_row(std::string& out, Format format, std::span<const Column> columns, std::span<const Cell> cells) {
    assert(cells.size() == columns.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (format == Format::csv) {
            if (i > 0) out += ',';
        } else {
            if (i > 0) out += "  ";
            if (cells[i].length < columns[i].width) out.append(static_cast<std::size_t>(columns[i].width - cells[i].length), ' ');
        }
        out.append(cells[i].text, static_cast<std::size_t>(cells[i].length));
    }
    // Empty cells at the end of a text row would leave trailing blanks.
    if (format == Format::text)
        while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
}

}  // namespace explore
