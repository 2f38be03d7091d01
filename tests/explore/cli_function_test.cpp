// The built program on functions typed with --f: the quartic written out is
// the built-in study, the classic cases get their verdicts, bad functions
// end with status 2 and a caret, and the JSON tables hold what they say.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_harness.h"

namespace {

// The quartic factors as (x - 1)(x + 2)^3, which is why the verdicts below name root 1 and root -2
// with multiplicity 3; written out in this form it must reproduce the built-in study exactly.
constexpr const char* QUARTIC = "x^4 + 5*x^3 + 6*x^2 - 4*x - 8";

// Prepends the program path from NEWTON_EXPLORE to the arguments and sets standard input to
// dev_null, so no run can wait on input.
harness::RunResult explore_run(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{NEWTON_EXPLORE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    harness::RunOptions options;
    options.stdin_kind = harness::Stdin::dev_null;
    return harness::run_executable(command, options);
}

// Splits on '\n' with getline, so a trailing newline adds no empty entry: "a\nb\n" gives two lines
// and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Column `index` of each CSV row, the verdict line ("# ...") last.
std::vector<std::string> column(const std::string& csv, std::size_t index) {
    std::vector<std::string> cells;
    const std::vector<std::string> lines = lines_of(csv);
    // Starts at 1 to skip the header row.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].starts_with("# ")) {
            cells.push_back(lines[i]);
            continue;
        }
        std::stringstream row(lines[i]);
        std::string cell;
        // Reads index + 1 comma-separated cells and keeps the last: for index 1 the row "0,2,..."
        // yields "2".
        for (std::size_t k = 0; k <= index; ++k) std::getline(row, cell, ',');
        cells.push_back(cell);
    }
    return cells;
}

// One parameter set: the START argument and the --arithmetic name, both passed as plain argument
// strings.
struct Typed {
    const char* start;
    const char* arithmetic;
};

class QuarticWrittenOut : public testing::TestWithParam<Typed> {};

// The iterates (x, in full) and the verdict are the built-in table's, bit
// for bit: the typed quartic evaluates as the study's F, DF and D2F.
TEST_P(QuarticWrittenOut, GivesTheBuiltInTableBitForBit) {
    const Typed& c = GetParam();
    // The two runs differ only in --f QUARTIC, so any difference in the x column comes from
    // evaluating the typed expression.
    const harness::RunResult built_in = explore_run({"table", c.start, "--arithmetic", c.arithmetic, "--format", "csv"});
    const harness::RunResult typed =
        explore_run({"table", c.start, "--arithmetic", c.arithmetic, "--format", "csv", "--f", QUARTIC});
    ASSERT_EQ(built_in.exit_status, 0);
    ASSERT_EQ(typed.exit_status, 0) << typed.err;
    // The typed run adds an f column after x, while the built-in header has abs_error there, so x
    // is column 1 in both and only that column is compared.
    EXPECT_EQ(lines_of(typed.out)[0], "step,x,f,abs_error,rate,order");
    const std::vector<std::string> expected = column(built_in.out, 1), got = column(typed.out, 1);
    // More than two entries means at least two iterates plus the verdict line, so a near-empty
    // table cannot pass by matching another near-empty one.
    ASSERT_GT(expected.size(), 2u);
    // The comparison includes the verdict line, which column() appends as a whole.
    EXPECT_EQ(got, expected);
}

// Four starts, each under extended and double arithmetic; the name generator yields case_0 to
// case_7, because the start strings hold '.' and '-'.
INSTANTIATE_TEST_SUITE_P(Cases, QuarticWrittenOut,
                         testing::Values(Typed{"2.0", "extended"}, Typed{"-3.0", "extended"}, Typed{"-0.5", "extended"},
                                         Typed{"0.1", "extended"}, Typed{"2.0", "double"}, Typed{"-3.0", "double"},
                                         Typed{"-0.5", "double"}, Typed{"0.1", "double"}),
                         [](const testing::TestParamInfo<Typed>& info) { return "case_" + std::to_string(info.index); });

// The arguments go after "table", and the test appends --format csv after them.
struct Classic {
    std::vector<std::string> arguments;
    const char* verdict;  // the start of the verdict line
};

class ClassicCases : public testing::TestWithParam<Classic> {};

