// The tables as JSON for other programs: every value in full, the numbers
// that are not finite as the strings "nan", "inf" and "-inf" (JSON has no
// such numbers), a value that does not exist as null.
#include <nlohmann/json.hpp>

#include <cmath>

#include "explore/explore.h"

namespace explore {

namespace {

using Json = nlohmann::ordered_json;

// A NaN of either sign becomes "nan" and an infinity becomes "inf" or "-inf" by its sign, since
// JSON has no literal for either; every finite double is stored as a JSON number unchanged.
Json number(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

// An absent value becomes null. A floating-point value goes through number so that a non-finite
// one becomes a string, and any other type (an integer step, for instance) is stored as it is.
template <class Value>
Json optional(const std::optional<Value>& value) {
    if (!value) return nullptr;
    if constexpr (std::is_floating_point_v<Value>) return number(*value);
    else return *value;
}

// The derivatives go through printed, so a derivative too long to print appears as the note
// printed returns, not as an expression.
Json function_json(const Subject& subject) {
    return Json{{"f", subject.text}, {"df", printed(subject.derivatives.df)}, {"d2f", printed(subject.derivatives.d2f)}};
}

// ordered_json keeps insertion order, so the keys come out as method, arithmetic, multiplicity
// (only for the modified method, the only one that uses it), tolerance, max_steps.
Json run_settings_json(const methods::Options& options) {
    Json settings{{"method", methods::method_name(options.method)},
                  {"arithmetic", methods::arithmetic_name(options.arithmetic)}};
    if (options.method == methods::Method::modified) settings["multiplicity"] = number(options.multiplicity);
    settings["tolerance"] = number(options.tolerance);
    settings["max_steps"] = options.max_steps;
    return settings;
}

// reached_root is also true for a converged run whose reached_root flag is false. The fields every
// outcome has come first, then those of its own outcome.
Json verdict_json(const methods::Verdict& v) {
    Json out{{"outcome", methods::outcome_name(v.outcome)},
             {"text", methods::verdict_text(v)},
             {"steps", v.steps},
             {"stop_test_met", v.stop_test_met},
             {"root", optional(v.root)},
             {"reached_root", v.reached_root || v.outcome == methods::Outcome::converged},
             {"multiplicity", optional(v.multiplicity)},
             {"multiplicity_from_rate", optional(v.multiplicity_from_rate)},
             {"order", optional(v.order)},
             {"rate", optional(v.rate)},
             {"floor_step", optional(v.floor_step)},
             {"floor", optional(v.floor)},
             {"final_error", optional(v.final_error)}};
    // Cycle, divergence and leaving the domain or stalling each add the fields that describe them;
    // converged and max_steps add none.
    switch (v.outcome) {
        case methods::Outcome::cycle: {
            Json points = Json::array();
            for (const double x : v.cycle) points.push_back(number(x));
            out["period"] = v.period;
            out["cycle_step"] = v.cycle_step;
            out["cycle"] = std::move(points);
            break;
        }
        case methods::Outcome::diverged:
            out["growth_factor"] = number(v.growth_factor);
            out["last_magnitude"] = number(v.last_magnitude);
            out["overflow_step"] = optional(v.overflow_step);
            break;
        case methods::Outcome::left_domain:
        case methods::Outcome::stalled:
            out["event_step"] = v.event_step;
            out["event_x"] = number(v.event_x);
            out["zero_over_zero"] = v.zero_over_zero;
            break;
        case methods::Outcome::converged:
        case methods::Outcome::max_steps: break;
    }
    return out;
}

// The document's text, with a line break at its end as every table has.
std::string text_of(const Json& json) { return json.dump(2) + '\n'; }

}  // namespace

// Row i of study_rows belongs to step i, which is numbered from 0 with the start at 0. Steps
// beyond study_rows take their error, rate and order from the run itself, and only study rows
// carry ratio.
std::string table_json(const Subject& subject, const methods::Options& options, double start, const methods::Run& run,
                       std::span<const TraceRow> study_rows) {
    Json steps = Json::array();
    for (std::size_t i = 0; i < run.steps.size(); ++i) {
        const methods::Step& step = run.steps[i];
        Json row{{"step", i}, {"x", number(step.x)}, {"f", number(step.f)}};
        // The study's values win over the run's own wherever both exist, so the JSON matches the
        // study's printed table.
        if (i < study_rows.size()) {
            // The study's own columns: its error from the root it expects.
            const TraceRow& study = study_rows[i];
            row["abs_error"] = number(study.abs_error);
            row["ratio"] = number(study.ratio);
            row["rate"] = optional(study.rate);
            row["order"] = optional(study.order);
        } else {
            row["abs_error"] = optional(step.error);
            row["rate"] = optional(step.rate);
            row["order"] = optional(step.order);
        }
        steps.push_back(std::move(row));
    }
    // The top-level keys come out as f, df, d2f, the run settings merged in by update, then start,
    // steps and verdict; none of the settings' names clash with the function's.
    Json document = function_json(subject);
    document.update(run_settings_json(options));
    document["start"] = number(start);
    document["steps"] = std::move(steps);
    document["verdict"] = verdict_json(run.verdict);
    return text_of(document);
}

// The head has the same keys as a table document. append_sweep_json_row and sweep_json_tail then
// finish the text, so the three together form one JSON object.
std::string sweep_json_head(const Subject& subject, const methods::Options& options) {
    Json head = function_json(subject);
    head.update(run_settings_json(options));
    // The document goes on with the starts: the head without its closing brace.
    std::string text = head.dump(2);
    // dump(2) ends with the closing brace; removing it, then any trailing newlines, leaves the
    // last member, e.g. "max_steps": 100, where ",\n  \"starts\": [" can follow it.
    text.pop_back();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text + ",\n  \"starts\": [";
}

// Each start is one compact object on its own line, indented four spaces. The caller passes first
// as true for the first row only, which is what keeps the array free of a leading comma. root is
// the root's value, not its index, and null for -1.
void append_sweep_json_row(std::string& out, const Sweep& sweep, const SweepRow& row, bool first) {
    const Json json{{"start", number(row.start)},
                    {"steps", row.steps},
                    {"outcome", methods::outcome_name(row.outcome)},
                    {"root", row.root >= 0 ? number(sweep.roots[static_cast<std::size_t>(row.root)]) : Json(nullptr)},
                    {"final_x", number(row.final_x)},
                    {"final_error", optional(row.final_error)}};
    out += first ? "\n    " : ",\n    ";
    out += json.dump();
}

// This closes the starts array and the object. counts holds one entry per root followed by the
// no-root count, so counts[i] pairs with roots[i] and counts.back() is no_root.
std::string sweep_json_tail(const Sweep& sweep) {
    Json roots = Json::array();
    for (std::size_t i = 0; i < sweep.roots.size(); ++i)
        roots.push_back(Json{{"root", number(sweep.roots[i])}, {"starts", sweep.counts[i]}});
    std::string text = "\n  ],\n  \"roots\": " + roots.dump() + ",\n  \"no_root\": " +
                       std::to_string(sweep.counts.back()) + "\n}\n";
    return text;
}

}  // namespace explore
