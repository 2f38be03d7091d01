// newton-explore's command line: the subcommands, their options and the
// checks on them; everything else is in the explore library.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "explore/explore.h"

namespace {

using explore::Format;
using methods::Method;

// The keys are the only spellings --format accepts. add_choice joins them in map order, so the
// type name and error read "csv|json|text", not the order written here.
const std::map<std::string, Format> FORMATS{{"text", Format::text}, {"csv", Format::csv}, {"json", Format::json}};

// Each method's step, for the help.
constexpr const char* METHOD_HELP =
    "newton: x - f/f' (default); multiple: Newton's method on f/f', x - f f'/(f'^2 - f f''); "
    "modified: x - M f/f' (--multiplicity M); halley: x - 2 f f'/(2 f'^2 - f f''); "
    "secant: x - f (x - x_prev)/(f - f_prev), from x0 and --x1; steffensen: x - f^2/(f(x + f) - f), without f'";
// This text only appears in --arithmetic's help. Which spellings are accepted is decided by
// methods::parse_arithmetic, and its status message becomes the error text.
constexpr const char* ARITHMETIC_HELP =
    "extended (default: the study's, iterates in double, f in 80 bits), double, float, long-double (all in 80 "
    "bits), quad (128 bits) or mpfr:BITS (24 to 100000)";

// A number filling the whole text, inf and nan included.  A leading blank
// is the mark protect_negative_values leaves.
bool parse_number(std::string_view text, double& value) {
    // Only one blank is removed: the one protect_negative_values adds. A text with two leading
    // blanks still fails, because from_chars does not skip white space.
    if (text.starts_with(' ')) text.remove_prefix(1);
    // std::from_chars reads a double in the C locale. It accepts "inf", "nan" and a leading minus,
    // but not a leading plus, so "+1" or "1,5" are not numbers here.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text must be non-empty, parse without error and be used up entirely. "1.5x" stops early,
    // and "1e999" gives result_out_of_range, so both are rejected instead of becoming a value or
    // inf.
    return !text.empty() && result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

// The argument as the user typed it, without protect_negative_values' mark.
std::string typed(std::string_view text) { return std::string(text.starts_with(' ') ? text.substr(1) : text); }

// Why text is not a finite number, or "" when it is one.
std::string finite_number_error(std::string_view text, double& value) {
    // The parse is checked first, so "abc" reads "expected a number". "inf" and "nan" parse, so
    // they get the separate finite message.
    if (!parse_number(text, value)) return "expected a number, got " + typed(text);
    if (!std::isfinite(value)) return "expected a finite number, got " + typed(text);
    return "";
}

// Why text is not a whole number from min to max, or "" when it is one.
std::string whole_number_error(std::string_view text, std::int64_t min, std::int64_t max, std::int64_t& value) {
    // Every failure appends a reason to this base text. With min 1, max 1024 and "2000", the reply
    // is "expected a whole number from 1 to 1024, got 2000".
    const std::string expected = "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                                 ", got " + typed(text);
    // Reading into an int64 takes an optional minus and decimal digits only. "12.5" stops at the
    // point, so ptr falls short of the end and the text is not whole.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool whole = !text.empty() && result.ptr == text.data() + text.size();
    // Digits that fit in int64 are accepted only inside [min, max]. Outside that range, for
    // example "0" for --threads, the bare base message is returned.
    if (whole && result.ec == std::errc{}) return value >= min && value <= max ? "" : expected;
    // The text is all digits but beyond int64, for example twenty nines. from_chars consumed all
    // of it and reported result_out_of_range.
    if (whole && result.ec == std::errc::result_out_of_range) return expected + ", which is far too large";
    // What remains is not plain digits. Reading it as a double tells garbage, inf or nan, and
    // numbers such as "1e3" or "2.5" apart, and each gets its own reason.
    double number = 0;
    if (!parse_number(text, number)) return expected + ", which is not a number";
    if (!std::isfinite(number)) return expected + ", which is not finite";
    return expected + ": write it in digits, without a point or an exponent";
}

// CLI11 takes "-inf", "-nan" or "-.5" for short options; a blank in front
// makes them values, which parse_number reads past.
// The same for a function typed after --f ("--f -x^2"), whose mark
// run_setup takes off.
void protect_negative_values(std::vector<std::string>& arguments) {
    // The arguments are edited in place, before CLI11 sees them. An inserted blank is the only
    // change made.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string& argument = arguments[i];
        double value = 0;
        // This only applies when "--f" is a separate argument. In "--f=-x" the function is inside
        // the same argument and is left alone.
        const bool function = i > 0 && arguments[i - 1] == "--f" && argument.starts_with('-');
        // A '-' followed by a non-digit is marked only if the whole argument reads as a number:
        // "-inf", "-nan", "-.5". "-5" and option names such as "--count" or "-e" stay as they are.
        if (function || (argument.size() > 1 && argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9') &&
                         parse_number(argument, value)))
            argument.insert(0, 1, ' ');
    }
}

// A positional or option value that must be a finite number.
CLI::Option* add_finite_number(CLI::App* command, const std::string& name, double& value, const std::string& help) {
    // The option is taken as a string so the callback does its own checking. name is captured by
    // copy for the message. value is captured by reference, so the target must outlive app.parse;
    // the targets in main do.
    return command->add_option_function<std::string>(
        name,
        [name, &value](const std::string& text) {
            const std::string error = finite_number_error(text, value);
            if (!error.empty()) throw CLI::ValidationError(name, error);
        },
        help)->type_name("NUMBER");
}

// Start values: any number, since the study itself handles inf and nan.
// They are checked once the whole command line is read (check_start_values),
// so that a misplaced option is named as such rather than as a start value.
CLI::Option* add_start_values(CLI::App* command, std::vector<std::string>& texts, const std::string& help) {
    // The texts are stored raw and may still carry the protection blank. Both check_start_values
    // and report's loop read them through parse_number, which skips that blank.
    return command->add_option("START", texts, help)->type_name("NUMBER");
}

// values is cleared first, so results never pile up across calls. The loop stops at the first bad
// text. inf and nan pass here, unlike in report's check of its starts.
std::string check_start_values(const std::vector<std::string>& texts, std::vector<double>& values) {
    values.clear();
    for (const std::string& text : texts) {
        double value = 0;
        if (!parse_number(text, value)) return "START: expected a number, got " + typed(text);
        values.push_back(value);
    }
    return "";
}

// One parser serves int and other whole types. It reads into int64, checks [min, max], then casts,
// so every caller's min and max must fit in Whole for the cast to keep the value.
template <class Whole>
CLI::Option* add_whole_number(CLI::App* command, const std::string& name, Whole& value, std::int64_t min, std::int64_t max,
                              const std::string& help) {
    return command->add_option_function<std::string>(
        name,
        [name, &value, min, max](const std::string& text) {
            std::int64_t number = 0;
            const std::string error = whole_number_error(text, min, max, number);
            if (!error.empty()) throw CLI::ValidationError(name, error);
            // The target is written only after the range check passes. A rejected value therefore
            // leaves the default untouched.
            value = static_cast<Whole>(number);
        },
        help)->type_name("N");
}

// MIN:MAX with MIN < MAX, both finite.
void add_range_option(CLI::App* command, const std::string& name, double& min, double& max, const std::string& help) {
    command
        ->add_option_function<std::string>(
            name,
            [name, &min, &max](const std::string& text) {
                // The split is at the first colon. "1:2:3" gives the high part "2:3", which fails
                // as a number and is reported with the whole text.
                const std::size_t colon = text.find(':');
                if (colon == std::string::npos) throw CLI::ValidationError(name, "expected MIN:MAX, got " + text);
                double low = 0, high = 0;
                // Each half goes through finite_number_error, written into low or high through the
                // pointer in its pair. One loop checks both halves, and the error names the half's
                // text inside the full value.
                for (const auto& [part, value] : {std::pair{text.substr(0, colon), &low}, std::pair{text.substr(colon + 1), &high}}) {
                    const std::string error = finite_number_error(part, *value);
                    if (!error.empty()) throw CLI::ValidationError(name, error + " in " + text);
                }
                // Written as a negation so that equal bounds, for example "2:2", are refused. NaN
                // cannot reach this line, because both halves already passed the finite check.
                if (!(low < high)) throw CLI::ValidationError(name, "expected MIN:MAX with MIN < MAX, got " + text);
                // min and max are set only after every check has passed. A rejected range leaves
                // the grid's defaults in place.
                min = low;
                max = high;
            },
            help)
        ->type_name("MIN:MAX");
}

// WxH, each a whole number from min to max.
CLI::Option* add_size_option(CLI::App* command, int& width, int& height, int min, int max, const std::string& help) {
    return command
        ->add_option_function<std::string>(
            "--size",
            [&width, &height, min, max](const std::string& text) {
                // The split is at the first lower-case 'x'. "800X600" is refused, and "x600"
                // leaves an empty width, which whole_number_error calls not a number, prefixed
                // "width ".
                const std::size_t x = text.find('x');
                if (x == std::string::npos) throw CLI::ValidationError("--size", "expected WxH, got " + text);
                std::int64_t sides[2] = {};
                const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
                for (int i = 0; i < 2; ++i) {
                    const std::string error = whole_number_error(parts[i], min, max, sides[i]);
                    if (!error.empty())
                        throw CLI::ValidationError("--size", std::string(i == 0 ? "width " : "height ") + error);
                }
                // Both sides passed [min, max], and min and max are ints, so the casts keep the
                // values exactly.
                width = static_cast<int>(sides[0]);
                height = static_cast<int>(sides[1]);
            },
            help)
        ->type_name("WxH");
}

// A CLI11 validator accepts the path when it returns an empty string. picture_kind's result
// decides, and a false one rejects --plot or --image with this message.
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
    // Gives "a|b|c" in key order. The same text serves as the error's list and the option's type
    // name.
    for (const auto& [choice, ignored] : choices) names += (names.empty() ? "" : "|") + choice;
    command
        ->add_option_function<std::string>(
            name,
            [name, names, &value, &choices](const std::string& text) {
                // The name must match exactly and with the same case. "CSV" is refused with the
                // list of valid names.
                const auto found = choices.find(text);
                if (found == choices.end()) throw CLI::ValidationError(name, "expected " + names + ", got " + text);
                value = found->second;
            },
            help)
        ->type_name(names);
}

