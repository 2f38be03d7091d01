// A standard input made of a test's bytes, installed over the platform call
// table: a disk file, a pipe or a console, delivering its bytes whole or in
// chunks, with an optional failing read call.  Every call the reader makes is
// counted so that tests can tell how much it read and that it wrote nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake_stdin {

enum class Kind { disk, pipe, terminal };

struct Feed {
    std::string bytes;
    Kind kind = Kind::disk;
    // Most bytes one read call delivers; 0: as many as asked for.  A console
    // delivers at most one line (up to and including LF) per call.
    std::size_t chunk = 0;
    int failing_call = 0;  // 1-based read call that fails; 0: none
    bool null_handle = false;
};

struct Calls {
    int reads = 0;                           // ReadFile and ReadConsoleA together
    int console_reads = 0;                   // ReadConsoleA
    int writes = 0;                          // WriteFile on any handle
    std::vector<platform::DWORD> requested;  // sizes asked for, one per read call
    bool foreign_handle = false;             // a read on a handle other than standard input's
    bool overlapped_or_control = false;      // a non-null last argument of a read
    std::size_t delivered = 0;               // bytes handed out so far
};

// Replaces GetStdHandle, GetFileType, ReadFile, ReadConsoleA, WriteFile and
// GetLastError; uninstall puts every call back.
void install(const Feed& feed);
void uninstall();
const Calls& calls();

std::string kind_name(Kind kind);

}  // namespace fake_stdin
