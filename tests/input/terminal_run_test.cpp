// The built program on a real terminal (a pseudo-terminal): the prompt shows
// before anything is typed, empty lines are waited through without a word,
// the value is taken when Enter is pressed, and the end-of-run pause keeps the
// process alive until one more Enter.
//
// "Waiting for a line" is observed, not timed: the terminal's queue of
// complete input lines is empty and the process sits in a read of its
// standard input.  Every wait has a generous deadline that only catches hangs.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_harness.h"
#include "support/scratch.h"
#include "support/terminal_session.h"

namespace {

namespace fs = std::filesystem;

// The built program on a terminal, in a scratch directory with the message file.
class TerminalRun {
public:
    TerminalRun() : session_({harness::newton_executable()}, with_message_file(scratch_.path())) {}

    bool started() const { return session_.started(); }
    const std::string& output() const { return session_.output(); }
    const fs::path& dir() const { return scratch_.path(); }
    void type(const std::string& keys) { ASSERT_TRUE(session_.type(keys)); }
    bool wait_for_output(const std::string& text) { return session_.wait_for_output(text); }
    bool alive() { return session_.alive(); }
    bool wait_for_exit(int& exit_status) { return session_.wait_for_exit(exit_status); }

    // The process is alive, every complete line typed has been taken, and it
    // is blocked reading its standard input.
    bool wait_until_waiting_for_a_line() {
        return session_.wait([&] { return alive() && queued_input() == 0 && reading_standard_input(); });
    }

private:
    static const fs::path& with_message_file(const fs::path& dir) {
        fs::copy_file(harness::message_file_path(), dir / "QRTMS.EER");
        return dir;
    }

    int queued_input() const {
        int count = -1;
        ::ioctl(session_.terminal(), FIONREAD, &count);
        return count;
    }

    bool reading_standard_input() const {
        std::ifstream file("/proc/" + std::to_string(session_.pid()) + "/syscall");
        std::string text;
        std::getline(file, text);
        return text.rfind(std::to_string(SYS_read) + " 0x0 ", 0) == 0;
    }

    harness::TemporaryDirectory scratch_{"newton-tty"};
    harness::TerminalSession session_;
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
