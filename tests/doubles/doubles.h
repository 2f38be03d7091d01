// Test doubles over the platform's call table, for the unit tests, the
// whole-run harnesses and the fuzzers alike (no test framework here).
//
// Each double sits in the call table over the entries in force when it is
// made: it serves the calls it is for and hands every other call down to
// those entries, so doubles made one after another stack (a fault injector
// over a standard input feed, a write recorder over a fault injector).  When
// a double goes, the entries it replaced are put back; doubles go in the
// reverse order of their making.  At most one double of each kind exists at
// a time.  A test's own one-off double sits in the table the same way,
// through a Layer (layer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"
#include "layer.h"
#include "platform/platform.h"

namespace doubles {

// ---------------------------------------------------------------------------
// Handles the doubles make up.  None is a real descriptor's handle.

inline platform::HANDLE const STDIN_HANDLE = reinterpret_cast<platform::HANDLE>(std::uintptr_t{0x5105});
inline platform::HANDLE const STDOUT_HANDLE = reinterpret_cast<platform::HANDLE>(std::uintptr_t{0x5106});
// A results file that exists only in a WriteRecorder's records.
inline platform::HANDLE const FILE_HANDLE = reinterpret_cast<platform::HANDLE>(std::uintptr_t{0x2002});
// The first of the handles a FileServer gives its files.
inline platform::HANDLE const SERVED_FILE_HANDLE = reinterpret_cast<platform::HANDLE>(std::uintptr_t{0xEE1});

// ---------------------------------------------------------------------------
// Standard input made of a test's bytes: a disk file, a pipe or a console.
// Serves GetStdHandle for standard input, and GetFileType, ReadFile and
// ReadConsoleA on STDIN_HANDLE, and GetLastError after its own failures.

enum class InputKind { disk, pipe, console };
const char* input_kind_name(InputKind kind);

struct Feed {
    std::string bytes;
    InputKind kind = InputKind::disk;
    // Most bytes one read call delivers; 0: as many as asked for.  A console
    // delivers at most one line (up to and including LF) per call, to
    // ReadConsoleA and ReadFile alike; ReadConsoleA fails on anything else.
    std::size_t chunk = 0;
    int failing_call = 0;  // 1-based read call that fails; 0: none
    bool no_handle = false;  // the process has no standard input
};

// A read call the feed fails sets what GetLastError reports until the feed's
// next read.
struct FeedCalls {
    int reads = 0;                           // ReadFile and ReadConsoleA on standard input together
    int console_reads = 0;                   // ReadConsoleA on standard input
    std::vector<platform::DWORD> requested;  // sizes asked for, one per read call
    bool foreign_handle = false;             // a read call on another handle (handed down)
    bool overlapped_or_control = false;      // a non-null last argument of a read
    std::size_t delivered = 0;               // bytes handed out so far
};

class StdinFeed {
public:
    explicit StdinFeed(const Feed& feed);
    ~StdinFeed();
    StdinFeed(const StdinFeed&) = delete;
    StdinFeed& operator=(const StdinFeed&) = delete;

    const FeedCalls& calls() const;
};

// ---------------------------------------------------------------------------
// Writes recorded.  By default the recorder is the whole world of output:
// standard output is STDOUT_HANDLE, a console; every write is recorded and
// reaches nothing; FILE_HANDLE is a results file whose positioning, size and
// cut are recorded or reported as the test sets them (positionings of other
// handles are recorded and handed down).  Passing through, it records each
// write and hands it down, and serves nothing else.

struct WriteScript {
    bool pass_through = false;
    int failing_write = 0;   // 1-based WriteFile that fails; 0: none
    int short_write = -1;    // >= 0: that write succeeds with only this many bytes
    // Only when not passing through:
    bool positioning_fails = false;
    platform::DWORD file_size = 0;  // what GetFileSize reports
    bool size_fails = false;
};

struct WriteRecord {
    platform::HANDLE handle;
    std::string intended;  // the bytes the caller asked to write
    std::string written;   // the bytes that reached the handle
    bool ok;
};

struct Positioning {
    platform::HANDLE handle;
    platform::LONG offset;
};

class WriteRecorder {
public:
    explicit WriteRecorder(const WriteScript& script = {});
    ~WriteRecorder();
    WriteRecorder(const WriteRecorder&) = delete;
    WriteRecorder& operator=(const WriteRecorder&) = delete;