// The options that say what to run: the function, the method with its
// settings, the arithmetic and the stop rule.  `both` lets --method both
// through (errors, report), `all` --arithmetic all (errors).
struct RunArguments {
    std::string function;  // --f; empty: the study's quartic
    // --method replaces this list rather than adding to it. Only "both" makes it hold two methods.
    std::vector<Method> methods{Method::newton};
    // A default-constructed Arithmetic is used unless --arithmetic replaces the list, which "all"
    // does with six entries.
    std::vector<methods::Arithmetic> arithmetics{methods::Arithmetic{}};
    methods::Options options;
    // --x1's number waits here. run_setup copies it into options.x1 only if the option was given,
    // so this 0 is never taken as a start.
    double x1_value = 0;
    // These pointers let run_setup ask count() whether the user gave each option, which tells a
    // typed value from a default. In the function subcommand only function_option is set.
    CLI::Option *function_option = nullptr, *multiplicity = nullptr, *x1 = nullptr, *tolerance = nullptr,
                *max_steps = nullptr;
};

// The arithmetics of --arithmetic all, float to MPFR at 200 bits.
const std::vector<methods::Arithmetic> ALL_ARITHMETICS{
    {methods::ArithmeticKind::single, 0},      {methods::ArithmeticKind::double_precision, 0},
    {methods::ArithmeticKind::extended, 0},    {methods::ArithmeticKind::long_double, 0},
    {methods::ArithmeticKind::quad, 0},        {methods::ArithmeticKind::mpfr, 200}};