TEST_P(ClassicCases, GetTheirVerdicts) {
    // Builds "table ARGS --format csv" so the verdict arrives as the last CSV line, prefixed with
    // "# ".
    std::vector<std::string> arguments{"table"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    arguments.insert(arguments.end(), {"--format", "csv"});
    const harness::RunResult run = explore_run(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string last = lines_of(run.out).back();
    // rfind(prefix, 0) == 0 is a starts-with test, so only the opening of the verdict is pinned
    // and anything after it may vary.
    EXPECT_EQ(last.rfind(std::string("# ") + GetParam().verdict, 0), 0u) << last;
}

// Cases without --f run the built-in quartic; the rest type classic functions, such as a 2-cycle,
// divergence for cbrt and for atan from 1.5, a double root converging linearly at rate 0.5, and
// the secant and halley methods on x^2 - 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassicCases,
    testing::Values(
        Classic{{"0", "--f", "x^3 - 2x + 2"}, "cycle of period 2 from step 0: 0 1"},
        Classic{{"1", "--f", "cbrt(x)"}, "diverged: |x| reached"},
        Classic{{"1.5", "--f", "atan(x)"}, "diverged: |x| reached"},
        Classic{{"1.3", "--f", "atan(x)"}, "converged to 0 (simple root) in 8 steps, cubic"},
        Classic{{"2", "--f", "(x-1)^2*(x+3)"}, "converged to 1 (multiplicity 2) in 47 steps, linear, rate 0.5"},
        Classic{{"-3.0", "--method", "modified", "--multiplicity", "3"}, "converged to -2 (multiplicity 3) in 15 steps, quadratic"},
        Classic{{"1", "--f", "x^2 - 2", "--method", "halley"}, "converged to 1.4142135623730951 (simple root) in 4 steps, cubic"},
        Classic{{"1", "--f", "x^2 - 2", "--method", "secant"}, "converged to 1.4142135623730951 (simple root) in 8 steps, order 1.6"},
        // The study's own cases said "order -0.558" and "root none" here.
        Classic{{"-0.5"}, "converged to -2 (multiplicity 3) in 38 steps, linear, rate 0.667"},
        Classic{{"-9.963219963219963"}, "stalled at step 43 after converging to -2 (multiplicity 3)"},
        Classic{{"-3.0", "--method", "multiple"}, "converged to -2 (multiplicity 3) in 6 steps, quadratic"},
        // Outside the domain at the start: NaN, a verdict, and success.
        Classic{{"-1", "--f", "log(x)"}, "left the domain at step 0: f(-1) is not a finite number"}),
    [](const testing::TestParamInfo<Classic>& info) { return "case_" + std::to_string(info.index); });

// log is undefined at -1, so f prints as nan and the abs_error, rate and order cells of step 0
// stay empty, giving "0,-1,nan,,,".
TEST(TypedFunction, LogFromMinusOneShowsNan) {
    const harness::RunResult run = explore_run({"table", "-1", "--f", "log(x)", "--format", "csv"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(lines_of(run.out)[1], "0,-1,nan,,,");
}

// The expected standard error has three lines: the message, the text indented by two spaces, and a
// caret line aligned under the offending character.
struct BadFunction {
    std::string text;
    std::vector<std::string> lines;  // standard error, line by line
};

class BadFunctions : public testing::TestWithParam<BadFunction> {};

TEST_P(BadFunctions, EndWithStatusTwoAndACaret) {
    // Every command that accepts --f must reject a bad expression the same way, before anything
    // else is done.
    for (const char* command : {"table", "sweep", "errors", "report", "function"}) {
        std::vector<std::string> arguments{command};
        // Each command gets the positionals it needs: sweep needs FROM and TO, function needs
        // none, and the others need one START.
        if (std::string(command) == "sweep") arguments.insert(arguments.end(), {"-1", "1"});
        else if (std::string(command) != "function") arguments.push_back("1");
        // report also requires --html, so without it the failure would be about --html rather than
        // --f.
        if (std::string(command) == "report") arguments.insert(arguments.end(), {"--html", "p.html"});
        arguments.insert(arguments.end(), {"--f", GetParam().text});
        const harness::RunResult run = explore_run(arguments);
        EXPECT_EQ(run.exit_status, 2) << command;
        EXPECT_EQ(run.out, "");
        // The same stderr lines for every command: the parse message does not depend on which
        // command was run.
        EXPECT_EQ(lines_of(run.err), GetParam().lines) << command;
    }
}

// In "x^^2" the caret sits under the second '^' (two spaces of indent plus two characters); an
// empty text leaves an indent-only line and a caret in the first column.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFunctions,
    testing::Values(
        BadFunction{"x^^2", {"newton-explore: --f: expected a number, x, a function or '(', found '^'", "  x^^2", "    ^"}},
        BadFunction{"sinn(x)", {"newton-explore: --f: unknown name 'sinn'; did you mean 'sin'?", "  sinn(x)", "  ^"}},
        BadFunction{"", {"newton-explore: --f: empty expression", "  ", "  ^"}}),
    [](const testing::TestParamInfo<BadFunction>& info) { return "case_" + std::to_string(info.index); });

// Longer than any expression may be, or nested past the limit: one clear
// line and the place, no stack overflow.  (A command line holds at most
// 128 KiB per argument.)
TEST(TypedFunction, HugeExpressionsEndWithStatusTwo) {
    // 100000 characters passes the 65536 limit named in the message, but stays under the
    // per-argument size a command line allows.
    const std::string long_text(100'000, 'x');
    // 60000 parentheses on each side make 120001 characters, also past 65536, so either message
    // may come first; that is why the check accepts both.
    const std::string deep = std::string(60'000, '(') + "x" + std::string(60'000, ')');
    for (const std::string& text : {long_text, deep}) {
        const harness::RunResult run = explore_run({"table", "1", "--f", text});
        EXPECT_EQ(run.exit_status, 2);
        ASSERT_FALSE(lines_of(run.err).empty());
        const std::string first = lines_of(run.err)[0];
        EXPECT_TRUE(first.find("longer than 65536") != std::string::npos || first.find("nested deeper") != std::string::npos)
            << first;
    }
}

// The text is normalized (2x becomes 2*x), and both maps are printed with f, f' and f''
// substituted as parenthesized text.
TEST(TypedFunction, FunctionCommandPrintsTheDerivativesAndMaps) {
    const harness::RunResult run = explore_run({"function", "--f", "x^3 - 2x + 2"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out,
              "f(x)   = x^3 - 2*x + 2\n"
              "f'(x)  = 3*x^2 - 2\n"
              "f''(x) = 6*x\n"
              "Newton map         x - f/f'               = x - (x^3 - 2*x + 2)/(3*x^2 - 2)\n"
              "multiple-root map  x - f f'/(f'^2 - f f'') = x - (x^3 - 2*x + 2)*(3*x^2 - 2)/((3*x^2 - 2)^2 - (x^3 - 2*x + "
              "2)*(6*x))\n");
    // A leading minus is the function's, not an option.
    EXPECT_EQ(explore_run({"function", "--f", "-x^2"}).out.rfind("f(x)   = -x^2\n", 0), 0u);
}

// JSON has no NaN, so f is the string "nan" and a missing error is null; the two entries are the
// start and the step where the run left the domain.
TEST(Json, TableHoldsTheFunctionStepsAndVerdict) {
    const harness::RunResult run = explore_run({"table", "-1", "--f", "log(x)", "--format", "json"});
    ASSERT_EQ(run.exit_status, 0);
    const nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["f"], "log(x)");
    EXPECT_EQ(json["df"], "1/x");
    EXPECT_EQ(json["method"], "newton");
    EXPECT_EQ(json["arithmetic"], "extended");
    ASSERT_EQ(json["steps"].size(), 2u);
    EXPECT_EQ(json["steps"][0]["x"], -1.0);
    EXPECT_EQ(json["steps"][0]["f"], "nan");
    EXPECT_TRUE(json["steps"][0]["abs_error"].is_null());
    EXPECT_EQ(json["verdict"]["outcome"], "left-domain");

    // From -3 the study has 38 entries, steps 0 through 37, so the verdict counts 37 steps, not
    // entries.
    const nlohmann::json study = nlohmann::json::parse(explore_run({"table", "-3", "--format", "json"}).out);
    EXPECT_EQ(study["steps"].size(), 38u);
    EXPECT_EQ(study["steps"][37]["x"], -2.000000313922656);
    // A middle row carries every field, even where a value is empty.
    for (const char* field : {"x", "f", "abs_error", "rate", "order"}) EXPECT_TRUE(study["steps"][5].contains(field)) << field;
    EXPECT_EQ(study["verdict"]["root"], -2.0);
    EXPECT_EQ(study["verdict"]["multiplicity"], 3.0);
    EXPECT_EQ(study["verdict"]["steps"], 37);
}

// From -4 to 4 with count 9 the starts are the integers -4 to 4, so index 2 is -2, the triple root
// itself; f' vanishes there, so the step is nan and the run stalls with root -2; 5 + 4 = 9 starts,
// with none left rootless.
TEST(Json, SweepHoldsEachStartAndTheRootCounts) {
    const harness::RunResult run = explore_run({"sweep", "-4", "4", "--count", "9", "--format", "json"});
    ASSERT_EQ(run.exit_status, 0);
    const nlohmann::json json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json["starts"].size(), 9u);
    EXPECT_EQ(json["starts"][2]["start"], -2.0);
    EXPECT_EQ(json["starts"][2]["outcome"], "stalled");
    EXPECT_EQ(json["starts"][2]["root"], -2.0);
    EXPECT_EQ(json["starts"][2]["final_x"], "nan");
    EXPECT_EQ(json["roots"], nlohmann::json::parse(R"([{"root":-2.0,"starts":5},{"root":1.0,"starts":4}])"));
    EXPECT_EQ(json["no_root"], 0);
}

// Final errors from the root reached: 3.0 for (0, 0.25) before, since the
// study expects 1 for a positive start.
TEST(Sweep, FinalErrorIsFromTheRootReached) {
    // Count 4 over 0.05 to 0.2 gives starts 0.05, 0.1, 0.15 and 0.2; in the sweep CSV, column 3 is
    // root and column 5 is final_error.
    const harness::RunResult run = explore_run({"sweep", "0.05", "0.2", "--count", "4", "--format", "csv"});
    ASSERT_EQ(run.exit_status, 0);
    const std::vector<std::string> roots = column(run.out, 3), errors = column(run.out, 5);
    ASSERT_EQ(roots.size(), 4u);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        EXPECT_EQ(roots[i], "-2");
        // Each start reaches -2, so an error measured from 1 would be about 3, far above 1e-5.
        EXPECT_LT(std::stod(errors[i]), 1e-5) << errors[i];
    }
}

}  // namespace
