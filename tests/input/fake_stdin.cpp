/*
 * Replaces the platform's standard-input calls with functions that serve a test's bytes from
 * file-scope state. install copies the feed, resets the counts, read position and last error, then
 * points each call-table entry at a local function. ReadFile and ReadConsoleA share deliver, which
 * counts the call, fails the configured call, and copies the smallest of the per-call limit, the
 * request and what remains. A terminal feed answers only console reads and a disk or pipe feed
 * only ReadFile; the other read fails with an invalid-handle error.
 */
#include "fake_stdin.h"

#include <algorithm>
#include <cstring>

namespace fake_stdin {

namespace {

// get_file_type and deliver compare against INPUT_HANDLE to tell standard input from any other
// handle.
platform::HANDLE const INPUT_HANDLE = reinterpret_cast<platform::HANDLE>(static_cast<std::intptr_t>(0x5105));
platform::HANDLE const OUTPUT_HANDLE = reinterpret_cast<platform::HANDLE>(static_cast<std::intptr_t>(0x5106));

Feed feed;
Calls counts;
std::size_t position = 0;
platform::DWORD last_error = 0;

platform::HANDLE get_std_handle(platform::DWORD which) {
    // Only the standard-input request can yield nullptr, when the feed asks for it; every other
    // request gets the output handle.
    if (which == platform::STD_INPUT_HANDLE) return feed.null_handle ? nullptr : INPUT_HANDLE;
    return OUTPUT_HANDLE;
}

platform::DWORD get_file_type(platform::HANDLE file) {
    if (file != INPUT_HANDLE) return platform::FILE_TYPE_CHAR;
    switch (feed.kind) {
        case Kind::disk: return platform::FILE_TYPE_DISK;
        case Kind::pipe: return platform::FILE_TYPE_PIPE;
        case Kind::terminal: return platform::FILE_TYPE_CHAR;
    }
    return platform::FILE_TYPE_UNKNOWN;
}

// Common part of both read calls: bookkeeping, the failing call, then at most
// `limit` bytes.  Returns false for a failed call.
bool deliver(platform::HANDLE file, void* buffer, platform::DWORD to_read, platform::DWORD* read, void* last,
             std::size_t limit) {
    ++counts.reads;
    counts.requested.push_back(to_read);
    if (file != INPUT_HANDLE) counts.foreign_handle = true;
    if (last != nullptr) counts.overlapped_or_control = true;
    *read = 0;
    // Compared after the increment, so failing_call 2 fails the second read; 0 never matches.
    if (counts.reads == feed.failing_call) {
        last_error = platform::ERROR_GEN_FAILURE;
        return false;
    }
    // Example: 10 bytes, position 8, chunk 4, request 100 gives n = min(4, 100, 2) = 2.
    std::size_t n = std::min({limit, static_cast<std::size_t>(to_read), feed.bytes.size() - position});
    std::memcpy(buffer, feed.bytes.data() + position, n);
    position += n;
    counts.delivered = position;
    *read = static_cast<platform::DWORD>(n);
    return true;
}

platform::BOOL read_file(platform::HANDLE file, void* buffer, platform::DWORD to_read, platform::DWORD* read,
                         void* overlapped) {
    if (feed.kind == Kind::terminal) {
        ++counts.reads;
        last_error = platform::ERROR_INVALID_HANDLE;
        return 0;
    }
    // Taken before deliver, so a pipe read at the end is still counted and its request recorded
    // before it fails; a disk read at the end succeeds with 0 bytes.
    bool at_end = position == feed.bytes.size();
    if (!deliver(file, buffer, to_read, read, overlapped, feed.chunk == 0 ? feed.bytes.size() : feed.chunk)) return 0;
    if (at_end && feed.kind == Kind::pipe) {
        // The writer has gone: Windows fails the read instead of returning 0.
        last_error = platform::ERROR_BROKEN_PIPE;
        return 0;
    }
    return 1;
}

platform::BOOL read_console(platform::HANDLE console, void* buffer, platform::DWORD to_read, platform::DWORD* read,
                            void* control) {
    ++counts.console_reads;
    if (feed.kind != Kind::terminal) {
        ++counts.reads;
        last_error = platform::ERROR_INVALID_HANDLE;
        return 0;
    }
    std::size_t line_end = feed.bytes.find('\n', position);
    // The line includes its LF: for "ab\ncd" at position 0, line_end is 2 and line is 3; with no
    // LF left, the rest.
    std::size_t line = line_end == std::string::npos ? feed.bytes.size() - position : line_end + 1 - position;
    if (feed.chunk != 0) line = std::min(line, feed.chunk);
    return deliver(console, buffer, to_read, read, control, line) ? 1 : 0;
}

platform::BOOL write_file(platform::HANDLE, const void*, platform::DWORD to_write, platform::DWORD* written, void*) {
    ++counts.writes;
    *written = to_write;
    return 1;
}

platform::DWORD get_last_error() { return last_error; }

}  // namespace

void install(const Feed& new_feed) {
    feed = new_feed;
    // Resetting counts and position makes each install start from the first byte and the first
    // call.
    counts = Calls{};
    position = 0;
    last_error = 0;
    auto& calls = platform::system_calls;
    calls.GetStdHandle.current = &get_std_handle;
    calls.GetFileType.current = &get_file_type;
    calls.ReadFile.current = &read_file;
    calls.ReadConsoleA.current = &read_console;
    calls.WriteFile.current = &write_file;
    calls.GetLastError.current = &get_last_error;
}

void uninstall() { platform::restore_system_calls(); }

const Calls& calls() { return counts; }

std::string kind_name(Kind kind) {
    switch (kind) {
        case Kind::disk: return "disk";
        case Kind::pipe: return "pipe";
        case Kind::terminal: return "terminal";
    }
    return "?";
}

}  // namespace fake_stdin
