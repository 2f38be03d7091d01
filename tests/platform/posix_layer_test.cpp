// The Linux layer's own branches, reached through its raw call table: the
// retry on EINTR, the short-write loop and the cut-back of a failed write,
// the sharing probe and the standard descriptors, the case-insensitive
// directory scan, links, directories, names found free, the signals held
// around a write, the calls saved, and each raw failure's Windows error code.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "posix_calls.h"
#include "raw_faults.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using doubles::Raw;
using doubles::raw_name;
using doubles::RawFault;
using doubles::RawFaultInjector;

// Tests the Linux layer behind the Windows-style file calls (CreateFileA, ReadFile, WriteFile,
// DeleteFileA, GetStdHandle and others) by replacing entries of its raw call table through
// RawFaultInjector and counting the raw calls each operation makes. Helpers at the top open files,
// read and write whole strings, and run code in a forked child. A child reports its verdict
// through its exit code, because gtest expectations made inside a child never reach the parent.
// The PosixLayer fixture restores both call tables after each test, so an override set in one test
// does not carry into the next. Many tests run a table of cases in order over shared files, so a
// later case depends on what earlier ones left.
constexpr DWORD SHARED = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD READ_WRITE = GENERIC_READ | GENERIC_WRITE;

// Share defaults to 0, an exclusive open. Exclusive opens are the ones the sharing tests expect to
// make a flock call, and the ones that refuse a file another holder has.
HANDLE open(const char* name, DWORD access, DWORD disposition, DWORD share = 0) {
    return CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Our handles are descriptors plus one.
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1); }

// Makes one ReadFile of at most 256 bytes from the current position, which is enough for every
// file these tests read. The marker string tells a failed read apart from an empty one.
std::string read_all(HANDLE file) {
    char buffer[256];
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) return "<read failed>";
    return std::string(buffer, read);
}

