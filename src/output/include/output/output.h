// Output: statements that lay values into records on a unit's write side.
#pragma once

#include <cstdint>

namespace newton {

enum class FormatItemKind : std::uint8_t { Skip, Text, Integer, Fixed };

struct FormatItem {
    FormatItemKind kind;
    std::uint16_t width;   // w; 0 on a Text item: as wide as the value
    std::uint16_t digits;  // Integer: least digits m; Fixed: digits d after the point
    std::int8_t count;     // Skip: positions to move right
};

struct OutputFormat {
    const FormatItem* items;
    std::int32_t item_count;
};

// 1X, A, I2.1, A, F12.10, A, F12.10, A, F12.10: the 76-character table line.
extern const OutputFormat table_line_format;

// An output statement: begin, one call per value, end.  Every call returns
// the statement's status; after a failure the calls do nothing.
std::int32_t begin_output(std::int32_t unit_code, const OutputFormat* format);
std::int32_t output_text(const char* text, std::int32_t length);
std::int32_t output_integer(std::int32_t value);
std::int32_t output_real(double value);
std::int32_t end_output();

// Forgets the statement in progress and the kept fields: output as before
// the first statement.  For tests and fuzzers that run statements again in
// one process.
void reset_output();

}  // namespace newton
