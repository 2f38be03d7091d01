// Whole runs with standard input redirected from a file or a pipe: what the
// read takes from real input, and how its failures reach the error report
// (record number and position) and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_harness.h"

namespace {

using harness::RunOptions;
using harness::RunResult;
using harness::Stdin;

struct Case {
    std::string input;
    int exit_status;
    std::vector<std::string> expected;  // texts the run's standard output must contain
};

// The error report may break its line anywhere between the unit and the
// position details, so those are looked for one by one.
const Case cases[] = {
    {"2.5\r\n", 0, {"Interation  0 is 2.5000000000 Abs Error"}},
    {"\r\n \t \r\n0.5   9 junk\r\n", 0, {"Interation  0 is 0.5000000000 Abs Error"}},
    {"3*0.25\r\n", 0, {"Interation  0 is 0.2500000000 Abs Error"}},
    {"4.5", 0, {"Interation  0 is 4.5000000000 Abs Error"}},
    {"5 \n", 0, {"Interation  0 is 5.0000000000 Abs Error"}},
    {std::string(9000, ' ') + "1.25E0\r\n", 0, {"Interation  0 is 1.2500000000 Abs Error"}},
    {"1.5x\r\n", 4, {"Unexpected character", "FILE=STDIN", "RECORD=1,", "POSITION=4."}},
    {"5\n", 4, {"Unexpected character", "FILE=STDIN", "RECORD=1,", "POSITION=2."}},
    {"\r\n+\r\n", 4, {"Invalid number", "FILE=STDIN", "RECORD=2,", "POSITION=2."}},
    {"0*1\r\n", 4, {"Repeat count of zero", "FILE=STDIN", "RECORD=1,", "POSITION=3."}},
    {"", 4, {"End of file", "FILE=STDIN", "RECORD=1,", "POSITION=0."}},
    {"\r\n\r\n", 4, {"End of file", "FILE=STDIN", "RECORD=3,", "POSITION=0."}},
};

std::string printable(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out.size() > 40 ? out.substr(0, 40) + "..." : out;
}

void check(const Case& c, const RunResult& result) {
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, c.exit_status);
    for (const std::string& text : c.expected) {
        EXPECT_NE(result.out.find(text), std::string::npos) << text << " in\n" << result.out;
    }
    if (c.exit_status == 0) {
        EXPECT_EQ(result.out.find("occurred"), std::string::npos) << result.out;
    }
    EXPECT_EQ(result.err, "");
    // The pause comes last; with redirected input it reads nothing more.
    EXPECT_EQ(result.out.substr(result.out.size() - harness::PAUSE_BYTES.size()), harness::PAUSE_BYTES);
}

// The same cases through the built program and through a run in a forked test process.
TEST(RedirectedInput, ProgramReadsFilesAndPipes) {
    struct Runner {
        const char* name;
        harness::RunResult (*run)(const RunOptions&);
    };
    const Runner runners[] = {
        {"built program", [](const RunOptions& o) { return harness::run_executable({harness::newton_executable()}, o); }},
        {"in process", harness::run_in_process},
    };
    for (const Runner& runner : runners) {
        for (const Case& c : cases) {
            for (Stdin kind : {Stdin::file, Stdin::pipe}) {
                SCOPED_TRACE(std::string(runner.name) + ": " + printable(c.input) +
                             (kind == Stdin::file ? " from a file" : " from a pipe"));
                RunOptions options;
                options.input = c.input;
                options.stdin_kind = kind;
                options.message_file_in_cwd = true;
                check(c, runner.run(options));
            }
        }
    }
}

}  // namespace