// The number must be finite and at least min. The message says "above 0" when min > 0, which is
// why --multiplicity passes 1e-300 rather than 0, and "from 0 up" otherwise.
CLI::Option* add_number_option(CLI::App* command, const std::string& name, double& value, double min,
                               const std::string& help) {
    return command
        ->add_option_function<std::string>(
            name,
            [name, &value, min](const std::string& text) {
                std::string error = finite_number_error(text, value);
                // Written as !(value >= min) so the comparison refuses anything below min. With
                // min 0.0, "-1" gives "expected a number from 0 up, got -1".
                if (error.empty() && !(value >= min))
                    error = "expected a number " + std::string(min > 0 ? "above 0" : "from 0 up") + ", got " + typed(text);
                if (!error.empty()) throw CLI::ValidationError(name, error);
            },
            help)
        ->type_name("NUMBER");
}

// Registers the shared run options on one subcommand. Every callback writes into run, which must
// outlive app.parse.
void add_run_options(CLI::App* command, RunArguments& run, bool both, bool all) {
    run.function_option =
        command->add_option("--f", run.function,
                            "the function of x, e.g. 'x^3 - 2x + 2' or 'sin(x) - x/2': numbers, x, pi, e, + - * / ^, "
                            "sqrt cbrt exp log sin cos tan asin acos atan sinh cosh tanh (default: the study's quartic)")
            ->type_name("EXPR");
    command
        ->add_option_function<std::string>(
            "--method",
            [&run, both](const std::string& text) {
                Method method = Method::newton;
                // "both" is tested before parse_method, and only when allowed; it sets newton then
                // multiple, in that order. Otherwise "both" goes to parse_method like any other
                // name.
                if (both && text == "both") {
                    run.methods = {Method::newton, Method::multiple};
                } else if (methods::parse_method(text, method) == methods::Status::ok) {
                    run.methods = {method};
                } else {
                    // Whatever status parse_method returned, the message uses unknown_method's
                    // text. The text gains the "both" hint only where "both" is allowed.
                    throw CLI::ValidationError("--method", std::string(methods::status_message(methods::Status::unknown_method)) +
                                                               (both ? " (or both: newton and multiple)" : "") + ", got " + text);
                }
            },
            std::string(METHOD_HELP) + (both ? "; both: newton and multiple" : ""))
        ->type_name(both ? "METHOD|both" : "METHOD");
    // The 1e-300 minimum refuses 0 and negatives with the "above 0" wording. run_setup later
    // insists on the modified method.
    run.multiplicity = add_number_option(command, "--multiplicity", run.options.multiplicity, 1e-300,
                                         "the M of the modified method (default 1)");
    // Stored aside in x1_value, not in options. Whether it may be used is decided once all of the
    // command line is known.
    run.x1 = add_finite_number(command, "--x1", run.x1_value, "the secant method's second start (default x0 + 1e-4 max(1, |x0|))");
    command
        ->add_option_function<std::string>(
            "--arithmetic",
            [&run, all](const std::string& text) {
                methods::Arithmetic arithmetic;
                if (all && text == "all") {
                    // "all" replaces the list with the six arithmetics. The return skips
                    // parse_arithmetic, which would not know the word.
                    run.arithmetics = ALL_ARITHMETICS;
                    return;
                }
                const methods::Status status = methods::parse_arithmetic(text, arithmetic);
                if (status != methods::Status::ok)
                    throw CLI::ValidationError("--arithmetic", std::string(methods::status_message(status)) +
                                                                   (all ? " (or all)" : "") + ", got " + text);
                // A single arithmetic replaces the list. Giving --arithmetic twice keeps only the
                // last one.
                run.arithmetics = {arithmetic};
            },
            std::string(ARITHMETIC_HELP) + (all ? "; all: one curve for each of float, double, extended, "
                                                      "long-double, quad and mpfr:200, each run to its error floor"
                                                    : ""))
        ->type_name(all ? "ARITHMETIC|all" : "ARITHMETIC");
    // A minimum of 0.0 allows zero, which means stopping only on a step that is not a number, and
    // refuses negatives.
    run.tolerance = add_number_option(command, "--tolerance", run.options.tolerance, 0.0,
                                      "stop when two iterates are closer than this (default 1e-14, the study's; "
                                      "0: only when a step is not a number)");
    // Steps range from 1 to methods::MAX_STEPS. The type of options.max_steps picks
    // add_whole_number's Whole.
    run.max_steps = add_whole_number(command, "--max-steps", run.options.max_steps, 1, methods::MAX_STEPS,
                                     "the most steps per run (default 99, the study's)");
}

