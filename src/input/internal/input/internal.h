// Input's internals, for its own files, its tests, the fuzzers and the
// benchmarks: the free-form read of one double in three parts that each
// work on their own:
//   - the byte source of a unit's read side (units.h): taking bytes, with
//     give-back;
//   - the scanner: lines, blanks, separators, repeat counts and the number
//     grammar over a unit's read side, giving a parsed number;
//   - the conversion of a parsed number to a double, rounding exactly as the
//     reader always has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/input.h"
#include "units/units.h"

namespace newton {

// ---------------------------------------------------------------------------
// Byte source.

// The next byte, or -1 after the end of the input (status END_OF_FILE) or a
// failed refill (its status).  `status` keeps its first failure.  Inline for
// the common case, a byte of the block with no saved byte waiting: the
// scanner takes every byte through here.
std::int32_t take_byte_slowly(ByteSource& source, std::int32_t& status);
inline std::int32_t take_byte(ByteSource& source, std::int32_t& status) {
    if (source.index < source.fill && source.give_back.saved_index == source.give_back.saved_count)
        return source.bytes[source.index++];
    return take_byte_slowly(source, status);
}

// Marks the source; the bytes taken from then on can be given back once.
void mark_source(ByteSource& source);
void give_back_to_mark(ByteSource& source);
void drop_mark(ByteSource& source);

// ---------------------------------------------------------------------------
// Scanner.

constexpr std::int32_t DIGIT_RUN_CAPACITY = 30;

// One run of sign and digits, as the scan takes it from the line.
struct DigitRun {
    char text[DIGIT_RUN_CAPACITY + 1];  // optional sign, then digits; NUL-terminated
    std::int16_t stored;                // characters in text
    std::int16_t consumed;              // characters taken from the line, a point included
    std::uint8_t terminator;            // character that ended the last scan, or 0
    bool started;                       // a sign is accepted only while this is false
};

// One statement's scan, on a unit's read side: its source, its line (a
// line begun counts on the unit's records) and, for a data error, its
// error column.
struct Scanner {
    IoUnit* unit;
    std::uint8_t current_char;  // the character last taken
    std::int32_t repeat_remaining;
    std::int32_t status;        // first failure; END_OF_FILE at the end of the input
    LinePosition marked_at;     // where a give-back puts the line back
};

// A number as the grammar found it, before conversion.
struct ParsedNumber {
    // 0, or the data error the grammar found: ERR_BAD_NUMBER for a mantissa
    // without a digit ("+", ".", "-.x"), which has no value to convert.
    std::int32_t error;
    DigitRun mantissa;             // sign and digits, those after the point included (the point is not stored)
    std::int32_t fraction_digits;  // how many of the digits came after the point
    std::int32_t exponent;         // the exponent's value, wrapping in 32 bits; 0 without one
    std::uint8_t terminator;       // the character the scan stopped at
    std::int32_t column;           // the line column there
};

bool is_value_separator(std::uint8_t c);

// A statement's scan: started on a unit where its read side stands, the item
// reads, and the rest of the line discarded at the end.  Each returns the
// scan's status.
void start_scan(Scanner& scanner, IoUnit& unit);
std::int32_t scan_items(Scanner& scanner, double* target, std::int32_t count);
std::int32_t finish_scan(Scanner& scanner);

// The search for an element's value: blanks, empty lines, a comma before it
// and a repeat count are passed.  True when a value follows (the scanner
// stands on its first character), false for a null value.
bool find_value(Scanner& scanner);

// The number grammar from the current character: [sign] digits [. digits]
// [exponent].  A mantissa without a digit stops the scan before any exponent
// and is the number's error.  A 31st character in a digit run sets the
// scan's status to 22640.
ParsedNumber scan_number(Scanner& scanner);

// A whole free-form read of `count` doubles from a unit outside the table
// (a memory unit), as the input statement makes it: its line and record
// begun, the scan, its end.  The status is returned; the error column and
// the records begun are the unit's.
std::int32_t read_free_form(IoUnit& unit, double* target, std::int32_t count);

// ---------------------------------------------------------------------------
// Conversion.

// m / 10^(f - e), m from the mantissa: one rounding to double per digit, then
// the decimal scaling of the numeric kernels.  Only for a number without an
// error.
double convert_number(const ParsedNumber& number);
// Whether a run holds a digit, not only a sign: what a mantissa needs.
bool has_digit(const DigitRun& run);
// The mantissa's part, for a run with a digit: one rounding to double per digit.
double digits_to_double(const DigitRun& run);
// Wrapping 32-bit accumulation, for exponents and repeat counts.
std::int32_t digits_to_int32(const DigitRun& run);

}  // namespace newton