// Returns true only when the call succeeded and reported every byte. A short count reported as
// success counts as failure here.
bool write_text(HANDLE file, const std::string& text) {
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// Uses symlink_status, so a link counts as present even when it leads nowhere. "<absent>" means
// nothing at all, not even a link, is at the path.
std::string contents(const fs::path& path) {
    return fs::exists(fs::symlink_status(path)) ? harness::read_file(path) : "<absent>";
}

// A pipe for the test's lifetime: the layer writes to its end as to a handle
// it never took, the test reads what arrived.
class Pipe {
public:
    // If pipe() fails, both ends become -1, so the later closes, reads and writes fail on a bad
    // descriptor instead of reaching some other open descriptor.
    Pipe() {
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~Pipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int writer() const { return fds_[1]; }
    // Gives the writer end as a layer handle, descriptor plus one, for a descriptor the layer
    // never opened itself.
    HANDLE writer_handle() const { return handle_of(fds_[1]); }
    // What the pipe holds, up to 64 bytes.
    std::string taken() const {
        char bytes[64];
        // This is a single blocking read. The writer end stays open in this object, so an empty
        // pipe would wait forever; it is only called where bytes were written.
        const ssize_t count = ::read(fds_[0], bytes, sizeof bytes);
        return count > 0 ? std::string(bytes, static_cast<std::size_t>(count)) : "";
    }

private:
    int fds_[2];
};

// Runs `child` in a forked process, which ends with its result as exit
// code; returns the wait status.
template <typename Child>
int in_child(Child child) {
    // The child ends through _exit, so it runs no destructors or exit handlers on its copy of the
    // test state.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(child());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Returns the raw wait status, so callers can tell a normal exit (exit_code) from death by a
    // signal (WIFSIGNALED, WTERMSIG).
    return status;
}

// Gives -1 for a child ended by a signal, which never equals the 0 the tests expect.
int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

class PosixLayer : public testing::Test {
protected:
    // Restores both tables after each test. This includes tests that assign raw_calls entries
    // directly instead of going through RawFaultInjector.
    void TearDown() override {
        restore_raw_calls();
        restore_system_calls();
    }
    static void write(const fs::path& path, const std::string& bytes) { harness::write_file(path, bytes); }

    harness::ScratchWorkingDirectory scratch_{"newton-posix"};
};

// ---------------------------------------------------------------------------
// EINTR and short writes.

TEST_F(PosixLayer, EachRetryingCallIsMadeAgainWhenInterrupted) {
    // Each case names the raw call whose first attempt fails with EINTR. Its operation on the
    // shared "data" handle succeeds only if the layer made the call again.
    struct Case {
        Raw call;
        bool (*operation)(HANDLE data);
    };
    const Case cases[] = {
        {Raw::open,
         [](HANDLE) {
             HANDLE file = open("data", GENERIC_READ, OPEN_EXISTING, SHARED);
             const bool opened = file != INVALID_HANDLE_VALUE;
             CloseHandle(file);
             return opened;
         }},
        {Raw::read, [](HANDLE data) { return read_all(data) == "0123456789"; }},
        {Raw::write, [](HANDLE data) { return write_text(data, "abc"); }},
        {Raw::ftruncate,
         [](HANDLE data) {
             // Seeks to 4, then cuts: the ten digits are cut back to 4 bytes, and the size
             // confirms it.
             return SetFilePointer(data, 4, nullptr, FILE_BEGIN) == 4 && SetEndOfFile(data) &&
                    GetFileSize(data, nullptr) == 4;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(raw_name(c.call));
        // The file is rewritten for each case because the write and cut cases change it, and the
        // read case expects all ten digits.
        write("data", "0123456789");
        // Opened before the injector, so its own raw open is neither faulted nor counted.
        HANDLE data = open("data", READ_WRITE, OPEN_EXISTING, SHARED);
        ASSERT_NE(data, INVALID_HANDLE_VALUE);
        {
            // Only the first call of c.call fails. The scope ends before CloseHandle, so the close
            // is not counted.
            RawFaultInjector injector{{c.call, 1, false, EINTR}};
            EXPECT_TRUE(c.operation(data));
            // Exactly two calls: the interrupted attempt and one retry, with no failure and no
            // further repeats.
            EXPECT_EQ(injector.calls(c.call), 2);
        }
        CloseHandle(data);
    }
}

TEST_F(PosixLayer, AWriteTakenInPartsIsCarriedOnUntilWhole) {
    const Pipe pipe;
    // Created new, so the file ends with exactly one copy of the seven bytes.
    HANDLE file = open("out", READ_WRITE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    struct Target {
        const char* what;
        HANDLE handle;
    };
    // The same seven bytes go to a regular file opened here and to a pipe the layer never opened,
    // so the short-write loop is checked for both kinds.
    for (const Target& target : {Target{"a file opened here", file}, Target{"a pipe", pipe.writer_handle()}}) {
        SCOPED_TRACE(target.what);
        // Each raw write takes at most 2 bytes, so 7 bytes go as 2+2+2+1. That is four calls, the
        // last taking the one byte left.
        RawFaultInjector injector{{Raw::write, 1, true, 0, 2}};
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(target.handle, "abcdefg", 7, &written, nullptr));
        EXPECT_EQ(written, 7u);
        EXPECT_EQ(injector.calls(Raw::write), 4);
    }
    CloseHandle(file);
    EXPECT_EQ(harness::read_file("out"), "abcdefg");
    EXPECT_EQ(pipe.taken(), "abcdefg");
}

TEST_F(PosixLayer, AFailedWriteToAFileOpenedHereLeavesNothingOfItself) {
    struct Case {
        const char* what;
        bool to_pipe;
        std::vector<RawFault> faults;  // beneath a first write that takes 3 bytes
        DWORD error;
        DWORD written;
        std::string left;  // the file's bytes, or the pipe's, afterwards
    };
    // The first raw write takes 3 of "abcdef" and the second fails. For a file, the layer cuts
    // back to the 6 bytes of "kept\r\n" and reports 0 written. If the cut-back's seek or ftruncate
    // fails, the 3 bytes stay and 3 is reported. The error is the write's own: ENOSPC, or a write
    // taking 0 bytes, becomes ERROR_DISK_FULL, and EIO becomes ERROR_GEN_FAILURE.
    const Case cases[] = {
        {"the disk fills", false, {{Raw::write, 2, false, ENOSPC}}, ERROR_DISK_FULL, 0, "kept\r\n"},
        {"a write takes nothing", false, {{Raw::write, 2, false, 0, 0}}, ERROR_DISK_FULL, 0, "kept\r\n"},
        {"the cut-back's seek fails", false, {{Raw::write, 2, false, EIO}, {Raw::lseek, 1, false, EIO}},
         ERROR_GEN_FAILURE, 3, "kept\r\nabc"},
        {"the cut-back fails", false, {{Raw::write, 2, false, ENOSPC}, {Raw::ftruncate, 1, false, EIO}},
         ERROR_DISK_FULL, 3, "kept\r\nabc"},
        // A pipe's reader has the bytes already: nothing can take them back.
        {"a pipe's reader goes away", true, {{Raw::write, 2, false, EPIPE}}, ERROR_NO_DATA, 3, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each case, because CREATE_NEW would fail on the file left by the previous
        // one.
        fs::remove("out");
        HANDLE file = open("out", READ_WRITE, CREATE_NEW);
        ASSERT_TRUE(write_text(file, "kept\r\n"));
        const Pipe pipe;
        {
            // The first raw write takes 3 bytes. Each case's faults then hit the second write, or
            // the lseek or ftruncate of the cut-back.
            RawFaultInjector injector{{Raw::write, 1, false, 0, 3}};
            for (const RawFault& fault : c.faults) injector.add(fault);
            // Starts at 99, so a count the layer never set would show.
            DWORD written = 99;
            EXPECT_FALSE(WriteFile(c.to_pipe ? pipe.writer_handle() : file, "abcdef", 6, &written, nullptr));
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(written, c.written);
        }
        EXPECT_EQ(c.to_pipe ? pipe.taken() : harness::read_file("out"), c.left);
        // The next write goes where the failed one started.
        if (!c.to_pipe && c.written == 0) {
            // After the cut-back the position is back at byte 6, so "next" follows "kept" with no
            // gap and no leftover "abc".
            EXPECT_TRUE(write_text(file, "next\r\n"));
            EXPECT_EQ(harness::read_file("out"), "kept\r\nnext\r\n");
        }
        CloseHandle(file);
    }
}

// ---------------------------------------------------------------------------
// Sharing.

TEST_F(PosixLayer, TheDeletesSharingProbeFindsAFileHeldByAnotherRun) {
    struct Case {
        const char* what;
        std::vector<RawFault> faults;
        bool deleted;
        int probe_locks;  // flock calls the probe made
    };
    // The delete first opens ITER.dat and asks flock for the lock without waiting. A lock already
    // held (EWOULDBLOCK) refuses the delete with ERROR_SHARING_VIOLATION and makes no unlink. A
    // failed open, a flock error other than a held lock, or a failed close of the probe lets the
    // unlink go ahead.
    const Case cases[] = {
        {"a file no one holds", {}, true, 1},
        {"a file another run holds", {{Raw::flock, 1, false, EWOULDBLOCK}}, false, 1},
        // What the probe cannot look at is left to the unlink.
        {"a file the probe cannot open", {{Raw::open, 1, false, EACCES}}, true, 0},
        {"a lock that cannot be asked for", {{Raw::flock, 1, false, ENOLCK}}, true, 1},
        {"a probe whose close fails", {{Raw::close, 1, false, EIO}}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("ITER.dat", "old\r\n");
        RawFaultInjector injector;
        for (const RawFault& fault : c.faults) injector.add(fault);
        EXPECT_EQ(DeleteFileA("ITER.dat") != 0, c.deleted);
        if (!c.deleted) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
        EXPECT_EQ(fs::exists("ITER.dat"), !c.deleted);
        // There is one raw open in every case, the probe's, whether or not it failed. flock is
        // asked only after that open succeeded.
        EXPECT_EQ(injector.calls(Raw::open), 1);
        EXPECT_EQ(injector.calls(Raw::flock), c.probe_locks);
        EXPECT_EQ(injector.calls(Raw::unlink), c.deleted ? 1 : 0);
    }
}

// The shell's redirection holds the file of a standard descriptor as another
// program holds a file on Windows.
TEST_F(PosixLayer, AStandardDescriptorsFileRefusesTheDeleteAndAnExclusiveOpen) {
    struct Operation {
        const char* what;
        bool (*run)();
        bool allowed;
        Raw never_made;  // refused before this call: the delete's probe open, an open's lock
    };
    // The delete and both exclusive opens must be refused with ERROR_SHARING_VIOLATION, while a
    // shared read-only open is allowed. None of them may reach unlink.
    const Operation operations[] = {
        {"delete", [] { return DeleteFileA("ITER.dat") != 0; }, false, Raw::open},
        {"exclusive open", [] { return open("ITER.dat", READ_WRITE, OPEN_ALWAYS) != INVALID_HANDLE_VALUE; }, false,
         Raw::flock},
        {"exclusive open replacing it",
         [] { return open("ITER.dat", READ_WRITE, CREATE_ALWAYS) != INVALID_HANDLE_VALUE; }, false, Raw::flock},
        {"shared open for reading",
         [] { return open("ITER.dat", GENERIC_READ, OPEN_EXISTING, SHARED) != INVALID_HANDLE_VALUE; }, true,
         Raw::unlink},
    };
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        for (const Operation& operation : operations) {
            SCOPED_TRACE(std::string(operation.what) + " of descriptor " + std::to_string(descriptor) + "'s file");
            write("ITER.dat", "2\r\n");
            // Runs in a child, so moving the file onto a standard descriptor leaves the test
            // process alone. Descriptor 0 gets the file read-only; 1 and 2 get it write-only in
            // append mode, as a shell redirection gives them.
            const int status = in_child([&] {
                ::dup2(::open("ITER.dat", descriptor == 0 ? O_RDONLY : O_WRONLY | O_APPEND), descriptor);
                RawFaultInjector injector;
                const bool done = operation.run();
                // Exit codes: 1 means allowed or refused against expectation, 2 means refused with
                // another error, 3 means the layer reached the probe open or the lock, or
                // unlinked.
                if (done != operation.allowed) return 1;
                if (!done && GetLastError() != ERROR_SHARING_VIOLATION) return 2;
                if (injector.calls(operation.never_made) + injector.calls(Raw::unlink) != 0) return 3;
                return 0;
            });
            EXPECT_EQ(exit_code(status), 0);
            // The bytes survive every operation, including the refused CREATE_ALWAYS, which must
            // not truncate first.
            EXPECT_EQ(contents("ITER.dat"), "2\r\n");
        }
    }
}

TEST_F(PosixLayer, AForkedChildLooksAtItsOwnStandardDescriptors) {
    write("ITER.dat", "2\r\n");
    // The parent has taken its own standard descriptors already.
    ASSERT_NE(GetStdHandle(STD_INPUT_HANDLE), INVALID_HANDLE_VALUE);
    // The child puts the file on descriptor 0 after the fork. The refusal shows the layer examines
    // the child's own descriptor 0 instead of reusing what the parent's GetStdHandle found.
    const int status = in_child([] {
        ::dup2(::open("ITER.dat", O_RDONLY), 0);
        return DeleteFileA("ITER.dat") == 0 && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1;
    });
    EXPECT_EQ(exit_code(status), 0);
    EXPECT_EQ(contents("ITER.dat"), "2\r\n");
}

TEST_F(PosixLayer, AFileIsCutForCreateAlwaysOnlyOnceItIsHeld) {
    // An exclusive open held by the parent. The child's CREATE_ALWAYS opens a new open file
    // description, so its own lock request conflicts with the parent's.
    HANDLE held = open("ITER.dat", READ_WRITE, OPEN_ALWAYS);
    ASSERT_TRUE(write_text(held, "held\r\n"));
    const int status = in_child([] {
        return open("ITER.dat", READ_WRITE, CREATE_ALWAYS) == INVALID_HANDLE_VALUE &&
                       GetLastError() == ERROR_SHARING_VIOLATION
                   ? 0
                   : 1;
    });
    EXPECT_EQ(exit_code(status), 0);
    // Still "held\r\n": the refused open truncated nothing before it was refused.
    EXPECT_EQ(contents("ITER.dat"), "held\r\n");
    CloseHandle(held);
    // Once the parent's handle is closed, CREATE_ALWAYS succeeds and truncates the file to 0
    // bytes.
    HANDLE replaced = open("ITER.dat", READ_WRITE, CREATE_ALWAYS);
    ASSERT_NE(replaced, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(replaced, nullptr), 0u);
    CloseHandle(replaced);
}

// ---------------------------------------------------------------------------
// Names.

TEST_F(PosixLayer, TheDirectoryScanTakesTheOneEntryThatMatchesInAnotherCase) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        const char* name;
        DWORD disposition;
        std::vector<RawFault> faults;
        DWORD error;         // 0: opened
        std::string opened;  // the bytes of the file opened
    };
    // 300 long names make a listing too big for one getdents64 read, so a match, and its twin, can
    // land in a later read than the first.
    std::map<std::string, std::string> long_listing;
    for (int i = 0; i < 300; ++i) long_listing["entry-of-a-long-listing-number-" + std::to_string(i)] = "";
    std::map<std::string, std::string> long_listing_with_match = long_listing;
    long_listing_with_match["Data.TXT"] = "one";
    std::map<std::string, std::string> long_listing_with_twins = long_listing_with_match;
    long_listing_with_twins["DATA.txt"] = "two";
    // The scan opens an entry only when exactly one entry matches the name ignoring case. With
    // none or with two, OPEN_EXISTING gives ERROR_FILE_NOT_FOUND, and OPEN_ALWAYS creates the name
    // as written. Failures of the path's directories or of the listing itself map to the codes
    // shown.
    const Case cases[] = {
        {"one entry", {{"Data.TXT", "one"}}, "data.txt", OPEN_EXISTING, {}, 0, "one"},
        {"one entry in a subdirectory", {{"Sub/Data.TXT", "one"}}, "Sub\\data.txt", OPEN_EXISTING, {}, 0, "one"},
        {"no entry", {{"other", "x"}}, "data.txt", OPEN_EXISTING, {}, ERROR_FILE_NOT_FOUND, ""},
        // Windows cannot hold both: neither is the file named.
        {"two entries", {{"Data.TXT", "one"}, {"DATA.txt", "two"}}, "data.txt", OPEN_EXISTING, {}, ERROR_FILE_NOT_FOUND,
         ""},
        {"two entries, and a new file made as written", {{"Data.TXT", "one"}, {"DATA.txt", "two"}}, "data.txt",
         OPEN_ALWAYS, {}, 0, ""},
        {"one entry past the first read of a long listing", long_listing_with_match, "data.txt", OPEN_EXISTING, {}, 0,
         "one"},
        {"two entries far apart in a long listing", long_listing_with_twins, "data.txt", OPEN_EXISTING, {},
         ERROR_FILE_NOT_FOUND, ""},
        {"no such directory", {}, "nowhere\\data.txt", OPEN_ALWAYS, {}, ERROR_PATH_NOT_FOUND, ""},
        {"a component that is a file", {{"file", "x"}}, "file\\data.txt", OPEN_EXISTING, {}, ERROR_PATH_NOT_FOUND, ""},
        // A directory that cannot be listed leaves the name as written.
        {"a directory that cannot be listed", {{"Data.TXT", "one"}}, "data.txt", OPEN_EXISTING,
         {{Raw::open, 1, false, EACCES}}, ERROR_FILE_NOT_FOUND, ""},
        {"no descriptor left for the listing", {{"Data.TXT", "one"}}, "data.txt", OPEN_EXISTING,
         {{Raw::open, 1, false, EMFILE}}, ERROR_TOO_MANY_OPEN_FILES, ""},
        {"a listing that fails part-way", {{"Data.TXT", "one"}}, "data.txt", OPEN_EXISTING,
         {{Raw::getdents64, 1, false, EIO}}, ERROR_GEN_FAILURE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its files in a scratch working directory of its own, so no other case's
        // entries take part in the scan.
        harness::ScratchWorkingDirectory directory{"newton-scan"};
        for (const auto& [name, bytes] : c.files) write(name, bytes);
        HANDLE file;
        int listing_reads;
        {
            RawFaultInjector injector;
            for (const RawFault& fault : c.faults) injector.add(fault);
            // All opens share, so no lock gets in the way and only the resolution of the name is
            // tested.
            file = open(c.name, READ_WRITE, c.disposition, SHARED);
            listing_reads = injector.calls(Raw::getdents64);
        }
        if (c.error != 0) {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.error);
        } else {
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(read_all(file), c.opened);
            CloseHandle(file);
        }
        // Only the long listings hold more than 100 files. At least three reads show the scan kept
        // reading past its first buffer.
        if (c.files.size() > 100) {
            EXPECT_GE(listing_reads, 3);
        }
        // Nothing else was touched.
        for (const auto& [name, bytes] : c.files) EXPECT_EQ(contents(name), bytes) << name;
    }
}

TEST_F(PosixLayer, ANameTheDeleteFoundFreeIsCreatedAsWrittenWithoutAScan) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> before;  // besides ITER.dat, none of which may change
        bool old_results;                           // ITER.dat itself, which the delete removes
    };
    const Case cases[] = {
        {"the old file removed", {}, true},
        {"no file of that name", {}, false},
        {"a case twin beside the old file", {{"iter.dat", "twin\r\n"}}, true},
        {"two case variants and no file of the name", {{"iter.dat", "twin\r\n"}, {"Iter.Dat", "other\r\n"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::ScratchWorkingDirectory directory{"newton-free"};
        for (const auto& [name, bytes] : c.before) write(name, bytes);
        if (c.old_results) write("ITER.dat", "old\r\n");
        // The delete succeeds only when ITER.dat itself exists. In the twin cases it removes no
        // case variant of the name.
        EXPECT_EQ(DeleteFileA("ITER.dat") != 0, c.old_results);
        HANDLE file;
        {
            // Right after the delete, the open makes one raw open and no stat, lstat or directory
            // read. The name is made exactly as written, even with iter.dat or Iter.Dat beside it.
            RawFaultInjector injector;
            file = open("ITER.dat", READ_WRITE, OPEN_ALWAYS);
            EXPECT_EQ(injector.calls(Raw::stat) + injector.calls(Raw::lstat) + injector.calls(Raw::getdents64), 0);
            EXPECT_EQ(injector.calls(Raw::open), 1);
        }
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(write_text(file, "new\r\n"));
        CloseHandle(file);
        // A regular file of that exact name, not one of the variants reached through it.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("ITER.dat")));
        EXPECT_EQ(contents("ITER.dat"), "new\r\n");
        for (const auto& [name, bytes] : c.before) EXPECT_EQ(contents(name), bytes) << name;
    }
}

TEST_F(PosixLayer, ANameFoundFreeCountsForTheNextOpenOnly) {
    // Made again by another process since the delete: opened as it is.
    write("ITER.dat", "old\r\n");
    ASSERT_TRUE(DeleteFileA("ITER.dat"));
    write("ITER.dat", "made again\r\n");
    // A file made again by another process after the delete is opened, not truncated, by
    // OPEN_ALWAYS, so its bytes come back whole.
    HANDLE file = open("ITER.dat", READ_WRITE, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_all(file), "made again\r\n");
    CloseHandle(file);

    // Another open in between: the name is looked up again, case twin and all.
    write("iter.dat", "twin\r\n");
    ASSERT_TRUE(DeleteFileA("ITER.dat"));
    // An open of another name between the delete and this open uses up what the delete learned.
    CloseHandle(open("other", READ_WRITE, OPEN_ALWAYS));
    RawFaultInjector injector;
    file = open("ITER.dat", GENERIC_READ, OPEN_EXISTING, SHARED);
    // Two stat calls show the name is looked up again. With ITER.dat gone, the scan finds the
    // single case twin iter.dat and opens it.
    EXPECT_EQ(injector.calls(Raw::stat), 2);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_all(file), "twin\r\n");
    CloseHandle(file);
}

TEST_F(PosixLayer, DeleteRemovesALinkItselfAndOpenReadsThroughOne) {
    fs::create_directory("elsewhere");
    write("elsewhere/target", "target\r\n");
    struct Case {
        const char* what;
        const char* leads_to;
    };
    // A dangling link, a link to a file and a link to a directory. The delete must remove each
    // link itself and nothing it points at.
    for (const Case& c : {Case{"a link that leads nowhere", "elsewhere/missing"},
                          Case{"a link to a file elsewhere", "elsewhere/target"},
                          Case{"a link to a directory", "elsewhere"}}) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.leads_to, "link");
        EXPECT_TRUE(DeleteFileA("link"));
        EXPECT_FALSE(fs::exists(fs::symlink_status("link")));
    }
    // The targets are untouched, and the dangling link's target was never made.
    EXPECT_EQ(contents("elsewhere/target"), "target\r\n");
    EXPECT_TRUE(fs::is_directory("elsewhere"));
    EXPECT_FALSE(fs::exists("elsewhere/missing"));

    fs::create_symlink("elsewhere/target", "link");
    // "LINK" reaches the entry "link" through the case-insensitive scan, and the read follows the
    // link to its target.
    HANDLE file = open("LINK", GENERIC_READ, OPEN_EXISTING, SHARED);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_all(file), "target\r\n");
    CloseHandle(file);
}

