// Whole runs: the console bytes and ITER.dat byte for byte, and what a
// failed write or positioning leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "doubles.h"
#include "support/run_harness.h"

namespace {

using doubles::Call;
using doubles::Fault;
using harness::PAUSE_BYTES;
using harness::RunOptions;

// The console output opens with CR LF before the prompt text; console_of builds on this.
const std::string PROMPT = "\r\nInput first interation: ";

// The records of a results file: each one ends with CR LF.
std::vector<std::string> records_of(const std::string& iter) {
    std::vector<std::string> records;
    std::size_t start = 0;
    // Splits at each CR LF. For "a\r\nb\r\n" the records are "a" and "b", and start ends at 6, the
    // string's size.
    for (std::size_t end; (end = iter.find("\r\n", start)) != std::string::npos; start = end + 2)
        records.push_back(iter.substr(start, end - start));
    // Bytes after the last CR LF are reported as a failure instead of being silently dropped.
    EXPECT_EQ(start, iter.size()) << "bytes after the last line end";
    return records;
}

// The console shows each record after CR LF without its first (control) character.
std::string console_of(const std::vector<std::string>& records) {
    std::string out = PROMPT;
    // Drops the control character, so the record " Interation  0 ..." shows on the console as
    // "Interation  0 ...".
    for (const std::string& record : records) out += "\r\n" + record.substr(1);
    // The run's last line end is followed by the pause bytes.
    return out + "\r\n" + PAUSE_BYTES;
}

TEST(WholeRun, TheWorkedExampleByteForByte) {
    const std::vector<std::string> records = {
        " Interation  0 is 2.0000000000 Abs Error 1.0000000000  Ratio is 0.0000000000",
        " Interation  1 is 1.4285714286 Abs Error 0.4285714286  Ratio is 0.4285714286",
        " Interation  2 is 1.1168831169 Abs Error 0.1168831169  Ratio is 0.6363636364",
        " Interation  3 is 1.0118196410 Abs Error 0.0118196410  Ratio is 0.8651685393",
        " Interation  4 is 1.0001375364 Abs Error 0.0001375364  Ratio is 0.9844849878",
        " Interation  5 is 1.0000000189 Abs Error 0.0000000189  Ratio is 0.9998166460",
        " Interation  6 is 1.0000000000 Abs Error 0.0000000000  Ratio is 1.2415345398",
        " Interation  7 is 1.0000000000 Abs Error 0.0000000000  Ratio is 0.0000000000",
    };
    std::string iter;
    for (const std::string& record : records) iter += record + "\r\n";

    // The typed input ends with CR LF, as a console line would.
    const harness::RunResult result = harness::run_in_process(RunOptions{.input = "2.0\r\n"});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, console_of(records));
    EXPECT_TRUE(result.iter_exists);
    EXPECT_EQ(result.iter, iter);
    EXPECT_EQ(result.err, "");
}

TEST(WholeRun, RunsWithNaNsAndNegativeIteratesShowAsterisks) {
    struct Case {
        const char* input;
        std::size_t lines;
        std::vector<std::pair<std::size_t, std::string>> known;  // line number and its exact record
    };
    const Case cases[] = {
        {"0.5\r\n",
         9,
         {{7, " Interation  7 is 1.0000000000 Abs Error 0.0000000000  Ratio is 0.0000000000"},
          {8, " Interation  8 is 1.0000000000 Abs Error 0.0000000000  Ratio is ************"}}},
        {"-3.0\r\n",
         38,
         {{0, " Interation  0 is ************ Abs Error 1.0000000000  Ratio is 0.0000000000"},
          {37, " Interation 37 is ************ Abs Error 0.0000003139  Ratio is ************"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const harness::RunResult result = harness::run_in_process(RunOptions{.input = c.input});
        ASSERT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 0);
        const std::vector<std::string> records = records_of(result.iter);
        // The number of records is checked first, so that the indexing below stays in range.
        ASSERT_EQ(records.size(), c.lines);
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Every record has the same width of 76 characters, whatever its values.
            EXPECT_EQ(records[i].size(), 76u) << records[i];
            char start[48];
            // %2zu pads the index, so for index 7 the expected start is " Interation  7 is ",
            // which is 18 characters.
            std::snprintf(start, sizeof start, " Interation %2zu is ", i);
            EXPECT_EQ(records[i].substr(0, 18), start) << records[i];
        }
        // The known lines pin down where asterisks replace values.
        for (const auto& [line, record] : c.known) EXPECT_EQ(records[line], record);
        EXPECT_EQ(result.out, console_of(records));
    }
}

TEST(WholeRun, AFailedConsoleWriteEndsTheRunAtThatLine) {
    // Write 1 is the prompt; write 2 would show the first table line.
    const harness::RunResult result = harness::run_in_process(
        RunOptions{.input = "2.0\r\n", .setup = [] { static doubles::FaultInjector injector{Fault{Call::WriteFile, 2}}; }});
    ASSERT_FALSE(result.timed_out);
    // The run ends with status 4 instead of 0.
    EXPECT_EQ(result.exit_status, 4);
    // rfind with position 0 only matches at the start, so this checks that the output begins with
    // the prompt.
    EXPECT_EQ(result.out.rfind(PROMPT, 0), 0u);
    EXPECT_EQ(result.out.find("Interation"), std::string::npos);
    // The file's statement for that line never ran.
    EXPECT_TRUE(result.iter_exists);
    // The file was created but holds nothing.
    EXPECT_EQ(result.iter, "");
}

TEST(WholeRun, AResultsFileWriteFailingAtItsCloseDropsTheTable) {
    // Writes 1 to 9 are the prompt and the eight console lines; write 10 is the whole table at the CLOSE.
    const harness::RunResult result = harness::run_in_process(RunOptions{
        .input = "2.0\r\n", .setup = [] { static doubles::FaultInjector injector{Fault{Call::WriteFile, 10}}; }});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 4);
    EXPECT_NE(result.out.find("Interation  7 is 1.0000000000"), std::string::npos);
    EXPECT_TRUE(result.iter_exists);
    EXPECT_EQ(result.iter, "");
}

TEST(WholeRun, AFailedPositioningOfTheResultsFileEndsTheRun) {
    const harness::RunResult result = harness::run_in_process(RunOptions{
        .input = "2.0\r\n", .setup = [] { static doubles::FaultInjector injector{Fault{Call::SetFilePointer, 1}}; }});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 4);
    // The console still shows the last table line, so all of the console output came before the
    // failure.
    EXPECT_NE(result.out.find("Interation  7 is 1.0000000000"), std::string::npos);
}

}  // namespace
