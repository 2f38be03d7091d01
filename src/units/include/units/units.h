// Units: a unit is a stream with a read side and a write side; the table of
// open units, the two standard units, the start and end of every statement,
// OPEN and CLOSE of a file unit, and the status numbers every input/output
// operation returns.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace newton {

// A status is the result of every input/output operation: 0 for success,
// END_OF_FILE or END_OF_RECORD, or a failure whose low 8 bits are the error
// number (it selects the report's message) and whose higher bits ask the
// report for more.  A statement keeps its first failure.
constexpr std::int32_t END_OF_FILE = -1;
constexpr std::int32_t END_OF_RECORD = -2;

constexpr std::int32_t ERROR_NUMBER_BITS = 0xFF;
// The error unit's record count and the error position (the input's error column).
constexpr std::int32_t SHOW_RECORD = 1 << 11;
// The failure lies at a position inside a record.  It is part of the numbers
// below and nothing asks for it: the position is shown with SHOW_RECORD.
constexpr std::int32_t IN_RECORD = 1 << 12;
// The error unit's file name and unit number.
constexpr std::int32_t SHOW_UNIT = 1 << 14;

constexpr std::int32_t ERR_SUBSCRIPT = 15;
constexpr std::int32_t ERR_NO_MEMORY = 79;
constexpr std::int32_t ERR_CUT_FAILED = 94;
constexpr std::int32_t ERR_FIELD_TOO_LONG = 106;
constexpr std::int32_t ERR_BAD_UNIT_CODE = 114;
constexpr std::int32_t ERR_STATEMENT_ACTIVE = 115;
constexpr std::int32_t ERR_NOT_CONNECTED = 138;
constexpr std::int32_t ERR_NO_SEARCH_HANDLES = 141;
constexpr std::int32_t ERR_BAD_KEYWORD = SHOW_UNIT | 99;         // 16483
constexpr std::int32_t ERR_POSITION_FAILED = SHOW_UNIT | 121;    // 16505
constexpr std::int32_t ERR_CLOSE_FAILED = SHOW_UNIT | 122;       // 16506
constexpr std::int32_t ERR_DELETE_FAILED = SHOW_UNIT | 130;      // 16514
constexpr std::int32_t ERR_CANNOT_OPEN = SHOW_UNIT | 136;        // 16520
constexpr std::int32_t ERR_EMPTY_NAME = SHOW_UNIT | 137;         // 16521
constexpr std::int32_t ERR_FILE_EXISTS = SHOW_UNIT | 149;        // 16533
constexpr std::int32_t ERR_FILE_NOT_FOUND = SHOW_UNIT | 150;     // 16534
constexpr std::int32_t ERR_SHARING_VIOLATION = SHOW_UNIT | 159;  // 16543
constexpr std::int32_t ERR_READ_FAILED = SHOW_UNIT | SHOW_RECORD | 123;   // 18555
constexpr std::int32_t ERR_WRITE_FAILED = SHOW_UNIT | SHOW_RECORD | 124;  // 18556
constexpr std::int32_t ERR_FORMAT_EXHAUSTED = SHOW_UNIT | IN_RECORD | 128;                    // 20608
constexpr std::int32_t ERR_NOT_SEPARATED = SHOW_UNIT | IN_RECORD | SHOW_RECORD | 111;         // 22639
constexpr std::int32_t ERR_BAD_NUMBER = SHOW_UNIT | IN_RECORD | SHOW_RECORD | 112;            // 22640
constexpr std::int32_t ERR_ZERO_REPEAT = SHOW_UNIT | IN_RECORD | SHOW_RECORD | 125;           // 22653
// What the report shows for an end of file and an end of record.
constexpr std::int32_t REPORTED_END_OF_FILE = SHOW_UNIT | SHOW_RECORD | 93;                   // 18525
constexpr std::int32_t REPORTED_END_OF_RECORD = SHOW_UNIT | IN_RECORD | SHOW_RECORD | 92;     // 22620

// Stores `failure` only while `status` is still 0: the first failure wins.
inline void set_status(std::int32_t& status, std::int32_t failure) {
    if (status == 0) status = failure;
}

// Unit codes and numbers.
constexpr std::int32_t STDIN_CODE = -32763;   // FFFF8005
constexpr std::int32_t STDOUT_CODE = -32762;  // FFFF8006
constexpr std::uint16_t STDIN_UNIT = 32773;   // 8005
constexpr std::uint16_t STDOUT_UNIT = 32774;  // 8006
constexpr std::uint16_t DETACHED_UNIT = 65535;

enum class LastOperation : std::uint8_t { none, read, write };

// ---------------------------------------------------------------------------
// A unit's read side takes its bytes from a byte source: a block of bytes in
// memory and a refill for the next one, with give-back.  A table unit's
// source is its buffer, refilled from its handle; a memory unit's is a text.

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

// Where a read stands in its line: a line end shows as a blank.
struct LinePosition {
    std::int32_t column;  // positions of the current line taken; a CR and the byte after it count as one
    bool at_line_start;   // no byte of the current line taken yet
    bool at_line_end;     // the line has ended; further characters are blanks
};
// A line of which nothing is taken yet.
constexpr LinePosition LINE_START{0, true, false};

// What read statements take from the unit, and where they stand.
struct ReadSide {
    ByteSource source;
    LinePosition line;
    std::int32_t error_column;  // column of the last read's data error (22639, 22640, 22653); 0 otherwise
};

