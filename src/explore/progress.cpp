// The progress bar of a long run: one line on standard error, redrawn in
// place at most ten times a second by whichever worker gets there first.
#include <cstdio>

#include "explore/explore.h"

namespace explore {

namespace {

constexpr int BAR_WIDTH = 40;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

void draw(const Progress& progress, std::int64_t done, double elapsed) {
    const double fraction = progress.total > 0 ? static_cast<double>(done) / static_cast<double>(progress.total) : 1.0;
    const int filled = static_cast<int>(fraction * BAR_WIDTH);
    char bar[BAR_WIDTH + 1];
    for (int i = 0; i < BAR_WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
    bar[BAR_WIDTH] = '\0';
    const double left = fraction > 0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
    const int seconds = static_cast<int>(left + 0.5);
    // \r and erase-to-end: the bar overwrites itself and leaves nothing when cleared.
    std::fprintf(stderr, "\r[%s] %3d%%  %d:%02d left\033[K", bar, static_cast<int>(fraction * 100), seconds / 60,
                 seconds % 60);
    std::fflush(stderr);
}

}  // namespace

void progress_advance(Progress& progress, std::int64_t amount) {
    const std::int64_t done = progress.done.fetch_add(amount, std::memory_order_relaxed) + amount;
    if (!progress.enabled) return;
    std::unique_lock lock(progress.drawing, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - progress.last_drawn < REDRAW_INTERVAL) return;
    const double elapsed = std::chrono::duration<double>(now - progress.started).count();
    if (!progress.shown) {
        // Short runs stay silent: only a run expected to last longer than
        // min_seconds gets a bar.
        const double expected = done > 0 ? elapsed * static_cast<double>(progress.total) / static_cast<double>(done) : 0.0;
        if (expected < progress.min_seconds) return;
        progress.shown = true;
    }
    progress.last_drawn = now;
    draw(progress, done, elapsed);
}

void progress_finish(Progress& progress) {
    std::lock_guard lock(progress.drawing);
    if (!progress.shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progress.shown = false;
}

}  // namespace explore
