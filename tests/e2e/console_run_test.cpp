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

#include <termios.h>

#include <filesystem>
#include <string>

#include "e2e/cases.h"
#include "e2e/target.h"
#include "support/scratch.h"
#include "support/terminal_session.h"

namespace {

namespace fs = std::filesystem;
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

// The target on a console, in a scratch directory with the case's message file.
class ConsoleRun {
public:
    explicit ConsoleRun(const e2e::Case& c) : session_(e2e::target().command, prepared(scratch_.path(), c)) {}

    bool started() const { return session_.started(); }
    std::string screen() const { return visible(session_.output()); }
    const fs::path& dir() const { return scratch_.path(); }
    void type(const std::string& keys) { ASSERT_TRUE(session_.type(keys)); }
    bool alive() { return session_.alive(); }
    bool wait_for_exit(int& exit_status) { return session_.wait_for_exit(exit_status); }

    bool wait_for_screen_ending(const std::string& text) {
        return session_.wait([&] { return screen().ends_with(text); });
    }

    // The console reads the terminal itself: keys typed from now on reach it
    // unchanged and are echoed only by it.
    bool wait_until_the_console_has_the_terminal() {
        return session_.wait([&] {
            termios mode{};
            return ::tcgetattr(session_.terminal(), &mode) == 0 && (mode.c_lflag & (ECHO | ICANON)) == 0;
        });
    }

private:
    static const fs::path& prepared(const fs::path& dir, const e2e::Case& c) {
        if (c.message_file == e2e::MessageFile::present) fs::copy_file(e2e::target().message_file, dir / "QRTMS.EER");
        return dir;
    }

    harness::TemporaryDirectory scratch_{"newton-console"};
    harness::TerminalSession session_;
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
