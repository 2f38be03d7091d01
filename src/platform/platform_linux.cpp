// The platform calls on Linux, behaving as the program expects them to behave
// on Windows: handles for descriptors, Windows error codes, CR LF from the
// console, exclusive opens, backslashes and case-insensitive names, and a PATH
// list separated by semicolons.  Every POSIX call goes through the raw table
// of posix_calls.h, so that tests reach each branch below.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "posix_calls.h"

namespace platform {
namespace {

DWORD last_error = 0;

// A handle is its descriptor plus one, so that descriptor 0 is not the null handle.
HANDLE handle_for(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1); }

int descriptor_of(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return -1;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle) - 1);
}

DWORD error_for_errno(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EROFS: return ERROR_WRITE_PROTECT;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return ERROR_DISK_FULL;
        case EWOULDBLOCK:
        case ETXTBSY:
        case EBUSY: return ERROR_SHARING_VIOLATION;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF: return ERROR_INVALID_HANDLE;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EPIPE: return ERROR_NO_DATA;
        case EINVAL:
        case ESPIPE: return ERROR_INVALID_PARAMETER;
        default: return ERROR_GEN_FAILURE;
    }
}

BOOL fail(DWORD error) {
    last_error = error;
    return 0;
}

BOOL fail_errno() { return fail(error_for_errno(errno)); }

HANDLE invalid(DWORD error) {
    last_error = error;
    return INVALID_HANDLE_VALUE;
}

