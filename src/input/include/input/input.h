// Input: the free-form read of one double, in three parts that each work on
// their own:
//   - a byte source: a block of bytes in memory and a refill for the next
//     one, with give-back (the standard input unit's source reads its handle;
//     a text's source is the text);
//   - the scanner: lines, blanks, separators, repeat counts and the number
//     grammar over a byte source, giving a parsed number;
//   - the conversion of a parsed number to a double, rounding exactly as the
//     reader always has.
// The input statement (begin_input, input_real, end_input) puts the three
// together on the standard input unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "units/units.h"

namespace newton {

// ---------------------------------------------------------------------------
// Byte source.

// Give-back: the bytes a scan took since a mark, handed out again.  The
// scanner marks the source before a run of digits that may be a repeat count
// and gives the digits back when they are the number's start after all.
// Within one block that is a step back; bytes of a block that a refill
// replaced meanwhile are saved at the refill, since that block is gone.  At
// most 30 digits, a CR and the byte after it are ever taken after a mark.
constexpr std::int32_t GIVE_BACK_CAPACITY = 32;

struct GiveBack {
    bool marked;          // bytes taken now may be given back
    std::uint32_t mark;   // where they start in the current block
    std::uint8_t saved[GIVE_BACK_CAPACITY];  // those that were in replaced blocks
    std::int32_t saved_count;
    std::int32_t saved_index;  // next saved byte to hand out; saved_count when none is waiting
};

struct ByteSource {
    const std::uint8_t* bytes;  // the current block
    std::uint32_t index;        // next byte to take
    std::uint32_t fill;         // bytes in the block
    bool exhausted;             // the input has ended: a refill reports the end without asking again
    // Replaces the block with the next one (bytes, fill) and returns 0, or
    // returns a failure status.  A block of no bytes is the end of the input.
    // None for a source whose one block is all there is.
    std::int32_t (*refill)(ByteSource& source);
    void* context;  // what `refill` reads from
    GiveBack give_back;
};

// A source over `length` bytes of text, with nothing after them.
ByteSource text_source(const char* text, std::size_t length);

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

// Where the scanner stands in its line: a line end shows as a blank.
struct LinePosition {
    std::int32_t column;  // positions of the current line taken; a CR and the byte after it count as one
    bool at_line_start;   // no byte of the current line taken yet
    bool at_line_end;     // the line has ended; further characters are blanks
};
// A line of which nothing is taken yet.
constexpr LinePosition LINE_START{0, true, false};

// One statement's scan over a byte source.
struct Scanner {
    ByteSource* source;
    LinePosition line;
    std::int32_t record_count;  // lines begun: the unit's count, carried on
    std::uint8_t current_char;  // the character last taken
    std::int32_t repeat_remaining;
    std::int32_t status;        // first failure; END_OF_FILE at the end of the input
    std::int32_t error_column;  // column of a data error (22639, 22640, 22653); 0 otherwise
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

// A statement's scan: started on a source with the line state it carries on
// (a unit's, or a new line's), the item reads, and the rest of the line
// discarded at the end.  Each returns the scan's status.
void start_scan(Scanner& scanner, ByteSource& source, const LinePosition& line, std::int32_t record_count);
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

// A whole free-form read of `count` doubles from a source that starts a
// line, as the input statement makes it: the status, the column of a data
// error and the lines begun.
struct FreeFormRead {
    std::int32_t status;
    std::int32_t error_column;
    std::int32_t record_count;
};
FreeFormRead read_free_form(ByteSource& source, double* target, std::int32_t count);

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

// ---------------------------------------------------------------------------
// The input statement on a unit: begin, the item call, end.  Every call
// returns the statement's status; -1 is end of input.
std::int32_t begin_input(std::int32_t unit_code);
std::int32_t input_real(double* target, std::int32_t count);
std::int32_t end_input();

// Column at which the last statement's data error (22639, 22640, 22653) was
// found; 0 when none.  The error report shows it.
std::int32_t input_error_column();

// Forgets the last statement: input as before the first statement.  For
// tests that run statements again in one process.
void reset_input_state();

}  // namespace newton
