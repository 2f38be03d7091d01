// Many runs, one per start value, the one row each leaves, and the roots
// they reached.
#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <optional>

#include "explore/explore.h"

namespace explore {

namespace {

// Start and final x in full, the root and the error to 6 digits in text: 80 columns.
constexpr Column SWEEP_COLUMNS[] = {
    {"start", 19}, {"steps", 5}, {"outcome", 11}, {"root", 8}, {"final_x", 19}, {"final_error", 11},
};

// The value and the decimal exponent of its last significant digit in its
// shortest form: 0.25 gives -2, 300 gives 2.
int last_digit_exponent(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    assert(result.ec == std::errc{});
    const std::string_view written(text, static_cast<std::size_t>(result.ptr - text));
    const std::size_t e = written.find('e');
    const std::size_t point = written.find('.');
    const int fraction_digits = point == std::string_view::npos ? 0 : static_cast<int>(e - point - 1);
    int exponent = 0;
    std::from_chars(written.data() + e + 1 + (written[e + 1] == '+'), written.data() + written.size(), exponent);
    return exponent - fraction_digits;
}

// from + (to - from) i / (count - 1) as the nearest double, when both ends
// are integers times 10^-digits small enough for the sum to stay exact.
std::optional<double> exact_decimal_start(double from, double to, std::int64_t i, std::int64_t count) {
    const int digits = -std::min({0, last_digit_exponent(from), last_digit_exponent(to)});
    if (digits > 22) return std::nullopt;  // 10^digits must be an exact double
    const double scale = std::pow(10.0, digits);
    const double a = from * scale, b = to * scale, n = static_cast<double>(count - 1);
    // Every product and sum below 2^52 is an integer held exactly.
    constexpr double EXACT = 4503599627370496.0;  // 2^52
    if (a != std::trunc(a) || b != std::trunc(b) || (std::fabs(a) + std::fabs(b)) * n >= EXACT || n * scale >= EXACT)
        return std::nullopt;
    const double numerator = a * static_cast<double>(count - 1 - i) + b * static_cast<double>(i);
    // Both exact, so the one division rounds the exact quotient once.
    return numerator / (n * scale);
}

// A few thousand studies per chunk: enough to keep the hand-out cheap, small
// enough to keep both threads busy to the end.
constexpr std::int64_t SWEEP_CHUNK = 1024;
// Starts run over blocks of lanes drain at the end of a chunk, with
// fewer and fewer lanes busy: a longer chunk makes that tail a smaller part.
constexpr std::int64_t LANES_CHUNK = 8192;

// Final values this close (relative to max(1, |x|)) belong to one root: far
// wider than the error floor of a root of multiplicity 4 in float, far
// narrower than the distance between roots a sweep can tell apart.
constexpr double CLUSTER_GAP = 1e-3;

double scale_of(double x) { return std::fmax(1.0, std::fabs(x)); }

// The final values of the starts that may have reached a root, sorted, split where
// neighbours lie more than CLUSTER_GAP apart; each cluster's middle value
// refined once.  Clusters that refine to one root are one.
void find_roots(const scalars::Function& function, std::span<const double> last_x, Sweep& sweep) {
    std::vector<std::pair<double, std::size_t>> reached;  // final value, row
    for (std::size_t i = 0; i < sweep.rows.size(); ++i)
        if (sweep.rows[i].root == 0) reached.push_back({last_x[i], i});
    std::sort(reached.begin(), reached.end());
    std::size_t first = 0;
    while (first < reached.size()) {
        std::size_t end = first + 1;
        while (end < reached.size() &&
               reached[end].first - reached[end - 1].first <= CLUSTER_GAP * scale_of(reached[end].first))
            ++end;
        const double low = reached[first].first, high = reached[end - 1].first;
        const double middle = reached[first + (end - first) / 2].first;
        // Runs out of steps join a root that others reached; alone they name
        // none, and cost no refinement (a function whose starts wander, as
        // sin(x) - x/2 between its roots, leaves thousands of them scattered).
        bool any_reached = false;
        for (std::size_t k = first; k < end && !any_reached; ++k)
            any_reached = sweep.rows[reached[k].second].outcome != methods::Outcome::max_steps;
        const std::optional<double> root =
            any_reached ? methods::refine_root(function, middle, (high - low) + CLUSTER_GAP * scale_of(middle))
                        : std::nullopt;
        std::int32_t index = -1;
        if (root) {
            if (sweep.roots.empty() || std::fabs(*root - sweep.roots.back()) > CLUSTER_GAP * scale_of(*root))
                sweep.roots.push_back(*root);
            index = static_cast<std::int32_t>(sweep.roots.size()) - 1;
        }
        for (std::size_t k = first; k < end; ++k) {
            SweepRow& row = sweep.rows[reached[k].second];
            row.root = index;
            if (root) row.final_error = std::fabs(reached[k].first - *root);
        }
        first = end;
    }
}

// A start's row from its run.  Root 0 marks a start that may have reached a
// root until find_roots names it: one that converged or stalled on a zero of
// f, or ran out of steps (wandering at its floor, say) where a root may be near.
SweepRow row_of(double start, const methods::QuickVerdict& verdict, double final_x) {
    const bool candidate = verdict.reached_root || verdict.outcome == methods::Outcome::max_steps;
    return SweepRow{start, verdict.steps, verdict.outcome, candidate ? 0 : -1, final_x, std::nullopt};
}

// Newton's method in double over blocks of expression::BLOCK starts: one
// tape run gives f and f' for every lane, each lane keeps its own iterates
// and stop test, and a lane whose run has ended takes the next start.  Each
// start's iterates are those of methods::run_quick bit for bit, since the
// tape evaluates as the one-point function does.
class NewtonLanes {
public:
    NewtonLanes(const expression::RealTape& tape, const methods::Options& options)
        : tape_(tape), tolerance_(options.tolerance), max_steps_(options.max_steps) {
        for (Lane& lane : lanes_) lane.iterates.reserve(static_cast<std::size_t>(max_steps_) + 1);
    }

