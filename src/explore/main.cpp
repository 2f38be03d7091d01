// newton-explore's command line: the subcommands, their options and the
// checks on them; everything else is in the explore library.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "explore/explore.h"

namespace {

using explore::Format;
using newton::Arithmetic;
using newton::Method;

const std::map<std::string, Arithmetic> ARITHMETICS{{"extended", Arithmetic::extended},
                                                    {"double", Arithmetic::double_precision}};
const std::map<std::string, Method> METHODS{{"newton", Method::newton}, {"multiple", Method::multiple}};
const std::map<std::string, std::vector<Method>> ERROR_METHODS{
    {"newton", {Method::newton}}, {"multiple", {Method::multiple}}, {"both", {Method::newton, Method::multiple}}};
const std::map<std::string, Format> FORMATS{{"text", Format::text}, {"csv", Format::csv}};

// A finite number filling the whole text.
bool parse_number(std::string_view text, double& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size() && std::isfinite(value);
}

bool parse_count(std::string_view text, int& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

// MIN:MAX with MIN < MAX.
void add_range_option(CLI::App* command, const std::string& name, double& min, double& max, const std::string& help) {
    command
        ->add_option_function<std::string>(
            name,
            [name, &min, &max](const std::string& text) {
                const std::size_t colon = text.find(':');
                double low = 0, high = 0;
                if (colon == std::string::npos || !parse_number(std::string_view(text).substr(0, colon), low) ||
                    !parse_number(std::string_view(text).substr(colon + 1), high) || !(low < high))
                    throw CLI::ValidationError(name, "expected MIN:MAX with MIN < MAX, got " + text);
                min = low;
                max = high;
            },
            help)
        ->type_name("MIN:MAX");
}

void add_size_option(CLI::App* command, explore::BasinGrid& grid) {
    command
        ->add_option_function<std::string>(
            "--size",
            [&grid](const std::string& text) {
                const std::size_t x = text.find('x');
                int width = 0, height = 0;
                if (x == std::string::npos || !parse_count(std::string_view(text).substr(0, x), width) ||
                    !parse_count(std::string_view(text).substr(x + 1), height) || width < 1 || height < 1 ||
                    width > explore::MAX_BASIN_SIDE || height > explore::MAX_BASIN_SIDE)
                    throw CLI::ValidationError("--size", "expected WxH, each from 1 to " +
                                                             std::to_string(explore::MAX_BASIN_SIDE) + ", got " + text);
                grid.width = width;
                grid.height = height;
            },
            "picture size in pixels (default 1024x1024)")
        ->type_name("WxH");
}

const CLI::Validator FINITE_NUMBER(
    [](std::string& text) {
        double value = 0;
        return parse_number(text, value) ? std::string() : "expected a finite number, got " + text;
    },
    "NUMBER");

const CLI::Validator PICTURE_FILE(
    [](std::string& path) {
        return explore::picture_kind(path) ? std::string() : "the file name must end in .png, .svg or .pdf";
    },
    "FILE");

// One of the names in choices, stored as its value.
template <class Value>
void add_choice(CLI::App* command, const std::string& name, Value& value, const std::map<std::string, Value>& choices,
                const std::string& help) {
    std::string names;
    for (const auto& [choice, ignored] : choices) names += (names.empty() ? "" : "|") + choice;
    command
        ->add_option_function<std::string>(
            name,
            [name, names, &value, &choices](const std::string& text) {
                const auto found = choices.find(text);
                if (found == choices.end()) throw CLI::ValidationError(name, "expected " + names + ", got " + text);
                value = found->second;
            },
            help)
        ->type_name(names);
}

void add_arithmetic(CLI::App* command, Arithmetic& arithmetic) {
    add_choice(command, "--arithmetic", arithmetic, ARITHMETICS, "extended (the study's, default) or double");
}

void add_settings(CLI::App* command, explore::Settings& settings) {
    add_arithmetic(command, settings.arithmetic);
    add_choice(command, "--method", settings.method, METHODS, "newton (default) or multiple (Newton's method on f/f')");
}

void add_format(CLI::App* command, Format& format) {
    add_choice(command, "--format", format, FORMATS, "text (default) or csv");
}

void add_threads(CLI::App* command, int& threads) {
    command->add_option("--threads", threads, "threads to use (default: all cores)")->check(CLI::Range(1, 1024));
}

// CLI11's messages name the argument; the program's errors are one line.
int argument_error(std::string message) {
    for (char& c : message)
        if (c == '\n') c = ' ';
    std::fprintf(stderr, "newton-explore: %s (see --help)\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Newton's method on f(x) = x^4 + 5x^3 + 6x^2 - 4x - 8 = (x - 1)(x + 2)^3: the full values, the\n"
                 "order of convergence, sweeps over start values, error plots, the basins in the complex plane and a\n"
                 "lesson page.",
                 "newton-explore"};
    app.require_subcommand(1);

    explore::TableOptions table;
    CLI::App* table_app = app.add_subcommand("table", "one study: iterate, error, ratio, rate and order per step");
    table_app->add_option("START", table.start, "first iterate")->required();
    add_settings(table_app, table.settings);
    add_format(table_app, table.format);

    explore::SweepOptions sweep;
    sweep.threads = explore::default_threads();
    CLI::App* sweep_app = app.add_subcommand("sweep", "one study per start value, evenly spaced from FROM to TO");
    sweep_app->add_option("FROM", sweep.from, "first start value")->required()->check(CLI::Number);
    sweep_app->add_option("TO", sweep.to, "last start value")->required()->check(CLI::Number);
    sweep_app->add_option("--count", sweep.count, "number of start values (default 1001)")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{100'000'000}));
    add_settings(sweep_app, sweep.settings);
    add_format(sweep_app, sweep.format);
    sweep_app->add_option("--plot", sweep.plot, "picture of the steps against the start value (.png, .svg, .pdf)")
        ->check(PICTURE_FILE);
    add_threads(sweep_app, sweep.threads);

