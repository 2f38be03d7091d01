/*
 * Replaces entries of the platform's system-call table with fakes that record each write,
 * positioning and truncation into one shared CaptureState, and can fail or shorten a chosen write.
 * SystemCapture installs the fakes and clears the state when it is built, then puts back the
 * original calls and clears the state again when it is destroyed, so a test builds it before
 * driving the record layer. The unit builders point a TestUnit's IoUnit at the TestUnit's own
 * storage vector. UnitsInTable links given units into the global unit table for one scope.
 */
#include "system_capture.h"

#include <algorithm>

namespace output_test {
namespace {

using namespace platform;

// Read and written by every fake and by capture(), and reset by SystemCapture's constructor and
// destructor.
CaptureState state;

BOOL recording_write(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void*) {
    // Writes are numbered from 1 by how many are already recorded. A failed write records nothing,
    // so it does not advance the count: once the failing number is reached, later writes get the
    // same number and fail too.
    const int number = static_cast<int>(state.writes.size()) + 1;
    DWORD count = to_write;
    // With short_write 3 and a 6-byte request, only 3 bytes are recorded and reported as written,
    // and the call still succeeds.
    if (number == state.failing_write) {
        if (state.short_write < 0) {
            *written = 0;
            return 0;
        }
        count = std::min<DWORD>(to_write, static_cast<DWORD>(state.short_write));
    }
    state.writes.push_back({file, std::string(static_cast<const char*>(buffer), count)});
    *written = count;
    return 1;
}

DWORD recording_set_file_pointer(HANDLE file, LONG distance, LONG*, DWORD) {
    state.positionings.push_back({file, distance});
    // Echoes the requested distance as the new position, whatever the move method.
    return state.positioning_fails ? INVALID_SET_FILE_POINTER : static_cast<DWORD>(distance);
}

DWORD reporting_file_size(HANDLE, DWORD*) { return state.size_fails ? INVALID_FILE_SIZE : state.file_size; }

BOOL recording_set_end_of_file(HANDLE) {
    // The handle is ignored; the cut is taken at the latest recorded positioning, or -1 when
    // nothing has been positioned yet.
    state.truncations.push_back(state.positionings.empty() ? -1 : state.positionings.back().offset);
    return 1;
}

// The standard output handle is the made-up console handle, a character device.
HANDLE console_std_handle(DWORD which) { return which == STD_OUTPUT_HANDLE ? CONSOLE_HANDLE : nullptr; }
// Every handle other than the console handle is reported as a disk file.
DWORD console_file_type(HANDLE file) { return file == CONSOLE_HANDLE ? FILE_TYPE_CHAR : FILE_TYPE_DISK; }

}  // namespace

CaptureState& capture() { return state; }

SystemCapture::SystemCapture() {
    // Cleared first so that counts left by an earlier test, such as the write number, do not carry
    // over.
    state = CaptureState{};
    system_calls.WriteFile.current = recording_write;
    system_calls.SetFilePointer.current = recording_set_file_pointer;
    system_calls.GetFileSize.current = reporting_file_size;
    system_calls.SetEndOfFile.current = recording_set_end_of_file;
    system_calls.GetStdHandle.current = console_std_handle;
    system_calls.GetFileType.current = console_file_type;
}

SystemCapture::~SystemCapture() {
    restore_system_calls();
    state = CaptureState{};
}

// Joins the recorded bytes of matching writes in call order; a shortened write contributes only
// its recorded bytes.
std::string SystemCapture::written_to(HANDLE handle) {
    std::string bytes;
    for (const Write& write : state.writes)
        if (write.handle == handle) bytes += write.bytes;
    return bytes;
}

void make_console_unit(TestUnit& test_unit, std::uint16_t buffer_size) {
    // The unit's buffer points into this vector, so the TestUnit must outlive the unit's use and
    // the vector must not be resized afterwards.
    test_unit.storage.assign(buffer_size, 0);
    IoUnit& unit = test_unit.unit;
    unit = IoUnit{};
    unit.unit_number = newton::STDOUT_UNIT;
    unit.handle = CONSOLE_HANDLE;
    unit.flush_each_record = true;
    unit.carriage_control = true;
    unit.access = newton::Access::sequential;
    unit.form = newton::Form::formatted;
    unit.action = newton::Action::unrestricted;
    unit.record_length = 80;
    unit.buffer = test_unit.storage.data();
    unit.buffer_size = buffer_size;
    unit.control_pending = true;
}

void make_file_unit(TestUnit& test_unit, std::uint16_t number, std::uint16_t buffer_size) {
    test_unit.storage.assign(buffer_size, 0);
    IoUnit& unit = test_unit.unit;
    unit = IoUnit{};
    unit.unit_number = number;
    unit.handle = FILE_HANDLE;
    unit.access = newton::Access::sequential;
    unit.form = newton::Form::formatted;
    unit.action = newton::Action::read_write;
    unit.record_length = 80;
    unit.buffer = test_unit.storage.data();
    unit.buffer_size = buffer_size;
}

std::string buffered(const IoUnit& unit) {
    return std::string(reinterpret_cast<const char*>(unit.buffer), unit.buffer_fill);
}

// Links the units back to front so that the first in the vector becomes the table's head, each
// unit's next points to the one after it, and the last one's next is null. An empty vector leaves
// the table with no units.
UnitsInTable::UnitsInTable(std::vector<IoUnit*> units) {
    newton::unit_table = newton::UnitTable{};
    IoUnit* next = nullptr;
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        (*it)->next = next;
        next = *it;
    }
    newton::unit_table.units = next;
}

// Only the table is reset; the units keep their next links.
UnitsInTable::~UnitsInTable() { newton::unit_table = newton::UnitTable{}; }

}  // namespace output_test
