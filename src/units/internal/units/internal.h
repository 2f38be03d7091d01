// Units' internals, for its own files, the tests, the fuzzers and the
// benchmarks: units over memory, on which the real scanner and record layer
// run without the unit table or a system call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "units/units.h"

namespace newton {

// A source over `length` bytes of text, with nothing after them.
ByteSource text_source(const char* text, std::size_t length);

// The two kinds of unit: a standard unit (carriage control, a record per
// write) and a file as OPEN connects it (records end in CR LF, kept in the
// buffer).
enum class UnitKind : std::uint8_t { standard, file };

// A unit over memory, outside the table, for tests, fuzzers and benchmarks:
// set up as the table's units of its kind are, by the same code, it reads
// `source` and writes into `buffer`, which keeps every byte (a buffer that
// fills is a write failure).  A test that gives it a handle afterwards (a
// double's) has it write there as a table unit would.
void make_memory_unit(IoUnit& unit, UnitKind kind, const ByteSource& source, std::uint8_t* buffer,
                      std::uint16_t size);

}  // namespace newton
