// The raw POSIX calls beneath the Linux platform layer, through one
// overridable table, as the Windows calls above it go through `system_calls`.
//
// Only platform_linux.cpp and its tests include this header; the rest of the
// program knows the Windows calls alone.  A test replaces an entry by name
// (raw_calls.read.current = ...) to make the kernel fail, take part of a
// write or interrupt a call where it cannot be made to on demand, and so
// reaches the layer's own branches: the retry on EINTR, the short-write loop,
// the sharing probe, the case-insensitive directory scan and the Windows
// error code each failure maps to.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <ctime>

#include "platform/platform.h"

namespace platform {

// Every raw call the layer makes, listed once.  Each row gives:
//   `retried` for a call that a signal can interrupt with EINTR, made again
//   until it is not (through its helper name_retrying), or `once`;
//   its result type, its name, its parameters, the arguments that pass them
//   on, and the result that reports its failure (errno tells which).
// The table, the originals, the restore, the names and the retrying helpers
// are all generated from this list.
//
// close is made once: Linux releases the descriptor even when close reports
// EINTR, and a second close could hit a descriptor opened since.  flock is
// only ever asked not to wait (LOCK_NB), so no signal can interrupt it.
#define NEWTON_POSIX_CALLS(X)                                                                                   \
    X(retried, int, open, (const char* path, int flags, mode_t mode), (path, flags, mode), -1)                  \
    X(retried, ssize_t, read, (int fd, void* buffer, size_t count), (fd, buffer, count), -1)                    \
    X(retried, ssize_t, write, (int fd, const void* buffer, size_t count), (fd, buffer, count), -1)             \
    X(retried, int, ftruncate, (int fd, off_t length), (fd, length), -1)                                        \
    X(once, int, close, (int fd), (fd), -1)                                                                     \
    X(once, int, fstat, (int fd, struct stat* info), (fd, info), -1)                                            \
    X(once, int, fchmod, (int fd, mode_t mode), (fd, mode), -1)                                                 \
    X(once, int, stat, (const char* path, struct stat* info), (path, info), -1)                                 \
    X(once, int, lstat, (const char* path, struct stat* info), (path, info), -1)                                \
    X(once, int, unlink, (const char* path), (path), -1)                                                        \
    X(once, ssize_t, readlink, (const char* path, char* buffer, size_t size), (path, buffer, size), -1)         \
    X(once, int, flock, (int fd, int operation), (fd, operation), -1)                                           \
    X(once, ssize_t, getdents64, (int fd, void* buffer, size_t size), (fd, buffer, size), -1)                   \
    X(once, off_t, lseek, (int fd, off_t offset, int whence), (fd, offset, whence), -1)                         \
    X(once, int, isatty, (int fd), (fd), 0)                                                                     \
    X(once, int, sigaction, (int number, const struct sigaction* action, struct sigaction* previous),            \
      (number, action, previous), -1)                                                                           \
    X(once, int, sigprocmask, (int how, const sigset_t* set, sigset_t* previous), (how, set, previous), -1)     \
    X(once, int, sigtimedwait, (const sigset_t* set, siginfo_t* info, const struct timespec* timeout),          \
      (set, info, timeout), -1)

// The raw calls by name, for tests that pick one: PosixCallId::read.
enum class PosixCallId {
#define NEWTON_POSIX_CALL_ID(kind, type, name, params, args, failed) name,
    NEWTON_POSIX_CALLS(NEWTON_POSIX_CALL_ID)
#undef NEWTON_POSIX_CALL_ID
        count
};
const char* posix_call_name(PosixCallId id);

struct PosixCallTable {
#define NEWTON_POSIX_CALL_ENTRY(kind, type, name, params, args, failed) SystemCall<type params> name;
    NEWTON_POSIX_CALLS(NEWTON_POSIX_CALL_ENTRY)
#undef NEWTON_POSIX_CALL_ENTRY
};

// Every raw call of the Linux layer goes through this table; a test replaces `current` entries.
extern PosixCallTable raw_calls;

// Puts every entry back to its original.
void restore_raw_calls();

// The one robust form of each interruptible call: read_retrying(...) is
// read(...) made again for as long as a signal interrupts it.
#define NEWTON_RETRYING_retried(type, name, params, args, failed) \
    inline type name##_retrying params {                          \
        type result;                                              \
        do result = raw_calls.name.current args;                  \
        while (result == (failed) && errno == EINTR);             \
        return result;                                            \
    }
#define NEWTON_RETRYING_once(type, name, params, args, failed)
#define NEWTON_RETRYING(kind, type, name, params, args, failed) NEWTON_RETRYING_##kind(type, name, params, args, failed)
NEWTON_POSIX_CALLS(NEWTON_RETRYING)
#undef NEWTON_RETRYING
#undef NEWTON_RETRYING_retried
#undef NEWTON_RETRYING_once

}  // namespace platform