// The function and the options once the command line is read: "" or what is
// wrong.  A function that does not parse is told in three lines (the
// message, the text, a caret under the place), in `function_error`.
std::string run_setup(RunArguments& run, explore::Subject& subject, std::string& function_error) {
    // options.x1 is set only when --x1 was typed, so it otherwise keeps its default.
    if (run.x1->count() > 0) run.options.x1 = run.x1_value;
    // These checks run after the whole line is read, so "--multiplicity 2 --method modified"
    // passes in either order. "--method both" holds no modified entry, so --multiplicity is
    // refused with it.
    if (run.multiplicity->count() > 0 && std::find(run.methods.begin(), run.methods.end(), Method::modified) == run.methods.end())
        return "--multiplicity is the modified method's: use it with --method modified";
    if (run.x1->count() > 0 && std::find(run.methods.begin(), run.methods.end(), Method::secant) == run.methods.end())
        return "--x1 is the secant method's second start: use it with --method secant";
    // More than one arithmetic only comes from --arithmetic all. Tolerance 0 and 150 steps are set
    // only where the user typed neither option.
    if (run.arithmetics.size() > 1) {
        // Each arithmetic down to its floor, as the floor is what they show.
        if (run.tolerance->count() == 0) run.options.tolerance = 0.0;
        if (run.max_steps->count() == 0) run.options.max_steps = 150;
    }
    // options carries the first method and arithmetic only. main hands the errors and report
    // commands their full lists separately.
    run.options.method = run.methods.front();
    run.options.arithmetic = run.arithmetics.front();
    // Without --f, the subject keeps what main gave it, the study's function.
    if (run.function_option->count() == 0) return "";
    // The "--f" string only marks a failure. main prints function_error first when it is
    // non-empty, so "--f" alone appears only if make_subject failed without a message.
    return explore::make_subject(typed(run.function), subject, function_error) == 0 ? "" : "--f";
}

