// The progress bar of a long run: one line on standard error, redrawn in
// place at most ten times a second by whichever worker gets there first.
// The line stays three columns short of the terminal's width, so that
// neither it nor the "^C" the terminal echoes after it wraps: a wrapped line
// could not be redrawn or cleared with a carriage return.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "explore/explore.h"
#include "interrupt.h"

namespace explore {

namespace {

constexpr int MAX_BAR_WIDTH = 40;
constexpr int KEPT_FREE = 3;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);
// The first moments of a run (threads starting, caches filling) say little
// about the rest: the time left is shown from then on.
constexpr double FAIR_ESTIMATE_SECONDS = 1.0;
constexpr double FAIR_ESTIMATE_FRACTION = 0.05;

int terminal_columns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

std::string progress_line(double fraction, std::optional<double> seconds_left, int columns) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    const std::string percent = std::to_string(static_cast<int>(fraction * 100)) + "%";
    std::string time;
    if (seconds_left) {
        const int seconds = static_cast<int>(*seconds_left + 0.5);
        char text[32];
        std::snprintf(text, sizeof text, "  %d:%02d left", seconds / 60, seconds % 60);
        time = text;
    }
    const int usable = columns - KEPT_FREE;
    // "[bar] " and the percentage right-aligned in four columns, then the time.
    const std::string tail = std::string(4 - std::min<std::size_t>(4, percent.size()), ' ') + percent + time;
    const int bar_width = std::min(MAX_BAR_WIDTH, usable - static_cast<int>(tail.size()) - 3);
    if (bar_width >= 5) {
        const int filled = static_cast<int>(fraction * bar_width);
        return '[' + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(bar_width - filled), '.') + "] " + tail;
    }
    // Too narrow for a bar: the percentage, and the time if it fits too.
    if (static_cast<int>(percent.size() + time.size()) <= usable) return percent + time;
    return static_cast<int>(percent.size()) <= usable ? percent : std::string();
}

void progress_advance(Progress& progress, std::int64_t amount) {
    const std::int64_t done = progress.done.fetch_add(amount, std::memory_order_relaxed) + amount;
    if (!progress.enabled) return;
    std::unique_lock lock(progress.drawing, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - progress.last_drawn < REDRAW_INTERVAL) return;
    const double elapsed = std::chrono::duration<double>(now - progress.started).count();
    const double fraction = progress.total > 0 ? static_cast<double>(done) / static_cast<double>(progress.total) : 1.0;
    if (!progress.shown) {
        // Short runs stay silent: only a run expected to last longer than
        // min_seconds gets a bar.
        const double expected = done > 0 ? elapsed / fraction : 0.0;
        if (expected < progress.min_seconds) return;
        progress.shown = true;
        interrupt_set_bar_shown(true);
    }
    progress.last_drawn = now;
    std::optional<double> left;
    if (elapsed >= FAIR_ESTIMATE_SECONDS && fraction >= FAIR_ESTIMATE_FRACTION) left = elapsed * (1.0 - fraction) / fraction;
    // \r and erase-to-end: the bar overwrites itself and leaves nothing when cleared.
    std::fprintf(stderr, "\r%s\033[K", progress_line(fraction, left, terminal_columns()).c_str());
    std::fflush(stderr);
}

void progress_finish(Progress& progress) {
    std::lock_guard lock(progress.drawing);
    if (!progress.shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progress.shown = false;
    interrupt_set_bar_shown(false);
}

}  // namespace explore
