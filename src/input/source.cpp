// Byte sources: a block of bytes, a refill for the next block, and the
// give-back of what a scan took too far.
#include <cassert>
#include <cstdint>

#include "input/internal.h"

namespace newton {
namespace {

// Before a marked block is replaced, the bytes taken from it since the mark
// are saved: the next block carries the mark on from its start.
void save_marked_bytes(ByteSource& source) {
    GiveBack& give_back = source.give_back;
    for (std::uint32_t i = give_back.mark; i < source.fill; ++i) {
        assert(give_back.saved_count < GIVE_BACK_CAPACITY);
        give_back.saved[give_back.saved_count++] = source.bytes[i];
    }
    give_back.saved_index = give_back.saved_count;
    give_back.mark = 0;
}

// A used-up block is replaced by the next; a block of no bytes marks the
// end of the input, which is then reported without asking again.
std::int32_t refill(ByteSource& source) {
    if (source.give_back.marked) save_marked_bytes(source);
    source.index = 0;
    source.fill = 0;
    if (source.exhausted) return END_OF_FILE;
    const std::int32_t status = source.refill != nullptr ? source.refill(source) : 0;
    if (status != 0) return status;
    if (source.fill == 0) {
        source.exhausted = true;
        return END_OF_FILE;
    }
    return 0;
}

}  // namespace

std::int32_t take_byte_slowly(ByteSource& source, std::int32_t& status) {
    GiveBack& give_back = source.give_back;
    // Saved bytes given back come before the block's own.
    if (give_back.saved_index < give_back.saved_count) return give_back.saved[give_back.saved_index++];
    assert(source.index <= source.fill);
    if (source.index == source.fill) {
        const std::int32_t result = refill(source);
        if (result != 0) {
            set_status(status, result);
            return -1;
        }
    }
    return source.bytes[source.index++];
}

void mark_source(ByteSource& source) {
    GiveBack& give_back = source.give_back;
    // Saved bytes still waiting to be handed out cannot be given back twice.
    assert(give_back.saved_index == give_back.saved_count);
    give_back = GiveBack{};
    give_back.marked = true;
    give_back.mark = source.index;
}

void give_back_to_mark(ByteSource& source) {
    GiveBack& give_back = source.give_back;
    assert(give_back.marked);
    give_back.marked = false;
    give_back.saved_index = 0;
    source.index = give_back.mark;
}

void drop_mark(ByteSource& source) { source.give_back = GiveBack{}; }

}  // namespace newton
