// The unit table: lookup, the standard units, a statement's start (the unit
// turned to its direction) and end, OPEN, CLOSE, the closing of every unit
// at the end of a run, and units over memory.
#include "units/internal.h"
#include "units/units.h"

#include <cstdlib>
#include <cstring>

namespace newton {

UnitTable unit_table{};

namespace {

bool is_standard_input(std::int32_t code) { return code == 5 || (code & 0xFFFF) == STDIN_UNIT; }
bool is_standard_output(std::int32_t code) { return code == 6 || (code & 0xFFFF) == STDOUT_UNIT; }

bool in_table(const IoUnit* unit) {
    for (const IoUnit* u = unit_table.units; u != nullptr; u = u->next)
        if (u == unit) return true;
    return false;
}

void free_unit(IoUnit* unit) {
    std::free(unit->write.buffer);
    std::free(unit->name);
    std::free(unit);
}

// The error unit may have been taken out of the table for the report; it is
// freed once nothing names it any more.
void set_error_unit(IoUnit* unit) {
    IoUnit* previous = unit_table.error_unit;
    unit_table.error_unit = unit;
    if (previous != nullptr && previous != unit && !in_table(previous)) free_unit(previous);
}

void unlink_unit(IoUnit* unit) {
    for (IoUnit** link = &unit_table.units; *link != nullptr; link = &(*link)->next) {
        if (*link == unit) {
            *link = unit->next;
            unit->next = nullptr;
            return;
        }
    }
}

// A detached unit keeps its name and former number for the error report.
void detach_unit(IoUnit& unit) {
    unit.saved_unit_number = unit.unit_number;
    unit.unit_number = DETACHED_UNIT;
}

// What every unit of a kind is before its handle is known (a file opened
// on a device is then written per record too).
void set_up_unit(IoUnit& unit, UnitKind kind) {
    const bool standard = kind == UnitKind::standard;
    unit.carriage_control = standard;
    unit.flush_each_record = standard;
    unit.record_length = 80;
    unit.write.buffer_offset = 0;
}

bool allocate_buffer(IoUnit& unit, std::int32_t size, std::int32_t& status) {
    unit.write.buffer_size = static_cast<std::uint16_t>(size);
    unit.write.buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
    unit.read.source.bytes = unit.write.buffer;
    if (unit.write.buffer == nullptr) set_status(status, ERR_NO_MEMORY);
    return unit.write.buffer != nullptr;
}

// A table unit's refill: one read call for the whole buffer.  A console
// delivers a line with its CR LF, a file or pipe what it has.
std::int32_t read_from_handle(ByteSource& source) {
    IoUnit& unit = *static_cast<IoUnit*>(source.context);
    platform::DWORD count = 0;
    platform::BOOL ok;
    if (unit.is_terminal) {
        ok = platform::ReadConsoleA(unit.handle, unit.write.buffer, unit.write.buffer_size, &count, nullptr);
    } else {
        ok = platform::ReadFile(unit.handle, unit.write.buffer, unit.write.buffer_size, &count, nullptr);
        // A pipe whose writer has closed reports this instead of a zero count;
        // for the reader it is the same end of input.
        if (!ok && platform::GetLastError() == platform::ERROR_BROKEN_PIPE) {
            ok = 1;
            count = 0;
        }
    }
    if (!ok) return ERR_READ_FAILED;
    source.bytes = unit.write.buffer;
    source.fill = count;
    return 0;
}

IoUnit* create_unit(std::uint16_t number, std::int32_t& status) {
    if (status != 0) return nullptr;
    for (IoUnit** link = &unit_table.units; *link != nullptr;) {
        IoUnit* unit = *link;
        if (unit->unit_number == DETACHED_UNIT) {
            *link = unit->next;
            if (unit_table.error_unit == unit) unit_table.error_unit = nullptr;
            free_unit(unit);
        } else {
            link = &unit->next;
        }
    }
    auto* unit = static_cast<IoUnit*>(std::calloc(1, sizeof(IoUnit)));
    if (unit == nullptr) {
        set_status(status, ERR_NO_MEMORY);
        return nullptr;
    }
    unit->unit_number = number;
    unit->read.source.refill = read_from_handle;
    unit->read.source.context = unit;
    unit->next = unit_table.units;
    unit_table.units = unit;
    return unit;
}

bool is_name_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void set_unit_name(IoUnit& unit, const char* text, std::int32_t length, std::int32_t& status) {
    std::int32_t first = 0;
    while (first < length - 1 && is_name_space(text[first])) ++first;
    std::int32_t last = length;
    while (last > first && (is_name_space(text[last - 1]) || text[last - 1] == '\0')) --last;
    if (last == first) {
        set_status(status, ERR_EMPTY_NAME);
        return;
    }
    auto size = static_cast<std::size_t>(last - first);
    char* name = static_cast<char*>(std::malloc(size + 1));
    if (name == nullptr) {
        set_status(status, ERR_NO_MEMORY);
        return;
    }
    std::memcpy(name, text + first, size);
    name[size] = '\0';
    std::free(unit.name);
    unit.name = name;
}

bool has_handle(const IoUnit& unit) { return unit.handle != nullptr && unit.handle != platform::INVALID_HANDLE_VALUE; }

// Writes what the unit still holds, closes its handle unless it is a device,
// deletes a scratch file and releases the buffer.
void disconnect_unit(IoUnit& unit, std::int32_t& status) {
    if (unit.unit_number == DETACHED_UNIT) return;
    if (unit.write.buffer != nullptr) close_output_record(unit, status);
    if (!unit.flush_each_record && has_handle(unit)) {
        if (!platform::CloseHandle(unit.handle)) set_status(status, ERR_CLOSE_FAILED);
        unit.handle = nullptr;
    }
    if (unit.delete_on_close && unit.name != nullptr && !platform::DeleteFileA(unit.name))
        set_status(status, ERR_DELETE_FAILED);
    std::free(unit.write.buffer);
    unit.write.buffer = nullptr;
    unit.read.source.bytes = nullptr;
    unit.write.buffer_index = unit.write.buffer_fill = 0;
    unit.write.buffer_dirty = false;
}

enum class OpenStatus { new_file, replace, old, unknown, scratch, third_party, unrecognised };

OpenStatus match_open_status(const char* keyword, std::int32_t length) {
    if (keyword == nullptr || length <= 0) return OpenStatus::unknown;
    struct Choice {
        const char* text;
        OpenStatus meaning;
    };
    static constexpr Choice choices[] = {{"NEW", OpenStatus::new_file}, {"REPLACE", OpenStatus::replace},
                                         {"OLD", OpenStatus::old},      {"UNKNOWN", OpenStatus::unknown},
                                         {"SCRATCH", OpenStatus::scratch}, {"3RDPARTY", OpenStatus::third_party}};
    for (const Choice& choice : choices)
        if (match_keyword(choice.text, keyword, length)) return choice.meaning;
    return OpenStatus::unrecognised;
}

std::int32_t status_for_open_error(platform::DWORD error) {
    switch (error) {
        case platform::ERROR_FILE_NOT_FOUND: return ERR_FILE_NOT_FOUND;
        case platform::ERROR_SHARING_VIOLATION:
        case platform::ERROR_INVALID_SHARENAME: return ERR_SHARING_VIOLATION;
        case platform::ERROR_FILE_EXISTS:
        case platform::ERROR_ALREADY_EXISTS: return ERR_FILE_EXISTS;
        case platform::ERROR_NO_MORE_SEARCH_HANDLES: return ERR_NO_SEARCH_HANDLES;
        default: return ERR_CANNOT_OPEN;
    }
}

void create_file(IoUnit& unit, OpenStatus keyword, std::int32_t& status) {
    platform::DWORD disposition = keyword == OpenStatus::old        ? platform::OPEN_EXISTING
                                  : keyword == OpenStatus::new_file ? platform::CREATE_NEW
                                                                    : platform::OPEN_ALWAYS;
    auto open = [&](platform::DWORD access) {
        return platform::CreateFileA(unit.name, access, 0, nullptr, disposition, platform::FILE_ATTRIBUTE_NORMAL,
                                     nullptr);
    };
    unit.handle = open(platform::GENERIC_READ | platform::GENERIC_WRITE);
    if (unit.handle == platform::INVALID_HANDLE_VALUE) {
        platform::DWORD error = platform::GetLastError();
        unit.handle = nullptr;
        if (error == platform::ERROR_WRITE_PROTECT) {
            // A write-protected medium is still readable; the unit's first
            // write then fails instead of the OPEN.
            platform::HANDLE handle = open(platform::GENERIC_READ);
            if (handle == platform::INVALID_HANDLE_VALUE) {
                set_status(status, ERR_CANNOT_OPEN);
                return;
            }
            unit.handle = handle;
            unit.read_only = true;
        } else {
            set_status(status, status_for_open_error(error));
            return;
        }
    }
    if (platform::GetFileType(unit.handle) == platform::FILE_TYPE_CHAR) unit.flush_each_record = true;
}

void connect_file(IoUnit& unit, const char* keyword, std::int32_t keyword_length, std::int32_t& status) {
    set_up_unit(unit, UnitKind::file);

    OpenStatus open_status = match_open_status(keyword, keyword_length);
    switch (open_status) {
        case OpenStatus::unrecognised: set_status(status, ERR_BAD_KEYWORD); return;
        // No record routine can be supplied to this program, so such a unit cannot be connected.
        case OpenStatus::third_party: set_status(status, ERR_CANNOT_OPEN); return;
        case OpenStatus::scratch: unit.delete_on_close = true; break;
        // The delete may fail (no such file, or held): the open below decides.
        case OpenStatus::replace: platform::DeleteFileA(unit.name); break;
        default: break;
    }
    create_file(unit, open_status, status);
    if (status != 0) return;

    std::int32_t size = unit.flush_each_record ? 256 : unit_table.buffer_size;
    if (!allocate_buffer(unit, size, status)) return;
    unit.write.buffer_index = unit.write.buffer_fill = 0;
    unit.last_operation = LastOperation::none;
}

void cut_file(IoUnit& unit, std::int32_t& status) {
    if (unit.flush_each_record) return;
    std::int32_t position = unit.write.buffer_offset + unit.write.buffer_index;
    unit.write.buffer_fill = unit.write.buffer_index;
    platform::DWORD size = platform::GetFileSize(unit.handle, nullptr);
    if (size == platform::INVALID_FILE_SIZE) {
        set_status(status, ERR_CUT_FAILED);
        return;
    }
    if (size <= static_cast<platform::DWORD>(position)) return;
    if (platform::SetFilePointer(unit.handle, position, nullptr, platform::FILE_BEGIN) ==
            platform::INVALID_SET_FILE_POINTER ||
        !platform::SetEndOfFile(unit.handle))
        set_status(status, ERR_CUT_FAILED);
}

// Skips the leading blanks of a name given to OPEN, for comparing with the
// name the unit already has.
bool names_match(const IoUnit& unit, const char* name, std::int32_t length) {
    while (length > 0 && *name == ' ') {
        ++name;
        --length;
    }
    return unit.name != nullptr && match_keyword(unit.name, name, length);
}

void check_unit_code(std::int32_t code, std::int32_t& status) {
    std::int32_t low = code & 0xFFFF;
    bool accepted = (code >= 0 && code <= 32767) || low == STDIN_UNIT || low == STDOUT_UNIT;
    if (!accepted) set_status(status, ERR_BAD_UNIT_CODE);
}


// The standard unit that 5 or 6 (or its own number) reaches, made on its
// first use; none for any other code.  A unit without a handle is made
// anyway, for the report to name.  Out of line: it runs once per unit.
[[gnu::noinline]] IoUnit* standard_unit(std::int32_t code, std::int32_t& status) {
    bool input = is_standard_input(code);
    if (!input && !is_standard_output(code)) return nullptr;
    const std::uint16_t number = input ? STDIN_UNIT : STDOUT_UNIT;
    if (IoUnit* unit = find_unit(number)) return unit;
    IoUnit* unit = create_unit(number, status);
    if (unit == nullptr) return nullptr;

    const char* name = input ? "STDIN" : "STDOUT";
    set_unit_name(*unit, name, static_cast<std::int32_t>(std::strlen(name)), status);
    set_up_unit(*unit, UnitKind::standard);
    unit->handle = platform::GetStdHandle(input ? platform::STD_INPUT_HANDLE : platform::STD_OUTPUT_HANDLE);
    if (unit->handle == nullptr) {
        set_status(status, ERR_CANNOT_OPEN);
        return unit;
    }
    unit->is_terminal = platform::GetFileType(unit->handle) == platform::FILE_TYPE_CHAR;
    allocate_buffer(*unit, unit_table.buffer_size, status);
    return unit;
}

// A read takes up where the buffer stands; a console is asked again at every
// statement, even after an end of input.
void turn_to_reading(IoUnit& unit) {
    ReadSide& read = unit.read;
    if (unit.is_terminal) read.source.exhausted = false;
    ++unit.record_count;
    read.line.at_line_start = true;
    read.error_column = 0;
    if (unit.last_operation == LastOperation::write) {
        read.source.index = unit.write.buffer_index;
        read.source.fill = unit.write.buffer_fill;
    }
    unit.last_operation = LastOperation::read;
}

// The first write after a read, or the unit's first write.  Out of line:
// every table line's statements find their unit writing already.
[[gnu::noinline]] void switch_to_writing(IoUnit& unit, std::int32_t& status) {
    WriteSide& write = unit.write;
    if (unit.last_operation == LastOperation::read) {
        write.buffer_index = static_cast<std::uint16_t>(unit.read.source.index);
        write.buffer_fill = static_cast<std::uint16_t>(unit.read.source.fill);
    }
    if (unit.flush_each_record) {
        // A device keeps nothing from before: what was read is not written back.
        write.buffer_index = 0;
        write.buffer_fill = 0;
    } else {
        // Writing replaces whatever followed the position in the file.
        cut_file(unit, status);
        if (status != 0) return;
        if (write.buffer_index == write.buffer_size) write_out_full_buffer(unit, status);
    }
    unit.last_operation = LastOperation::write;
}

void turn_to_writing(IoUnit& unit, std::int32_t& status) {
    ++unit.record_count;
    if (unit.read_only) {
        set_status(status, ERR_WRITE_FAILED);
        return;
    }
    if (unit.last_operation != LastOperation::write) switch_to_writing(unit, status);
}

}  // namespace

void turn_unit(IoUnit& unit, Direction direction, std::int32_t& status) {
    if (direction == Direction::read) {
        turn_to_reading(unit);
    } else {
        turn_to_writing(unit, status);
    }
}

IoUnit* find_unit(std::int32_t code) {
    const auto number = static_cast<std::uint16_t>(code & 0xFFFF);
    for (IoUnit* unit = unit_table.units; unit != nullptr; unit = unit->next)
        if (unit->unit_number == number) return unit;
    return nullptr;
}

StatementStart begin_statement(std::int32_t code, Direction direction) {
    // A statement in progress keeps its unit: the refused one touches nothing.
    if (unit_table.current != nullptr) return {nullptr, ERR_STATEMENT_ACTIVE};
    std::int32_t status = 0;
    check_unit_code(code, status);
    if (status != 0) return {nullptr, status};
    IoUnit* unit = find_unit(code);
    if (unit == nullptr) unit = standard_unit(code, status);
    if (unit == nullptr) {
        set_status(status, ERR_NOT_CONNECTED);
        return {nullptr, status};
    }
    unit_table.current = unit;
    if (status == 0) turn_unit(*unit, direction, status);
    return {unit, status};
}

void end_statement_slowly(IoUnit* unit, std::int32_t status) {
    if (status == 0) {
        set_error_unit(nullptr);
    } else if (unit == nullptr) {
        // A statement that reached no unit has nothing to end; one refused
        // while another is in progress leaves that one alone.
        return;
    } else if (unit_table.error_unit == nullptr) {
        set_error_unit(unit);
    }
    unit_table.current = nullptr;
}

ByteSource text_source(const char* text, std::size_t length) {
    ByteSource source{};
    source.bytes = reinterpret_cast<const std::uint8_t*>(text);
    source.fill = static_cast<std::uint32_t>(length);
    return source;
}

void make_memory_unit(IoUnit& unit, UnitKind kind, const ByteSource& source, std::uint8_t* buffer,
                      std::uint16_t size) {
    unit = IoUnit{};
    set_up_unit(unit, kind);
    unit.read.source = source;
    unit.read.line = LINE_START;
    unit.write.buffer = buffer;
    unit.write.buffer_size = size;
}

bool match_keyword(const char* keyword, const char* text, std::int32_t length) {
    auto keyword_length = static_cast<std::int32_t>(std::strlen(keyword));
    std::int32_t shorter = keyword_length < length ? keyword_length : length;
    // Both sides are folded, so that a file name (which keeps its case) can be
    // compared by the same rule as the upper-case keywords.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::int32_t i = 0; i < shorter; ++i)
        if (upper(text[i]) != upper(keyword[i])) return false;
    const char* rest = keyword_length > length ? keyword : text;
    std::int32_t longer = keyword_length > length ? keyword_length : length;
    for (std::int32_t i = shorter; i < longer; ++i)
        if (rest[i] != ' ') return false;
    return true;
}

std::int32_t open_unit(std::int32_t code, const char* name, std::int32_t name_length, const char* keyword,
                       std::int32_t keyword_length) {
    // A statement in progress keeps its unit: the refused OPEN touches nothing.
    if (unit_table.current != nullptr) return ERR_STATEMENT_ACTIVE;
    std::int32_t status = 0;
    check_unit_code(code, status);
    IoUnit* unit = status == 0 ? find_unit(code) : nullptr;
    bool connect = true;
    if (unit == nullptr) {
        unit = create_unit(static_cast<std::uint16_t>(code & 0xFFFF), status);
        if (unit != nullptr) set_unit_name(*unit, name, name_length, status);
    } else if (name != nullptr && name_length > 0 && !names_match(*unit, name, name_length)) {
        // Another file for an open unit: the old connection ends first.
        disconnect_unit(*unit, status);
        if (status != 0) {
            detach_unit(*unit);
            end_statement(unit, status);
            return status;
        }
        unlink_unit(unit);
        free_unit(unit);
        unit = create_unit(static_cast<std::uint16_t>(code & 0xFFFF), status);
        if (unit != nullptr) set_unit_name(*unit, name, name_length, status);
    } else {
        connect = false;
    }

    if (unit != nullptr && connect && status == 0) connect_file(*unit, keyword, keyword_length, status);

    if (status != 0 && unit != nullptr) {
        std::int32_t ignored = 0;
        disconnect_unit(*unit, ignored);
        set_error_unit(unit);
        detach_unit(*unit);
    }
    end_statement(unit, status);
    return status;
}

std::int32_t close_unit(std::int32_t code, const char* keyword, std::int32_t keyword_length) {
    // Closing the unit of a statement in progress would pull it from under the statement.
    if (unit_table.current != nullptr) return ERR_STATEMENT_ACTIVE;
    std::int32_t status = 0;
    check_unit_code(code, status);
    IoUnit* unit = status == 0 ? find_unit(code) : nullptr;
    if (unit == nullptr) return status;

    if (keyword != nullptr && keyword_length > 0) {
        if (match_keyword("KEEP", keyword, keyword_length)) {
            if (unit->delete_on_close) set_status(status, ERR_BAD_KEYWORD);
        } else if (match_keyword("DELETE", keyword, keyword_length)) {
            unit->delete_on_close = true;
        } else {
            set_status(status, ERR_BAD_KEYWORD);
        }
    }
    if (status == 0) disconnect_unit(*unit, status);
    if (status == 0) {
        unlink_unit(unit);
        free_unit(unit);
        unit = nullptr;
    } else {
        detach_unit(*unit);
    }
    end_statement(unit, status);
    return status;
}

std::int32_t close_all_units() {
    std::int32_t status = 0;
    while (IoUnit* unit = unit_table.units) {
        std::int32_t before = status;
        disconnect_unit(*unit, status);
        bool failed_here = before == 0 && status != 0;
        if (failed_here && unit_table.error_unit == nullptr) {
            detach_unit(*unit);
            unit_table.error_unit = unit;
        }
        unit_table.units = unit->next;
        unit->next = nullptr;
        if (unit != unit_table.error_unit) free_unit(unit);
    }
    unit_table.current = nullptr;
    return status;
}

void reset_units() {
    IoUnit* error_unit = unit_table.error_unit;
    bool error_unit_freed = false;
    while (IoUnit* unit = unit_table.units) {
        unit_table.units = unit->next;
        error_unit_freed = error_unit_freed || unit == error_unit;
        free_unit(unit);
    }
    if (error_unit != nullptr && !error_unit_freed) free_unit(error_unit);
    unit_table = UnitTable{};
}

}  // namespace newton