    void run(std::span<const double> starts, std::int64_t begin, std::int64_t end, std::span<SweepRow> rows,
             std::span<double> last_x) {
        std::int64_t next = begin;
        int busy = 0;
        for (std::size_t p = 0; p < B; ++p) {
            Lane& lane = lanes_[p];
            lane.start = next < end ? next++ : -1;
            if (lane.start < 0) continue;  // its x stays 0
            begin_lane(lane, starts[static_cast<std::size_t>(lane.start)]);
            x_[p] = lane.iterates.back();
            ++busy;
        }
        while (busy > 0) {
            tape_.run(x_);
            const double* f = tape_.value(0);
            const double* df = tape_.value(1);
            for (std::size_t p = 0; p < B; ++p) {
                Lane& lane = lanes_[p];
                if (lane.start < 0) continue;
                const double x = lane.iterates.back();
                const double following = methods::newton_double_step(x, f[p], df[p]);
                if (!std::isfinite(following) && !lane.left_finite) {
                    lane.left_finite = true;
                    lane.f = f[p], lane.df = df[p];
                }
                lane.iterates.push_back(following);
                const bool met = methods::stop_test_met(following, x, tolerance_);
                if (met || static_cast<std::int32_t>(lane.iterates.size()) - 1 == max_steps_) {
                    const auto k = static_cast<std::size_t>(lane.start);
                    const methods::QuickVerdict verdict =
                        methods::newton_double_verdict(lane.iterates, met, lane.f, lane.df);
                    rows[k] = row_of(starts[k], verdict, lane.iterates.back());
                    last_x[k] = verdict.last_x;
                    lane.start = next < end ? next++ : -1;
                    if (lane.start < 0) {
                        // An idle lane's point is still evaluated: 0 costs
                        // little where a diverged iterate would not.
                        x_[p] = 0.0;
                        --busy;
                        continue;
                    }
                    begin_lane(lane, starts[static_cast<std::size_t>(lane.start)]);
                }
                x_[p] = lane.iterates.back();
            }
        }
    }

private:
    static constexpr std::size_t B = expression::BLOCK;

    struct Lane {
        std::int64_t start = -1;  // the index of its start, or -1 when idle
        std::vector<double> iterates;
        // Whether a step has left the finite numbers, and f and f' at the
        // iterate it left from: the last finite one.
        bool left_finite = false;
        double f = 0.0, df = 0.0;
    };

    static void begin_lane(Lane& lane, double start) {
        lane.iterates.assign(1, start);
        lane.left_finite = false;
        lane.f = lane.df = 0.0;
    }

