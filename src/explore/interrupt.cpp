// SIGINT, SIGTERM and SIGHUP end the run as they would have, after clearing
// the progress bar's line and removing the picture's temporary file, so that
// an interrupted run leaves neither behind.  The handler makes only
// async-signal-safe calls (write, unlink, signal, raise).
#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "explore/explore.h"

namespace explore {

namespace {

// The state of the run the handler undoes; one per process, set by the
// picture writer and the progress bar, reset when they are done.
struct InterruptState {
    std::atomic<const char*> temporary_file{nullptr};
    std::atomic<bool> bar_shown{false};
};
InterruptState state;

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void undo_and_die(int signal_number) {
    if (state.bar_shown.load()) {
        static const char clear_line[] = "\r\033[K";
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, clear_line, sizeof clear_line - 1);
    }
    if (const char* path = state.temporary_file.load()) ::unlink(path);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

}  // namespace

void undo_on_interrupt() {
    static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
    for (const int signal_number : HANDLED_SIGNALS) {
        struct sigaction action {};
        action.sa_handler = undo_and_die;
        sigemptyset(&action.sa_mask);
        for (const int other : HANDLED_SIGNALS) sigaddset(&action.sa_mask, other);
        ::sigaction(signal_number, &action, nullptr);
    }
}

void interrupt_remove_file(const char* path) { state.temporary_file.store(path); }
void interrupt_forget_file() { state.temporary_file.store(nullptr); }
void interrupt_set_bar_shown(bool shown) { state.bar_shown.store(shown); }

}  // namespace explore