// What write statements give the unit: a sink, the buffer on its way to the
// handle (a memory unit has none: its buffer is all it keeps), and the
// record being written.
struct WriteSide {
    std::uint8_t* buffer;
    std::uint16_t buffer_size;
    std::uint16_t buffer_index;   // next byte to write
    std::uint16_t buffer_fill;    // bytes holding data
    bool buffer_dirty;            // bytes not yet written out
    std::int32_t buffer_offset;   // file offset of buffer[0]

    std::int32_t column;      // positions of the current record passed
    std::int32_t record_end;  // furthest position filled in the current record
    bool control_pending;     // next character placed is the control character
};

struct IoUnit {
    IoUnit* next;  // the next older unit in the table

    std::uint16_t unit_number;        // DETACHED_UNIT once detached
    std::uint16_t saved_unit_number;  // the number a detached unit had
    char* name;                       // NUL-terminated, as opened
    platform::HANDLE handle;          // none for a memory unit

    bool flush_each_record;  // device unit: written per record, never positioned or closed
    bool is_terminal;        // standard unit on a character device: read with ReadConsoleA
    bool carriage_control;   // first character of a record selects the line advance
    bool read_only;          // opened for reading alone (a write-protected medium): writes fail
    bool delete_on_close;
    std::uint16_t record_length;
    std::int32_t record_count;  // records (lines) begun on the unit
    LastOperation last_operation;

    // Both sides share the unit's buffer: a statement that turns the unit
    // around carries the position in it over (begin_statement).
    ReadSide read;
    WriteSide write;
};

// The size of every unit's buffer unless start-up sets another.
constexpr std::int32_t DEFAULT_BUFFER_SIZE = 8192;

struct UnitTable {
    IoUnit* units = nullptr;       // newest first
    IoUnit* current = nullptr;     // unit of the statement in progress
    IoUnit* error_unit = nullptr;  // unit named by the next error report
    // The run's default buffer size, from the options record at start-up:
    // the results file and the standard units alike get buffers of this size.
    std::int32_t buffer_size = DEFAULT_BUFFER_SIZE;
};

// The units' whole state.  Made empty when the process starts; statements
// create the standard units, OPEN and CLOSE the others; close_all_units
// empties it at STOP and before an error report.
extern UnitTable unit_table;

// Frees every unit, the error unit too, and empties the table with the
// default buffer size: the units as the process starts.  For tests and
// fuzzers that run the program's pieces again in one process.
void reset_units();

// ---------------------------------------------------------------------------
// Statements.

enum class Direction : std::uint8_t { read, write };

// A statement's start: its unit, and its status.  The unit may be there
// with a failure (a standard unit without a handle, a read-only file asked
// to write): it is the one the error report names.
struct StatementStart {
    IoUnit* unit;
    std::int32_t status;
};

// Reaches the unit of `code` (an open unit by its number, or a standard unit
// made on first use), counts the record the statement begins and turns the
// unit to `direction`: a read carries the buffer position over and clears
// the last error column; a write cuts a file at its position and drops
// what a device had read.  The unit becomes the statement in progress (the
// table's current unit, which OPEN, CLOSE and other statements refuse to
// disturb) until end_statement.
StatementStart begin_statement(std::int32_t code, Direction direction);
// Ends the statement begun on `unit`: a failed one's unit becomes the error
// unit unless one is already named; a successful one clears it.  A failed
// statement that reached no unit ends nothing.  Inline for the common case,
// a success with no error unit named: every statement ends here.
void end_statement_slowly(IoUnit* unit, std::int32_t status);
inline void end_statement(IoUnit* unit, std::int32_t status) {
    if (status == 0 && unit_table.error_unit == nullptr) {
        unit_table.current = nullptr;
        return;
    }
    end_statement_slowly(unit, status);
}
// begin_statement's turn of a unit to a direction, for a unit outside the
// table (a memory unit): the record counted, the position carried over.
void turn_unit(IoUnit& unit, Direction direction, std::int32_t& status);

// The open unit numbered by `code`'s low 16 bits, or none.
IoUnit* find_unit(std::int32_t code);

bool match_keyword(const char* keyword, const char* text, std::int32_t length);

// OPEN and CLOSE statements; each returns its status.
std::int32_t open_unit(std::int32_t code, const char* name, std::int32_t name_length, const char* keyword,
                       std::int32_t keyword_length);
std::int32_t close_unit(std::int32_t code, const char* keyword, std::int32_t keyword_length);
std::int32_t close_all_units();

// ---------------------------------------------------------------------------
// A unit's buffer and its way to the handle.  A full buffer is written out
// and the next one starts at the following file offset.
void write_out_buffer(IoUnit& unit, std::int32_t& status);
void write_out_full_buffer(IoUnit& unit, std::int32_t& status);

// One byte appended, after the buffer is written out if it is full.  Inline:
// every line advance of a record goes through here.
inline void append_byte(IoUnit& unit, char byte, std::int32_t& status) {
    WriteSide& side = unit.write;
    assert(side.buffer_index <= side.buffer_fill && side.buffer_fill <= side.buffer_size);
    if (side.buffer_index == side.buffer_size) write_out_full_buffer(unit, status);
    side.buffer[side.buffer_index++] = static_cast<std::uint8_t>(byte);
    if (side.buffer_fill < side.buffer_index) side.buffer_fill = side.buffer_index;
    side.buffer_dirty = true;
}
// At close, and before the end-of-run pause: a carriage-control unit that
// was written last gets the line end its last record is still waiting for,
// then the buffer is written out.
void close_output_record(IoUnit& unit, std::int32_t& status);

}  // namespace newton