    explore::ErrorsOptions errors;
    errors.methods = {Method::newton};
    CLI::App* errors_app = app.add_subcommand("errors", "the absolute error against the step, per start and method");
    errors_app->add_option("START", errors.starts, "first iterates")->required();
    add_arithmetic(errors_app, errors.arithmetic);
    add_choice(errors_app, "--method", errors.methods, ERROR_METHODS, "newton (default), multiple or both");
    errors_app->add_option("--plot", errors.plot, "picture with a logarithmic error axis (.png, .svg, .pdf); "
                                                  "without it the data as CSV")
        ->check(PICTURE_FILE);

    explore::BasinsOptions basins;
    basins.threads = explore::default_threads();
    CLI::App* basins_app = app.add_subcommand("basins", "the basins of 1 and -2 for Newton's method in the complex plane");
    add_range_option(basins_app, "--re", basins.grid.re_min, basins.grid.re_max, "real parts (default -4:4)");
    add_range_option(basins_app, "--im", basins.grid.im_min, basins.grid.im_max, "imaginary parts (default -4:4)");
    add_size_option(basins_app, basins.grid);
    basins_app->add_option("--steps", basins.grid.max_steps, "most Newton steps per pixel (default 100)")
        ->check(CLI::Range(1, explore::MAX_BASIN_STEPS));
    add_threads(basins_app, basins.threads);
    basins_app->add_option("--image", basins.image, "the picture (.png, .svg, .pdf)")->required()->check(PICTURE_FILE);

    explore::ReportOptions report;
    report.methods = {Method::newton};
    report.threads = explore::default_threads();
    CLI::App* report_app = app.add_subcommand(
        "report", "a lesson page in one HTML file: the function, each start's verdict and table, the error curves, "
                  "a sweep and the basins");
    report_app->add_option("START", report.starts, "first iterates, finite")->required()->check(FINITE_NUMBER);
    add_arithmetic(report_app, report.arithmetic);
    add_choice(report_app, "--method", report.methods, ERROR_METHODS, "newton (default), multiple or both");
    add_threads(report_app, report.threads);
    report_app->add_option("--html", report.html, "the page, self-contained: it loads nothing else")
        ->required()
        ->type_name("FILE");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports a misspelt command as a missing one; name it instead.
        if (argc > 1 && argv[1][0] != '-' && app.get_subcommands().empty())
            return argument_error("unknown command " + std::string(argv[1]) + ": expected table, sweep, errors, basins or report");
        return argument_error(error.what());
    }

    int status = 0;
    if (table_app->parsed()) {
        status = explore::table_command(table);
    } else if (sweep_app->parsed()) {
        status = explore::sweep_command(sweep);
    } else if (errors_app->parsed()) {
        status = explore::errors_command(errors);
    } else if (basins_app->parsed()) {
        status = explore::basins_command(basins);
    } else {
        status = explore::report_command(report);
    }
    explore::release_drawing_caches();
    return status;
}
