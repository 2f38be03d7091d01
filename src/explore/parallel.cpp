// Chunks of a range handed out to threads as they become free: rows of the
// basin map and runs of a sweep differ in cost, so fixed shares would leave
// one thread waiting for the other.
#include <cassert>
#include <thread>

#include "explore/explore.h"

namespace explore {

int default_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

void parallel_for(std::int64_t count, std::int64_t chunk, int threads, Progress& progress,
                  const std::function<void(std::int64_t begin, std::int64_t end)>& work) {
    assert(count >= 0 && chunk >= 1 && threads >= 1);
    std::atomic<std::int64_t> next{0};
    auto worker = [&] {
        for (;;) {
            const std::int64_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
            if (begin >= count) return;
            const std::int64_t end = begin + chunk < count ? begin + chunk : count;
            work(begin, end);
            progress_advance(progress, end - begin);
        }
    };
    std::vector<std::jthread> helpers;
    for (int i = 1; i < threads; ++i) helpers.emplace_back(worker);
    worker();
}

}  // namespace explore