    expression::RealTape tape_;
    const double tolerance_;
    const std::int32_t max_steps_;
    std::array<Lane, B> lanes_;
    alignas(64) double x_[B] = {};
};

bool runs_in_lanes(const Subject& subject, const methods::Options& options) {
    return subject.typed && options.method == methods::Method::newton &&
           options.arithmetic.kind == methods::ArithmeticKind::double_precision;
}

}  // namespace

std::vector<double> sweep_starts(double from, double to, std::int64_t count) {
    assert(count >= 1);
    std::vector<double> starts(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        // Both ends exact: the last start is `to` itself, not a rounded sum.
        const double t = count == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(count - 1);
        const std::optional<double> exact = count == 1 ? std::nullopt : exact_decimal_start(from, to, i, count);
        starts[static_cast<std::size_t>(i)] =
            i == count - 1 && count > 1 ? to : exact.value_or(from + (to - from) * t);
    }
    return starts;
}

Sweep run_sweep(const Subject& subject, std::span<const double> starts, const methods::Options& options, int threads,
                Progress& progress) {
    const scalars::Function& function = *subject.function;
    Sweep sweep;
    sweep.rows.resize(starts.size());
    std::vector<double> last_x(starts.size());
    // MPFR's precision is one setting for the process: set once here, the
    // runs in it leave it as they found it, and one thread runs them.
    std::optional<scalars::MpfrPrecision> precision;
    if (options.arithmetic.kind == methods::ArithmeticKind::mpfr) {
        precision.emplace(options.arithmetic.mpfr_bits);
        threads = 1;
    }
    std::optional<expression::RealTape> tape;
    if (runs_in_lanes(subject, options)) tape.emplace(subject.derivatives, expression::Outputs::f_df);
    parallel_for(static_cast<std::int64_t>(starts.size()), tape ? LANES_CHUNK : SWEEP_CHUNK, threads, progress,
                 [&](std::int64_t begin, std::int64_t end) {
                     if (tape) {
                         NewtonLanes lanes(*tape, options);
                         lanes.run(starts, begin, end, sweep.rows, last_x);
                         return;
                     }
                     std::vector<double> iterates;
                     for (std::int64_t i = begin; i < end; ++i) {
                         const auto k = static_cast<std::size_t>(i);
                         const methods::QuickVerdict verdict = methods::run_quick(function, starts[k], options, iterates);
                         sweep.rows[k] = row_of(starts[k], verdict, iterates.back());
                         last_x[k] = verdict.last_x;
                     }
                 });
    precision.reset();
    find_roots(function, last_x, sweep);
    sweep.counts.assign(sweep.roots.size() + 1, 0);
    for (const SweepRow& row : sweep.rows)
        ++sweep.counts[row.root >= 0 ? static_cast<std::size_t>(row.root) : sweep.roots.size()];
    return sweep;
}

void append_sweep_header(std::string& out, Format format) { append_header(out, format, SWEEP_COLUMNS); }

void append_sweep_row(std::string& out, Format format, const Sweep& sweep, const SweepRow& row) {
    assert(format != Format::json);
    const auto short_or_full = [format](double value) {
        return format == Format::csv ? number_cell(value) : short_number_cell(value);
    };
    const Cell cells[] = {number_cell(row.start),
                          integer_cell(row.steps),
                          text_cell(methods::outcome_name(row.outcome)),
                          row.root >= 0 ? short_or_full(sweep.roots[static_cast<std::size_t>(row.root)]) : text_cell("none"),
                          number_cell(row.final_x),
                          row.final_error ? short_or_full(*row.final_error) : empty_cell()};
    append_row(out, format, SWEEP_COLUMNS, cells);
}

void append_sweep_counts(std::string& out, const Sweep& sweep) {
    out += "starts per root:";
    const char* separator = " ";
    for (std::size_t i = 0; i <= sweep.roots.size(); ++i) {
        out += separator;
        if (i < sweep.roots.size()) {
            const Cell root = short_number_cell(sweep.roots[i]);
            out.append(root.text, static_cast<std::size_t>(root.length));
        } else {
            out += "none";
        }
        out += ' ';
        out += std::to_string(sweep.counts[i]);
        separator = ", ";
    }
    out += '\n';
}

}  // namespace explore