TEST_F(PosixLayer, ADirectoryIsNoFileForAnyAccessOrDisposition) {
    fs::create_directory("folder");
    // The exact and the other-case name each get all 24 combinations of access, disposition and
    // share. Every one is refused with ERROR_ACCESS_DENIED, and so is the delete.
    for (const char* name : {"folder", "FOLDER"}) {
        for (DWORD access : {GENERIC_READ, GENERIC_WRITE, READ_WRITE}) {
            for (DWORD disposition : {CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS}) {
                for (DWORD share : {0u, SHARED}) {
                    SCOPED_TRACE(std::string(name) + " access " + std::to_string(access) + " disposition " +
                                 std::to_string(disposition) + " share " + std::to_string(share));
                    EXPECT_EQ(open(name, access, disposition, share), INVALID_HANDLE_VALUE);
                    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
                }
            }
        }
        EXPECT_FALSE(DeleteFileA(name));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // None of the creating dispositions replaced the directory.
    EXPECT_TRUE(fs::is_directory("folder"));
}

// ---------------------------------------------------------------------------
// Each raw failure as the Windows error code it stands for.

struct Prepared {
    HANDLE present;     // "present", holding 0123456789, opened for reading and writing
    HANDLE console;  // a pseudo-terminal
    HANDLE unrecorded;  // a descriptor the layer never took
};

TEST_F(PosixLayer, EachRawFailureIsTheWindowsErrorItStandsFor) {
    struct Case {
        Raw call;
        int error;
        const char* operation;
        bool (*run)(const Prepared&);
        DWORD windows_error;
        // A row with a raw call, its errno, the operation and the expected Windows code; nth is 1
        // unless given.
        int nth = 1;  // the call that fails: a new name's directory scan opens the directory first
    };
    using P = const Prepared&;
    // An open of the existing file for reading and writing, a writing open like the results
    // file's.
    const auto open_existing = [](P) { return open("present", READ_WRITE, OPEN_EXISTING, SHARED) != INVALID_HANDLE_VALUE; };
    const auto read_existing = [](P) {
        return open("present", GENERIC_READ, OPEN_EXISTING, SHARED) != INVALID_HANDLE_VALUE;
    };
    const auto create = [](P) { return open("new", READ_WRITE, CREATE_NEW) != INVALID_HANDLE_VALUE; };
    // The file deleted is not the one held open: that one refuses the delete.
    const auto delete_loose = [](P) { return DeleteFileA("loose") != 0; };
    const auto read_present = [](P p) {
        char buffer[4];
        DWORD count = 0;
        return ReadFile(p.present, buffer, sizeof buffer, &count, nullptr) != 0;
    };
    const auto write_present = [](P p) { return write_text(p.present, "abc"); };
    const auto seek = [](P p) { return SetFilePointer(p.present, 3, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER; };
    const auto cut = [](P p) { return SetEndOfFile(p.present) != 0; };
    const auto size = [](P p) { return GetFileSize(p.present, nullptr) != INVALID_FILE_SIZE; };
    // Uses the spare descriptor the layer never took, so the type has to be looked up.
    const auto type = [](P p) { return GetFileType(p.unrecorded) != FILE_TYPE_UNKNOWN; };
    const auto close_spare = [](P p) { return CloseHandle(p.unrecorded) != 0; };
    const auto console_read = [](P p) {
        char buffer[8];
        DWORD count = 0;
        return ReadConsoleA(p.console, buffer, sizeof buffer, &count, nullptr) != 0;
    };
    // The same errno can map differently by operation. ENOENT on an existing name's open is
    // ERROR_FILE_NOT_FOUND, while on a new file's open (the second raw open, after the
    // directory's) it is ERROR_PATH_NOT_FOUND. ELOOP is ERROR_ACCESS_DENIED for an open that
    // writes but ERROR_GEN_FAILURE for a read.
    const Case cases[] = {
        {Raw::open, EACCES, "open", open_existing, ERROR_ACCESS_DENIED},
        {Raw::open, EROFS, "open", open_existing, ERROR_WRITE_PROTECT},
        {Raw::open, EMFILE, "open", open_existing, ERROR_TOO_MANY_OPEN_FILES},
        {Raw::open, ETXTBSY, "open", open_existing, ERROR_SHARING_VIOLATION},
        {Raw::open, ENOENT, "open", open_existing, ERROR_FILE_NOT_FOUND},
        {Raw::open, ENOENT, "create", create, ERROR_PATH_NOT_FOUND, 2},
        {Raw::open, ENOSPC, "create", create, ERROR_DISK_FULL, 2},
        {Raw::open, EEXIST, "create", create, ERROR_FILE_EXISTS, 2},
        {Raw::open, ENOMEM, "create", create, ERROR_NOT_ENOUGH_MEMORY, 2},
        // A link met by an open that writes, which never goes through one.
        {Raw::open, ELOOP, "open", open_existing, ERROR_ACCESS_DENIED},
        {Raw::open, ELOOP, "read", read_existing, ERROR_GEN_FAILURE},
        // The opened file's own look, as the name's was.
        {Raw::fstat, EIO, "open", open_existing, ERROR_GEN_FAILURE},
        {Raw::stat, EACCES, "read", read_existing, ERROR_ACCESS_DENIED},
        {Raw::stat, ENOTDIR, "read", read_existing, ERROR_PATH_NOT_FOUND},
        {Raw::stat, ENAMETOOLONG, "read", read_existing, ERROR_FILENAME_EXCED_RANGE},
        {Raw::stat, ELOOP, "read", read_existing, ERROR_GEN_FAILURE},
        {Raw::lstat, EACCES, "open", open_existing, ERROR_ACCESS_DENIED},
        {Raw::lstat, ENOTDIR, "open", open_existing, ERROR_PATH_NOT_FOUND},
        {Raw::fstat, EIO, "create", create, ERROR_GEN_FAILURE},
        // The working directory deleted: its listing is gone.
        {Raw::getdents64, ENOENT, "create", create, ERROR_PATH_NOT_FOUND},
        {Raw::flock, EWOULDBLOCK, "open", open_existing, ERROR_SHARING_VIOLATION},
        {Raw::flock, ENOLCK, "open", open_existing, ERROR_GEN_FAILURE},
        {Raw::lstat, EACCES, "delete", delete_loose, ERROR_ACCESS_DENIED},
        {Raw::lstat, ENOTDIR, "delete", delete_loose, ERROR_PATH_NOT_FOUND},
        {Raw::unlink, EACCES, "delete", delete_loose, ERROR_ACCESS_DENIED},
        {Raw::unlink, EPERM, "delete", delete_loose, ERROR_ACCESS_DENIED},
        {Raw::unlink, EROFS, "delete", delete_loose, ERROR_WRITE_PROTECT},
        {Raw::unlink, EBUSY, "delete", delete_loose, ERROR_SHARING_VIOLATION},
        {Raw::read, EIO, "read", read_present, ERROR_GEN_FAILURE},
        {Raw::read, EISDIR, "read", read_present, ERROR_ACCESS_DENIED},
        {Raw::write, ENOSPC, "write", write_present, ERROR_DISK_FULL},
        {Raw::write, EDQUOT, "write", write_present, ERROR_DISK_FULL},
        {Raw::write, EFBIG, "write", write_present, ERROR_DISK_FULL},
        {Raw::write, EPIPE, "write", write_present, ERROR_NO_DATA},
        {Raw::write, EBADF, "write", write_present, ERROR_INVALID_HANDLE},
        {Raw::lseek, EINVAL, "seek", seek, ERROR_INVALID_PARAMETER},
        {Raw::lseek, ESPIPE, "seek", seek, ERROR_INVALID_PARAMETER},
        {Raw::ftruncate, EIO, "cut", cut, ERROR_GEN_FAILURE},
        {Raw::ftruncate, EPERM, "cut", cut, ERROR_ACCESS_DENIED},
        {Raw::fstat, EBADF, "size", size, ERROR_INVALID_HANDLE},
        {Raw::fstat, EOVERFLOW, "size", size, ERROR_GEN_FAILURE},
        {Raw::fstat, EIO, "type", type, ERROR_GEN_FAILURE},
        {Raw::close, EIO, "close", close_spare, ERROR_GEN_FAILURE},
        {Raw::close, EBADF, "close", close_spare, ERROR_INVALID_HANDLE},
        {Raw::isatty, ENOTTY, "console read", console_read, ERROR_INVALID_HANDLE},
        {Raw::read, EIO, "console read", console_read, ERROR_GEN_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + ": " + raw_name(c.call) + " fails with " + std::to_string(c.error));
        // Each row starts from the same files and a new pseudo-terminal, since rows write to, cut
        // or close what they are given.
        write("present", "0123456789");
        write("loose", "x");
        fs::remove("new");
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // One line waits on the terminal, so a console read that reached the raw read would find
        // input.
        ASSERT_EQ(::write(master, "1\n", 2), 2);
        // A second descriptor on the terminal that the layer never opened, used by the type and
        // close rows.
        const int spare = ::dup(slave);
        // The present file is opened before the injector exists, so its own raw calls are neither
        // faulted nor counted.
        const Prepared prepared{open("present", READ_WRITE, OPEN_EXISTING, SHARED), handle_of(slave), handle_of(spare)};
        ASSERT_NE(prepared.present, INVALID_HANDLE_VALUE);
        {
            // Armed after the setup, so only the operation's own raw calls are counted, and the
            // nth of them fails.
            RawFaultInjector injector{{c.call, c.nth, false, c.error}};
            EXPECT_FALSE(c.run(prepared));
            EXPECT_EQ(GetLastError(), c.windows_error);
            // A failure that is no interruption is not asked again.
            EXPECT_EQ(injector.calls(c.call), c.nth);
        }
        CloseHandle(prepared.present);
        ::close(master);
        ::close(slave);
        ::close(spare);
    }
}

// ---------------------------------------------------------------------------
// Signals.

// The first write to the file takes half of its bytes, then the process is
// sent `pending_signal`; later writes fail when `later_writes_fail`.
int pending_signal = 0;
bool later_writes_fail = false;

// Replaces the raw write. Its first call writes half the bytes and sends pending_signal to its own
// process. Because the layer holds signals around a write to a file opened here, the signal stays
// pending while the layer finishes. signalled is static but only ever set in a forked child, so
// each case's child starts with it false.
ssize_t write_half_then_signal(int fd, const void* buffer, size_t count) {
    static bool signalled = false;
    if (signalled && later_writes_fail) {
        errno = ENOSPC;
        return -1;
    }
    if (signalled) return raw_calls.write.original(fd, buffer, count);
    signalled = true;
    // Half of count: of the 64 bytes in the two 32-byte lines, the first call writes 32, exactly
    // the first line.
    const ssize_t written = raw_calls.write.original(fd, buffer, count / 2);
    ::kill(::getpid(), pending_signal);
    return written;
}

TEST_F(PosixLayer, NoSignalEndsAWriteToAFileOpenedHerePartWay) {
    const std::string lines = " Interation  0 is 2.0000000000\r\n Interation  1 is 1.4285714286\r\n";
    struct Case {
        int signal;
        bool rest_fails;
        std::string left;
    };
    // Every signal ends the child, but only after the layer is done with the file. Without a
    // failure the file holds all 64 bytes. When the rest fails with ENOSPC, the first 32 are cut
    // back and the file is left empty.
    const Case cases[] = {
        {SIGINT, false, lines},  {SIGQUIT, false, lines}, {SIGTERM, false, lines}, {SIGHUP, false, lines},
        {SIGALRM, false, lines}, {SIGINT, true, ""},      {SIGTERM, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.rest_fails ? ", then the disk fills" : ""));
        fs::remove("ITER.dat");
        const int status = in_child([&] {
            // A zero core size, so SIGQUIT's default action leaves no core file behind.
            const struct rlimit no_core {};
            ::setrlimit(RLIMIT_CORE, &no_core);
            HANDLE file = open("ITER.dat", READ_WRITE, OPEN_ALWAYS);
            pending_signal = c.signal;
            later_writes_fail = c.rest_fails;
            // Set inside the child only, so the parent's table never changes.
            raw_calls.write.current = write_half_then_signal;
            DWORD written = 0;
            WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
            return 0;  // only reached were the signal lost
        });
        // The child must die by the signal it sent itself, not exit.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(contents("ITER.dat"), c.left);
    }
}

// Whatever descriptor the results file takes, and whether the write goes to
// it or to standard output redirected to a file: a failed write, never the
// end of the process.  A file opened here keeps none of the write; standard
// output keeps what it took, as a console write cannot be taken back.
TEST_F(PosixLayer, AWritePastTheFileSizeLimitFailsAsAFullDisk) {
    struct Case {
        const char* what;
        int descriptors_in_use;  // the lowest free descriptor when the file is opened
        bool to_standard_output;
        std::uintmax_t left;     // the file's size afterwards
    };
    const Case cases[] = {
        {"the results file on a low descriptor", 3, false, 0},
        {"the results file on descriptor 71", 71, false, 0},
        {"the results file on descriptor 300", 300, false, 0},
        {"standard output redirected to a file", 3, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("ITER.dat");
        const int status = in_child([&] {
            // Descriptors 3 up to descriptors_in_use minus 1 are filled with /dev/null copies, so
            // the results file takes descriptor descriptors_in_use. null_fd keeps its slot when it
            // lies in that range, and is closed when it would itself be the lowest free one, as
            // for 3.
            const int null_fd = ::open("/dev/null", O_RDONLY);
            for (int fd = 3; fd < c.descriptors_in_use; ++fd)
                if (fd != null_fd) ::dup2(null_fd, fd);
            if (c.descriptors_in_use <= null_fd) ::close(null_fd);
            HANDLE file;
            if (c.to_standard_output) {
                ::dup2(::open("ITER.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
                file = GetStdHandle(STD_OUTPUT_HANDLE);
            } else {
                file = open("ITER.dat", READ_WRITE, OPEN_ALWAYS);
                // Exit 2 if the layer's descriptor, handle minus one, landed below the one
                // intended.
                if (reinterpret_cast<std::intptr_t>(file) - 1 < c.descriptors_in_use) return 2;
            }
            // A 100-byte file size limit. Writing past it raises SIGXFSZ, whose default action
            // ends the process.
            const struct rlimit limit {100, 100};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // 624 bytes against a limit of 100: the first 100 fit and the rest fail.
            const std::string table(624, 'x');
            DWORD written = 99;
            const bool ok = WriteFile(file, table.data(), static_cast<DWORD>(table.size()), &written, nullptr);
            // written must be 0 for a file opened here, which is cut back, and 100 for standard
            // output, which keeps what it took.
            return !ok && GetLastError() == ERROR_DISK_FULL && written == c.left ? 0 : 1;
        });
        // An end by a signal here would mean SIGXFSZ reached the process.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // On disk, the file is 0 bytes after the cut-back, or 100 on standard output.
        EXPECT_EQ(fs::file_size("ITER.dat"), c.left);
    }
}

// ---------------------------------------------------------------------------
// What an open may meet instead of a regular file.

// Runs `open_it` in a child that an alarm ends if it waits; true when it
// was refused with ERROR_ACCESS_DENIED.
template <typename Open>
bool refused_without_waiting(Open open_it) {
    // alarm(5) ends the child with SIGALRM if the open blocks, as an open of a FIFO with no other
    // end would. The child then has not exited, and the result is false.
    const int status = in_child([&] {
        ::alarm(5);
        return open_it() == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    return exit_code(status) == 0;
}

TEST_F(PosixLayer, OnlyARegularFileIsOpenedAndNothingWaitsOnAFifo) {
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    fs::create_symlink("/dev/null", "device");
    fs::create_symlink("fifo", "link-to-fifo");
    // A FIFO, its name in another case, a link to /dev/null, and a link to the FIFO.
    for (const char* name : {"fifo", "FIFO", "device", "link-to-fifo"}) {
        SCOPED_TRACE(name);
        // As the message file is opened, and as the results file is.
        EXPECT_TRUE(refused_without_waiting([&] { return open(name, GENERIC_READ, OPEN_EXISTING, SHARED); }));
        // Refused for an exclusive open that creates when missing.
        EXPECT_TRUE(refused_without_waiting([&] { return open(name, READ_WRITE, OPEN_ALWAYS); }));
        EXPECT_TRUE(refused_without_waiting([&] { return open(name, GENERIC_WRITE, CREATE_ALWAYS); }));
    }
    // The refused opens left the FIFO where it was.
    EXPECT_TRUE(fs::is_fifo("fifo"));
}

TEST_F(PosixLayer, AFifoMadeBetweenTheDeleteAndTheOpenIsRefused) {
    write("ITER.dat", "old\r\n");
    // After the delete the name counts as free, and the next open skips the look at it, yet a FIFO
    // made there is still refused.
    ASSERT_TRUE(DeleteFileA("ITER.dat"));
    ASSERT_EQ(::mkfifo("ITER.dat", 0644), 0);
    EXPECT_TRUE(refused_without_waiting([] { return open("ITER.dat", READ_WRITE, OPEN_ALWAYS); }));
    // Made between the look at the name and the open: the opened file's own
    // look refuses it.
    fs::remove("ITER.dat");
    write("ITER.dat", "old\r\n");
    EXPECT_TRUE(refused_without_waiting([] {
        // Lets the real lstat see the regular file, then swaps in a FIFO before the open. Set in
        // the child, so the parent's table is untouched.
        raw_calls.lstat.current = [](const char* path, struct stat* info) {
            const int looked = raw_calls.lstat.original(path, info);
            ::unlink(path);
            ::mkfifo(path, 0644);
            return looked;
        };
        return open("ITER.dat", READ_WRITE, OPEN_ALWAYS);
    }));
    // The swap took place; the name is the FIFO the layer refused.
    EXPECT_TRUE(fs::is_fifo("ITER.dat"));
}

TEST_F(PosixLayer, AWriteNeverGoesThroughALink) {
    fs::create_directory("elsewhere");
    struct Case {
        const char* what;
        const char* leads_to;
    };
    for (const Case& c : {Case{"a link to a file elsewhere", "elsewhere/target"},
                          Case{"a link that leads nowhere", "elsewhere/missing"}}) {
        // Every disposition, for both links: an open that writes is refused with
        // ERROR_ACCESS_DENIED, the target keeps its bytes, and a missing target is not created.
        for (DWORD disposition : {OPEN_ALWAYS, CREATE_ALWAYS, OPEN_EXISTING, CREATE_NEW}) {
            SCOPED_TRACE(std::string(c.what) + ", disposition " + std::to_string(disposition));
            write("elsewhere/target", "target\r\n");
            fs::create_symlink(c.leads_to, "ITER.dat");
            EXPECT_EQ(open("ITER.dat", READ_WRITE, disposition), INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
            EXPECT_EQ(contents("elsewhere/target"), "target\r\n");
            EXPECT_FALSE(fs::exists("elsewhere/missing"));
            fs::remove("ITER.dat");
        }
    }
}

// A file opened where the process started with a standard descriptor
// closed stays apart from the standard handles: the descriptor is kept on
// /dev/null, and the standard handle is still none.
TEST_F(PosixLayer, AFileOpenedHereNeverTakesAStandardDescriptor) {
    struct Case {
        const char* what;
        std::vector<int> closed;
        bool old_results;           // the delete removes it and the open makes the name anew
        std::vector<RawFault> faults;
        DWORD error;                // 0: opened
    };
    const Case cases[] = {
        {"standard input closed, a new file", {0}, false, {}, 0},
        {"standard input closed, the name found free", {0}, true, {}, 0},
        {"all three closed, the name found free", {0, 1, 2}, true, {}, 0},
        {"standard error closed", {2}, false, {}, 0},
        // The open that lands on descriptor 0 is the first; /dev/null the second.
        {"no /dev/null to keep the descriptor on", {0}, false, {{Raw::open, 3, false, EMFILE}},
         ERROR_TOO_MANY_OPEN_FILES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("ITER.dat");
        if (c.old_results) write("ITER.dat", "old\r\n");
        const int status = in_child([&] {
            // Closed in the child, so a low standard descriptor is free for the next open to land
            // on.
            for (int fd : c.closed) ::close(fd);
            RawFaultInjector injector;
            for (const RawFault& fault : c.faults) injector.add(fault);
            // When ITER.dat exists, the delete runs first, so the open takes the path for a name
            // found free.
            if (c.old_results && !DeleteFileA("ITER.dat")) return 1;
            HANDLE file = open("ITER.dat", READ_WRITE, OPEN_ALWAYS);
            // An expected failure passes only with the case's error code.
            if (c.error != 0) return file == INVALID_HANDLE_VALUE && GetLastError() == c.error ? 0 : 2;
            // Handle minus one is the descriptor; 0 to 2 would mean the file took a standard
            // descriptor.
            if (file == INVALID_HANDLE_VALUE || reinterpret_cast<std::intptr_t>(file) - 1 <= 2) return 3;
            if (!write_text(file, "new\r\n")) return 4;
            const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
            for (int fd : c.closed) {
                struct stat info;
                // The closed standard handle must read as nullptr, and its descriptor must now be
                // a character device.
                if (GetStdHandle(standard[fd]) != nullptr) return 5;
                if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return 6;
            }
            return 0;
        });
        EXPECT_EQ(exit_code(status), 0);
        if (c.error == 0) {
            EXPECT_EQ(contents("ITER.dat"), "new\r\n");
        }
    }
}

// A file the program makes is replaceable by the next run whatever the
// umask: it has its owner's write permission.
TEST_F(PosixLayer, AFileMadeHereKeepsItsOwnersWritePermission) {
    // A umask that takes every write permission away, for the opens alone.
    struct Umask {
        // Saves the previous mask, and the destructor restores it when the scope closes.
        explicit Umask(mode_t mask) : saved(::umask(mask)) {}
        ~Umask() { ::umask(saved); }
        const mode_t saved;
    };
    struct Case {
        const char* what;
        bool old_results;
        std::vector<RawFault> faults;
        DWORD error;
    };
    const Case cases[] = {
        {"a name not there", false, {}, 0},
        {"the name found free", true, {}, 0},
        {"a permission that cannot be given", false, {{Raw::fchmod, 1, false, EPERM}}, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("ITER.dat");
        if (c.old_results) {
            write("ITER.dat", "old\r\n");
            ASSERT_TRUE(DeleteFileA("ITER.dat"));
        }
        HANDLE file;
        int permissions_given;
        {
            // 0222 strips every write bit from new files, so a plain create would leave ITER.dat
            // read-only.
            const Umask no_write(0222);
            RawFaultInjector injector;
            for (const RawFault& fault : c.faults) injector.add(fault);
            file = open("ITER.dat", READ_WRITE, OPEN_ALWAYS);
            permissions_given = injector.calls(Raw::fchmod);
        }
        if (c.error != 0) {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // One fchmod on the opened file gives the write permission back.
        EXPECT_EQ(permissions_given, 1);
        CloseHandle(file);
        // Exactly 0644: from 0666 the umask left 0444, and the layer added back only the owner's
        // write bit.
        EXPECT_EQ(fs::status("ITER.dat").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        // The next run deletes it and makes it again.
        EXPECT_TRUE(DeleteFileA("ITER.dat"));
    }
}

TEST_F(PosixLayer, ADeletedWorkingDirectoryIsAPathNotFound) {
    fs::create_directory("gone");
    fs::current_path("gone");
    // The process now stands in a directory that no longer exists. Each call below must report
    // ERROR_PATH_NOT_FOUND.
    fs::remove(fs::current_path());
    EXPECT_FALSE(DeleteFileA("ITER.dat"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(open("ITER.dat", READ_WRITE, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(open("qrtms.eer", GENERIC_READ, OPEN_EXISTING, SHARED), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // Back up into the directory that held "gone".
    fs::current_path("..");
}

// ---------------------------------------------------------------------------
// What the layer knows instead of asking again.

TEST_F(PosixLayer, CallsAreSavedWhereTheAnswerIsKnown) {
    const Pipe pipe;
    write("present", "0123456789");
    // Opened exclusively and held for every case. The cases run in order and carry the file's
    // position and size from one to the next.
    HANDLE file = open("present", READ_WRITE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    struct Case {
        const char* what;
        bool (*run)(HANDLE file, HANDLE pipe);
        std::map<Raw, int> calls;  // raw calls of these kinds it makes
    };
    // The file starts as 0123456789 at position 0. Writing abc gives abc3456789 at position 3, and
    // the cut leaves abc. A seek to 1 and a read give bc at position 3. Writing defgh makes
    // abcdefgh, size 8, and the seek to 5 and cut leave 5. A zero count means the layer answered
    // from what it recorded.
    const Case cases[] = {
        {"the type of a file opened here", [](HANDLE f, HANDLE) { return GetFileType(f) == FILE_TYPE_DISK; },
         {{Raw::fstat, 0}}},
        {"a seek to where the file is", [](HANDLE f, HANDLE) { return SetFilePointer(f, 0, nullptr, FILE_BEGIN) == 0; },
         {{Raw::lseek, 0}}},
        {"a write there, the signals held around it", [](HANDLE f, HANDLE) { return write_text(f, "abc"); },
         {{Raw::write, 1}, {Raw::sigprocmask, 2}, {Raw::lseek, 0}}},
        {"a seek to where the write left it",
         [](HANDLE f, HANDLE) { return SetFilePointer(f, 3, nullptr, FILE_BEGIN) == 3; }, {{Raw::lseek, 0}}},
        {"a cut there", [](HANDLE f, HANDLE) { return SetEndOfFile(f) != 0; }, {{Raw::lseek, 0}, {Raw::ftruncate, 1}}},
        {"a seek elsewhere", [](HANDLE f, HANDLE) { return SetFilePointer(f, 1, nullptr, FILE_BEGIN) == 1; },
         {{Raw::lseek, 1}}},
        {"a read moves the known position",
         [](HANDLE f, HANDLE) { return read_all(f) == "bc" && SetFilePointer(f, 3, nullptr, FILE_BEGIN) == 3; },
         {{Raw::lseek, 0}}},
        // Held exclusively, the file changes only through the layer, which
        // keeps its size from the look at the open on.
        {"the size of a file held exclusively, cut", [](HANDLE f, HANDLE) { return GetFileSize(f, nullptr) == 3; },
         {{Raw::fstat, 0}}},
        {"its size once a write made it longer",
         [](HANDLE f, HANDLE) { return write_text(f, "defgh") && GetFileSize(f, nullptr) == 8; }, {{Raw::fstat, 0}}},
        {"its size once cut again",
         [](HANDLE f, HANDLE) {
             return SetFilePointer(f, 5, nullptr, FILE_BEGIN) == 5 && SetEndOfFile(f) && GetFileSize(f, nullptr) == 5;
         },
         {{Raw::fstat, 0}}},
        {"a write to a pipe, no signal held", [](HANDLE, HANDLE p) { return write_text(p, "abc"); },
         {{Raw::sigprocmask, 0}}},
        {"the type of a descriptor never taken", [](HANDLE, HANDLE p) { return GetFileType(p) == FILE_TYPE_PIPE; },
         {{Raw::fstat, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawFaultInjector injector;
        EXPECT_TRUE(c.run(file, pipe.writer_handle()));
        // Only the listed kinds are checked; other raw calls may occur.
        for (const auto& [call, count] : c.calls) EXPECT_EQ(injector.calls(call), count) << raw_name(call);
    }
    CloseHandle(file);
}

TEST_F(PosixLayer, EveryFileHeldIsKnownHoweverMany) {
    std::vector<HANDLE> files;
    // Twenty files held at once, each created new and exclusive.
    for (int i = 0; i < 20; ++i) {
        files.push_back(open(("file-" + std::to_string(i)).c_str(), READ_WRITE, CREATE_NEW));
        ASSERT_NE(files.back(), INVALID_HANDLE_VALUE);
    }
    {
        RawFaultInjector injector;
        for (HANDLE file : files) {
            EXPECT_EQ(GetFileType(file), FILE_TYPE_DISK);
            EXPECT_TRUE(write_text(file, "line\r\n"));
            EXPECT_EQ(GetFileSize(file, nullptr), 6u);
        }
        // No fstat for any of the twenty: type and size come from what was recorded at each open.
        EXPECT_EQ(injector.calls(Raw::fstat), 0);
        // Each write held the signals, as for a file opened here.
        EXPECT_EQ(injector.calls(Raw::sigprocmask), 2 * 20);
    }
    for (HANDLE file : files) EXPECT_TRUE(CloseHandle(file));
    // A closed file's record serves the next.
    HANDLE again = open("file-0", GENERIC_READ, OPEN_EXISTING, SHARED);
    // The reopened file-0 shows the six bytes written earlier.
    EXPECT_EQ(read_all(again), "line\r\n");
    CloseHandle(again);
}

TEST_F(PosixLayer, TheStandardDescriptorsAreLookedAtOnce) {
    write("input", "2.0\r\n");
    const Pipe pipe;
    struct Case {
        const char* what;
        int input;   // descriptor put on standard input
        int output;  // and on standard output
        int terminal_tests;       // isatty calls of the console read
        bool writes_to_a_pipe;  // SIGPIPE set aside for a pipe, SIGXFSZ for a file
    };
    // Opened in the parent as the array is built and inherited by each child. The parent closes
    // them after its case, except the pipe's end, which Pipe closes.
    const Case cases[] = {
        {"a file in, a file out", ::open("input", O_RDONLY), ::open("out", O_WRONLY | O_CREAT, 0644), 0, false},
        {"the null device in, a pipe out", ::open("/dev/null", O_RDONLY), pipe.writer(), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = in_child([&] {
            ::dup2(c.input, 0);
            ::dup2(c.output, 1);
            RawFaultInjector injector;
            HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
            HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
            if (GetStdHandle(STD_ERROR_HANDLE) == nullptr || GetFileType(in) == FILE_TYPE_UNKNOWN ||
                GetFileType(out) == FILE_TYPE_UNKNOWN)
                return 1;
            // Three fstat calls for three standard handles: the two GetFileType calls reuse the
            // look already made.
            if (injector.calls(Raw::fstat) != 3) return 2;
            char line[8];
            DWORD count = 0;
            // Neither a file nor the null device is a console.
            if (ReadConsoleA(in, line, sizeof line, &count, nullptr) || GetLastError() != ERROR_INVALID_HANDLE) return 3;
            // A regular file is refused as a console with no isatty call, while /dev/null, a
            // character device, takes one.
            if (injector.calls(Raw::isatty) != c.terminal_tests) return 4;
            if (!write_text(out, "a") || !write_text(out, "b")) return 5;
            // One signal set aside, once at most (a process that did so
            // before the fork has it so still): SIGPIPE for a pipe, SIGXFSZ
            // for a file.
            if (injector.calls(Raw::sigaction) > 1) return 6;
            struct sigaction action {};
            ::sigaction(c.writes_to_a_pipe ? SIGPIPE : SIGXFSZ, nullptr, &action);
            // The signal that fits the output's kind is ignored in the child once both writes are
            // done.
            if (action.sa_handler != SIG_IGN) return 7;
            return 0;
        });
        EXPECT_EQ(exit_code(status), 0);
        ::close(c.input);
        if (c.output != pipe.writer()) ::close(c.output);
    }
}

TEST_F(PosixLayer, SignalCallsThatFailLeaveTheWriteWhole) {
    const Pipe pipe;
    HANDLE file = open("out", READ_WRITE, CREATE_NEW);
    struct Case {
        Raw call;
        HANDLE target;
    };
    // sigprocmask fails around the file write, and sigaction fails for the pipe write. In both
    // cases the write still goes through whole.
    for (const Case& c : {Case{Raw::sigprocmask, file}, Case{Raw::sigaction, pipe.writer_handle()}}) {
        SCOPED_TRACE(raw_name(c.call));
        const int status = in_child([&] {
            RawFaultInjector injector{{c.call, 1, true, EINVAL}};
            // Asked once at most: SIGPIPE may have been set aside before the fork.
            return write_text(c.target, "whole") && injector.calls(c.call) <= 1 ? 0 : 1;
        });
        EXPECT_EQ(exit_code(status), 0);
    }
    CloseHandle(file);
    // Each child's write reached the shared file and pipe: "whole" once in each.
    EXPECT_EQ(harness::read_file("out"), "whole");
    EXPECT_EQ(pipe.taken(), "whole");
}

// The program's own file name: the kernel's path, whole when it fits with
// its NUL; otherwise cut to the buffer, whose size is returned with
// ERROR_INSUFFICIENT_BUFFER; a failed readlink is 0 with its Windows code.
TEST_F(PosixLayer, TheProgramsFileNameIsWholeCutOrAbsent) {
    char name[4096];
    const DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::string(name, length), fs::read_symlink("/proc/self/exe").string());
    // The terminating NUL sits just past the returned length.
    EXPECT_EQ(name[length], '\0');

    char small[8];
    std::memset(small, 'x', sizeof small);
    // With 8 bytes the result is 8, the buffer size. small holds the path's first 7 characters and
    // a NUL, which the next check compares.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), std::string(name, sizeof small - 1));

    // Failing readlink with ENOENT gives 0 and ERROR_FILE_NOT_FOUND.
    RawFaultInjector injector{{Raw::readlink, 1, false, ENOENT}};
    EXPECT_EQ(GetModuleFileNameA(nullptr, name, sizeof name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PosixLayer, EntriesAreReplacedByNameAndAllRestoredAtOnce) {
    // Assigning the entry replaces unlink for every caller until the table is restored.
    raw_calls.unlink.current = [](const char*) {
        errno = EROFS;
        return -1;
    };
    write("file", "x");
    EXPECT_FALSE(DeleteFileA("file"));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_PROTECT);
    // One call puts each entry back to its original, as the comparison shows for unlink.
    restore_raw_calls();
    EXPECT_EQ(raw_calls.unlink.current, raw_calls.unlink.original);
    EXPECT_TRUE(DeleteFileA("file"));
    // Each call id also maps to its name.
    EXPECT_STREQ(posix_call_name(PosixCallId::getdents64), "getdents64");
}

}  // namespace