// Terminals and /dev/null alike are character devices, as the console and NUL are.
DWORD type_of(mode_t mode) {
    if (S_ISCHR(mode)) return FILE_TYPE_CHAR;
    if (S_ISREG(mode) || S_ISBLK(mode)) return FILE_TYPE_DISK;
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

// ---------------------------------------------------------------------------
// What the layer knows of its descriptors without asking the kernel again.

// A descriptor the layer took: a standard one, or one CreateFileA opened.
struct Descriptor {
    int fd;            // -1: a free record
    DWORD type;        // from the stat made when the layer took it; FILE_TYPE_UNKNOWN: ask fstat
    bool opened_here;  // by CreateFileA: no other process shares its offset
    off_t position;    // opened_here: where the next read or write goes; -1 when not known
    // opened_here and held exclusively, which on Windows keeps every other
    // writer out: the file's size; -1 when not known.
    off_t size;
};

// The standard descriptors are fixed when the process starts, so they are
// looked at once: which are open, their types, and which regular files they are.
struct StandardDescriptors {
    bool taken;
    HANDLE handles[3];  // null for a closed descriptor: a process without that handle
    bool regular[3];    // a regular file, named by its device and inode below
    dev_t devices[3];
    ino_t inodes[3];
};

// A record no descriptor holds.
constexpr Descriptor FREE = {-1, FILE_TYPE_UNKNOWN, false, -1, -1};

// The program holds two files at most (the results file and the message
// file): room for more is made only when asked for.
constexpr int FIRST_FILE_RECORDS = 4;

struct Records {
    StandardDescriptors standard;
    Descriptor standard_records[3];
    // The files CreateFileA holds, whatever their descriptors: at first the
    // records below, then an allocation grown as needed; a closed file's
    // record is free for the next.
    Descriptor* files;
    int file_records;
};

Descriptor first_file_records[FIRST_FILE_RECORDS] = {FREE, FREE, FREE, FREE};
Records records{{}, {}, first_file_records, FIRST_FILE_RECORDS};

// A forked child shares its parent's offsets and may put other files on its
// standard descriptors: it starts with nothing known.  The file records it
// keeps, all free.
void forget_records() {
    Descriptor* const files = records.files;
    const int file_records = records.file_records;
    records = Records{};
    records.files = files;
    records.file_records = file_records;
    for (int i = 0; i < file_records; ++i) files[i] = FREE;
}

void watch_forks() {
    static bool watching = false;
    if (watching) return;
    watching = ::pthread_atfork(nullptr, nullptr, forget_records) == 0;
}

Descriptor* record_of(int fd) {
    if (fd < 0) return nullptr;
    if (fd <= STDERR_FILENO) return &records.standard_records[fd];
    for (int i = 0; i < records.file_records; ++i)
        if (records.files[i].fd == fd) return &records.files[i];
    return nullptr;
}

DWORD known_type(int fd) {
    const Descriptor* record = record_of(fd);
    return record != nullptr ? record->type : FILE_TYPE_UNKNOWN;
}

// The record of a descriptor CreateFileA opened, or null.
Descriptor* opened_here(int fd) {
    Descriptor* record = record_of(fd);
    return record != nullptr && record->opened_here ? record : nullptr;
}

// A free record for a file about to be opened, taken before the open so
// that no descriptor is ever left unrecorded; null when there is no memory
// for one.
Descriptor* free_file_record() {
    for (int i = 0; i < records.file_records; ++i)
        if (records.files[i].fd < 0) return &records.files[i];
    const int grown = 2 * records.file_records;
    auto* files = static_cast<Descriptor*>(std::malloc(sizeof(Descriptor) * grown));
    if (files == nullptr) return nullptr;
    std::memcpy(files, records.files, sizeof(Descriptor) * records.file_records);
    if (records.files != first_file_records) std::free(records.files);
    for (int i = records.file_records; i < grown; ++i) files[i] = FREE;
    Descriptor* const first_new = files + records.file_records;
    records.files = files;
    records.file_records = grown;
    return first_new;
}

const StandardDescriptors& standard_descriptors() {
    StandardDescriptors& standard = records.standard;
    if (standard.taken) return standard;
    for (int d = 0; d <= STDERR_FILENO; ++d) {
        struct stat info;
        if (raw_calls.fstat.current(d, &info) != 0) {
            // Closed is a process without that handle; a descriptor fstat
            // cannot describe is still there, of a type asked again later.
            standard.handles[d] = errno == EBADF ? nullptr : handle_for(d);
            continue;
        }
        standard.handles[d] = handle_for(d);
        standard.regular[d] = S_ISREG(info.st_mode);
        standard.devices[d] = info.st_dev;
        standard.inodes[d] = info.st_ino;
        watch_forks();
        records.standard_records[d] = {d, type_of(info.st_mode), false, -1, -1};
    }
    standard.taken = true;
    return standard;
}

// The shell's redirection holds a standard descriptor's file open as another
// program would on Windows, where that handle refuses an exclusive open and a
// delete of the file.
bool is_standard_file(const struct stat& info) {
    const StandardDescriptors& standard = standard_descriptors();
    for (int d = 0; d <= STDERR_FILENO; ++d)
        if (standard.regular[d] && standard.devices[d] == info.st_dev && standard.inodes[d] == info.st_ino) return true;
    return false;
}

// Every open the layer makes.  A descriptor it opens is never 0, 1 or 2:
// where the process started with a standard descriptor closed, a file
// opened there would pass for standard input or output.  Such a descriptor
// is kept on /dev/null, which stays open for the process, and the open made
// again; a file that open made is there now, and is opened again, not made
// again.  The standard descriptors are looked at first, so a closed one
// stays a process without that handle.
int open_robustly(const char* path, int flags, mode_t mode) {
    standard_descriptors();
    for (;;) {
        const int fd = open_retrying(path, flags, mode);
        if (fd < 0 || fd > STDERR_FILENO) return fd;
        raw_calls.close.current(fd);
        if (open_retrying("/dev/null", O_RDONLY, 0) < 0) return -1;
        flags &= ~(O_CREAT | O_EXCL);
    }
}

// ---------------------------------------------------------------------------
// Names.

// Translates a Windows name into a native path: backslashes become slashes.
// Returns false, with the error set, for a name that cannot be a path.
bool native_path(const char* name, char* path) {
    const std::size_t length = std::strlen(name);
    if (length == 0) return fail(ERROR_PATH_NOT_FOUND);
    if (length >= PATH_MAX) return fail(ERROR_FILENAME_EXCED_RANGE);
    for (std::size_t i = 0; i <= length; ++i) path[i] = name[i] == '\\' ? '/' : name[i];
    return true;
}

// The directory part of a native path whose last slash is `slash` (null for
// none), in `directory`: "." when there is none.
void directory_of(const char* path, const char* slash, char* directory) {
    if (slash == nullptr) {
        std::strcpy(directory, ".");
    } else if (slash == path) {
        std::strcpy(directory, "/");
    } else {
        std::memcpy(directory, path, static_cast<std::size_t>(slash - path));
        directory[slash - path] = '\0';
    }
}

enum class Match { one, none, failed };

// Windows matches names without regard to case.  Looks in the directory of
// `path` for the entry whose name matches its last component so, and puts
// that entry's name in its place.  Windows cannot hold two names that differ
// only in case; where a Linux directory does, none of them is the name the
// user gave, and none matches.  A directory that does not exist fails with
// ERROR_PATH_NOT_FOUND; one that cannot be listed leaves the name as written.
Match match_in_directory(char* path) {
    char* const slash = std::strrchr(path, '/');
    char* const base = slash == nullptr ? path : slash + 1;
    char directory[PATH_MAX];
    directory_of(path, slash, directory);
    // A directory that is not there, or no longer (the working directory
    // deleted: its listing fails with ENOENT), is a path not found.
    const auto directory_error = [](int error) { return error == ENOENT ? ERROR_PATH_NOT_FOUND : error_for_errno(error); };
    const int listing = open_robustly(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (listing < 0) {
        if (errno == EACCES) return Match::none;
        last_error = directory_error(errno);
        return Match::failed;
    }
    // The entries are read straight from the directory into the stack, with
    // no directory stream to allocate.
    alignas(dirent64) char entries[8192];
    char matched[sizeof(dirent64{}.d_name)];
    int matches = 0;
    // Names are ASCII-folded, as strcasecmp folds them in the C locale; most
    // entries differ in their first letter already, which is cheaper to ask.
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const char first = fold(*base);
    ssize_t size;
    while ((size = raw_calls.getdents64.current(listing, entries, sizeof entries)) > 0) {
        for (ssize_t offset = 0; offset < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            if (fold(entry->d_name[0]) != first || ::strcasecmp(entry->d_name, base) != 0) continue;
            if (++matches == 1) std::strcpy(matched, entry->d_name);
        }
    }
    const int listing_error = errno;
    raw_calls.close.current(listing);
    if (size < 0) {
        last_error = directory_error(listing_error);
        return Match::failed;
    }
    const auto prefix = static_cast<std::size_t>(base - path);
    if (matches != 1 || prefix + std::strlen(matched) >= PATH_MAX) return Match::none;
    std::strcpy(base, matched);
    return Match::one;
}

enum class Lookup { found, missing, failed };

// What a Windows name leads to: the path as written when it exists,
// otherwise the one entry of its directory that matches it without regard to
// case, whose path is put in `match`.  `path` is left naming the path looked
// at, `info` holding what `stat_call` (stat, which follows links, or lstat,
// which does not) says of it.
Lookup look_up(const char*& path, SystemCall<int(const char*, struct stat*)>& stat_call, char* match,
               struct stat& info) {
    if (stat_call.current(path, &info) == 0) return Lookup::found;
    if (errno != ENOENT) {
        last_error = error_for_errno(errno);
        return Lookup::failed;
    }
    std::strcpy(match, path);
    switch (match_in_directory(match)) {
        case Match::one: break;
        case Match::none: last_error = ERROR_FILE_NOT_FOUND; return Lookup::missing;
        case Match::failed: return Lookup::failed;
    }
    path = match;
    if (stat_call.current(path, &info) == 0) return Lookup::found;
    last_error = error_for_errno(errno);
    return errno == ENOENT ? Lookup::missing : Lookup::failed;
}

// The Windows read-only attribute binds every user, root included.
bool is_read_only(const struct stat& info) { return S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0; }

// Another run holds its results file with an exclusive flock: a probe that
// cannot take the same lock finds the file held.  A file the probe cannot
// open is left for the unlink to decide.
bool held_by_another_run(const char* path) {
    const int probe = open_robustly(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0);
    if (probe < 0) return false;
    const bool held = raw_calls.flock.current(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    raw_calls.close.current(probe);
    return held;
}

// The name DeleteFileA last found free of any file, as written: it removed
// the file, or no entry of the directory matched the name in any case.
// Kept until the next CreateFileA.
char name_found_free[PATH_MAX];

// Whether `path` is that name; either way the next CreateFileA starts afresh.
bool take_name_found_free(const char* path) {
    const bool same = name_found_free[0] != '\0' && std::strcmp(name_found_free, path) == 0;
    name_found_free[0] = '\0';
    return same;
}

// What an existing name leads to, judged before it is opened and again on
// what was opened, since the name may lead elsewhere in between: the error
// that refuses it, or 0.  Only a regular file is a file here, as a Windows
// directory holds files and directories only: a directory, a link (a write
// never goes through one: the file it leads to is not the file named), a
// FIFO, a socket or a device is refused, which also keeps an open from
// waiting on a FIFO.
DWORD refusal(const struct stat& info, bool wants_write, DWORD disposition, DWORD share) {
    if (!S_ISREG(info.st_mode)) return ERROR_ACCESS_DENIED;
    if (disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
    if (wants_write && is_read_only(info)) return ERROR_ACCESS_DENIED;
    if (share == 0 && is_standard_file(info)) return ERROR_SHARING_VIOLATION;
    return 0;
}

// Makes `path` anew as a regular file, never through a link, and opens it.
// A file the program makes is replaceable by the next run whatever the
// umask, as on Windows, where the program's own create never sets the
// read-only attribute: it gets its owner's write permission.  Returns the
// descriptor, or -1 with errno set.
int create_new(const char* path, int flags) {
    const int fd = open_robustly(path, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return fd;
    struct stat info;
    if (raw_calls.fstat.current(fd, &info) == 0 &&
        ((info.st_mode & S_IWUSR) != 0 || raw_calls.fchmod.current(fd, (info.st_mode & 07777) | S_IWUSR) == 0))
        return fd;
    const int error = errno;
    raw_calls.close.current(fd);
    errno = error;
    return -1;
}

// Share mode 0 holds the file exclusively: another process's open or delete
// of it fails with a sharing violation while we keep it.  `record` is the
// free record the file takes; `size`, the file's size as it was opened.
HANDLE hold(int fd, Descriptor& record, DWORD share, off_t size) {
    assert(fd > STDERR_FILENO && record.fd < 0);
    if (raw_calls.flock.current(fd, (share == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const DWORD error = errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : error_for_errno(errno);
        raw_calls.close.current(fd);
        return invalid(error);
    }
    watch_forks();
    record = {fd, FILE_TYPE_DISK, true, 0, share == 0 ? size : -1};
    return handle_for(fd);
}

// Opens the existing regular file `path` that the lookup described in `info`.
HANDLE open_existing(const char* path, const struct stat& info, int flags, DWORD access, DWORD disposition,
                     DWORD share, Descriptor& record) {
    const bool wants_write = (access & GENERIC_WRITE) != 0;
    if (const DWORD refused = refusal(info, wants_write, disposition, share)) return invalid(refused);
    const int fd = open_robustly(path, flags | O_NONBLOCK | (wants_write ? O_NOFOLLOW : 0), 0);
    if (fd < 0) {
        // Gone since it was looked at: not found, or, for a name to be made,
        // a directory to make it in gone; a link put in its place is refused.
        if (errno == ENOENT) return invalid(disposition == OPEN_EXISTING ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return invalid(errno == ELOOP && wants_write ? ERROR_ACCESS_DENIED : error_for_errno(errno));
    }
    struct stat opened;
    DWORD refused = raw_calls.fstat.current(fd, &opened) != 0 ? error_for_errno(errno)
                                                             : refusal(opened, wants_write, disposition, share);
    if (refused != 0) {
        raw_calls.close.current(fd);
        return invalid(refused);
    }
    const HANDLE handle = hold(fd, record, share, opened.st_size);
    // The file is cut only once it is held: a file that another run holds
    // keeps its bytes.
    if (handle != INVALID_HANDLE_VALUE && disposition == CREATE_ALWAYS) {
        if (ftruncate_retrying(fd, 0) != 0) {
            refused = error_for_errno(errno);
            record = FREE;
            raw_calls.close.current(fd);
            return invalid(refused);
        }
        if (record.size > 0) record.size = 0;
    }
    return handle;
}

// ---------------------------------------------------------------------------
// Signals.

// Sets a signal aside for good, once: `ignored` says whether it is.
void ignore_signal(int number, bool& ignored) {
    if (ignored) return;
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    ignored = raw_calls.sigaction.current(number, &action, nullptr) == 0;
}

// A reader that went away makes the write fail, as on Windows, instead of
// ending the process with SIGPIPE.  Only a pipe or a socket has a reader that
// can go away, so the signal is set aside before the first write to one (or
// to a handle of unknown type).  Out of line, so that the common write
// keeps no room for the signal action.
[[gnu::noinline]] void ignore_broken_pipes() {
    static bool ignored = false;
    ignore_signal(SIGPIPE, ignored);
}

// A write past the file size limit (RLIMIT_FSIZE) raises SIGXFSZ, which
// would end the process; on Windows it is a failed write.  Before the first
// write to a regular file the layer did not open (standard output
// redirected to a file), the signal is set aside, so that the write fails
// with EFBIG.  A file opened here holds its signals for each write instead
// (below), and takes this one back.
[[gnu::noinline]] void ignore_size_limit() {
    static bool ignored = false;
    ignore_signal(SIGXFSZ, ignored);
}

// A signal never breaks off a write to a regular file part-way, unless it
// ends the process: then the write stops between two pages and the process
// dies with part of the bytes written, before anything can cut them back.
// Held for the write and its cut-back, the signal (Ctrl-C's SIGINT, SIGQUIT,
// SIGTERM, SIGHUP, a stop) acts once the file holds all of the bytes or none.
// SIGKILL cannot be held.
bool hold_signals(sigset_t& previous) {
    sigset_t all;
    sigfillset(&all);
    return raw_calls.sigprocmask.current(SIG_BLOCK, &all, &previous) == 0;
}

void release_signals(const sigset_t& previous) { raw_calls.sigprocmask.current(SIG_SETMASK, &previous, nullptr); }

// A write past the file size limit (RLIMIT_FSIZE) raises SIGXFSZ, which
// would end the process; on Windows it is a failed write, so the held signal
// is taken back before the others are released.
void take_back_size_limit_signal() {
    sigset_t size_limit;
    sigemptyset(&size_limit);
    sigaddset(&size_limit, SIGXFSZ);
    const struct timespec now {};
    raw_calls.sigtimedwait.current(&size_limit, nullptr, &now);
}

// Writes all of `count` bytes unless the descriptor fails; pipes and
// terminals may take part of a write, Windows completes it or fails.
// Returns the bytes written and, when it fails, the errno (0 for a write
// that took nothing, as a full disk does).
DWORD write_all(int fd, const char* bytes, DWORD count, int& error) {
    DWORD done = 0;
    while (done < count) {
        const ssize_t written = write_retrying(fd, bytes + done, count - done);
        if (written <= 0) {
            error = written == 0 ? 0 : errno;
            return done;
        }
        done += static_cast<DWORD>(written);
    }
    return done;
}

BOOL write_failed(int error) { return fail(error == 0 ? ERROR_DISK_FULL : error_for_errno(error)); }

// A write to a file this layer opened leaves all of its bytes or none, as a
// Windows write does: what a failed write left is cut off again, with the
// signals held so that none ends the process in between.  Out of line, so
// that a console write keeps no room for the signal sets.
[[gnu::noinline]] BOOL write_whole_or_none(int fd, Descriptor& file, const char* bytes, DWORD count,
                                           DWORD* written) {
    sigset_t previous;
    const bool held = hold_signals(previous);
    int error = 0;
    DWORD done = write_all(fd, bytes, count, error);
    if (file.position >= 0) file.position += done;
    // A write past the end makes the file longer.
    if (file.size >= 0) file.size = file.position >= 0 ? std::max(file.size, file.position) : -1;
    const bool failed = done < count;
    if (failed && done > 0) {
        const off_t start = raw_calls.lseek.current(fd, -static_cast<off_t>(done), SEEK_CUR);
        file.position = start;
        if (start >= 0 && ftruncate_retrying(fd, start) == 0) {
            done = 0;
            if (file.size >= 0) file.size = start;
        } else {
            file.size = -1;
        }
    }
    if (failed && held && error == EFBIG) take_back_size_limit_signal();
    if (held) release_signals(previous);
    *written = done;
    return failed ? write_failed(error) : 1;
}

}  // namespace

namespace native {

HANDLE GetStdHandle(DWORD which) {
    const int fd = which == STD_INPUT_HANDLE    ? 0
                   : which == STD_OUTPUT_HANDLE ? 1
                   : which == STD_ERROR_HANDLE  ? 2
                                                : -1;
    if (fd < 0) return invalid(ERROR_INVALID_PARAMETER);
    return standard_descriptors().handles[fd];
}

DWORD GetFileType(HANDLE file) {
    const int fd = descriptor_of(file);
    if (const DWORD type = known_type(fd); type != FILE_TYPE_UNKNOWN) return type;
    struct stat info;
    if (raw_calls.fstat.current(fd, &info) != 0) {
        fail_errno();
        return FILE_TYPE_UNKNOWN;
    }
    return type_of(info.st_mode);
}

BOOL ReadConsoleA(HANDLE console, void* buffer, DWORD to_read, DWORD* read, void*) {
    const int fd = descriptor_of(console);
    *read = 0;
    // A handle known to be no character device is no console; a character
    // device may still be the null device, which only the terminal test tells.
    const DWORD type = known_type(fd);
    if ((type != FILE_TYPE_UNKNOWN && type != FILE_TYPE_CHAR) || !raw_calls.isatty.current(fd))
        return fail(ERROR_INVALID_HANDLE);
    if (to_read < 2) return fail(ERROR_INVALID_PARAMETER);
    auto* bytes = static_cast<char*>(buffer);
    // The terminal ends a line with LF; the console delivers CR LF, so keep room for the CR.
    ssize_t count = read_retrying(fd, bytes, to_read - 1);
    if (count < 0) return fail_errno();
    if (count > 0 && bytes[count - 1] == '\n') {
        bytes[count - 1] = '\r';
        bytes[count++] = '\n';
    }
    *read = static_cast<DWORD>(count);
    return 1;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD to_read, DWORD* read, void*) {
    const int fd = descriptor_of(file);
    const ssize_t count = read_retrying(fd, buffer, to_read);
    if (count < 0) {
        *read = 0;
        return fail_errno();
    }
    if (Descriptor* opened = opened_here(fd); opened != nullptr && opened->position >= 0) opened->position += count;
    *read = static_cast<DWORD>(count);
    return 1;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void*) {
    const int fd = descriptor_of(file);
    const auto* bytes = static_cast<const char*>(buffer);
    // A character device takes the bytes as they come; a file opened here
    // takes them whole or not at all; anything else may be a pipe.
    switch (known_type(fd)) {
        case FILE_TYPE_CHAR: break;
        case FILE_TYPE_DISK:
            if (Descriptor* opened = opened_here(fd)) return write_whole_or_none(fd, *opened, bytes, to_write, written);
            ignore_size_limit();
            break;
        default: ignore_broken_pipes(); break;
    }
    int error = 0;
    *written = write_all(fd, bytes, to_write, error);
    return *written < to_write ? write_failed(error) : 1;
}

HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void*, DWORD disposition, DWORD, HANDLE) {
    const bool wants_write = (access & GENERIC_WRITE) != 0;
    int flags = O_CLOEXEC;
    if (wants_write && (access & GENERIC_READ) != 0) flags |= O_RDWR;
    else if (wants_write) flags |= O_WRONLY;
    else flags |= O_RDONLY;
    if (disposition != CREATE_NEW && disposition != CREATE_ALWAYS && disposition != OPEN_EXISTING &&
        disposition != OPEN_ALWAYS)
        return invalid(ERROR_INVALID_PARAMETER);
    const bool may_make = disposition != OPEN_EXISTING;
    char path[PATH_MAX];
    if (!native_path(name, path)) return INVALID_HANDLE_VALUE;
    Descriptor* const record = free_file_record();
    if (record == nullptr) return invalid(ERROR_NOT_ENOUGH_MEMORY);

    // A name the delete just found free, as it is on Windows once deleted,
    // is made anew as written, with no second look and no directory scan.
    // So a link the delete removed is not followed, and a file that differs
    // from the name only in case (possible only on Linux) is a file the user
    // did not name: it is never replaced.  A name the lookup finds missing
    // is made the same way.
    bool make_new = take_name_found_free(path) && may_make;
    // Twice at most: a name made by another process since it was found
    // free is looked up as any existing name.
    for (int look = 0; look < 2; ++look) {
        if (make_new) {
            const int fd = create_new(path, flags);
            if (fd >= 0) return hold(fd, *record, share, 0);
            if (errno != EEXIST || disposition == CREATE_NEW)
                return invalid(errno == ENOENT ? ERROR_PATH_NOT_FOUND : error_for_errno(errno));
        }
        // An open that may write looks at the name itself, never through a link.
        const char* found = path;
        char match[PATH_MAX];
        struct stat info;
        switch (look_up(found, wants_write ? raw_calls.lstat : raw_calls.stat, match, info)) {
            case Lookup::failed: return INVALID_HANDLE_VALUE;
            case Lookup::found: return open_existing(found, info, flags, access, disposition, share, *record);
            case Lookup::missing:
                if (!may_make) return INVALID_HANDLE_VALUE;
                make_new = true;
                break;
        }
    }
    return invalid(ERROR_SHARING_VIOLATION);
}

BOOL DeleteFileA(const char* name) {
    char path[PATH_MAX];
    if (!native_path(name, path)) return 0;
    const char* found = path;
    char match[PATH_MAX];
    struct stat info;
    // The name itself is looked at: a link is deleted, not what it leads to,
    // and a link that leads nowhere still exists.
    switch (look_up(found, raw_calls.lstat, match, info)) {
        case Lookup::found: break;
        case Lookup::missing: std::strcpy(name_found_free, path); return 0;
        case Lookup::failed: return 0;
    }
    if (S_ISDIR(info.st_mode) || is_read_only(info)) return fail(ERROR_ACCESS_DENIED);
    if (S_ISREG(info.st_mode) && (is_standard_file(info) || held_by_another_run(found)))
        return fail(ERROR_SHARING_VIOLATION);
    if (raw_calls.unlink.current(found) != 0) return fail_errno();
    std::strcpy(name_found_free, path);
    return 1;
}

BOOL CloseHandle(HANDLE object) {
    const int fd = descriptor_of(object);
    if (Descriptor* record = record_of(fd)) *record = FREE;
    if (raw_calls.close.current(fd) != 0) return fail_errno();
    return 1;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
    const int fd = descriptor_of(file);
    const off_t offset =
        distance_high == nullptr
            ? static_cast<off_t>(distance)
            : static_cast<off_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distance_high)) << 32) |
                                 static_cast<std::uint32_t>(distance));
    Descriptor* opened = opened_here(fd);
    off_t position;
    // A file this layer opened is where its last read, write or seek left
    // it: a seek to there asks nothing of the kernel.
    if (opened != nullptr && opened->position >= 0 && method == FILE_BEGIN && offset == opened->position) {
        position = offset;
    } else {
        const int whence = method == FILE_BEGIN ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
        position = raw_calls.lseek.current(fd, offset, whence);
        if (position < 0) {
            fail_errno();
            return INVALID_SET_FILE_POINTER;
        }
        if (opened != nullptr) opened->position = position;
    }
    if (distance_high != nullptr) *distance_high = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    return static_cast<DWORD>(position);
}

BOOL SetEndOfFile(HANDLE file) {
    const int fd = descriptor_of(file);
    Descriptor* opened = opened_here(fd);
    const off_t position = opened != nullptr && opened->position >= 0 ? opened->position
                                                                      : raw_calls.lseek.current(fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate_retrying(fd, position) != 0) return fail_errno();
    if (opened != nullptr && opened->size >= 0) opened->size = position;
    return 1;
}

DWORD GetFileSize(HANDLE file, DWORD* size_high) {
    const int fd = descriptor_of(file);
    off_t known = -1;
    if (const Descriptor* opened = opened_here(fd)) known = opened->size;
    struct stat info;
    if (known < 0) {
        if (raw_calls.fstat.current(fd, &info) != 0) {
            fail_errno();
            return INVALID_FILE_SIZE;
        }
        known = info.st_size;
    }
    auto size = static_cast<std::uint64_t>(known);
    if (size_high != nullptr) *size_high = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

DWORD GetLastError() { return last_error; }

void ExitProcess(UINT status) { ::_exit(static_cast<int>(status)); }

DWORD GetEnvironmentVariableA(const char* variable, char* buffer, DWORD size) {
    const char* value = std::getenv(variable);
    if (value == nullptr) return fail(ERROR_ENVVAR_NOT_FOUND);
    std::size_t length = std::strlen(value);
    // Windows reports the room needed, NUL included, and leaves a short buffer alone.
    if (length >= size) return static_cast<DWORD>(length + 1);
    // PATH lists its directories with ';' on Windows.
    bool is_path = std::strcmp(variable, "PATH") == 0;
    for (std::size_t i = 0; i <= length; ++i) buffer[i] = is_path && value[i] == ':' ? ';' : value[i];
    return static_cast<DWORD>(length);
}

// The process has one module, the program, whatever handle names it.  Its
// name is the kernel's path, with slashes, which every call here takes as a
// name; only the Linux build asks for it.
DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
    const ssize_t length = raw_calls.readlink.current("/proc/self/exe", buffer, size);
    if (length < 0) return fail_errno();
    // A name that does not fit with its NUL is cut to fit, and the whole buffer reported.
    if (static_cast<DWORD>(length) >= size) {
        buffer[size - 1] = '\0';
        last_error = ERROR_INSUFFICIENT_BUFFER;
        return size;
    }
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}

}  // namespace native

}  // namespace platform
