// Many studies, one per start value, and the one row each leaves.
#include <cassert>

#include "explore/explore.h"

namespace explore {

namespace {

constexpr Column SWEEP_COLUMNS[] = {
    {"start", 24}, {"steps", 5}, {"stopped", 7}, {"root", 4}, {"final_x", 24}, {"final_error", 24},
};

// A few thousand studies per chunk: enough to keep the hand-out cheap, small
// enough to keep both threads busy to the end.
constexpr std::int64_t SWEEP_CHUNK = 1024;

}  // namespace

std::vector<double> sweep_starts(double from, double to, std::int64_t count) {
    assert(count >= 1);
    std::vector<double> starts(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        // Both ends exact: the last start is `to` itself, not a rounded sum.
        const double t = count == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(count - 1);
        starts[static_cast<std::size_t>(i)] = i == count - 1 && count > 1 ? to : from + (to - from) * t;
    }
    return starts;
}

std::vector<SweepRow> run_sweep(std::span<const double> starts, Settings settings, int threads, Progress& progress) {
    std::vector<SweepRow> rows(starts.size());
    parallel_for(static_cast<std::int64_t>(starts.size()), SWEEP_CHUNK, threads, progress,
                 [&](std::int64_t begin, std::int64_t end) {
                     assert(x87_has_study_defaults());
                     newton::Study study{};
                     for (std::int64_t i = begin; i < end; ++i) {
                         study.X[0] = starts[static_cast<std::size_t>(i)];
                         newton::iterate_study(study, settings.arithmetic, settings.method);
                         const std::int32_t last = study.NUMENDINTERATION;
                         rows[static_cast<std::size_t>(i)] =
                             SweepRow{study.X[0],         last, study.stop_test_met, root_reached(study.X[last]),
                                      study.X[last], study.ABSOLUTE[last]};
                     }
                 });
    return rows;
}

void append_sweep_header(std::string& out, Format format) { append_header(out, format, SWEEP_COLUMNS); }

void append_sweep_row(std::string& out, Format format, const SweepRow& row) {
    const Cell cells[] = {number_cell(row.start),       integer_cell(row.steps),
                          text_cell(row.stopped ? "yes" : "no"), text_cell(root_name(row.root)),
                          number_cell(row.final_x),     number_cell(row.final_error)};
    append_row(out, format, SWEEP_COLUMNS, cells);
}

}  // namespace explore
