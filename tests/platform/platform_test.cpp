// The Linux platform layer gives the program the Windows behaviour it relies
// on; the fault injector fails chosen calls through the same table.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "doubles.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

// Each test runs in its own scratch working directory. TearDown puts back every replaced call, so
// an entry swapped by one test does not reach the next.
class Platform : public testing::Test {
protected:
    void TearDown() override { restore_system_calls(); }
    static void write(const fs::path& path, const std::string& bytes) { harness::write_file(path, bytes); }
    // share defaults to 0, which opens the file exclusively.
    static HANDLE open(const char* name, DWORD access, DWORD disposition, DWORD share = 0) {
        return CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // Runs `probe` in another process and returns its exit code.
    template <typename Probe>
    static int in_other_process(Probe probe) {
        // The child passes the probe's result as its exit code through _exit, so it ends without
        // running exit handlers. A child killed by a signal yields -1.
        pid_t pid = ::fork();
        if (pid == 0) ::_exit(probe());
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    harness::ScratchWorkingDirectory scratch_{"newton-platform"};
};

TEST_F(Platform, FileTypesFollowTheWindowsClasses) {
    write("file", "x");
    HANDLE file = open("file", GENERIC_READ, OPEN_EXISTING);
    // Our handles are descriptors plus one.  A device is never opened by
    // name (only regular files are), but reaches the layer as a standard handle.
    const int null_fd = ::open("/dev/null", O_RDONLY);
    // With this mapping, descriptor 0 becomes handle 1 and never the null handle.
    auto null_device = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(null_fd) + 1);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    auto pipe_handle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fds[0]) + 1);

    EXPECT_EQ(GetFileType(file), FILE_TYPE_DISK);
    // /dev/null is a character device, and a pipe end is classed as a pipe.
    EXPECT_EQ(GetFileType(null_device), FILE_TYPE_CHAR);
    EXPECT_EQ(GetFileType(pipe_handle), FILE_TYPE_PIPE);
    CloseHandle(file);
    ::close(null_fd);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(Platform, ClosedStandardDescriptorIsANullHandle) {
    // Done in a child process so that the test runner's own standard input stays open.
    int code = in_other_process([] {
        ::close(0);
        return GetStdHandle(STD_INPUT_HANDLE) == nullptr && GetStdHandle(STD_OUTPUT_HANDLE) != nullptr ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(Platform, ConsoleReadFailsAtOnceOffATerminal) {
    write("file", "12\n");
    HANDLE file = open("file", GENERIC_READ, OPEN_EXISTING);
    char buffer[80];
    DWORD read = 99;
    // A regular file is not a terminal, so the read fails without reading anything, and the count
    // is reset from 99 to 0.
    EXPECT_FALSE(ReadConsoleA(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(file);
}

TEST_F(Platform, ConsoleReadDeliversTheTypedLineWithCrLf) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Text written to the master side reaches the slave side as a typed line.
    ASSERT_EQ(::write(master, "2.5\n", 4), 4);
    auto console = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(slave) + 1);
    char buffer[80];
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleA(console, buffer, sizeof buffer, &read, nullptr));
    // The typed LF comes back as CR LF.
    EXPECT_EQ(std::string(buffer, read), "2.5\r\n");
    EXPECT_EQ(GetFileType(console), FILE_TYPE_CHAR);
    ::close(master);
    ::close(slave);
}

TEST_F(Platform, OpenFailuresCarryTheWindowsErrorCodes) {
    fs::create_directory("folder");
    write("present", "x");
    write("readonly", "x");
    // Read-only for owner, group and others.
    fs::permissions("readonly", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct Case {
        const char* name;
        DWORD access;
        DWORD disposition;
        DWORD error;
    };
    // The backslash acts as a separator, so "nowhere\\file" names a missing directory and gives a
    // path error. A directory opened as a file is refused with access denied, and an empty name
    // counts as a missing path.
    const Case cases[] = {
        {"missing", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"nowhere\\file", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"present", GENERIC_READ | GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
        {"folder", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        // The read-only attribute refuses writing to everyone, root included.
        {"readonly", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(c.name, c.access, c.disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Reading the read-only file is still allowed.
    HANDLE read_only = open("readonly", GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(read_only, INVALID_HANDLE_VALUE);
    CloseHandle(read_only);
}

TEST_F(Platform, NamesTakeBackslashesAndIgnoreCaseWhenNotFoundAsWritten) {
    fs::create_directory("Sub");
    write("Sub/QRTMS.EER", "messages");
    // "sub" differs in case from "Sub" in a component that is not the last one, so the open fails.
    HANDLE file = open("sub\\qrtms.eer", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
    // Only the last component is matched without case, as the message file search needs.
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    // The directory matches exactly, and "qrtms.eer" finds "QRTMS.EER" without case.
    file = open("Sub\\qrtms.eer", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[16];
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "messages");
    CloseHandle(file);
}

TEST_F(Platform, ExclusiveOpenRefusesOtherProcessesToOpenOrDelete) {
    // Opened with share 0, so the handle holds the file exclusively.
    HANDLE held = open("ITER.dat", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    int opened = in_other_process([this] {
        HANDLE second = open("ITER.dat", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
        return second == INVALID_HANDLE_VALUE ? static_cast<int>(GetLastError()) : 0;
    });
    // Deleting from another process is refused while the handle is open, and the file survives.
    int deleted = in_other_process([] { return DeleteFileA("ITER.dat") ? 0 : static_cast<int>(GetLastError()); });
    EXPECT_EQ(opened, static_cast<int>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(deleted, static_cast<int>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(fs::exists("ITER.dat"));
    CloseHandle(held);
    // Once the handle is closed, the delete goes through.
    EXPECT_TRUE(DeleteFileA("ITER.dat"));
    EXPECT_FALSE(fs::exists("ITER.dat"));
}

TEST_F(Platform, DeleteRefusesMissingAndReadOnlyFiles) {
    EXPECT_FALSE(DeleteFileA("missing"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    write("readonly", "x");
    // Only the owner may read, and no one may write.
    fs::permissions("readonly", fs::perms::owner_read);
    EXPECT_FALSE(DeleteFileA("readonly"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::exists("readonly"));
}

TEST_F(Platform, WriteToAPipeWithoutReaderFailsInsteadOfEndingTheProcess) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    auto writer = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fds[1]) + 1);
    DWORD written = 99;
    // By default a write to a pipe with no reader raises SIGPIPE. Here it only fails, with
    // ERROR_NO_DATA.
    EXPECT_FALSE(WriteFile(writer, "abc", 3, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
    ::close(fds[1]);
}

TEST_F(Platform, FullDiskIsReportedAsSuch) {
    // Every write to /dev/full fails because no space is left.
    const int full_fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full_fd, 0);
    auto full = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(full_fd) + 1);
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(full, "abc", 3, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    ::close(full_fd);
}

TEST_F(Platform, FileCanBePositionedMeasuredAndCut) {
    HANDLE file = open("data", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &written, nullptr));
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(GetFileSize(file, nullptr), 10u);
    // The returned value is the new position, 4, and SetEndOfFile cuts the file there.
    EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
    ASSERT_TRUE(SetEndOfFile(file));
    EXPECT_EQ(GetFileSize(file, nullptr), 4u);
    CloseHandle(file);
    // The cut is still in place on disk after the close.
    EXPECT_EQ(fs::file_size("data"), 4u);
}

TEST_F(Platform, PathIsListedWithSemicolons) {
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/usr/bin:/opt/newton", 1);
    char buffer[64];
    // "/usr/bin;/opt/newton" is 20 characters; the count leaves out the terminating null.
    EXPECT_EQ(GetEnvironmentVariableA("PATH", buffer, sizeof buffer), 20u);
    EXPECT_STREQ(buffer, "/usr/bin;/opt/newton");
    // A buffer too small is left alone; the answer is the room needed.
    char small[8] = "unset";
    // The 8-byte buffer cannot hold 21 bytes, so the answer of 21 counts the terminating null.
    EXPECT_EQ(GetEnvironmentVariableA("PATH", small, sizeof small), 21u);
    EXPECT_STREQ(small, "unset");
    ::unsetenv("PATH");
    // An unset variable returns 0 and sets ERROR_ENVVAR_NOT_FOUND.
    EXPECT_EQ(GetEnvironmentVariableA("PATH", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    ::setenv("PATH", saved.c_str(), 1);
}

TEST_F(Platform, EntriesCanBeReplacedAndAllRestoredAtOnce) {
    // Lambdas without captures convert to plain function pointers, so they can fill the table
    // entries.
    system_calls.GetFileSize.current = [](HANDLE, DWORD*) -> DWORD { return 42; };
    system_calls.DeleteFileA.current = [](const char*) -> BOOL { return 1; };
    EXPECT_EQ(GetFileSize(nullptr, nullptr), 42u);
    restore_system_calls();
    EXPECT_EQ(system_calls.GetFileSize.current, system_calls.GetFileSize.original);
    EXPECT_EQ(system_calls.DeleteFileA.current, system_calls.DeleteFileA.original);
    // The restored DeleteFileA fails on a missing file, unlike the replacement that always
    // returned 1.
    EXPECT_FALSE(DeleteFileA("missing"));
}

TEST_F(Platform, InjectorFailsTheNthCallOnceOrFromThenOn) {
    write("a", "x");
    using doubles::Call;
    {
        // Only the second CreateFileA fails, with ERROR_ACCESS_DENIED, and the third succeeds
        // again.
        doubles::FaultInjector injector{{Call::CreateFileA, 2, false, ERROR_ACCESS_DENIED}};
        HANDLE first = open("a", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
        HANDLE second = open("a", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        HANDLE third = open("a", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
        EXPECT_NE(first, INVALID_HANDLE_VALUE);
        EXPECT_EQ(second, INVALID_HANDLE_VALUE);
        EXPECT_NE(third, INVALID_HANDLE_VALUE);
        // The failed call is counted along with the two that succeeded.
        EXPECT_EQ(injector.calls(Call::CreateFileA), 3);
        CloseHandle(first);
        CloseHandle(third);
    }
    {
        // With the flag set, every DeleteFileA from the first one on fails, so the file is left in
        // place.
        doubles::FaultInjector injector{{Call::DeleteFileA, 1, true, ERROR_WRITE_PROTECT}};
        EXPECT_FALSE(DeleteFileA("a"));
        EXPECT_FALSE(DeleteFileA("a"));
        EXPECT_EQ(GetLastError(), ERROR_WRITE_PROTECT);
        EXPECT_TRUE(fs::exists("a"));
    }
    // Once the injector's scope ends, the real call runs and the delete succeeds.
    EXPECT_TRUE(DeleteFileA("a"));
}

TEST_F(Platform, InjectorShortWriteSucceedsWithFewerBytes) {
    HANDLE file = open("short", GENERIC_WRITE, OPEN_ALWAYS);
    {
        // The fifth value, 3, lets the first write succeed with only 3 of its bytes.
        doubles::FaultInjector injector{{doubles::Call::WriteFile, 1, false, 0, 3}};
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, "abcdef", 6, &written, nullptr));
        EXPECT_EQ(written, 3u);
        // The trace holds one entry for the one write made.
        EXPECT_EQ(injector.trace().size(), 1u);
    }
    CloseHandle(file);
    // Only the 3 reported bytes reached the file.
    EXPECT_EQ(fs::file_size("short"), 3u);
}

}  // namespace
