// One study's rows with the columns the program's table leaves out: the rate
// of the error and the estimated order of convergence.
#include <cassert>
#include <cmath>

#include "explore/explore.h"

namespace explore {

namespace {

constexpr double ROOT_TOLERANCE = 1e-4;

bool usable_error(double e) { return std::isfinite(e) && e > 0.0; }

// ln(e2/e1) / ln(e1/e0): undefined unless all three errors are positive and
// finite and both steps changed the error (a standing error says nothing
// about the order, and would put a zero under the fraction).
std::optional<double> order_of(double e0, double e1, double e2) {
    if (!usable_error(e0) || !usable_error(e1) || !usable_error(e2) || e0 == e1 || e1 == e2)
        return std::nullopt;
    const double order = std::log(e2 / e1) / std::log(e1 / e0);
    if (!std::isfinite(order)) return std::nullopt;
    return order;
}

}  // namespace

// The default control word of an x86-64 Linux process is the study's.
bool x87_has_study_defaults() { return newton::has_study_floating_point(); }

Root root_reached(double x) {
    if (!std::isfinite(x)) return Root::none;
    if (std::fabs(x - 1.0) <= ROOT_TOLERANCE) return Root::one;
    if (std::fabs(x + 2.0) <= ROOT_TOLERANCE) return Root::minus_two;
    return Root::none;
}

const char* root_name(Root root) {
    switch (root) {
        case Root::one: return "1";
        case Root::minus_two: return "-2";
        case Root::none: break;
    }
    return "none";
}

newton::Study run_study(double start, Settings settings) {
    assert(x87_has_study_defaults());
    newton::Study study{};
    study.X[0] = start;
    newton::iterate_study(study, settings.arithmetic, settings.method);
    return study;
}

std::vector<TraceRow> trace_rows(const newton::Study& study) {
    const std::int32_t last = study.NUMENDINTERATION;
    assert(last >= 1 && last <= newton::MAXINTERATION);
    std::vector<TraceRow> rows;
    rows.reserve(static_cast<std::size_t>(last) + 1);
    for (std::int32_t i = 0; i <= last; ++i) {
        TraceRow row{i, study.X[i], study.ABSOLUTE[i], study.ERRORRATIO[i], std::nullopt, std::nullopt};
        if (i >= 1) row.rate = study.ABSOLUTE[i] / study.ABSOLUTE[i - 1];
        if (i >= 2) row.order = order_of(study.ABSOLUTE[i - 2], study.ABSOLUTE[i - 1], study.ABSOLUTE[i]);
        rows.push_back(row);
    }
    return rows;
}

bool is_study_run(const Subject& subject, const methods::Options& options) {
    const methods::ArithmeticKind kind = options.arithmetic.kind;
    return !subject.typed &&
           (kind == methods::ArithmeticKind::extended || kind == methods::ArithmeticKind::double_precision) &&
           (options.method == methods::Method::newton || options.method == methods::Method::multiple) &&
           options.tolerance == static_cast<double>(newton::STOP_TOLERANCE) && options.max_steps == newton::MAXINTERATION;
}

Settings study_settings(const methods::Options& options) {
    return Settings{options.arithmetic.kind == methods::ArithmeticKind::extended ? newton::Arithmetic::extended
                                                                                 : newton::Arithmetic::double_precision,
                    options.method == methods::Method::newton ? newton::Method::newton : newton::Method::multiple};
}

}  // namespace explore
