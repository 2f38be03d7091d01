// QRTMS.EER, the optional file of message texts: found in the current
// directory or a PATH directory (or, for the Linux build, in its installed
// place relative to the program), checked, and read one record at a time.
#include <cstring>

#include "run/internal.h"

namespace newton {

MessageFile message_file{};

namespace {

// A PATH value that fits its buffer cannot hold a directory too long for the
// name buffer, so every piece can be joined without a length check.
static_assert(PATH_VALUE_CAPACITY - 1 <= MESSAGE_DIRECTORY_MAX);

bool open_message_file(const char* name) {
    message_file.handle =
        platform::CreateFileA(name, platform::GENERIC_READ, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                              nullptr, platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL, nullptr);
    return message_file.handle != platform::INVALID_HANDLE_VALUE;
}

// Tries each directory of PATH in order: pieces between ';', empty ones
// skipped, joined to the file name with a backslash unless they end in one.
bool open_message_file_on_path() {
    char path[PATH_VALUE_CAPACITY];
    const platform::DWORD length = platform::GetEnvironmentVariableA("PATH", path, sizeof path);
    if (length == 0 || length >= sizeof path) return false;
    const char* piece = path;
    const char* const end = path + length;
    while (piece < end) {
        const char* piece_end = static_cast<const char*>(std::memchr(piece, ';', static_cast<std::size_t>(end - piece)));
        if (piece_end == nullptr) piece_end = end;
        const std::size_t piece_length = static_cast<std::size_t>(piece_end - piece);
        if (piece_length > 0) {
            char* name = message_file.name;
            std::memcpy(name, piece, piece_length);
            std::size_t name_length = piece_length;
            if (piece[piece_length - 1] != '\\') name[name_length++] = '\\';
            std::memcpy(name + name_length, MESSAGE_FILE_NAME, sizeof MESSAGE_FILE_NAME);
            if (open_message_file(name)) return true;
        }
        piece = piece_end + 1;
    }
    return false;
}

#ifdef NEWTON_MESSAGE_DIRECTORY
// The Linux program is installed, or unpacked, with its message file in a
// directory relative to its own (bin/newton and share/newton/QRTMS.EER), so
// that a run in any directory finds it.  Asked only after the current
// directory and PATH: a run that finds the file there, or reports nothing,
// never asks where the program is.  The Linux layer names the program by
// its full path, with slashes; a name without a directory, or one that does
// not fit the name buffer, skips the step.
bool open_message_file_beside_program() {
    char* const name = message_file.name;
    const platform::DWORD length = platform::GetModuleFileNameA(nullptr, name, MESSAGE_NAME_CAPACITY);
    if (length == 0 || length >= MESSAGE_NAME_CAPACITY) return false;
    const char* const slash = std::strrchr(name, '/');
    if (slash == nullptr) return false;
    const auto directory_length = static_cast<std::size_t>(slash - name) + 1;
    static constexpr char RELATIVE_DIRECTORY[] = NEWTON_MESSAGE_DIRECTORY "/";
    const std::size_t relative_length = sizeof RELATIVE_DIRECTORY - 1;
    if (directory_length + relative_length + sizeof MESSAGE_FILE_NAME > MESSAGE_NAME_CAPACITY) return false;
    std::memcpy(name + directory_length, RELATIVE_DIRECTORY, relative_length);
    std::memcpy(name + directory_length + relative_length, MESSAGE_FILE_NAME, sizeof MESSAGE_FILE_NAME);
    return open_message_file(name);
}
#endif

bool find_message_file() {
    std::memcpy(message_file.name, MESSAGE_FILE_NAME, sizeof MESSAGE_FILE_NAME);
    if (open_message_file(message_file.name) || open_message_file_on_path()) return true;
#ifdef NEWTON_MESSAGE_DIRECTORY
    return open_message_file_beside_program();
#else
    return false;
#endif
}

bool header_matches() {
    const std::size_t header_length = sizeof MESSAGE_FILE_HEADER - 1;
    return read_message_record(0) && std::memcmp(message_file.record, MESSAGE_FILE_HEADER, header_length) == 0;
}

// Loads the short texts in their table order; the first record that cannot
// be read marks the file incompatible and ends the loading.
bool load_short_texts() {
    for (const ShortTextLayout& layout : SHORT_TEXTS) {
        if (!read_message_record(layout.record)) return false;
        char* text = message_file.short_texts[layout.record - FIRST_SHORT_TEXT];
        std::memcpy(text, message_file.record, static_cast<std::size_t>(layout.length));
        text[layout.length] = '\0';
    }
    return true;
}

}  // namespace

void load_message_file() {
    if (!find_message_file()) {
        message_file.state = MessageFileState::cannot_open;
        return;
    }
    message_file.state =
        header_matches() && load_short_texts() ? MessageFileState::found : MessageFileState::incompatible;
}

bool read_message_record(std::int32_t k) {
    const platform::LONG offset = k * MESSAGE_RECORD_SIZE;
    if (platform::SetFilePointer(message_file.handle, offset, nullptr, platform::FILE_BEGIN) ==
        platform::INVALID_SET_FILE_POINTER) {
        return false;
    }
    platform::DWORD read = 0;
    const platform::BOOL ok =
        platform::ReadFile(message_file.handle, message_file.record, MESSAGE_RECORD_SIZE, &read, nullptr);
    return ok && read == MESSAGE_RECORD_SIZE;
}

const char* short_text(std::int32_t record) { return message_file.short_texts[record - FIRST_SHORT_TEXT]; }

}  // namespace newton
