/*
 * Serves named in-memory files through CreateFileA, SetFilePointer, ReadFile and CloseHandle, all
 * sharing one heap state that lives as long as the FileServer does. Each successful open appends
 * an OpenFile; its index added to SERVED_FILE_HANDLE is its handle. served() maps a handle back to
 * its OpenFile and treats closed or out-of-range handles as not served, so calls on them go down
 * to the entries below. Slots are never reused: a closed file keeps its place in the vector.
 */
#include <algorithm>
#include <cassert>
#include <cstring>

#include "doubles.h"
#include "layer.h"

namespace doubles {
namespace {

using namespace platform;

struct OpenFile {
    // Points into the state's files map, which is only searched after construction, so the
    // pointed-to string stays put.
    const std::string* bytes;
    std::size_t position;
    bool open;
};

struct ServerState {
    Layer layer;
    std::map<std::string, std::string> files;
    bool pass_through = false;
    std::vector<OpenRecord> opens;
    std::vector<OpenFile> handles;  // by handle, from SERVED_FILE_HANDLE on
};
ServerState* state = nullptr;

OpenFile* served(HANDLE handle) {
    const auto first = reinterpret_cast<std::uintptr_t>(SERVED_FILE_HANDLE);
    const auto at = reinterpret_cast<std::uintptr_t>(handle);
    // The subtraction is unsigned, so a handle below the first fails the first test. One past the
    // last slot fails the second: after two opens, SERVED_FILE_HANDLE plus 2 is index 2 and is not
    // served.
    if (at < first || at - first >= state->handles.size()) return nullptr;
    OpenFile& file = state->handles[at - first];
    return file.open ? &file : nullptr;
}

HANDLE served_open(const char* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD attributes,
                   HANDLE template_file) {
    // Every open is recorded before the lookup, including those that fail or are handed down.
    state->opens.push_back({name, access, share, disposition, attributes, security != nullptr, template_file != nullptr});
    const auto found = state->files.find(name);
    if (found == state->files.end()) {
        if (state->pass_through)
            return state->layer.below().CreateFileA.current(name, access, share, security, disposition, attributes,
                                                            template_file);
        // GetLastError is not set here; it reports whatever the entries below give.
        return INVALID_HANDLE_VALUE;
    }
    // A served file is only ever read.
    assert(access == GENERIC_READ && disposition == OPEN_EXISTING);
    state->handles.push_back({&found->second, 0, true});
    // The third served open, counting closed ones, gets SERVED_FILE_HANDLE plus 2.
    return reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(SERVED_FILE_HANDLE) + state->handles.size() - 1);
}

DWORD served_positioning(HANDLE handle, LONG distance, LONG* high, DWORD method) {
    OpenFile* file = served(handle);
    if (file == nullptr) return state->layer.below().SetFilePointer.current(handle, distance, high, method);
    assert(high == nullptr && method == FILE_BEGIN && distance >= 0);
    file->position = static_cast<std::size_t>(distance);
    // Only a start-relative move without a high part is supported, so the new position is the
    // distance itself.
    return static_cast<DWORD>(distance);
}

BOOL served_read(HANDLE handle, void* buffer, DWORD to_read, DWORD* read, void* overlapped) {
    OpenFile* file = served(handle);
    if (file == nullptr) return state->layer.below().ReadFile.current(handle, buffer, to_read, read, overlapped);
    const std::size_t size = file->bytes->size();
    // A position past the end gives 0 bytes, and min keeps the source pointer in range even then.
    // A 10-byte file at position 7 asked for 8 bytes delivers 3.
    const std::size_t count = file->position < size ? std::min<std::size_t>(size - file->position, to_read) : 0;
    std::memcpy(buffer, file->bytes->data() + std::min(file->position, size), count);
    file->position += count;
    *read = static_cast<DWORD>(count);
    // A served read always succeeds; the end of the file shows as a read of 0 bytes.
    return 1;
}

BOOL served_close(HANDLE handle) {
    OpenFile* file = served(handle);
    if (file == nullptr) return state->layer.below().CloseHandle.current(handle);
    // Once marked closed, a second close of the same handle is no longer served and goes down to
    // the entries below.
    file->open = false;
    return 1;
}

}  // namespace

FileServer::FileServer(std::map<std::string, std::string> files, bool pass_through) {
    assert(state == nullptr);
    state = new ServerState{};
    state->files = std::move(files);
    state->pass_through = pass_through;
    Layer& layer = state->layer;
    layer.replace(&SystemCallTable::CreateFileA, served_open);
    layer.replace(&SystemCallTable::SetFilePointer, served_positioning);
    layer.replace(&SystemCallTable::ReadFile, served_read);
    layer.replace(&SystemCallTable::CloseHandle, served_close);
}

FileServer::~FileServer() {
    delete state;
    state = nullptr;
}

const std::vector<OpenRecord>& FileServer::opens() const { return state->opens; }

int FileServer::open_handles() const {
    return static_cast<int>(std::count_if(state->handles.begin(), state->handles.end(),
                                          [](const OpenFile& file) { return file.open; }));
}

}  // namespace doubles
