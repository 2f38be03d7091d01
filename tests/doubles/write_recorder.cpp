/*
 * A WriteRecorder replaces WriteFile with a recorder that logs each write's handle, its intended
 * bytes, the prefix counted as written and whether it succeeded. The script can fail one write, by
 * its number, either wholly or after a few bytes. Unless pass_through is set, the recorder also
 * presents standard output as a console and serves positioning, size and truncation on FILE_HANDLE
 * from the script, logging each of them. All state hangs from one file-wide pointer, so only one
 * recorder can exist at a time.
 */
#include <algorithm>
#include <cassert>

#include "doubles.h"
#include "layer.h"

namespace doubles {
namespace {

using namespace platform;

struct RecorderState {
    Layer layer;
    WriteScript script;
    std::vector<WriteRecord> writes;
    std::vector<Positioning> positionings;
    std::vector<LONG> truncations;
};
RecorderState* state = nullptr;

BOOL recorded_write(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void* overlapped) {
    const WriteScript& script = state->script;
    const std::string intended(static_cast<const char*>(buffer), to_write);
    // Writes are numbered from 1 by the records kept so far, so failing_write 3 hits the third
    // write, and 0 matches none.
    const bool failing = static_cast<int>(state->writes.size()) + 1 == script.failing_write;
    DWORD count = to_write;
    // A negative short_write fails with 0 bytes. Otherwise the write succeeds with at most that
    // many bytes; for example, to_write 10 and short_write 4 give 4.
    if (failing) count = script.short_write < 0 ? 0 : std::min<DWORD>(to_write, static_cast<DWORD>(script.short_write));
    BOOL ok = !failing || script.short_write >= 0;
    DWORD done = count;
    // Only writes that are to succeed go below, with the shortened count. The real result and byte
    // count then replace the scripted ones.
    if (script.pass_through && ok) ok = state->layer.below().WriteFile.current(file, buffer, count, &done, overlapped);
    *written = done;
    state->writes.push_back({file, intended, intended.substr(0, done), ok != 0});
    return ok;
}

HANDLE console_std_handle(DWORD which) {
    // A fixed handle whose type reads as a character device makes the program take standard output
    // for a console.
    if (which == STD_OUTPUT_HANDLE) return STDOUT_HANDLE;
    return state->layer.below().GetStdHandle.current(which);
}

DWORD console_file_type(HANDLE file) {
    if (file == STDOUT_HANDLE) return FILE_TYPE_CHAR;
    return state->layer.below().GetFileType.current(file);
}

// Positioning is recorded on every handle and served on FILE_HANDLE: the
// other handles (a message file being read) are real.
DWORD recorded_positioning(HANDLE file, LONG distance, LONG* high, DWORD method) {
    state->positionings.push_back({file, distance});
    if (file != FILE_HANDLE) return state->layer.below().SetFilePointer.current(file, distance, high, method);
    // The distance itself is returned as the new position; method and high are not looked at.
    return state->script.positioning_fails ? INVALID_SET_FILE_POINTER : static_cast<DWORD>(distance);
}

DWORD scripted_file_size(HANDLE file, DWORD* high) {
    if (file != FILE_HANDLE) return state->layer.below().GetFileSize.current(file, high);
    return state->script.size_fails ? INVALID_FILE_SIZE : state->script.file_size;
}

BOOL recorded_cut(HANDLE file) {
    if (file != FILE_HANDLE) return state->layer.below().SetEndOfFile.current(file);
    // The offset comes from the last positioning on any handle, or is -1 if there has been none.
    state->truncations.push_back(state->positionings.empty() ? -1 : state->positionings.back().offset);
    return 1;
}

}  // namespace

WriteRecorder::WriteRecorder(const WriteScript& script) {
    assert(state == nullptr);
    state = new RecorderState{};
    state->script = script;
    Layer& layer = state->layer;
    layer.replace(&SystemCallTable::WriteFile, recorded_write);
    // With pass_through set, only writes are recorded, and every other entry stays real.
    if (script.pass_through) return;
    layer.replace(&SystemCallTable::GetStdHandle, console_std_handle);
    layer.replace(&SystemCallTable::GetFileType, console_file_type);
    layer.replace(&SystemCallTable::SetFilePointer, recorded_positioning);
    layer.replace(&SystemCallTable::GetFileSize, scripted_file_size);
    layer.replace(&SystemCallTable::SetEndOfFile, recorded_cut);
}

WriteRecorder::~WriteRecorder() {
    delete state;
    state = nullptr;
}

WriteScript& WriteRecorder::script() { return state->script; }

void WriteRecorder::reset(const WriteScript& script) {
    // Whether the recorder passes through decides the entries it serves.
    assert(script.pass_through == state->script.pass_through);
    state->script = script;
    state->writes.clear();
    state->positionings.clear();
    state->truncations.clear();
}

const std::vector<WriteRecord>& WriteRecorder::writes() const { return state->writes; }

// Short writes are kept here; only wholly failed ones are dropped.
std::vector<WriteRecord> WriteRecorder::delivered() const {
    std::vector<WriteRecord> reached;
    for (const WriteRecord& write : state->writes)
        if (write.ok) reached.push_back(write);
    return reached;
}

std::string WriteRecorder::written_to(HANDLE handle) const {
    std::string bytes;
    for (const WriteRecord& write : state->writes)
        if (write.handle == handle) bytes += write.written;
    return bytes;
}

std::string WriteRecorder::written() const {
    std::string bytes;
    for (const WriteRecord& write : state->writes) bytes += write.written;
    return bytes;
}

const std::vector<Positioning>& WriteRecorder::positionings() const { return state->positionings; }

const std::vector<LONG>& WriteRecorder::truncations() const { return state->truncations; }

}  // namespace doubles
