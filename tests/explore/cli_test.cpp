// The built program as a user runs it: bad arguments end with status 2 and
// one line naming the argument; output that cannot be written with status 1
// and nothing left behind; the default table is the library's table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "explore/explore.h"
#include "support/run_harness.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Takes the caller's options but always overrides standard input to dev_null.
harness::RunResult explore_run(const std::vector<std::string>& arguments, harness::RunOptions options = {}) {
    std::vector<std::string> command{NEWTON_EXPLORE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    options.stdin_kind = harness::Stdin::dev_null;
    return harness::run_executable(command, options);
}

// True only for non-empty text whose first '\n' is its last character: "a\n" passes, while "a" and
// "a\nb\n" fail.
bool one_line(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) files.push_back(entry.path().filename().string());
    return files;
}

struct BadArguments {
    std::vector<std::string> arguments;
    // Only a substring must appear, so one case can pin a whole message while another pins just an
    // option name.
    const char* named;  // what the message must name
};

class ArgumentErrors : public testing::TestWithParam<BadArguments> {};

// A usage error must print nothing on standard output and exactly one line on standard error.
TEST_P(ArgumentErrors, EndWithStatusTwoAndOneLineNamingTheArgument) {
    const harness::RunResult run = explore_run(GetParam().arguments);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_TRUE(one_line(run.err)) << run.err;
    EXPECT_NE(run.err.find(GetParam().named), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// The cases cover a missing or unknown subcommand, options of another method, out-of-range or
// non-decimal numbers, inf and nan where a finite value is needed, and picture options given
// without the picture.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentErrors,
    testing::Values(BadArguments{{}, "subcommand"}, BadArguments{{"plot"}, "plot"},
                    BadArguments{{"table"}, "START"}, BadArguments{{"table", "abc"}, "START"},
                    BadArguments{{"table", "2", "--arithmetic", "quadruple"}, "--arithmetic: unknown arithmetic"},
                    BadArguments{{"table", "2", "--arithmetic", "mpfr:8"}, "--arithmetic: mpfr:BITS needs a whole number of bits from 24"},
                    BadArguments{{"table", "2", "--arithmetic", "all"}, "--arithmetic"},
                    BadArguments{{"table", "2", "--method", "bisection"}, "--method: unknown method"},
                    BadArguments{{"table", "2", "--method", "both"}, "--method"},
                    BadArguments{{"table", "2", "--multiplicity", "3"}, "--multiplicity is the modified method's"},
                    BadArguments{{"table", "2", "--method", "modified", "--multiplicity", "0"}, "--multiplicity: expected a number above 0"},
                    BadArguments{{"table", "2", "--method", "modified", "--multiplicity", "inf"}, "--multiplicity: expected a finite number"},
                    BadArguments{{"table", "2", "--x1", "3"}, "--x1 is the secant method's"},
                    BadArguments{{"table", "2", "--method", "secant", "--x1", "nan"}, "--x1: expected a finite number"},
                    BadArguments{{"table", "2", "--tolerance", "-1"}, "--tolerance: expected a number from 0 up"},
                    BadArguments{{"table", "2", "--tolerance", "nan"}, "--tolerance: expected a finite number"},
                    BadArguments{{"table", "2", "--max-steps", "0"}, "--max-steps: expected a whole number from 1 to 1000000"},
                    BadArguments{{"sweep", "-1", "1", "--max-steps", "2000000"}, "--max-steps"},
                    BadArguments{{"sweep", "-1", "1", "--method", "secant", "--x1", "2"}, "--x1 is the second start of one run"},
                    BadArguments{{"report", "2", "--html", "p.html", "--arithmetic", "all"}, "--arithmetic"},
                    BadArguments{{"table", "2", "--format", "xml"}, "--format"},
                    BadArguments{{"table", "2", "--bogus"}, "--bogus"},
                    BadArguments{{"sweep", "1"}, "TO"}, BadArguments{{"sweep", "x", "1"}, "FROM"},
                    BadArguments{{"sweep", "-1", "1", "--count", "0"}, "--count"},
                    BadArguments{{"sweep", "-1", "1", "--plot", "steps.jpg"}, "--plot"},
                    BadArguments{{"errors"}, "START"}, BadArguments{{"errors", "2", "--method", "all"}, "--method"},
                    BadArguments{{"basins"}, "--image"}, BadArguments{{"basins", "--image", "b.gif"}, "--image"},
                    BadArguments{{"basins", "--image", "b.png", "--size", "10"}, "--size"},
                    BadArguments{{"basins", "--image", "b.png", "--size", "0x10"}, "--size"},
                    BadArguments{{"basins", "--image", "b.png", "--re", "3:1"}, "--re"},
                    BadArguments{{"basins", "--image", "b.png", "--im", "-1;1"}, "--im"},
                    BadArguments{{"basins", "--image", "b.png", "--steps", "0"}, "--steps"},
                    BadArguments{{"basins", "--image", "b.png", "--threads", "0"}, "--threads"},
                    // What is wrong, said plainly.
                    BadArguments{{"sweep", "-1", "1", "--count", "1e3"}, "--count: expected a whole number from 1 to 100000000, got 1e3: write it in digits"},
                    BadArguments{{"sweep", "-1", "1", "--count", "abc"}, "got abc, which is not a number"},
                    BadArguments{{"sweep", "-1", "1", "--count", "99999999999999999999"}, "which is far too large"},
                    BadArguments{{"sweep", "-1", "1", "--count", "200000000"}, "from 1 to 100000000, got 200000000"},
                    BadArguments{{"errors", "2", "--format", "csv"}, "errors has no --format"},
                    BadArguments{{"errors", "2", "x"}, "START: expected a number, got x"},
                    // inf and nan where only a finite number makes sense.
                    BadArguments{{"sweep", "inf", "1"}, "FROM: expected a finite number, got inf"},
                    BadArguments{{"sweep", "-inf", "1"}, "FROM: expected a finite number, got -inf"},
                    BadArguments{{"sweep", "0", "nan"}, "TO: expected a finite number, got nan"},
                    BadArguments{{"sweep", "-1", "1", "--count", "inf"}, "which is not finite"},
                    BadArguments{{"basins", "--image", "b.png", "--re", "-inf:1"}, "--re: expected a finite number, got -inf"},
                    BadArguments{{"basins", "--image", "b.png", "--im", "0:nan"}, "--im: expected a finite number, got nan"},
                    BadArguments{{"basins", "--image", "b.png", "--size", "10xinf"}, "--size: height"},
                    BadArguments{{"basins", "--image", "b.png", "--steps", "nan"}, "--steps"},
                    BadArguments{{"sweep", "-1", "1", "--plot", "s.png", "--size", "100x600"}, "--size: width expected a whole number from 400"},
                    BadArguments{{"errors", "2", "--plot", "e.png", "--size", "960x0"}, "--size: height"},
                    // Options of the picture without the picture.
                    BadArguments{{"errors", "2", "--guides"}, "--guides requires --plot"},
                    BadArguments{{"sweep", "-1", "1", "--size", "640x400"}, "--size requires --plot"},
                    BadArguments{{"report", "2"}, "--html"}, BadArguments{{"report", "--html", "p.html"}, "START"},
                    BadArguments{{"report", "nan", "--html", "p.html"}, "START"},
                    BadArguments{{"report", "2", "--html", "p.html", "--method", "bisection"}, "--method"}),
    [](const testing::TestParamInfo<BadArguments>& info) { return "case_" + std::to_string(info.index); });

// named is the path the one-line message must contain.
struct Unwritable {
    std::vector<std::string> arguments;
    const char* named;
};

class UnwritableOutput : public testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableOutput, EndsWithStatusOneAndLeavesNothing) {
    harness::RunOptions options;
    // A directory named taken.png cannot be opened as a file, and the missing/ directory is never
    // created, so both kinds of target fail.
    options.prepare = [](const std::string& dir) { fs::create_directory(fs::path(dir) / "taken.png"); };
    std::vector<std::string> left;
    // Runs after the program exits and records what is left in its working directory.
    options.finish = [&](const std::string& dir) { left = files_in(dir); };
    const harness::RunResult run = explore_run(GetParam().arguments, options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(one_line(run.err)) << run.err;
    EXPECT_NE(run.err.find(GetParam().named), std::string::npos) << run.err;
    // Only the prepared directory remains, so the run left no partial or temporary file behind.
    EXPECT_EQ(left, std::vector<std::string>{"taken.png"});
    // The place is checked before the computation: no table, no counts.
    EXPECT_EQ(run.out, "");
}

// Names are the subcommand plus the index, such as basins_0; the sweep with a count of 100000000
// shows that the target is checked before that work starts.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableOutput,
    testing::Values(Unwritable{{"basins", "--size", "64x64", "--image", "missing/basins.png"}, "missing/basins.png"},
                    Unwritable{{"basins", "--size", "64x64", "--image", "taken.png"}, "taken.png"},
                    Unwritable{{"sweep", "-4", "4", "--count", "11", "--plot", "taken.png"}, "taken.png"},
                    Unwritable{{"errors", "2", "-3", "--plot", "missing/errors.pdf"}, "missing/errors.pdf"},
                    Unwritable{{"errors", "2", "--plot", "taken.png"}, "taken.png"},
                    Unwritable{{"sweep", "-10", "10", "--count", "100000000", "--plot", "missing/x.png"}, "missing/x.png"},
                    Unwritable{{"report", "2", "--html", "missing/page.html"}, "missing/page.html"},
                    Unwritable{{"report", "2", "--html", "taken.png"}, "taken.png"}),
    [](const testing::TestParamInfo<Unwritable>& info) { return info.param.arguments[0] + "_" + std::to_string(info.index); });

