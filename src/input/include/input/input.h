// Input: the input statement, which reads free-form values from a unit.
#pragma once

#include <cstdint>

namespace newton {

// The input statement on a unit: begin, the item call, end.  Every call
// returns the statement's status; -1 is end of input.  The scan runs on the
// unit's own read side, which keeps its position and the column of a data
// error for the error report.
std::int32_t begin_input(std::int32_t unit_code);
std::int32_t input_real(double* target, std::int32_t count);
std::int32_t end_input();

// Forgets the statement in progress: input as before the first statement.
// For tests and fuzzers that run statements again in one process.
void reset_input();

}  // namespace newton
