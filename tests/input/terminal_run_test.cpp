// The built program on a real terminal (a pseudo-terminal): the prompt shows
// before anything is typed, empty lines are waited through without a word,
// the value is taken when Enter is pressed, and the end-of-run pause keeps the
// process alive until one more Enter.
//
// "Waiting for a line" is observed, not timed: the terminal's queue of
// complete input lines is empty and the process sits in a read of its
// standard input.  Every wait has a generous deadline that only catches hangs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto DEADLINE = std::chrono::seconds(30);

class TerminalRun {
public:
    TerminalRun() {
        std::string pattern = (fs::temp_directory_path() / "newton-tty-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        dir_ = pattern;
        fs::copy_file(harness::message_file_path(), dir_ / "QRTMS.EER");
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            ::dup2(slave_, 0);
            ::dup2(slave_, 1);
            ::dup2(slave_, 2);
            ::close(master_);
            ::close(slave_);
            if (::chdir(dir_.c_str()) != 0) ::_exit(125);
            std::string program = harness::newton_executable();
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    ~TerminalRun() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }

    bool started() const { return pid_ > 0; }
    const std::string& output() const { return output_; }
    const fs::path& dir() const { return dir_; }

    void type(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Collects output until `done` holds; false when the deadline passed first.
    bool wait(const std::function<bool()>& done) {
        const auto end = Clock::now() + DEADLINE;
        while (!done()) {
            if (Clock::now() > end) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) drain();
        }
        drain();
        return true;
    }

    bool wait_for_output(const std::string& text) {
        return wait([&] { return output_.find(text) != std::string::npos; });
    }

    // The process is alive, every complete line typed has been taken, and it
    // is blocked reading its standard input.
    bool wait_until_waiting_for_a_line() {
        return wait([&] { return alive() && queued_input() == 0 && reading_standard_input(); });
    }

    bool alive() {
        if (exited_) return false;
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return !exited_;
    }

    bool wait_for_exit(int& exit_status) {
        bool ok = wait([&] { return !alive(); });
        exit_status = exit_status_;
        return ok;
    }

private:
    void drain() {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<std::size_t>(n));
    }

    int queued_input() const {
        int count = -1;
        ::ioctl(slave_, FIONREAD, &count);
        return count;
    }

    bool reading_standard_input() const {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
        std::string text;
        std::getline(file, text);
        return text.rfind(std::to_string(SYS_read) + " 0x0 ", 0) == 0;
    }

    fs::path dir_;
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exit_status_ = -1;
    std::string output_;
};

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct Session {
    const char* name;
    std::vector<std::string> lines_before;  // typed and entered one by one before the last line
    std::string last_line;                  // typed, then Enter
    std::vector<std::string> expected;      // in the output once the pause shows
    int exit_status;
};

const Session sessions[] = {
    {"a value after empty and blank lines", {"", "   ", "\t"}, "2.5", {"Interation  0 is 2.5000000000 Abs Error"}, 0},
    {"a value at once", {}, "75E-2, 7", {"Interation  0 is 0.7500000000 Abs Error 0.2500000000"}, 0},
    {"junk after the value", {""}, "1.5x 7", {"Unexpected character", "RECORD=2,", "POSITION=4."}, 4},
};

TEST(TerminalInput, PromptWaitsForTheLineAndThePauseForEnter) {
    ASSERT_EQ(::access("/proc/self/syscall", R_OK), 0) << "needs /proc/<pid>/syscall to see a blocked read";
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.name);
        TerminalRun run;
        ASSERT_TRUE(run.started());

        // Nothing typed yet: the prompt is on the screen and the read waits.
        ASSERT_TRUE(run.wait_for_output("Input first interation: ")) << run.output();
        ASSERT_TRUE(run.wait_until_waiting_for_a_line()) << run.output();
        const std::size_t after_prompt = run.output().size();

        for (const std::string& line : s.lines_before) {
            run.type(line + "\r");
            ASSERT_TRUE(run.wait_until_waiting_for_a_line()) << run.output();
        }
        // Only the terminal's echo of the typed lines came back: no table, no
        // second prompt.
        const std::string between = run.output().substr(after_prompt);
        EXPECT_EQ(between.find_first_not_of(" \t\r\n"), std::string::npos) << between;
        EXPECT_EQ(count_of(run.output(), "Input first interation: "), 1u);

        // The value is typed but not entered: it is not read yet.
        run.type(s.last_line);
        ASSERT_TRUE(run.wait_for_output(s.last_line)) << run.output();
        ASSERT_TRUE(run.wait_until_waiting_for_a_line()) << run.output();
        EXPECT_EQ(run.output().find("Interation "), std::string::npos);

        run.type("\r");
        ASSERT_TRUE(run.wait_for_output("Press Enter to Continue.")) << run.output();
        for (const std::string& text : s.expected) EXPECT_NE(run.output().find(text), std::string::npos) << text;

        // The pause holds the process until Enter.
        ASSERT_TRUE(run.wait_until_waiting_for_a_line()) << run.output();
        EXPECT_TRUE(run.alive());
        run.type("\r");
        int exit_status = -1;
        ASSERT_TRUE(run.wait_for_exit(exit_status)) << run.output();
        EXPECT_EQ(exit_status, s.exit_status);
        EXPECT_TRUE(fs::exists(run.dir() / "ITER.dat"));
    }
}

// Ctrl-D at the start of the line ends the console's input: the read reports
// the end of file, and the pause still asks the terminal for its Enter.
TEST(TerminalInput, EndOfInputTypedAtThePrompt) {
    ASSERT_EQ(::access("/proc/self/syscall", R_OK), 0);
    TerminalRun run;
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for_output("Input first interation: ")) << run.output();
    ASSERT_TRUE(run.wait_until_waiting_for_a_line());
    run.type("\x04");
    ASSERT_TRUE(run.wait_for_output("Press Enter to Continue.")) << run.output();
    EXPECT_NE(run.output().find("End of file"), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("RECORD=1,"), std::string::npos) << run.output();
    ASSERT_TRUE(run.wait_until_waiting_for_a_line()) << run.output();
    run.type("\r");
    int exit_status = -1;
    ASSERT_TRUE(run.wait_for_exit(exit_status)) << run.output();
    EXPECT_EQ(exit_status, 4);
}

}  // namespace
