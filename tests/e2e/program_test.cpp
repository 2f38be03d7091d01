// The built program: exit statuses, the end-of-run pause and what reaches
// standard error, whatever the kind of standard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_harness.h"

namespace {

using harness::PAUSE_BYTES;
using harness::RunOptions;
using harness::Stdin;

// Puts the newton executable in front of the given words, so `arguments` become the program's own
// arguments and `options` passes through to run_executable unchanged.
harness::RunResult run(const RunOptions& options, std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), harness::newton_executable());
    return harness::run_executable(arguments, options);
}

// The size check comes first so that `compare` is never given a tail longer than the text; an
// empty tail always matches.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Program, NormalRunEndsWithTheLastLineEndThenThePauseAndStatusZero) {
    // The same input is read from a regular file and from a pipe, and both must give status 0 and
    // an output ending in the last table line, its CRLF and then the pause bytes.
    for (Stdin kind : {Stdin::file, Stdin::pipe}) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto result = run({.input = "2.0\r\n", .stdin_kind = kind});
        ASSERT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(ends_with(result.out, "Ratio is 0.0000000000\r\n" + PAUSE_BYTES));
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(result.iter_exists);
    }
}

TEST(Program, CommandLineArgumentsChangeNothing) {
    auto plain = run({.input = "0.5\r\n"});
    // "ITER.dat" as an argument must not change where the results go: the output and the results
    // file must equal those of the run without arguments.
    auto with_arguments = run({.input = "0.5\r\n"}, {"-3.0", "--help", "ITER.dat"});
    EXPECT_EQ(with_arguments.exit_status, 0);
    EXPECT_EQ(with_arguments.out, plain.out);
    EXPECT_EQ(with_arguments.iter, plain.iter);
}

TEST(Program, RunTimeErrorEndsWithThePauseAndStatusFour) {
    struct Case {
        const char* name;
        RunOptions options;
    };
    const Case cases[] = {
        {"end of input", {.input = ""}},
        {"closed input", {.stdin_kind = Stdin::closed}},
        {"junk after the number", {.input = "1.5x\r\n"}},
        // The null device is a character device, read as a console that answers nothing.
        {"null device", {.stdin_kind = Stdin::dev_null}},
    };
    // Every entry here must end with status 4, the pause as the last output, nothing on standard
    // error and an empty ITER.dat.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run(c.options);
        ASSERT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 4);
        EXPECT_TRUE(ends_with(result.out, PAUSE_BYTES));
        EXPECT_EQ(result.err, "");
        // The results file is replaced before the prompt, so it exists, empty.
        EXPECT_TRUE(result.iter_exists);
        EXPECT_EQ(result.iter, "");
    }
}

TEST(Program, OldResultsAreReplacedEvenByAShorterTable) {
    // The file holds 100 lines of 78 bytes (7800 bytes), while input 1.0 gives a two-line table of
    // 156 bytes. A size of exactly 156 shows the old file was truncated rather than overwritten
    // only at its start.
    auto result = run({.input = "1.0\r\n", .prepare = [](const std::string& dir) {
                           std::string old(100 * 78, 'x');
                           FILE* file = std::fopen((dir + "/ITER.dat").c_str(), "wb");
                           std::fwrite(old.data(), 1, old.size(), file);
                           std::fclose(file);
                       }});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.iter.size(), 2u * 78u);
}

}  // namespace
