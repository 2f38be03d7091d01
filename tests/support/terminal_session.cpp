/*
 * Runs a command in a forked child whose standard streams and controlling terminal are the slave
 * side of a new 80 x 25 pseudo-terminal, while the parent keeps the master side in non-blocking
 * mode. Typed keys are written to the master. Output is drained from the master into one growing
 * string during waits, which poll in 20 ms steps until a predicate holds or a 30-second deadline
 * passes. alive() reaps the child with WNOHANG and records its exit status, and the destructor
 * uses that to decide whether to kill and reap the child.
 */
#include "support/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>


#include <chrono>

namespace harness {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto DEADLINE = std::chrono::seconds(30);
}  // namespace

TerminalSession::TerminalSession(const std::vector<std::string>& command, const std::filesystem::path& directory) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    // On failure pid_ stays -1, so started() is false and the destructor sends no signal.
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
        // Exit codes 125 and 127 mark a failed chdir and a failed exec, and wait_for_exit reports
        // them like any other status.
        if (::chdir(directory.c_str()) != 0) ::_exit(125);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TerminalSession::~TerminalSession() {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

bool TerminalSession::type(const std::string& keys) {
    return ::write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

bool TerminalSession::wait(const std::function<bool()>& done) {
    const auto end = Clock::now() + DEADLINE;
    while (!done()) {
        if (Clock::now() > end) return false;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) drain();
    }
    // A final drain picks up output that arrived since the last poll, before the caller reads
    // output().
    drain();
    return true;
}

bool TerminalSession::wait_for_output(const std::string& text) {
    return wait([&] { return output_.find(text) != std::string::npos; });
}

bool TerminalSession::alive() {
    if (exited_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !exited_;
}

bool TerminalSession::wait_for_exit(int& exit_status) {
    const bool ended = wait([&] { return !alive(); });
    exit_status = exit_status_;
    return ended;
}

void TerminalSession::drain() {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace harness
