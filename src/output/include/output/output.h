// Output: statements that lay values into records, the record layer that
// turns records into bytes on a unit, and the integer and fixed-point fields.
#pragma once

#include <cstdint>

#include "units/units.h"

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
// the first statement.  For tests that run statements again in one process.
void reset_output_state();

// Record layer.
void put_char(IoUnit& unit, char c, std::int32_t& status);
void put_chars(IoUnit& unit, const char* text, std::int32_t count, std::int32_t& status);
void fill_gap(IoUnit& unit, std::int32_t& status);
void end_record(IoUnit& unit, std::int32_t& status);

// Numeric fields: exactly w characters in `field`, or false when refused
// (a body over 255 characters, an m of 256 or more).
constexpr std::int32_t MAX_SIGNIFICANT_DIGITS = 17;
constexpr std::int32_t MAX_FIELD_BODY = 255;

bool format_integer_field(std::int32_t value, std::int32_t w, std::int32_t m, char* field);
bool format_fixed_field(double value, std::int32_t w, std::int32_t d, char* field);

struct DigitString {
    char digits[MAX_SIGNIFICANT_DIGITS + 1];  // significant digits generated
    std::int32_t count;                       // digits generated
    std::int32_t n;                           // positions wanted; those past `count` read as '0'
    std::int32_t E;                           // value = 0.d1d2d3... x 10^E
    bool zero;                                // rounded to zero at the wanted precision
    bool negative;                            // negative and not rounded to zero
};

// Steps of the fixed-point field, for finite values only: infinities and NaNs
// never reach them, the field shows those as asterisks.
std::int32_t estimate_decimal_exponent(double magnitude);
DigitString generate_digits(double value, std::int32_t d);

}  // namespace newton
