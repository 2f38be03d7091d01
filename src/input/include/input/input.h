// Input: the free-form read of one double from the standard input unit, with
// its line handling, its grammar and its exact text-to-double conversion.
#pragma once

#include <cstdint>

#include "units/units.h"

namespace newton {

// An input statement: begin, the item call, end.  Every call returns the
// statement's status; -1 is end of input.
std::int32_t begin_input(std::int32_t unit_code);
std::int32_t input_real(double* target, std::int32_t count);
std::int32_t end_input();

// Column at which the last data error (22639, 22640, 22653) was found; 0 when
// none.  The error report shows it.
std::int32_t input_error_column();

// Conversion pieces.
constexpr std::int32_t DIGIT_RUN_CAPACITY = 30;

struct DigitRun {
    char text[DIGIT_RUN_CAPACITY + 1];  // optional sign, then digits; NUL-terminated
    std::int16_t stored;                // characters in text
    std::int16_t consumed;              // characters taken from the line, a point included
    std::uint8_t terminator;            // character that ended the last scan, or 0
    bool started;                       // a sign is accepted only while this is false
};

bool is_value_separator(std::uint8_t c);
// One rounding to double per digit; an empty run or a lone sign is 22640.
double digits_to_double(const DigitRun& run, std::int32_t& status);
// Wrapping 32-bit accumulation, for exponents and repeat counts.
std::int32_t digits_to_int32(const DigitRun& run);

}  // namespace newton