    // The script may be changed while the recorder is in place.
    WriteScript& script();
    // Forgets every record and takes a new script.
    void reset(const WriteScript& script = {});
    // Every WriteFile, failed ones too, in order.
    const std::vector<WriteRecord>& writes() const;
    // The writes that reached their handle (whole or short), in order.
    std::vector<WriteRecord> delivered() const;
    // Every byte written to `handle`, in order.
    std::string written_to(platform::HANDLE handle) const;
    // Every byte written, to any handle, in order.
    std::string written() const;
    const std::vector<Positioning>& positionings() const;
    // The offsets at which SetEndOfFile cut a file: the last positioning's.
    const std::vector<platform::LONG>& truncations() const;
};

// ---------------------------------------------------------------------------
// Environment variables with Windows' semantics: a value is copied when it
// fits with its NUL, and otherwise only the room it needs is returned; a
// missing variable is 0 (GetLastError is left to the entries below).  PATH
// is given as the program sees it, with ';' between directories.  The
// program's own file name (GetModuleFileNameA) is the one given, with the
// same semantics (cut to a buffer too small, whose size is returned); none
// given, the call fails, so that no search reaches the directory of the
// test's own binary.

class Environment {
public:
    explicit Environment(std::map<std::string, std::string> variables = {},
                         std::optional<std::string> program = std::nullopt);
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    int calls() const;          // GetEnvironmentVariableA
    int program_calls() const;  // GetModuleFileNameA
};

// ---------------------------------------------------------------------------
// Files served from memory by name, read only.  CreateFileA of a served name
// opens it (a handle from SERVED_FILE_HANDLE on); any other name fails (with
// GetLastError left to the entries below), or, passing through, is handed
// down.  ReadFile,
// SetFilePointer (from the start) and CloseHandle work on served handles.
// Every CreateFileA is recorded with its arguments.

struct OpenRecord {
    std::string name;
    platform::DWORD access, share, disposition, attributes;
    bool security_given, template_given;
};

class FileServer {
public:
    explicit FileServer(std::map<std::string, std::string> files, bool pass_through = false);
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    const std::vector<OpenRecord>& opens() const;
    // Served files still open.
    int open_handles() const;
};

// ---------------------------------------------------------------------------
// Faults: the nth call of one kind fails (once, or from then on) with a
// chosen GetLastError code, or a WriteFile is short.  Every call that passes
// the injector is counted and traced with the source line the program last
// recorded.

using Call = platform::SystemCallId;
inline const char* call_name(Call call) { return platform::system_call_name(call); }

// GetLastError after the failure; `part`: a WriteFile that writes only that
// many bytes and succeeds.
using Fault = FaultOf<Call, platform::DWORD, platform::ERROR_GEN_FAILURE>;

struct TracedCall {
    Call call;
    std::int32_t line;  // the program's last recorded source line; 0 before its first statement
};

class FaultInjector {
public:
    explicit FaultInjector(std::initializer_list<Fault> faults = {});
    ~FaultInjector();
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    void add(const Fault& fault);
    // Calls of that kind made since the injector was installed.
    int calls(Call call) const;
    // Every call made but GetLastError (part of the call before it) and
    // ExitProcess, in order.
    const std::vector<TracedCall>& trace() const;
};

// ---------------------------------------------------------------------------
// Every call table entry back to its original and each layer's state as
// the process starts, through the layer's own reset (run/run_state.h): for
// tests and fuzzers that run the program's pieces again in one process.
// Call it with no double in place.
void reset_run();

}  // namespace doubles