// The expected text is built in-process from the library: the study's trace rows plus the verdict
// of methods::run on the quartic, written as CSV; the program must match it byte for byte with an
// empty standard error.
TEST(Cli, DefaultTableIsTheLibrarysTableOfTheStudy) {
    for (const double start : {2.0, -3.0, -1e10}) {
        const newton::Study study = explore::run_study(start, {});
        const std::vector<explore::TraceRow> rows = explore::trace_rows(study);
        std::string expected;
        explore::append_trace(expected, explore::Format::csv, rows, methods::run(methods::quartic(), start, {}).verdict);
        // The start is formatted with number_cell so that -1e10 reaches the program as the text
        // the library itself would print.
        const harness::RunResult run = explore_run({"table", explore::number_cell(start).text, "--format", "csv"});
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
    }
}

// "\n38," matches a row beginning with step 38, so row 38 must be present and row 39 absent.
TEST(Cli, DoubleArithmeticFromMinusThreeStopsAtThirtyEight) {
    const harness::RunResult run = explore_run({"table", "-3.0", "--arithmetic", "double", "--format", "csv"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_NE(run.out.find("\n38,"), std::string::npos);
    EXPECT_EQ(run.out.find("\n39,"), std::string::npos);
    EXPECT_NE(run.out.find("# converged to -2 (multiplicity 3) in 38 steps"), std::string::npos) << run.out;
}

// From -3 to 2 with count 6 the starts are the integers; -2 and 0 stall, -3 and -1 converge to -2,
// and 1 and 2 converge to 1.
TEST(Cli, SweepWritesItsRowsAndItsPlot) {
    harness::RunOptions options;
    bool plotted = false;
    // The plot counts as written only if steps.svg exists with a nonzero size after the run.
    options.finish = [&](const std::string& dir) { plotted = fs::file_size(fs::path(dir) / "steps.svg") > 0; };
    const harness::RunResult run =
        explore_run({"sweep", "-3", "2", "--count", "6", "--format", "csv", "--plot", "steps.svg"}, options);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out,
              "start,steps,outcome,root,final_x,final_error\n"
              "-3,37,converged,-2,-2.000000313922656,3.13922655870158e-07\n"
              "-2,1,stalled,-2,nan,0\n"
              "-1,37,converged,-2,-2.0000000867581136,8.675811358216379e-08\n"
              "0,2,stalled,-2,nan,0\n"
              "1,1,converged,1,1,0\n"
              "2,7,converged,1,1,0\n");
    EXPECT_TRUE(plotted);
}

// Two starts with both methods still produce a single page, nothing on either stream, and no other
// file.
TEST(Cli, ReportWritesOnePageAndNothingElse) {
    harness::RunOptions options;
    std::vector<std::string> left;
    std::string page;
    options.finish = [&](const std::string& dir) {
        left = files_in(dir);
        page = harness::read_file(fs::path(dir) / "lesson.html");
    };
    const harness::RunResult run = explore_run({"report", "2", "-3", "--method", "both", "--html", "lesson.html"}, options);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(left, std::vector<std::string>{"lesson.html"});
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("From x0 = -3: The multiple-root method"), std::string::npos);
    // "</html>\n" is 8 characters, so the page must end with exactly that.
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

// Only the opening "pixels: root 1 " is pinned; the counts after it may vary.
TEST(Cli, BasinsReportTheirPixelCounts) {
    const harness::RunResult run = explore_run({"basins", "--size", "9x9", "--threads", "2", "--image", "b.pdf"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out.rfind("pixels: root 1 ", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");  // not a terminal: no progress bar
}

// The cube roots of 1 are listed with -0.5 - 0.866025i first, and "none 0" means every pixel
// reached some root.
TEST(Cli, BasinsOfATypedFunctionCountEachRootFound) {
    const harness::RunResult run =
        explore_run({"basins", "--f", "z^3 - 1", "--re", "-2:2", "--im", "-2:2", "--size", "64x64", "--image", "b.svg"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("pixels: root -0.5 - 0.866025i ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(", root -0.5 + 0.866025i "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", root 1 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", none 0\n"), std::string::npos) << run.out;
}

// Each refusal is checked as the whole of standard error, with status 2, empty output and an empty
// directory, so no image is started.
TEST(Cli, BasinsRefuseWhatTheyCannotDraw) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;  // the whole of standard error
    };
    const Case cases[] = {
        {{"basins", "--f", "z^^2", "--image", "b.png"},
         "newton-explore: --f: expected a number, x, a function or '(', found '^'\n  z^^2\n    ^\n"},
        {{"basins", "--method", "secant", "--image", "b.png"},
         "newton-explore: --method: secant cannot draw basins: its step needs more than f and its derivatives at z; "
         "use newton|multiple|modified|halley (see --help)\n"},
        {{"basins", "--method", "steffensen", "--f", "z^2 - 1", "--image", "b.png"},
         "newton-explore: --method: steffensen cannot draw basins: its step needs more than f and its derivatives at z; "
         "use newton|multiple|modified|halley (see --help)\n"},
        {{"basins", "--multiplicity", "3", "--image", "b.png"},
         "newton-explore: --multiplicity is for --method modified (see --help)\n"},
        {{"basins", "--method", "modified", "--multiplicity", "0", "--image", "b.png"},
         "newton-explore: --multiplicity: expected a number above 0 (see --help)\n"},
    };
    for (const Case& c : cases) {
        harness::RunOptions options;
        std::vector<std::string> left;
        options.finish = [&](const std::string& dir) { left = files_in(dir); };
        const harness::RunResult run = explore_run(c.arguments, options);
        EXPECT_EQ(run.exit_status, 2) << c.arguments[1];
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(left.empty()) << c.arguments[1];
    }
}

// inf and nan are start values the study handles; -inf is a value, not an option.
TEST(Cli, TableTakesInfiniteAndNanStarts) {
    // Each start is echoed in the first row as typed, except "-.5", which prints as "-0.5";
    // start[1] == '.' picks out only that case.
    for (const char* start : {"inf", "-inf", "nan", "-nan", "-.5"}) {
        const harness::RunResult run = explore_run({"table", start, "--format", "csv"});
        EXPECT_EQ(run.exit_status, 0) << start << ": " << run.err;
        EXPECT_EQ(run.out.rfind(std::string("step,x,abs_error,ratio,rate,order\n0,") + (start[1] == '.' ? "-0.5" : start) + ",", 0), 0u)
            << run.out;
    }
    // An -inf start in errors takes 0 steps and leaves the final cell empty, yet the run still
    // succeeds.
    const harness::RunResult errors = explore_run({"errors", "-inf", "2"});
    EXPECT_EQ(errors.exit_status, 0) << errors.err;
    EXPECT_NE(errors.out.find("\n-inf,newton,extended,0,\n"), std::string::npos) << errors.out;
}

// Starts of nan and inf leave nothing to plot: the program says so on standard error but still
// writes the file and exits 0.
TEST(Cli, ChartWithNothingToDrawSaysSoAndIsStillWritten) {
    harness::RunOptions options;
    bool written = false;
    options.finish = [&](const std::string& dir) { written = fs::file_size(fs::path(dir) / "e.svg") > 0; };
    const harness::RunResult run = explore_run({"errors", "nan", "inf", "--plot", "e.svg"}, options);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "newton-explore: e.svg: " + std::string(explore::NOTHING_TO_DRAW) + "\n");
    EXPECT_TRUE(written);
}

// The --size in pixels becomes the SVG's width and height in pt.
TEST(Cli, ChartSizeIsTheOneAsked) {
    harness::RunOptions options;
    std::string svg;
    options.finish = [&](const std::string& dir) { svg = harness::read_file(fs::path(dir) / "e.svg"); };
    const harness::RunResult run = explore_run({"errors", "2", "-3", "--size", "640x400", "--guides", "--plot", "e.svg"}, options);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(svg.find("width=\"640pt\" height=\"400pt\""), std::string::npos) << svg.substr(0, 300);
}

// At the same --size, the --plain map is exactly 40x30pt, while the figure is not 40pt wide.
TEST(Cli, BasinFigureIsLargerThanThePlainMap) {
    harness::RunOptions options;
    std::string figure, plain;
    options.finish = [&](const std::string& dir) {
        figure = harness::read_file(fs::path(dir) / "f.svg");
    };
    EXPECT_EQ(explore_run({"basins", "--size", "40x30", "--image", "f.svg"}, options).exit_status, 0);
    options.finish = [&](const std::string& dir) { plain = harness::read_file(fs::path(dir) / "f.svg"); };
    EXPECT_EQ(explore_run({"basins", "--size", "40x30", "--plain", "--image", "f.svg"}, options).exit_status, 0);
    EXPECT_NE(plain.find("width=\"40pt\" height=\"30pt\""), std::string::npos) << plain.substr(0, 300);
    EXPECT_EQ(figure.find("width=\"40pt\""), std::string::npos);
}

// The help goes to standard output; a full disk there is a failure.
TEST(Cli, HelpToAFullDiskFails) {
    for (const char* command : {"", "table", "basins"}) {
        // The shell gets NEWTON_EXPLORE as $0 and the command word unquoted, so the empty entry
        // runs the top-level help; /dev/full makes every write fail with "No space left on
        // device".
        const harness::RunResult run = harness::run_executable(
            {"/bin/sh", "-c", std::string("exec \"$0\" ") + command + " --help >/dev/full", NEWTON_EXPLORE}, {});
        EXPECT_EQ(run.exit_status, 1) << command;
        EXPECT_NE(run.err.find("cannot write standard output: No space left on device"), std::string::npos) << run.err;
    }
}

// Each subcommand's help exits 0 and its usage line names that subcommand.
TEST(Cli, EveryCommandHasHelp) {
    for (const char* command : {"function", "table", "sweep", "errors", "basins", "report"}) {
        const harness::RunResult run = explore_run({command, "--help"});
        EXPECT_EQ(run.exit_status, 0) << command;
        EXPECT_NE(run.out.find(std::string("Usage: newton-explore ") + command), std::string::npos) << run.out;
    }
}

}  // namespace
