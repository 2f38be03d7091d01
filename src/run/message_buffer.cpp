// The console message primitives: a report is assembled in message_buffer and
// reaches standard output in one write.
#include <cassert>
#include <cstring>

#include "run/internal.h"

namespace newton {

MessageBuffer message_buffer{};

namespace {

constexpr std::int32_t MESSAGE_CAPACITY = 256;        // the counter's ceiling
constexpr std::int32_t MESSAGE_MAX_LENGTH = MESSAGE_CAPACITY - 1;  // characters that are kept

// Writes to standard output are not checked: a report that cannot be shown
// changes nothing about how the run ends.
void write_standard_output(const char* text, std::size_t count) {
    platform::DWORD written = 0;
    platform::WriteFile(console_state.output, text, static_cast<platform::DWORD>(count), &written, nullptr);
}

}  // namespace

void append_message_text(const char* text) {
    std::int32_t& counter = message_buffer.length;
    assert(counter >= 0 && counter <= MESSAGE_CAPACITY);
    const std::size_t length = std::strlen(text);
    if (counter < MESSAGE_MAX_LENGTH) {
        const std::size_t room = static_cast<std::size_t>(MESSAGE_MAX_LENGTH - counter);
        const std::size_t copied = length < room ? length : room;
        std::memcpy(message_buffer.text + counter, text, copied);
        message_buffer.text[counter + static_cast<std::int32_t>(copied)] = '\0';
    }
    // The counter remembers what was asked for, so that once it reaches the
    // ceiling every later append is known to be cut away.
    const std::size_t asked = static_cast<std::size_t>(counter) + length;
    counter = asked < MESSAGE_CAPACITY ? static_cast<std::int32_t>(asked) : MESSAGE_CAPACITY;
}

void append_message_chars(const char* chars, std::int32_t count) {
    std::int32_t& counter = message_buffer.length;
    assert(counter >= 0 && counter <= MESSAGE_CAPACITY);
    // A full buffer takes nothing more; otherwise the content stops at 255.
    if (counter >= MESSAGE_MAX_LENGTH || count <= 0) return;
    if (count >= MESSAGE_CAPACITY - counter) count = MESSAGE_MAX_LENGTH - counter;
    std::int32_t copied = 0;
    while (copied < count && chars[copied] != '\0') {
        message_buffer.text[counter + copied] = chars[copied];
        ++copied;
    }
    // Positions a NUL cut short stay NUL, so the content ends at that NUL.
    std::memset(message_buffer.text + counter + copied, '\0', static_cast<std::size_t>(count - copied) + 1);
    counter += count;
}

void finish_message() {
    write_standard_output(message_buffer.text, std::strlen(message_buffer.text));
    message_buffer.text[0] = '\0';
    message_buffer.length = 0;
}

}  // namespace newton
