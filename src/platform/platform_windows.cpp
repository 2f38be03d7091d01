// The system calls on Windows: each original is the real Windows function.
//
// The table's entries are plain C++ functions with our own integer types,
// while the real functions are __stdcall and take the system's DWORD and LONG
// (unsigned long and long, not the fixed-width types of our header).  So every
// entry is a small wrapper that converts its out-parameters through locals of
// the system's types instead of reinterpreting our pointers.
#include "platform/platform.h"

// <windows.h> defines the constants of platform.h as macros of the same
// spelling.  Our values are captured before it is included, and checked
// against the system's own values after it.
#define NEWTON_SHARED_CONSTANTS(X)                                                                              \
    X(STD_INPUT_HANDLE) X(STD_OUTPUT_HANDLE) X(STD_ERROR_HANDLE) X(FILE_TYPE_UNKNOWN) X(FILE_TYPE_DISK)         \
    X(FILE_TYPE_CHAR) X(FILE_TYPE_PIPE) X(GENERIC_READ) X(GENERIC_WRITE) X(FILE_SHARE_READ) X(FILE_SHARE_WRITE) \
    X(CREATE_NEW) X(CREATE_ALWAYS) X(OPEN_EXISTING) X(OPEN_ALWAYS) X(FILE_ATTRIBUTE_NORMAL) X(FILE_BEGIN)       \
    X(INVALID_SET_FILE_POINTER) X(INVALID_FILE_SIZE) X(ERROR_FILE_NOT_FOUND) X(ERROR_PATH_NOT_FOUND)            \
    X(ERROR_TOO_MANY_OPEN_FILES) X(ERROR_ACCESS_DENIED) X(ERROR_INVALID_HANDLE) X(ERROR_NOT_ENOUGH_MEMORY)      \
    X(ERROR_WRITE_PROTECT) X(ERROR_GEN_FAILURE) X(ERROR_SHARING_VIOLATION) X(ERROR_FILE_EXISTS)                 \
    X(ERROR_INVALID_PARAMETER) X(ERROR_BROKEN_PIPE) X(ERROR_DISK_FULL) X(ERROR_NO_MORE_SEARCH_HANDLES)          \
    X(ERROR_ALREADY_EXISTS) X(ERROR_ENVVAR_NOT_FOUND) X(ERROR_FILENAME_EXCED_RANGE) X(ERROR_NO_DATA)            \
    X(ERROR_INVALID_SHARENAME) X(ERROR_INSUFFICIENT_BUFFER)

namespace {
#define NEWTON_CAPTURE(name) constexpr platform::DWORD our_##name = platform::name;
NEWTON_SHARED_CONSTANTS(NEWTON_CAPTURE)
#undef NEWTON_CAPTURE
}  // namespace

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Here each bare name is the system's macro.
#define NEWTON_CHECK(name) \
    static_assert(our_##name == static_cast<platform::DWORD>(name), #name " differs from the system's value");
NEWTON_SHARED_CONSTANTS(NEWTON_CHECK)
#undef NEWTON_CHECK
#undef NEWTON_SHARED_CONSTANTS

static_assert(sizeof(::DWORD) == sizeof(platform::DWORD) && sizeof(::LONG) == sizeof(platform::LONG));

namespace platform {
namespace {

// An out-parameter reaches the system as a local of the system's type, and a
// null one as null, exactly as the caller passed it.
template <typename Ours, typename Theirs>
Theirs* place_for(Ours* ours, Theirs& local) {
    return ours != nullptr ? &local : nullptr;
}

template <typename Ours, typename Theirs>
void copy_back(Ours* ours, Theirs local) {
    if (ours != nullptr) *ours = static_cast<Ours>(local);
}

}  // namespace

namespace native {

HANDLE GetStdHandle(DWORD which) { return ::GetStdHandle(which); }

DWORD GetFileType(HANDLE file) { return ::GetFileType(file); }

BOOL ReadConsoleA(HANDLE console, void* buffer, DWORD to_read, DWORD* read, void* control) {
    ::DWORD count = 0;
    BOOL const ok = ::ReadConsoleA(console, buffer, to_read, place_for(read, count), control);
    copy_back(read, count);
    return ok;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD to_read, DWORD* read, void* overlapped) {
    ::DWORD count = 0;
    BOOL const ok = ::ReadFile(file, buffer, to_read, place_for(read, count), static_cast<::LPOVERLAPPED>(overlapped));
    copy_back(read, count);
    return ok;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void* overlapped) {
    ::DWORD count = 0;
    BOOL const ok =
        ::WriteFile(file, buffer, to_write, place_for(written, count), static_cast<::LPOVERLAPPED>(overlapped));
    copy_back(written, count);
    return ok;
}

HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD disposition,
                           DWORD attributes, HANDLE template_file) {
    return ::CreateFileA(name, access, share, static_cast<::LPSECURITY_ATTRIBUTES>(security), disposition,
                         attributes, template_file);
}

BOOL DeleteFileA(const char* name) { return ::DeleteFileA(name); }

BOOL CloseHandle(HANDLE object) { return ::CloseHandle(object); }

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
    // The high part is read as well as written.
    ::LONG high = distance_high != nullptr ? *distance_high : 0;
    DWORD const low = ::SetFilePointer(file, distance, place_for(distance_high, high), method);
    copy_back(distance_high, high);
    return low;
}

BOOL SetEndOfFile(HANDLE file) { return ::SetEndOfFile(file); }

DWORD GetFileSize(HANDLE file, DWORD* size_high) {
    ::DWORD high = 0;
    DWORD const low = ::GetFileSize(file, place_for(size_high, high));
    copy_back(size_high, high);
    return low;
}

DWORD GetLastError() { return ::GetLastError(); }

void ExitProcess(UINT status) { ::ExitProcess(status); }

DWORD GetEnvironmentVariableA(const char* variable, char* buffer, DWORD size) {
    return ::GetEnvironmentVariableA(variable, buffer, size);
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
    return ::GetModuleFileNameA(static_cast<::HMODULE>(module), buffer, size);
}

}  // namespace native

}  // namespace platform
