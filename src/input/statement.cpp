// The input statement on the standard input unit: the unit is reached, a
// scan runs over a byte source made from the unit's buffer and handle, and
// where the scan left the unit's buffer and line is kept in the unit for the
// next statement.
#include <cstdint>

#include "input/input.h"
#include "platform/platform.h"
#include "units/units.h"

namespace newton {
namespace {

// The statement in progress: its unit (none when the begin reached none),
// the source over that unit and the scan.  Input's whole state; it lives
// from begin_input to end_input, and the next begin makes it anew.
struct InputStatement {
    IoUnit* unit;
    ByteSource source;
    Scanner scanner;
};

InputStatement statement;

// One read call for the whole buffer: a console delivers a line with its CR
// LF, a file or pipe what it has.
std::int32_t read_unit(ByteSource& source) {
    IoUnit& unit = *static_cast<IoUnit*>(source.context);
    platform::DWORD count = 0;
    platform::BOOL ok;
    if (unit.is_terminal) {
        ok = platform::ReadConsoleA(unit.handle, unit.buffer, unit.buffer_size, &count, nullptr);
    } else {
        ok = platform::ReadFile(unit.handle, unit.buffer, unit.buffer_size, &count, nullptr);
        // A pipe whose writer has closed reports this instead of a zero count;
        // for the reader it is the same end of input.
        if (!ok && platform::GetLastError() == platform::ERROR_BROKEN_PIPE) {
            ok = 1;
            count = 0;
        }
    }
    if (!ok) return ERR_READ_FAILED;
    source.bytes = unit.buffer;
    source.fill = count;
    return 0;
}

}  // namespace

std::int32_t begin_input(std::int32_t unit_code) {
    InputStatement& st = statement;
    st = InputStatement{};
    std::int32_t& status = st.scanner.status;
    if (unit_table.current != nullptr) status = ERR_STATEMENT_ACTIVE;
    check_unit_code(unit_code, status);
    IoUnit* unit = find_unit(unit_code, status);
    if (unit == nullptr) unit = ensure_standard_unit(unit_code, status);
    if (unit == nullptr) set_status(status, ERR_NOT_CONNECTED);
    // A unit created before a later failure (a null handle) stays current, so
    // that end_input hands it to the error report.
    st.unit = unit_table.current;
    if (status != 0) return status;

    // A console is asked again at every statement, even after an end of input.
    if (unit->is_terminal) unit->input_exhausted = false;
    ++unit->record_count;
    unit->at_line_start = true;
    unit->last_operation = LastOperation::read;

    st.source.bytes = unit->buffer;
    st.source.index = unit->buffer_index;
    st.source.fill = unit->buffer_fill;
    st.source.exhausted = unit->input_exhausted;
    st.source.refill = read_unit;
    st.source.context = unit;
    start_scan(st.scanner, st.source, LinePosition{unit->column, unit->at_line_start, unit->at_line_end},
               unit->record_count);
    return status;
}

std::int32_t input_real(double* target, std::int32_t count) {
    // A statement whose begin failed has no scan: its status stands.
    if (statement.scanner.source == nullptr) return statement.scanner.status;
    return scan_items(statement.scanner, target, count);
}

std::int32_t end_input() {
    InputStatement& st = statement;
    if (st.unit == nullptr) return st.scanner.status;
    IoUnit& unit = *st.unit;
    if (st.scanner.source != nullptr) {
        finish_scan(st.scanner);
        unit.buffer_index = static_cast<std::uint16_t>(st.source.index);
        unit.buffer_fill = static_cast<std::uint16_t>(st.source.fill);
        unit.input_exhausted = st.source.exhausted;
        unit.column = st.scanner.line.column;
        unit.at_line_start = st.scanner.line.at_line_start;
        unit.at_line_end = st.scanner.line.at_line_end;
        unit.record_count = st.scanner.record_count;
    }
    release_current_unit(st.scanner.status);
    st.unit = nullptr;
    return st.scanner.status;
}

std::int32_t input_error_column() { return statement.scanner.error_column; }

void reset_input_state() { statement = InputStatement{}; }

}  // namespace newton
