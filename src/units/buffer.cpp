// A unit's buffer on its way to the handle: bytes appended, full buffers
// and the rest at close written out, a file's buffer at its own offset.
#include <cstdint>

#include "units/units.h"

namespace newton {
namespace {

// Only a memory unit writes without a handle: a table unit that has none
// never gets as far as a write.
bool is_memory_unit(const IoUnit& unit) { return unit.handle == nullptr; }

}  // namespace

void write_out_full_buffer(IoUnit& unit, std::int32_t& status) {
    // A memory unit's buffer is all it keeps: a full one has nowhere to go.
    if (is_memory_unit(unit)) set_status(status, ERR_WRITE_FAILED);
    write_out_buffer(unit, status);
    unit.write.buffer_offset += unit.write.buffer_size;
    // A buffer full of bytes just read is not written, but the next one still starts empty.
    unit.write.buffer_index = 0;
    unit.write.buffer_fill = 0;
}

void write_out_buffer(IoUnit& unit, std::int32_t& status) {
    if (!unit.write.buffer_dirty) return;
    if (is_memory_unit(unit)) {
        unit.write.buffer_dirty = false;
        return;
    }
    const bool is_file = !unit.flush_each_record;
    // A file's buffer belongs at its own offset, wherever the handle was left;
    // written anywhere else it would overwrite good records.
    if (is_file && platform::SetFilePointer(unit.handle, unit.write.buffer_offset, nullptr, platform::FILE_BEGIN) ==
                       platform::INVALID_SET_FILE_POINTER) {
        set_status(status, ERR_POSITION_FAILED);
    } else {
        platform::DWORD written = 0;
        if (platform::WriteFile(unit.handle, unit.write.buffer, unit.write.buffer_fill, &written, nullptr) == 0 ||
            written != unit.write.buffer_fill) {
            set_status(status, ERR_WRITE_FAILED);
            // A file keeps nothing of a buffer it did not take whole (a full
            // disk can take part of it): a cut-off record would pass for data.
            if (is_file && platform::SetFilePointer(unit.handle, unit.write.buffer_offset, nullptr, platform::FILE_BEGIN) !=
                               platform::INVALID_SET_FILE_POINTER)
                platform::SetEndOfFile(unit.handle);
        }
    }
    // Failed or not, the bytes are gone: nothing is retried.
    unit.write.buffer_index = 0;
    unit.write.buffer_fill = 0;
    unit.write.buffer_dirty = false;
}

void close_output_record(IoUnit& unit, std::int32_t& status) {
    // A console line is ended by the next record's control character; the
    // last one is ended here, with the CR LF a blank control character selects.
    if (unit.last_operation == LastOperation::write && unit.carriage_control) {
        unit.write.buffer_index = unit.write.buffer_fill;
        append_byte(unit, '\r', status);
        append_byte(unit, '\n', status);
    }
    write_out_buffer(unit, status);
}

}  // namespace newton
