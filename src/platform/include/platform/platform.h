// The operating-system calls the program makes, under their Windows names.
//
// The program is written against these fifteen calls and nothing else.  On
// Windows each original is the real call; on Linux it is our own code giving
// the same behaviour (platform_linux.cpp).  Every call goes through one table,
// `system_calls`, so that a test can replace any entry and put them all back
// with `restore_system_calls`: that is how failures the file system cannot
// produce on demand (a full disk, a failed close, a refused seek) are injected.
#pragma once

#include <cstdint>

namespace platform {

using HANDLE = void*;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = int;
using HMODULE = void*;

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
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_NO_DATA = 232;
constexpr DWORD ERROR_INVALID_SHARENAME = 1215;

// Every system call the program makes, listed once.  Each row gives:
//   how the call returns: `returns`, or `ends_process` for a call that never does;
//   its result type, its name, its parameters, the arguments that pass them on,
//   and the result that reports its failure (what a fault makes it return).
// The table, the wrappers below, the original tables of both systems, their
// restore and the test doubles' names are all generated from this list.
#define NEWTON_SYSTEM_CALLS(X)                                                                                   \
    X(returns, HANDLE, GetStdHandle, (DWORD which), (which), nullptr)                                             \
    X(returns, DWORD, GetFileType, (HANDLE file), (file), FILE_TYPE_UNKNOWN)                                       \
    X(returns, BOOL, ReadConsoleA, (HANDLE console, void* buffer, DWORD to_read, DWORD* read, void* control),     \
      (console, buffer, to_read, read, control), 0)                                                               \
    X(returns, BOOL, ReadFile, (HANDLE file, void* buffer, DWORD to_read, DWORD* read, void* overlapped),         \
      (file, buffer, to_read, read, overlapped), 0)                                                               \
    X(returns, BOOL, WriteFile,                                                                                    \
      (HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void* overlapped),                         \
      (file, buffer, to_write, written, overlapped), 0)                                                           \
    X(returns, HANDLE, CreateFileA,                                                                                \
      (const char* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD attributes,          \
       HANDLE template_file),                                                                                     \
      (name, access, share, security, disposition, attributes, template_file), INVALID_HANDLE_VALUE)              \
    X(returns, BOOL, DeleteFileA, (const char* name), (name), 0)                                                  \
    X(returns, BOOL, CloseHandle, (HANDLE object), (object), 0)                                                   \
    X(returns, DWORD, SetFilePointer, (HANDLE file, LONG distance, LONG* distance_high, DWORD method),            \
      (file, distance, distance_high, method), INVALID_SET_FILE_POINTER)                                          \
    X(returns, BOOL, SetEndOfFile, (HANDLE file), (file), 0)                                                      \
    X(returns, DWORD, GetFileSize, (HANDLE file, DWORD* size_high), (file, size_high), INVALID_FILE_SIZE)         \
    X(returns, DWORD, GetLastError, (), (), 0)                                                                    \
    X(ends_process, void, ExitProcess, (UINT status), (status), )                                                 \
    X(returns, DWORD, GetEnvironmentVariableA, (const char* variable, char* buffer, DWORD size),                  \
      (variable, buffer, size), 0)                                                                                \
    X(returns, DWORD, GetModuleFileNameA, (HMODULE module, char* buffer, DWORD size), (module, buffer, size), 0)

// The calls by name, for tests that pick one: SystemCallId::WriteFile.
enum class SystemCallId {
#define NEWTON_SYSTEM_CALL_ID(kind, type, name, params, args, failed) name,
    NEWTON_SYSTEM_CALLS(NEWTON_SYSTEM_CALL_ID)
#undef NEWTON_SYSTEM_CALL_ID
        count
};
const char* system_call_name(SystemCallId id);

// One overridable entry: the function in force and the system's own.
template <typename Signature>
struct SystemCall {
    Signature* current;
    Signature* original;
};

struct SystemCallTable {
#define NEWTON_SYSTEM_CALL_ENTRY(kind, type, name, params, args, failed) SystemCall<type params> name;
    NEWTON_SYSTEM_CALLS(NEWTON_SYSTEM_CALL_ENTRY)
#undef NEWTON_SYSTEM_CALL_ENTRY
};

// Every call goes through this table; a test replaces `current` entries.
extern SystemCallTable system_calls;

// Puts every entry back to its original.
void restore_system_calls();

// The system's own calls, defined once per system (platform_linux.cpp,
// platform_windows.cpp) under the names of the list.
namespace native {
#define NEWTON_NATIVE_CALL(kind, type, name, params, args, failed) type name params;
NEWTON_SYSTEM_CALLS(NEWTON_NATIVE_CALL)
#undef NEWTON_NATIVE_CALL
}  // namespace native

// The wrappers the program calls: platform::WriteFile(...) runs the entry in force.
#define NEWTON_WRAPPER_returns(type, name, params, args) \
    inline type name params { return system_calls.name.current args; }
// A call that ends the process still ends it when an override returns (a test's recorder).
#define NEWTON_WRAPPER_ends_process(type, name, params, args) \
    [[noreturn]] inline type name params {                    \
        system_calls.name.current args;                       \
        system_calls.name.original args;                      \
        __builtin_unreachable();                              \
    }
#define NEWTON_WRAPPER(kind, type, name, params, args, failed) NEWTON_WRAPPER_##kind(type, name, params, args)
NEWTON_SYSTEM_CALLS(NEWTON_WRAPPER)
#undef NEWTON_WRAPPER
#undef NEWTON_WRAPPER_returns
#undef NEWTON_WRAPPER_ends_process

}  // namespace platform