void add_format(CLI::App* command, Format& format) {
    add_choice(command, "--format", format, FORMATS, "text (default), csv or json");
}

void add_threads(CLI::App* command, int& threads) {
    // Allows 1 to 1024 threads. Without the option, the default_threads value main set beforehand
    // stays.
    add_whole_number(command, "--threads", threads, 1, 1024, "threads to use (default: all cores)");
}

// basins: the methods whose step comes from f and its derivatives at z alone.
void add_basin_method(CLI::App* command, methods::Method& method) {
    command
        ->add_option_function<std::string>(
            "--method",
            [&method](const std::string& text) {
                methods::Method parsed{};
                // A name parse_method refuses and a known name basins cannot use get different
                // messages. The second names what the step lacks.
                if (methods::parse_method(text, parsed) != methods::Status::ok)
                    throw CLI::ValidationError("--method", "expected newton|multiple|modified|halley, got " + text);
                if (!explore::basin_method_supported(parsed))
                    throw CLI::ValidationError("--method", text + " cannot draw basins: its step needs more than f and its "
                                                                  "derivatives at z; use newton|multiple|modified|halley");
                method = parsed;
            },
            "newton: x - f/f' (default); multiple: x - f f'/(f'^2 - f f''); modified: x - M f/f'; "
            "halley: x - 2 f f'/(2 f'^2 - f f'')")
        ->type_name("newton|multiple|modified|halley");
}

// The function typed, and a multiplicity only where it means something; "" when all is well.
std::string check_basin_options(CLI::App* command, const std::string& function, explore::BasinsOptions& options) {
    // --multiplicity is checked here, not by CLI11, because basins reads it as any finite number.
    // It must come with --method modified and be above 0; "0" or "-1" is refused.
    if (command->count("--multiplicity") > 0) {
        if (options.method != methods::Method::modified) return "--multiplicity is for --method modified (see --help)";
        if (!(options.multiplicity > 0)) return "--multiplicity: expected a number above 0 (see --help)";
    }
    // Without --f the subject stays BasinsOptions' own. Otherwise make_subject's message, possibly
    // several lines, is returned as it stands, and main prints it without joining the lines.
    if (command->count("--f") == 0) return "";
    std::string error;
    if (explore::make_subject(function, options.subject, error) != 0) return error;
    return "";
}

// CLI11's messages name the argument; the program's errors are one line.
int argument_error(std::string message) {
    // Line breaks become spaces so CLI11's messages print on one line. The exit status 2 marks a
    // usage error, as the other argument checks do.
    for (char& c : message)
        if (c == '\n') c = ' ';
    std::fprintf(stderr, "newton-explore: %s (see --help)\n", message.c_str());
    return 2;
}

