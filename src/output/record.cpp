// The record layer: characters placed into a unit's buffer, line advances
// from carriage control, and record ends.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "output/internal.h"

namespace newton {
namespace {

// Line-advance bytes selected by a record's control character.
struct LineAdvance {
    const char* bytes;
    std::int32_t count;
};

LineAdvance line_advance(char control) {
    switch (control) {
        case '0': return {"\r\n\r\n", 4};
        case '1': return {"\r\n\f", 3};
        case '+': return {"\r", 1};
        case '&': return {"", 0};
        default: return {"\r\n", 2};  // blank and every other character
    }
}

// Bytes that fit in the buffer.  The copy comes last so that it needs no
// registers kept across it (the compiler makes it a jump).
void copy_into_buffer(IoUnit& unit, const char* bytes, std::int32_t count) {
    assert(count >= 0 && unit.write.buffer_index + count <= unit.write.buffer_size);
    std::uint8_t* target = unit.write.buffer + unit.write.buffer_index;
    unit.write.buffer_index = static_cast<std::uint16_t>(unit.write.buffer_index + count);
    unit.write.buffer_fill = std::max(unit.write.buffer_fill, unit.write.buffer_index);
    unit.write.buffer_dirty = true;
    std::memcpy(target, bytes, static_cast<std::size_t>(count));
}

// A blank taken as a control character whatever the record state: the line
// end a file record gets after its text.
void put_line_end(IoUnit& unit, std::int32_t& status) {
    const bool pending = unit.write.control_pending;
    unit.write.control_pending = true;
    put_char(unit, ' ', status);
    unit.write.control_pending = pending;
}

// The record's first character is not data: it selects the line advance
// before the record.  Out of line, so that put_char's data path, which the
// gap fill and the record end take in a loop, stays small enough to inline.
[[gnu::noinline]] void put_control_char(IoUnit& unit, char control, std::int32_t& status) {
    unit.write.control_pending = false;
    const LineAdvance advance = line_advance(control);
    // The advance's bytes go in as one run; the control character alone takes a position.
    put_chars(unit, advance.bytes, advance.count, status);
    unit.write.column = 1;
    unit.write.record_end = 1;
}

}  // namespace

void put_char(IoUnit& unit, char c, std::int32_t& status) {
    if (unit.write.control_pending) {
        put_control_char(unit, c, status);
        return;
    }
    append_byte(unit, c, status);
    ++unit.write.column;
    unit.write.record_end = std::max(unit.write.record_end, unit.write.column);
}

namespace {

// The rarer cases of put_chars: the record's control character first, or a
// run longer than the room left, which fills the buffer and sends it out
// before the rest.  Kept out of line so that put_chars itself needs no frame.
[[gnu::noinline]] void put_chars_in_parts(IoUnit& unit, const char* text, std::int32_t count,
                                          std::int32_t& status) {
    if (unit.write.control_pending) {
        put_char(unit, *text, status);
        put_chars(unit, text + 1, count - 1, status);
        return;
    }
    const std::int32_t room = unit.write.buffer_size - unit.write.buffer_index;
    put_chars(unit, text, room, status);
    write_out_full_buffer(unit, status);
    put_chars(unit, text + room, count - room, status);
}

}  // namespace

// The blanks between the end of the record so far and the column a Skip moved to.
void put_gap(IoUnit& unit, std::int32_t& status) {
    const std::int32_t gap = unit.write.column - unit.write.record_end;
    unit.write.column = unit.write.record_end;
    for (std::int32_t i = 0; i < gap; ++i) put_char(unit, ' ', status);
}

void put_chars(IoUnit& unit, const char* text, std::int32_t count, std::int32_t& status) {
    if (count <= 0) return;
    if (unit.write.control_pending || count > unit.write.buffer_size - unit.write.buffer_index) {
        put_chars_in_parts(unit, text, count, status);
        return;
    }
    // Data characters that fit: the record state moves as for single characters, the bytes go in as one run.
    unit.write.column += count;
    unit.write.record_end = std::max(unit.write.record_end, unit.write.column);
    copy_into_buffer(unit, text, count);
}

void end_record(IoUnit& unit, std::int32_t& status) {
    if (unit.carriage_control) {
        // An empty record still advances the line.
        if (unit.write.control_pending) put_char(unit, ' ', status);
        // The line stays open: the next record's control character, or the close, ends it.
        unit.write.control_pending = true;
    } else {
        put_line_end(unit, status);
    }
    unit.write.column = 0;
    unit.write.record_end = 0;
    // A device shows each record as it ends.
    if (unit.flush_each_record) write_out_buffer(unit, status);
}

}  // namespace newton
