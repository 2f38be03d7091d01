// A program run with a new pseudo-terminal as its controlling terminal, for
// tests that type at the program as a person would and read what it shows.
//
// Every wait has a generous deadline that only catches hangs: a test observes
// that the program waits, it never times it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace harness {

class TerminalSession {
public:
    // Starts `command` in `directory` on an 80 x 25 terminal.
    TerminalSession(const std::vector<std::string>& command, const std::filesystem::path& directory);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The program's side of the terminal: its modes and its queued input.
    int terminal() const { return slave_; }
    // Everything the program has shown so far.
    const std::string& output() const { return output_; }

    // Types the keys; false when the terminal did not take them all.
    [[nodiscard]] bool type(const std::string& keys);
    // Collects output until `done` holds; false when the deadline passed first.
    bool wait(const std::function<bool()>& done);
    bool wait_for_output(const std::string& text);
    bool alive();
    bool wait_for_exit(int& exit_status);

private:
    void drain();

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exit_status_ = -1;
    std::string output_;
};

}  // namespace harness
