// The program on a console.  With a pseudo-terminal as its standard streams,
// Wine gives newton.exe a real Windows console: the read is a ReadConsoleA
// that returns when Enter is pressed, and the console echoes what is typed.
// The console draws its text with terminal escape sequences of its own, so
// what is checked is the text a user sees, not the bytes.
//
// "Waiting" is observed through the console: once its first read starts it
// takes the terminal over (no echo, no line editing by the terminal), and
// from then on it echoes a key only while a read is in progress.  Every wait
// has a generous deadline that only catches hangs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/cases.h"
#include "e2e/target.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto DEADLINE = std::chrono::seconds(30);

// The text a terminal shows for `bytes`: control sequences are dropped,
// except that a cursor move forward stands for the blanks it passes over,
// and CR is dropped so that every line end reads as LF.
std::string visible(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') continue;
        if (c != '\x1b') {
            text += c;
            continue;
        }
        if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
            if (end < bytes.size() && bytes[end] == 'C') {
                const std::string count = bytes.substr(i + 2, end - i - 2);
                text.append(count.empty() ? 1 : std::stoul(count), ' ');
            }
            i = end;
        } else if (i + 1 < bytes.size() && bytes[i + 1] == ']') {
            std::size_t end = bytes.find_first_of("\a\x1b", i + 2);
            if (end == std::string::npos) end = bytes.size();
            i = end < bytes.size() && bytes[end] == '\x1b' ? end + 1 : end;
        } else {
            ++i;
        }
    }
    return text;
}

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

class ConsoleRun {
public:
    explicit ConsoleRun(const e2e::Case& c) : dir_("newton-console") {
        if (c.message_file == e2e::MessageFile::present)
            fs::copy_file(e2e::target().message_file, dir() / "QRTMS.EER");
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            ::dup2(slave_, 0);
            ::dup2(slave_, 1);
            ::dup2(slave_, 2);
            ::close(master_);
            ::close(slave_);
            if (::chdir(dir().c_str()) != 0) ::_exit(125);
            std::vector<char*> argv;
            for (const std::string& word : e2e::target().command) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    ~ConsoleRun() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }

    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    bool started() const { return pid_ > 0; }
    std::string screen() const { return visible(output_); }
    const fs::path& dir() const { return dir_.path(); }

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

    bool wait_for_screen_ending(const std::string& text) {
        return wait([&] {
            const std::string shown = screen();
            return shown.size() >= text.size() && shown.compare(shown.size() - text.size(), text.size(), text) == 0;
        });
    }

    // The console reads the terminal itself: keys typed from now on reach it
    // unchanged and are echoed only by it.
    bool wait_until_the_console_has_the_terminal() {
        return wait([&] {
            termios mode{};
            return ::tcgetattr(slave_, &mode) == 0 && (mode.c_lflag & (ECHO | ICANON)) == 0;
        });
    }

    bool alive() {
        if (exited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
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

    harness::TemporaryDirectory dir_;
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exit_status_ = -1;
    std::string output_;
};

// A line typed at the prompt, and the end-to-end case whose input that line
// is: the screen shows that case's output with the typed line echoed after
// the prompt, and ITER.dat holds that case's bytes.
struct Session {
    const char* typed;
    const char* case_name;
};

const Session sessions[] = {
    {"2.0", "start_2_0"},
    {"1.5x", "junk_after_the_number"},
};

TEST(Console, PromptWaitsForEnterThenTableAndPauseWaitsForEnter) {
    const std::string prompt = "\nInput first interation: ";
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.case_name);
        const e2e::Case& c = e2e::case_named(s.case_name);
        ConsoleRun run(c);
        ASSERT_TRUE(run.started());

        ASSERT_TRUE(run.wait_for_screen_ending(prompt)) << run.screen();
        ASSERT_TRUE(run.wait_until_the_console_has_the_terminal()) << run.screen();
        // The console echoes the value while the read waits for Enter.
        run.type(s.typed);
        ASSERT_TRUE(run.wait_for_screen_ending(prompt + s.typed)) << run.screen();
        EXPECT_EQ(run.screen().find("Interation "), std::string::npos);

        run.type("\r");
        ASSERT_TRUE(run.wait_for_screen_ending("Press Enter to Continue.")) << run.screen();
        std::string expected = without_cr(c.outcome.out);
        expected.insert(expected.find(prompt) + prompt.size(), std::string(s.typed) + "\n");
        EXPECT_TRUE(run.screen().ends_with(expected)) << run.screen() << "\n---- expected ----\n" << expected;

        // The pause's read is in progress: a key is echoed and the program lives on.
        run.type("x");
        ASSERT_TRUE(run.wait_for_screen_ending("Press Enter to Continue.x")) << run.screen();
        EXPECT_TRUE(run.alive());

        run.type("\r");
        int exit_status = -1;
        ASSERT_TRUE(run.wait_for_exit(exit_status)) << run.screen();
        EXPECT_EQ(exit_status, c.outcome.exit_status);
        ASSERT_TRUE(c.outcome.iter.has_value());
        EXPECT_EQ(harness::read_file(run.dir() / "ITER.dat"), *c.outcome.iter);
    }
}

}  // namespace
