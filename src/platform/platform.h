// The operating-system calls the program makes, under their Windows names.
//
// The program is written against these fifteen calls and nothing else.  On
// Windows each entry is the real call; on Linux it is our own code giving the
// same behaviour (platform_linux.cpp).  Every call goes through one table,
// `system_calls`, so that a test can replace any entry and put them all back
// with `restore_system_calls`: that is how failures the file system cannot
// produce on demand (a full disk, a failed close, a refused seek) are injected.
#pragma once

#include <cstdint>

namespace platform {

using HANDLE = void*;
using HMODULE = void*;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = int;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD FILE_TYPE_CHAR = 2;
constexpr DWORD FILE_TYPE_PIPE = 3;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// The error codes GetLastError reports and the program tells apart.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_NO_MORE_SEARCH_HANDLES = 113;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_NO_DATA = 232;
constexpr DWORD ERROR_INVALID_SHARENAME = 1215;

// One overridable entry: its name, the function in force and the original.
template <typename Signature>
struct SystemCall {
    const char* name;
    Signature* current;
    Signature* original;
};

struct SystemCallTable {
    SystemCall<HANDLE(DWORD which)> GetStdHandle;
    SystemCall<DWORD(HANDLE file)> GetFileType;
    SystemCall<BOOL(HANDLE console, void* buffer, DWORD to_read, DWORD* read, void* control)> ReadConsoleA;
    SystemCall<BOOL(HANDLE file, void* buffer, DWORD to_read, DWORD* read, void* overlapped)> ReadFile;
    SystemCall<BOOL(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void* overlapped)> WriteFile;
    SystemCall<HANDLE(const char* name, DWORD access, DWORD share, void* security, DWORD disposition,
                      DWORD attributes, HANDLE template_file)>
        CreateFileA;
    SystemCall<BOOL(const char* name)> DeleteFileA;
    SystemCall<BOOL(HANDLE object)> CloseHandle;
    SystemCall<DWORD(HANDLE file, LONG distance, LONG* distance_high, DWORD method)> SetFilePointer;
    SystemCall<BOOL(HANDLE file)> SetEndOfFile;
    SystemCall<DWORD(HANDLE file, DWORD* size_high)> GetFileSize;
    SystemCall<DWORD()> GetLastError;
    SystemCall<void(UINT status)> ExitProcess;
    SystemCall<HMODULE(const char* module_name)> GetModuleHandleA;
    SystemCall<DWORD(const char* variable, char* buffer, DWORD size)> GetEnvironmentVariableA;
};

extern SystemCallTable system_calls;

// Puts every entry back to its original.
void restore_system_calls();

inline HANDLE GetStdHandle(DWORD which) { return system_calls.GetStdHandle.current(which); }
inline DWORD GetFileType(HANDLE file) { return system_calls.GetFileType.current(file); }
inline BOOL ReadConsoleA(HANDLE console, void* buffer, DWORD to_read, DWORD* read, void* control) {
    return system_calls.ReadConsoleA.current(console, buffer, to_read, read, control);
}
inline BOOL ReadFile(HANDLE file, void* buffer, DWORD to_read, DWORD* read, void* overlapped) {
    return system_calls.ReadFile.current(file, buffer, to_read, read, overlapped);
}
inline BOOL WriteFile(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void* overlapped) {
    return system_calls.WriteFile.current(file, buffer, to_write, written, overlapped);
}
inline HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD disposition,
                          DWORD attributes, HANDLE template_file) {
    return system_calls.CreateFileA.current(name, access, share, security, disposition, attributes, template_file);
}
inline BOOL DeleteFileA(const char* name) { return system_calls.DeleteFileA.current(name); }
inline BOOL CloseHandle(HANDLE object) { return system_calls.CloseHandle.current(object); }
inline DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
    return system_calls.SetFilePointer.current(file, distance, distance_high, method);
}
inline BOOL SetEndOfFile(HANDLE file) { return system_calls.SetEndOfFile.current(file); }
inline DWORD GetFileSize(HANDLE file, DWORD* size_high) { return system_calls.GetFileSize.current(file, size_high); }
inline DWORD GetLastError() { return system_calls.GetLastError.current(); }
[[noreturn]] inline void ExitProcess(UINT status) {
    system_calls.ExitProcess.current(status);
    // An override that returns (a test's recorder) still ends the process.
    system_calls.ExitProcess.original(status);
    __builtin_unreachable();
}
inline HMODULE GetModuleHandleA(const char* module_name) { return system_calls.GetModuleHandleA.current(module_name); }
inline DWORD GetEnvironmentVariableA(const char* variable, char* buffer, DWORD size) {
    return system_calls.GetEnvironmentVariableA.current(variable, buffer, size);
}

}  // namespace platform
