// Test doubles for the calls the record layer makes: every WriteFile and
// SetFilePointer is recorded instead of reaching a handle, and a chosen write
// or positioning can be made to fail.  Units under test are plain IoUnits
// with their own buffers and made-up handles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/output.h"
#include "platform/platform.h"
#include "units/units.h"

namespace output_test {

using newton::IoUnit;

inline platform::HANDLE const CONSOLE_HANDLE = reinterpret_cast<platform::HANDLE>(std::uintptr_t{0x1001});
inline platform::HANDLE const FILE_HANDLE = reinterpret_cast<platform::HANDLE>(std::uintptr_t{0x2002});

struct Write {
    platform::HANDLE handle;
    std::string bytes;
};

struct Positioning {
    platform::HANDLE handle;
    platform::LONG offset;
};

struct CaptureState {
    std::vector<Write> writes;
    std::vector<Positioning> positionings;
    int failing_write = 0;         // 1-based number of the WriteFile that fails; 0: none
    int short_write = -1;          // >= 0: that failing write succeeds with only this many bytes
    bool positioning_fails = false;
    platform::DWORD file_size = 0;  // what GetFileSize reports
    bool size_fails = false;
    std::vector<platform::LONG> truncations;  // offsets at which SetEndOfFile cut a file
};

CaptureState& capture();

// Installs the recording calls for its lifetime and clears the record.
class SystemCapture {
public:
    SystemCapture();
    ~SystemCapture();
    SystemCapture(const SystemCapture&) = delete;
    SystemCapture& operator=(const SystemCapture&) = delete;

    // Every byte written to `handle`, in order.
    static std::string written_to(platform::HANDLE handle);
};

// A unit like the standard output unit: carriage control, written per record.
struct TestUnit {
    std::vector<std::uint8_t> storage;
    IoUnit unit{};
};

void make_console_unit(TestUnit& test_unit, std::uint16_t buffer_size = 8192);
// A file unit like the results file after its OPEN.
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
