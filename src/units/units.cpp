// The unit table: lookup, the standard units, OPEN, CLOSE and the closing of
// every unit at the end of a run.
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
    std::free(unit->buffer);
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
        unit_table.current = nullptr;
        return nullptr;
    }
    unit->unit_number = number;
    unit->next = unit_table.units;
    unit_table.units = unit;
    unit_table.current = unit;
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

bool allocate_buffer(IoUnit& unit, std::int32_t size, std::int32_t& status) {
    unit.buffer_size = static_cast<std::uint16_t>(size);
    unit.buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
    if (unit.buffer == nullptr) set_status(status, ERR_NO_MEMORY);
    return unit.buffer != nullptr;
}

bool has_handle(const IoUnit& unit) { return unit.handle != nullptr && unit.handle != platform::INVALID_HANDLE_VALUE; }

// Writes what the unit still holds, closes its handle unless it is a device,
// deletes a scratch file and releases the buffer.
void disconnect_unit(IoUnit& unit, std::int32_t& status) {
    if (unit.unit_number == DETACHED_UNIT) return;
    if (unit.buffer != nullptr) close_output_record(unit, status);
    if (!unit.flush_each_record && has_handle(unit)) {
        if (!platform::CloseHandle(unit.handle)) set_status(status, ERR_CLOSE_FAILED);
        unit.handle = nullptr;
    }
    if (unit.delete_on_close && unit.name != nullptr && !platform::DeleteFileA(unit.name))
        set_status(status, ERR_DELETE_FAILED);
    std::free(unit.buffer);
    unit.buffer = nullptr;
    unit.buffer_index = unit.buffer_fill = 0;
    unit.buffer_dirty = false;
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
    unit.carriage_control = false;
    unit.record_length = 80;
    unit.buffer_offset = 0;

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
    unit.buffer_index = unit.buffer_fill = 0;
    unit.last_operation = LastOperation::none;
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

}  // namespace

void check_unit_code(std::int32_t code, std::int32_t& status) {
    std::int32_t low = code & 0xFFFF;
    bool accepted = (code >= 0 && code <= 32767) || low == STDIN_UNIT || low == STDOUT_UNIT;
    if (!accepted) set_status(status, ERR_BAD_UNIT_CODE);
}

IoUnit* find_unit(std::int32_t code, std::int32_t status) {
    unit_table.current = nullptr;
    if (status != 0) return nullptr;
    auto number = static_cast<std::uint16_t>(code & 0xFFFF);
    for (IoUnit* unit = unit_table.units; unit != nullptr; unit = unit->next) {
        if (unit->unit_number == number) {
            unit_table.current = unit;
            break;
        }
    }
    return unit_table.current;
}

IoUnit* ensure_standard_unit(std::int32_t code, std::int32_t& status) {
    if (unit_table.current != nullptr || status != 0) return unit_table.current;
    bool input = is_standard_input(code);
    if (!input && !is_standard_output(code)) return nullptr;

    std::uint16_t number = input ? STDIN_UNIT : STDOUT_UNIT;
    if (find_unit(number, status) != nullptr) return unit_table.current;
    IoUnit* unit = create_unit(number, status);
    if (unit == nullptr) return nullptr;

    const char* name = input ? "STDIN" : "STDOUT";
    set_unit_name(*unit, name, static_cast<std::int32_t>(std::strlen(name)), status);
    unit->carriage_control = true;
    unit->flush_each_record = true;
    unit->record_length = 80;
    unit->handle = platform::GetStdHandle(input ? platform::STD_INPUT_HANDLE : platform::STD_OUTPUT_HANDLE);
    if (unit->handle == nullptr) {
        set_status(status, ERR_CANNOT_OPEN);
        return unit;
    }
    unit->is_terminal = platform::GetFileType(unit->handle) == platform::FILE_TYPE_CHAR;
    allocate_buffer(*unit, unit_table.buffer_size, status);
    return unit;
}

void release_current_unit(std::int32_t status) {
    if (status != 0 && unit_table.error_unit == nullptr) set_error_unit(unit_table.current);
    if (status == 0) set_error_unit(nullptr);
    unit_table.current = nullptr;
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
    IoUnit* unit = find_unit(code, status);
    bool connect = true;
    if (unit == nullptr) {
        unit = create_unit(static_cast<std::uint16_t>(code & 0xFFFF), status);
        if (unit != nullptr) set_unit_name(*unit, name, name_length, status);
    } else if (name != nullptr && name_length > 0 && !names_match(*unit, name, name_length)) {
        // Another file for an open unit: the old connection ends first.
        disconnect_unit(*unit, status);
        if (status != 0) {
            detach_unit(*unit);
            set_error_unit(unit);
            release_current_unit(status);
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
    release_current_unit(status);
    return status;
}

std::int32_t close_unit(std::int32_t code, const char* keyword, std::int32_t keyword_length) {
    // Closing the unit of a statement in progress would pull it from under the statement.
    if (unit_table.current != nullptr) return ERR_STATEMENT_ACTIVE;
    std::int32_t status = 0;
    check_unit_code(code, status);
    IoUnit* unit = find_unit(code, status);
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
        unit_table.current = nullptr;
    } else {
        detach_unit(*unit);
    }
    release_current_unit(status);
    return status;
}

std::int32_t close_all_units() {
    std::int32_t status = 0;
    while (IoUnit* unit = unit_table.units) {
        unit_table.current = unit;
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

void reset_unit_table() {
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

void cut_file(IoUnit& unit, std::int32_t& status) {
    if (unit.flush_each_record) return;
    std::int32_t position = unit.buffer_offset + unit.buffer_index;
    unit.buffer_fill = unit.buffer_index;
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

}  // namespace newton