// Only with the picture it sizes.
void add_chart_size(CLI::App* command, int& width, int& height, CLI::Option* plot) {
    // ->needs(plot) makes CLI11 refuse --size without --plot. The help shows the default size and
    // the allowed sides from the library's constants.
    add_size_option(command, width, height, explore::MIN_CHART_SIDE, explore::MAX_CHART_SIDE,
                    "picture size (default " + std::to_string(explore::CHART_WIDTH) + "x" +
                        std::to_string(explore::CHART_HEIGHT) + ", each side " + std::to_string(explore::MIN_CHART_SIDE) +
                        " to " + std::to_string(explore::MAX_CHART_SIDE) + ")")
        ->needs(plot);
}

// Help and CLI11's own messages go through std::cout; a full disk is a failure.
int flushed_standard_output(int status) {
    // The flush makes a failed write show up before exit. A good stream keeps the given status,
    // and a failed one turns it into 1 with a message.
    std::cout.flush();
    if (std::cout.good()) return status;
    std::fprintf(stderr, "newton-explore: cannot write standard output: %s\n", std::strerror(errno));
    return 1;
}

}  // namespace

// Declares the six subcommands, parses the reversed arguments, then runs the checks CLI11 cannot
// make, because they depend on several options or on the chosen command. Only then does one
// library command run.
int main(int argc, char** argv) {
    CLI::App app{"Newton's method and its relatives on f(x) = x^4 + 5x^3 + 6x^2 - 4x - 8 = (x - 1)(x + 2)^3, or on\n"
                 "any function typed with --f: the full values, the order of convergence and a verdict, sweeps over\n"
                 "start values, error plots, the basins in the complex plane and a lesson page.",
                 "newton-explore"};
    // Exactly one subcommand must be given. A bare "newton-explore" or two subcommands is a parse
    // error.
    app.require_subcommand(1);

    // The function subcommand takes only --f, so of its RunArguments' option pointers only
    // function_option is ever set.
    RunArguments function_arguments;
    CLI::App* function_app = app.add_subcommand("function", "f, f', f'', the Newton map and the multiple-root map, as text");
    function_arguments.function_option =
        function_app->add_option("--f", function_arguments.function, "the function of x (default: the study's quartic)")
            ->type_name("EXPR");

    explore::TableOptions table;
    RunArguments table_arguments;
    CLI::App* table_app = app.add_subcommand("table", "one run: iterate, error, rate and order per step, then its verdict");
    // START is checked with parse_number alone, so inf and nan are allowed, as the help says.
    // required() makes a missing START an error.
    table_app->add_option_function<std::string>(
                 "START",
                 [&table](const std::string& text) {
                     if (!parse_number(text, table.start))
                         throw CLI::ValidationError("START", "expected a number, got " + typed(text));
                 },
                 "first iterate (inf and nan too: a run from them has a verdict)")
        ->type_name("NUMBER")
        ->required();
    add_run_options(table_app, table_arguments, false, false);
    add_format(table_app, table.format);

    explore::SweepOptions sweep;
    RunArguments sweep_arguments;
    // The thread count is set before parsing, so --threads overrides it and otherwise it stays.
    sweep.threads = explore::default_threads();
    CLI::App* sweep_app = app.add_subcommand("sweep", "one run per start value, evenly spaced from FROM to TO, and the roots they reach");
    // FROM and TO are positionals that must be finite. The sweep's range needs real ends.
    add_finite_number(sweep_app, "FROM", sweep.from, "first start value")->required();
    add_finite_number(sweep_app, "TO", sweep.to, "last start value")->required();
    // --count runs from 1 to MAX_SWEEP_COUNT. A count of 1 is allowed.
    add_whole_number(sweep_app, "--count", sweep.count, 1, explore::MAX_SWEEP_COUNT, "number of start values (default 1001)");
    add_run_options(sweep_app, sweep_arguments, false, false);
    add_format(sweep_app, sweep.format);
    // The returned option lets --size require --plot.
    CLI::Option* sweep_plot =
        sweep_app->add_option("--plot", sweep.plot, "picture of the steps against the start value (.png, .svg, .pdf)")
            ->check(PICTURE_FILE);
    add_chart_size(sweep_app, sweep.width, sweep.height, sweep_plot);
    add_threads(sweep_app, sweep.threads);

    explore::ErrorsOptions errors;
    RunArguments errors_arguments;
    CLI::App* errors_app = app.add_subcommand("errors", "the absolute error against the step, per start, method and arithmetic");
    std::vector<std::string> error_starts;
    // The starts are kept as text until after parsing. Misplaced options are then reported as
    // options, not as bad numbers.
    add_start_values(errors_app, error_starts, "first iterates")->required();
    // errors is the only command that allows both "--method both" and "--arithmetic all".
    add_run_options(errors_app, errors_arguments, true, true);
    CLI::Option* errors_plot = errors_app
                                   ->add_option("--plot", errors.plot,
                                                "picture with a logarithmic error axis (.png, .svg, .pdf); "
                                                "without it the data as CSV")
                                   ->check(PICTURE_FILE);
    // --guides only affects a picture, so CLI11 refuses it without --plot.
    errors_app
        ->add_flag("--guides", errors.guides,
                   "reference lines: the fitted rate of each linear curve, the floor eps^(1/m) of each root of "
                   "multiplicity m > 1 reached")
        ->needs(errors_plot);
    add_chart_size(errors_app, errors.width, errors.height, errors_plot);

    explore::BasinsOptions basins;
    basins.threads = explore::default_threads();
    CLI::App* basins_app = app.add_subcommand(
        "basins", "the basins of the roots in the complex plane: of 1 and -2, or of a function typed with --f");
    // basins keeps its own --f text, outside RunArguments. It is turned into a function later by
    // check_basin_options.
    std::string basins_function;
    basins_app->add_option("--f", basins_function, "a function of z (default the study's quartic), e.g. 'z^3 - 1'")
        ->type_name("EXPR");
    add_basin_method(basins_app, basins.method);
    // Any finite number is accepted here. check_basin_options later demands one above 0 and the
    // modified method.
    add_finite_number(basins_app, "--multiplicity", basins.multiplicity, "M of the modified method x - M f/f' (default 1)")
        ->type_name("M");
    add_range_option(basins_app, "--re", basins.grid.re_min, basins.grid.re_max, "real parts (default -4:4)");
    add_range_option(basins_app, "--im", basins.grid.im_min, basins.grid.im_max, "imaginary parts (default -4:4)");
    add_size_option(basins_app, basins.grid.width, basins.grid.height, 1, explore::MAX_BASIN_SIDE,
                    "pixels of the map (default 1024x1024, each side 1 to " + std::to_string(explore::MAX_BASIN_SIDE) + ")");
    add_whole_number(basins_app, "--steps", basins.grid.max_steps, 1, explore::MAX_BASIN_STEPS,
                     "most steps per pixel (default 100)");
    add_threads(basins_app, basins.threads);
    // --image is required and must have a picture file name. basins always draws.
    basins_app->add_option("--image", basins.image, "the picture (.png, .svg, .pdf)")->required()->check(PICTURE_FILE);
    basins_app->add_flag("--plain", basins.plain, "the map alone: no axes, title, legend or key");

    explore::ReportOptions report;
    RunArguments report_arguments;
    report.threads = explore::default_threads();
    CLI::App* report_app = app.add_subcommand(
        "report", "a lesson page in one HTML file: the function, each start's verdict and table, the error curves, "
                  "a sweep and the basins");
    std::vector<std::string> report_starts;
    add_start_values(report_app, report_starts, "first iterates, finite")->required();
    // report allows "--method both" but refuses "--arithmetic all".
    add_run_options(report_app, report_arguments, true, false);
    add_threads(report_app, report.threads);
    report_app->add_option("--html", report.html, "the page, self-contained: it loads nothing else")
        ->required()
        ->type_name("FILE");

    // Copies the arguments after the program name, so protect_negative_values and std::reverse can
    // edit them.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    protect_negative_values(arguments);
    std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
    try {
        app.parse(arguments);
    } catch (const CLI::CallForHelp& help) {
        // app.exit prints the help and returns its status. The flush then turns a failed write
        // into status 1.
        return flushed_standard_output(app.exit(help));
    } catch (const CLI::ParseError& error) {
        // CLI11 reports a misspelt command as a missing one; name it instead.
        if (argc > 1 && argv[1][0] != '-' && app.get_subcommands().empty())
            return argument_error("unknown command " + std::string(argv[1]) + ": expected function, table, sweep, errors, basins or report");
        // find works on the reversed list just as well. This gives errors' own explanation instead
        // of CLI11's generic one.
        if (errors_app->parsed() && std::find(arguments.begin(), arguments.end(), "--format") != arguments.end())
            return argument_error("errors has no --format: it writes CSV, or with --plot a picture");
        return argument_error(error.what());
    }

    // The function and the run's options of the command given.
    const std::pair<CLI::App*, RunArguments*> commands[] = {{function_app, &function_arguments}, {table_app, &table_arguments},
                                                            {sweep_app, &sweep_arguments},       {errors_app, &errors_arguments},
                                                            {report_app, &report_arguments}};
    // The study's function stays the subject unless a --f is given.
    explore::Subject subject = explore::study_subject();
    // Only the parsed command's setup runs. basins is absent from this list because its --f and
    // options are checked by check_basin_options.
    for (const auto& [command, run] : commands) {
        if (!command->parsed()) continue;
        std::string function_error;
        // The function subcommand skips run_setup, since its RunArguments has no x1, multiplicity,
        // tolerance or max_steps options to look up.
        const std::string error = command == function_app
                                      ? (run->function_option->count() == 0 ||
                                                 explore::make_subject(typed(run->function), subject, function_error) == 0
                                             ? ""
                                             : "--f")
                                      : run_setup(*run, subject, function_error);
        // A function that failed to parse is printed as make_subject wrote it, across several
        // lines, so it does not go through argument_error's joining.
        if (!function_error.empty()) {
            std::fprintf(stderr, "newton-explore: %s\n", function_error.c_str());
            return 2;
        }
        if (!error.empty()) return argument_error(error);
    }
    // Every start of a sweep has its own second start, x0 + 1e-4 max(1, |x0|).
    if (sweep_arguments.x1->count() > 0)
        return argument_error("--x1 is the second start of one run: a sweep gives each start its own");
    if (errors_app->parsed()) {
        // errors accepts inf and nan starts. Parsing stops at the first bad one.
        const std::string error = check_start_values(error_starts, errors.starts);
        if (!error.empty()) return argument_error(error);
    }
    if (report_app->parsed()) {
        // A page explains runs that go somewhere: inf and nan have no table worth a lesson.
        for (const std::string& text : report_starts) {
            double value = 0;
            // report's starts must be finite. The error keeps the typed text without the
            // protection blank.
            const std::string error = finite_number_error(text, value);
            if (!error.empty()) return argument_error("START: " + error);
            report.starts.push_back(value);
        }
    }
    if (basins_app->parsed()) {
        // This also fills basins.subject when --f is given. The errors come back complete and are
        // printed without argument_error's line joining.
        const std::string error = check_basin_options(basins_app, basins_function, basins);
        if (!error.empty()) {
            // A parse error's lines show the text with a caret under it.
            std::fprintf(stderr, "newton-explore: %s\n", error.c_str());
            return 2;
        }
    }
    // Called only after every check has passed, just before a command starts its work.
    explore::undo_on_interrupt();
    int status = 0;
    // Exactly one subcommand was parsed. The subject is moved into that command's options along
    // with the setup from run_setup.
    if (function_app->parsed()) {
        status = explore::function_command(subject);
    } else if (table_app->parsed()) {
        table.subject = std::move(subject);
        table.options = table_arguments.options;
        status = explore::table_command(table);
    } else if (sweep_app->parsed()) {
        sweep.subject = std::move(subject);
        sweep.options = sweep_arguments.options;
        status = explore::sweep_command(sweep);
    } else if (errors_app->parsed()) {
        errors.subject = std::move(subject);
        errors.options = errors_arguments.options;
        // errors receives the full method and arithmetic lists; options only held their first
        // entries.
        errors.methods = errors_arguments.methods;
        errors.arithmetics = errors_arguments.arithmetics;
        status = explore::errors_command(errors);
    } else if (report_app->parsed()) {
        report.subject = std::move(subject);
        report.options = report_arguments.options;
        report.methods = report_arguments.methods;
        status = explore::report_command(report);
    } else {
        // The only remaining subcommand is basins. Its subject is BasinsOptions' own, set by
        // check_basin_options when --f was given.
        status = explore::basins_command(basins);
    }
    // Called after whichever command ran, before its status is returned.
    explore::release_drawing_caches();
    return status;
}
