// The platform calls on Linux, behaving as the program expects them to behave
// on Windows: handles for descriptors, Windows error codes, CR LF from the
// console, exclusive opens, backslashes and case-insensitive names, and a PATH
// list separated by semicolons.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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

// The directory part of a native path ("." when there is none), in `directory`.
void directory_of(const char* path, char* directory) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::strcpy(directory, ".");
    } else if (slash == path) {
        std::strcpy(directory, "/");
    } else {
        std::memcpy(directory, path, static_cast<std::size_t>(slash - path));
        directory[slash - path] = '\0';
    }
}

// A missing file is ERROR_FILE_NOT_FOUND, a missing directory on the way to
// it ERROR_PATH_NOT_FOUND, as Windows tells them apart.
DWORD error_for_missing(const char* path) {
    char directory[PATH_MAX];
    directory_of(path, directory);
    struct stat info;
    if (::stat(directory, &info) == 0 && S_ISDIR(info.st_mode)) return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

// Translates a Windows name into a native path: backslashes become slashes,
// and a last component that does not exist as written is matched without
// regard to case in its directory, as Windows file systems match names.
// Returns false for a name that cannot be a path; `exists` and `info` tell
// what the path names.
bool native_path(const char* name, char* path, bool& exists, struct stat& info) {
    std::size_t length = std::strlen(name);
    if (length == 0) {
        last_error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    if (length >= PATH_MAX) {
        last_error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    for (std::size_t i = 0; i <= length; ++i) path[i] = name[i] == '\\' ? '/' : name[i];

    exists = ::stat(path, &info) == 0;
    if (exists) return true;

    char directory[PATH_MAX];
    directory_of(path, directory);
    const char* slash = std::strrchr(path, '/');
    const char* base = slash == nullptr ? path : slash + 1;
    // The entries are read straight from the directory into the stack, with
    // no directory stream to allocate; the first match in listing order wins.
    int listing = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return true;
    alignas(dirent64) char entries[8192];
    bool matched = false;
    ssize_t size;
    while (!matched && (size = ::getdents64(listing, entries, sizeof entries)) > 0) {
        for (ssize_t offset = 0; offset < size && !matched;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            if (::strcasecmp(entry->d_name, base) != 0) continue;
            matched = true;
            std::size_t prefix = static_cast<std::size_t>(base - path);
            if (prefix + std::strlen(entry->d_name) < PATH_MAX) {
                std::strcpy(path + prefix, entry->d_name);
                exists = ::stat(path, &info) == 0;
            }
        }
    }
    ::close(listing);
    return true;
}

// The Windows read-only attribute binds every user, root included.
bool is_read_only(const struct stat& info) { return S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0; }

}  // namespace

namespace native {

HANDLE GetStdHandle(DWORD which) {
    int fd = which == STD_INPUT_HANDLE ? 0 : which == STD_OUTPUT_HANDLE ? 1 : which == STD_ERROR_HANDLE ? 2 : -1;
    if (fd < 0) {
        last_error = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    // The standard handles are fixed when the process starts, so the three
    // descriptors are checked once, together: poll marks a closed one POLLNVAL.
    // A closed one is a process without that handle.
    static HANDLE handles[3];
    static bool checked = false;
    if (!checked) {
        pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
        const bool polled = ::poll(standard, 3, 0) >= 0;
        for (int d = 0; d < 3; ++d) {
            // Should poll itself fail, each descriptor is asked on its own.
            const bool closed = polled ? (standard[d].revents & POLLNVAL) != 0 : ::fcntl(d, F_GETFD) == -1;
            handles[d] = closed ? nullptr : handle_for(d);
        }
        checked = true;
    }
    return handles[fd];
}

DWORD GetFileType(HANDLE file) {
    struct stat info;
    if (::fstat(descriptor_of(file), &info) != 0) {
        fail_errno();
        return FILE_TYPE_UNKNOWN;
    }
    // Terminals and /dev/null alike are character devices, as the console and NUL are.
    if (S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return FILE_TYPE_DISK;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

BOOL ReadConsoleA(HANDLE console, void* buffer, DWORD to_read, DWORD* read, void*) {
    int fd = descriptor_of(console);
    *read = 0;
    if (!::isatty(fd)) return fail(ERROR_INVALID_HANDLE);
    if (to_read < 2) return fail(ERROR_INVALID_PARAMETER);
    auto* bytes = static_cast<char*>(buffer);
    // The terminal ends a line with LF; the console delivers CR LF, so keep room for the CR.
    ssize_t count;
    do count = ::read(fd, bytes, to_read - 1);
    while (count < 0 && errno == EINTR);
    if (count < 0) return fail_errno();
    if (count > 0 && bytes[count - 1] == '\n') {
        bytes[count - 1] = '\r';
        bytes[count++] = '\n';
    }
    *read = static_cast<DWORD>(count);
    return 1;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD to_read, DWORD* read, void*) {
    ssize_t count;
    do count = ::read(descriptor_of(file), buffer, to_read);
    while (count < 0 && errno == EINTR);
    if (count < 0) {
        *read = 0;
        return fail_errno();
    }
    *read = static_cast<DWORD>(count);
    return 1;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void*) {
    // A reader that went away makes the write fail, as on Windows, instead of
    // ending the process with a signal.
    static bool broken_pipe_ignored = false;
    if (!broken_pipe_ignored) {
        ::signal(SIGPIPE, SIG_IGN);
        broken_pipe_ignored = true;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    // Pipes and terminals may take part of a write; Windows completes it or fails.
    while (done < to_write) {
        ssize_t count = ::write(descriptor_of(file), bytes + done, to_write - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            *written = done;
            return count == 0 ? fail(ERROR_DISK_FULL) : fail_errno();
        }
        done += static_cast<DWORD>(count);
    }
    *written = done;
    return 1;
}

HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void*, DWORD disposition, DWORD, HANDLE) {
    char path[PATH_MAX];
    bool exists = false;
    struct stat info;
    if (!native_path(name, path, exists, info)) return INVALID_HANDLE_VALUE;

    int flags = O_CLOEXEC;
    bool wants_write = (access & GENERIC_WRITE) != 0;
    if (wants_write && (access & GENERIC_READ) != 0) flags |= O_RDWR;
    else if (wants_write) flags |= O_WRONLY;
    else flags |= O_RDONLY;
    switch (disposition) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case OPEN_EXISTING: break;
        default: last_error = ERROR_INVALID_PARAMETER; return INVALID_HANDLE_VALUE;
    }

    if (wants_write && exists && is_read_only(info)) {
        last_error = disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }

    int fd = ::open(path, flags, 0666);
    if (fd < 0) {
        last_error = errno == ENOENT ? error_for_missing(path) : error_for_errno(errno);
        return INVALID_HANDLE_VALUE;
    }
    // Share mode 0 holds the file exclusively: another process's open or
    // delete of it fails with a sharing violation while we keep it.
    if (::flock(fd, (share == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        DWORD error = errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : error_for_errno(errno);
        ::close(fd);
        last_error = error;
        return INVALID_HANDLE_VALUE;
    }
    return handle_for(fd);
}

BOOL DeleteFileA(const char* name) {
    char path[PATH_MAX];
    bool exists = false;
    struct stat info;
    if (!native_path(name, path, exists, info)) return 0;
    if (!exists) return fail(error_for_missing(path));
    if (S_ISDIR(info.st_mode) || is_read_only(info)) return fail(ERROR_ACCESS_DENIED);
    // A file that some process holds open exclusively cannot be deleted.
    int probe = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe >= 0) {
        bool held = ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(probe);
        if (held) return fail(ERROR_SHARING_VIOLATION);
    }
    if (::unlink(path) != 0) return fail_errno();
    return 1;
}

BOOL CloseHandle(HANDLE object) {
    if (::close(descriptor_of(object)) != 0) return fail_errno();
    return 1;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
    off_t offset = distance_high == nullptr
                       ? static_cast<off_t>(distance)
                       : static_cast<off_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distance_high)) << 32) |
                                            static_cast<std::uint32_t>(distance));
    int whence = method == FILE_BEGIN ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(descriptor_of(file), offset, whence);
    if (position < 0) {
        fail_errno();
        return INVALID_SET_FILE_POINTER;
    }
    if (distance_high != nullptr) *distance_high = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    return static_cast<DWORD>(position);
}

BOOL SetEndOfFile(HANDLE file) {
    int fd = descriptor_of(file);
    off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(fd, position) != 0) return fail_errno();
    return 1;
}

DWORD GetFileSize(HANDLE file, DWORD* size_high) {
    struct stat info;
    if (::fstat(descriptor_of(file), &info) != 0) {
        fail_errno();
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<std::uint64_t>(info.st_size);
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

}  // namespace native

}  // namespace platform
