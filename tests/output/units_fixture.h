// Units for the output tests on the recorder's handles, and the unit table holding them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "units/internal.h"

namespace output_test {

using newton::IoUnit;

// A unit with its own buffer storage.
struct TestUnit {
    std::vector<std::uint8_t> storage;
    IoUnit unit{};
};

// Units set up by the units' own code (make_memory_unit), on the recorder's
// handles.  A unit like the standard output unit, with a record begun:
// carriage control, written per record, on the recorder's standard output.
void make_console_unit(TestUnit& test_unit, std::uint16_t buffer_size = 8192);
// A file unit like the results file after its OPEN, on the recorder's file handle.
void make_file_unit(TestUnit& test_unit, std::uint16_t number, std::uint16_t buffer_size = 8192);

// The bytes the unit's buffer holds.
std::string buffered(const IoUnit& unit);

// Puts the units into the unit table (first = newest) and takes them out again.
class UnitsInTable {
public:
    explicit UnitsInTable(std::vector<IoUnit*> units);
    ~UnitsInTable();
    UnitsInTable(const UnitsInTable&) = delete;
    UnitsInTable& operator=(const UnitsInTable&) = delete;
};

}  // namespace output_test
