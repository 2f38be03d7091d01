/*
 * A StdinFeed stands in for standard input by replacing five entries of the system call table
 * through a Layer. The standard input handle is served from the Feed's bytes, and every other
 * handle goes to the entries beneath the layer. Both read calls share deliver, which counts the
 * call, fails the scripted one and copies bytes from a moving position. The failure's error is
 * kept so that GetLastError reports it until a later read succeeds. All state hangs from one
 * file-wide pointer, so only one feed can exist at a time.
 */
#include <algorithm>
#include <cassert>
#include <cstring>

#include "doubles.h"
#include "layer.h"

namespace doubles {
namespace {

using namespace platform;

// Holds the replaced entries, the script being served, the counts that tests read back, and the
// offset of the next byte to hand out.
struct FeedState {
    Layer layer;
    Feed feed;
    FeedCalls calls;
    std::size_t position = 0;
    // GetLastError reports the feed's own failure until a call passes it.
    std::optional<DWORD> error;
};
// The replacements are plain functions, so they find their feed here.
FeedState* state = nullptr;

HANDLE feed_std_handle(DWORD which) {
    // When no_handle is set, the program sees no standard input at all.
    if (which != STD_INPUT_HANDLE) return state->layer.below().GetStdHandle.current(which);
    return state->feed.no_handle ? nullptr : STDIN_HANDLE;
}

DWORD feed_file_type(HANDLE file) {
    if (file != STDIN_HANDLE) return state->layer.below().GetFileType.current(file);
    switch (state->feed.kind) {
        case InputKind::disk: return FILE_TYPE_DISK;
        case InputKind::pipe: return FILE_TYPE_PIPE;
        case InputKind::console: return FILE_TYPE_CHAR;
    }
    // Reached only for a value outside the three kinds.
    return FILE_TYPE_UNKNOWN;
}

// Callers set *read before calling this, since it only stores the error and returns failure.
BOOL fail(DWORD error) {
    state->error = error;
    return 0;
}

// Common part of both read calls on standard input: bookkeeping, the failing
// call, then at most `limit` bytes.
BOOL deliver(void* buffer, DWORD to_read, DWORD* read, void* last, std::size_t limit) {
    FeedCalls& calls = state->calls;
    // One count covers ReadFile and ReadConsoleA, so failing_call numbers reads of either kind
    // from 1.
    ++calls.reads;
    calls.requested.push_back(to_read);
    if (last != nullptr) calls.overlapped_or_control = true;
    *read = 0;
    // The failing read leaves position where it was, so the next read resumes at the same byte.
    if (calls.reads == state->feed.failing_call) return fail(ERROR_GEN_FAILURE);
    const std::string& bytes = state->feed.bytes;
    // For example, with bytes "2.0\r\n", position 3, no chunk and to_read 512, n is 2. At the end
    // n is 0 and the read still succeeds.
    const std::size_t n = std::min({limit, static_cast<std::size_t>(to_read), bytes.size() - state->position});
    std::memcpy(buffer, bytes.data() + state->position, n);
    state->position += n;
    calls.delivered = state->position;
    *read = static_cast<DWORD>(n);
    state->error.reset();
    return 1;
}

// A console delivers at most one line per call, whichever call reads it.
std::size_t console_line() {
    const Feed& feed = state->feed;
    // The line runs through its '\n', or to the end if there is none. For "\r\n2.0" at 0, line_end
    // is 1, giving 2 bytes, or 1 byte with chunk 1.
    const std::size_t line_end = feed.bytes.find('\n', state->position);
    std::size_t line = line_end == std::string::npos ? feed.bytes.size() - state->position
                                                     : line_end + 1 - state->position;
    if (feed.chunk != 0) line = std::min(line, feed.chunk);
    return line;
}

BOOL feed_read_file(HANDLE file, void* buffer, DWORD to_read, DWORD* read, void* overlapped) {
    if (file != STDIN_HANDLE) {
        state->calls.foreign_handle = true;
        return state->layer.below().ReadFile.current(file, buffer, to_read, read, overlapped);
    }
    const Feed& feed = state->feed;
    if (feed.kind == InputKind::console) return deliver(buffer, to_read, read, overlapped, console_line());
    // This is taken before deliver moves position. A read that drains the last bytes succeeds;
    // only the next pipe read fails.
    const bool at_end = state->position == feed.bytes.size();
    if (!deliver(buffer, to_read, read, overlapped, feed.chunk == 0 ? feed.bytes.size() : feed.chunk)) return 0;
    // The writer has gone: Windows fails the read instead of returning 0.
    if (at_end && feed.kind == InputKind::pipe) return fail(ERROR_BROKEN_PIPE);
    return 1;
}

BOOL feed_read_console(HANDLE console, void* buffer, DWORD to_read, DWORD* read, void* control) {
    if (console != STDIN_HANDLE) {
        state->calls.foreign_handle = true;
        return state->layer.below().ReadConsoleA.current(console, buffer, to_read, read, control);
    }
    ++state->calls.console_reads;
    // A read of a non-console feed is counted for failing_call but skips deliver, so requested and
    // position are left unchanged.
    if (state->feed.kind != InputKind::console) {
        ++state->calls.reads;
        *read = 0;
        return fail(ERROR_INVALID_HANDLE);
    }
    return deliver(buffer, to_read, read, control, console_line());
}

DWORD feed_last_error() {
    if (state->error) return *state->error;
    return state->layer.below().GetLastError.current();
}

}  // namespace

const char* input_kind_name(InputKind kind) {
    switch (kind) {
        case InputKind::disk: return "disk";
        case InputKind::pipe: return "pipe";
        case InputKind::console: return "console";
    }
    return "?";
}

// The assert keeps a second feed from replacing the state the first one's entries rely on.
StdinFeed::StdinFeed(const Feed& feed) {
    assert(state == nullptr);
    state = new FeedState{};
    state->feed = feed;
    Layer& layer = state->layer;
    layer.replace(&SystemCallTable::GetStdHandle, feed_std_handle);
    layer.replace(&SystemCallTable::GetFileType, feed_file_type);
    layer.replace(&SystemCallTable::ReadFile, feed_read_file);
    layer.replace(&SystemCallTable::ReadConsoleA, feed_read_console);
    layer.replace(&SystemCallTable::GetLastError, feed_last_error);
}

StdinFeed::~StdinFeed() {
    // The pointer is cleared so that a later feed passes the constructor's assert.
    delete state;
    state = nullptr;
}

const FeedCalls& StdinFeed::calls() const { return state->calls; }

}  // namespace doubles
