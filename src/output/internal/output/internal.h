// Output's internals, for its own files, its tests, the fuzzers and the
// benchmarks: the record layer that turns records into bytes on a unit's
// write side, and the integer and fixed-point fields.
#pragma once

#include <cstdint>

#include "output/output.h"
#include "units/units.h"

namespace newton {

// Record layer.
void put_char(IoUnit& unit, char c, std::int32_t& status);
void put_chars(IoUnit& unit, const char* text, std::int32_t count, std::int32_t& status);
// A Skip only moves the column; the blanks it passed are placed when a
// field follows.  Inline, as the check runs before every field; the
// blanks, placed after a Skip alone, out of line.
void put_gap(IoUnit& unit, std::int32_t& status);
inline void fill_gap(IoUnit& unit, std::int32_t& status) {
    if (unit.write.column > unit.write.record_end) put_gap(unit, status);
}
void end_record(IoUnit& unit, std::int32_t& status);

// Numeric fields: exactly w characters in `field`, or false when refused
// (a body over 255 characters, an m of 256 or more).
constexpr std::int32_t MAX_SIGNIFICANT_DIGITS = 17;
constexpr std::int32_t MAX_FIELD_BODY = 255;

bool format_integer_field(std::int32_t value, std::int32_t w, std::int32_t m, char* field);
bool format_fixed_field(double value, std::int32_t w, std::int32_t d, char* field);

// The decimal form between the fixed-point field's digit generation and its
// layout: the value rounded to an integer N whose digits, padded on the left
// to `count` places, are the digits of 0.d1d2... x 10^E.
struct DecimalDigits {
    std::uint64_t integer;  // N; 0 when the value rounded to zero
    std::int32_t count;     // digit positions N fills: m, or one more after a carry; 0 for a zero
    std::int32_t n;         // digit positions wanted, the carry included; those past `count` read as '0'
    std::int32_t E;         // value = 0.d1d2... x 10^E, the carry included
    bool zero;              // rounded to zero at the wanted precision
    bool negative;          // negative and not rounded to zero
};

// Steps of the fixed-point field, for finite values only: infinities and NaNs
// never reach them, the field shows those as asterisks.  `d` below 0 asks
// for no decimals.
std::int32_t estimate_decimal_exponent(double magnitude);
DecimalDigits generate_digits(double value, std::int32_t d);

}  // namespace newton
