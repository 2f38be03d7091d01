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
    X(ERROR_INVALID_SHARENAME)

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

HANDLE windows_get_std_handle(DWORD which) { return ::GetStdHandle(which); }

DWORD windows_get_file_type(HANDLE file) { return ::GetFileType(file); }

BOOL windows_read_console(HANDLE console, void* buffer, DWORD to_read, DWORD* read, void* control) {
    ::DWORD count = 0;
    BOOL const ok = ::ReadConsoleA(console, buffer, to_read, place_for(read, count), control);
    copy_back(read, count);
    return ok;
}

BOOL windows_read_file(HANDLE file, void* buffer, DWORD to_read, DWORD* read, void* overlapped) {
    ::DWORD count = 0;
    BOOL const ok = ::ReadFile(file, buffer, to_read, place_for(read, count), static_cast<::LPOVERLAPPED>(overlapped));
    copy_back(read, count);
    return ok;
}

BOOL windows_write_file(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void* overlapped) {
    ::DWORD count = 0;
    BOOL const ok =
        ::WriteFile(file, buffer, to_write, place_for(written, count), static_cast<::LPOVERLAPPED>(overlapped));
    copy_back(written, count);
    return ok;
}

HANDLE windows_create_file(const char* name, DWORD access, DWORD share, void* security, DWORD disposition,
                           DWORD attributes, HANDLE template_file) {
    return ::CreateFileA(name, access, share, static_cast<::LPSECURITY_ATTRIBUTES>(security), disposition,
                         attributes, template_file);
}

BOOL windows_delete_file(const char* name) { return ::DeleteFileA(name); }

BOOL windows_close_handle(HANDLE object) { return ::CloseHandle(object); }

DWORD windows_set_file_pointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
    // The high part is read as well as written.
    ::LONG high = distance_high != nullptr ? *distance_high : 0;
    DWORD const low = ::SetFilePointer(file, distance, place_for(distance_high, high), method);
    copy_back(distance_high, high);
    return low;
}

BOOL windows_set_end_of_file(HANDLE file) { return ::SetEndOfFile(file); }

DWORD windows_get_file_size(HANDLE file, DWORD* size_high) {
    ::DWORD high = 0;
    DWORD const low = ::GetFileSize(file, place_for(size_high, high));
    copy_back(size_high, high);
    return low;
}

DWORD windows_get_last_error() { return ::GetLastError(); }

void windows_exit_process(UINT status) { ::ExitProcess(status); }

HMODULE windows_get_module_handle(const char* module_name) { return ::GetModuleHandleA(module_name); }

DWORD windows_get_environment_variable(const char* variable, char* buffer, DWORD size) {
    return ::GetEnvironmentVariableA(variable, buffer, size);
}

constexpr SystemCallTable original_system_calls = {
    {"GetStdHandle", windows_get_std_handle, windows_get_std_handle},
    {"GetFileType", windows_get_file_type, windows_get_file_type},
    {"ReadConsoleA", windows_read_console, windows_read_console},
    {"ReadFile", windows_read_file, windows_read_file},
    {"WriteFile", windows_write_file, windows_write_file},
    {"CreateFileA", windows_create_file, windows_create_file},
    {"DeleteFileA", windows_delete_file, windows_delete_file},
    {"CloseHandle", windows_close_handle, windows_close_handle},
    {"SetFilePointer", windows_set_file_pointer, windows_set_file_pointer},
    {"SetEndOfFile", windows_set_end_of_file, windows_set_end_of_file},
    {"GetFileSize", windows_get_file_size, windows_get_file_size},
    {"GetLastError", windows_get_last_error, windows_get_last_error},
    {"ExitProcess", windows_exit_process, windows_exit_process},
    {"GetModuleHandleA", windows_get_module_handle, windows_get_module_handle},
    {"GetEnvironmentVariableA", windows_get_environment_variable, windows_get_environment_variable},
};

}  // namespace

// Constant-initialised, so the table is complete before any code runs.
SystemCallTable system_calls = original_system_calls;

void restore_system_calls() { system_calls = original_system_calls; }

}  // namespace platform
