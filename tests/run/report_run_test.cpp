// Whole runs that end in a run-time error: the exact bytes on standard
// output (the console's completed last line, the report, the pause), exit
// status 4 and nothing on standard error; with the generated message file in
// the working directory or on PATH, and without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "platform/platform.h"
#include "run/run.h"
#include "doubles.h"
#include "support/run_harness.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// The prompt begins with CR LF, so every expected output that reaches the prompt starts with an
// empty line. Outputs are compared byte for byte, so the text must stay exactly as the program
// prints it.
const std::string PROMPT = "\r\nInput first interation: ";
// The CR LF after the prompt is the console's last line being completed before the report is
// written, because the input is read on the same line as the prompt.
const std::string PROMPT_LINE = PROMPT + "\r\n";

// Fault injectors live until the child process ends.
std::function<void()> inject(doubles::Fault fault) {
    // The injector is created with new and never deleted, so its destructor never runs and the
    // substituted calls stay installed. The lambda captures the Fault by value, so the returned
    // std::function does not depend on the caller's temporary.
    return [fault] { new doubles::FaultInjector{fault}; };
}

// A subscript error raised where the read of line 15 takes its first bytes,
// once start-up, the OPEN and the prompt are done.
platform::BOOL subscript_error_at_first_read(platform::HANDLE, void*, platform::DWORD, platform::DWORD*, void*) {
    // ReadFile is put back before the error is reported. Any ReadFile made while the report is
    // composed then goes to the original call instead of re-entering this hook.
    platform::system_calls.ReadFile.current = platform::system_calls.ReadFile.original;
    newton::report_subscript_error(27, "driver.cpp");
}
// The harness runs this as RunOptions::setup in the child before start_run, so the first ReadFile
// the program makes is the one that raises the error.
void subscript_error_setup() { platform::system_calls.ReadFile.current = &subscript_error_at_first_read; }

// One whole run: a name used for the test, the bytes fed to standard input, an optional hook run
// in the child, and the expected standard output.
struct GoldenCase {
    const char* name;
    std::string input;
    std::function<void()> setup;
    std::string out;  // before the pause bytes
};
// With this overload gtest prints a failing case by its name rather than by its fields.
void PrintTo(const GoldenCase& item, std::ostream* out) { *out << item.name; }

const GoldenCase GOLDEN_CASES[] = {
    {"end_of_file_at_the_prompt", "", nullptr,
     PROMPT_LINE +
         "End of file reached while reading, FILE=STDIN, UNIT=* RECORD=1, POSITION=0.\r\n"
         "Error occurred at line 15 in driver.cpp.\r\n"},
    {"number_followed_by_junk", "1.5x\r\n", nullptr,
     PROMPT_LINE +
         "Unexpected character after a number in input data, FILE=STDIN, UNIT=* RECORD=1,\r\n"
         " POSITION=4.\r\n"
         "Error occurred at line 15 in driver.cpp.\r\n"},
    {"repeat_count_of_zero", "0*1\r\n", nullptr,
     PROMPT_LINE +
         "Repeat count of zero in input data, FILE=STDIN, UNIT=* RECORD=1, POSITION=3.\r\n"
         "Error occurred at line 15 in driver.cpp.\r\n"},
    {"open_of_the_results_file_refused", "1\r\n",
     inject({doubles::Call::CreateFileA, 1, false, platform::ERROR_ACCESS_DENIED}),
     "File cannot be opened, FILE=ITER.dat, UNIT=1.\r\n"
     "Error occurred at line 12 in driver.cpp.\r\n"},
    {"console_write_failed", "1\r\n", inject({doubles::Call::WriteFile, 1}),
     "\r\n"
     "Output cannot be written, FILE=STDOUT, UNIT=* RECORD=1, POSITION=0.\r\n"
     "Error occurred at line 14 in driver.cpp.\r\n"},
    {"subscript_out_of_range", "1\r\n", subscript_error_setup,
     PROMPT_LINE +
         "Array subscript out of range.\r\n"
         "Error occurred at line 27 in driver.cpp.\r\n"},
};

// A run that reports an error must exit with status 4, must not be ended by a signal, and must
// leave standard error empty. Its standard output must end with PAUSE_BYTES straight after the
// report.
void expect_report_run(const harness::RunResult& result, const std::string& out) {
    EXPECT_EQ(result.exit_status, 4);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.out, out + harness::PAUSE_BYTES);
    EXPECT_EQ(result.err, "");
}

class GoldenReport : public ::testing::TestWithParam<GoldenCase> {};

// Each case runs in a fresh child with QRTMS.EER copied into the working directory, so the full
// message texts are expected.
TEST_P(GoldenReport, WithTheMessageFileInTheWorkingDirectory) {
    harness::RunOptions options;
    options.input = GetParam().input;
    options.message_file_in_cwd = true;
    options.setup = GetParam().setup;
    expect_report_run(harness::run_in_process(options), GetParam().out);
}

// The name generator turns each case's name into the test name, so names must be unique and usable
// as gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Errors, GoldenReport, ::testing::ValuesIn(GOLDEN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected output is built from a normal run rather than written out. The run from -3 gives
// the complete table, and the failed run must print that same table followed by the close report.
TEST(GoldenReportRun, FailedCloseFollowsTheCompleteTable) {
    harness::RunOptions options;
    options.input = "-3\r\n";
    options.message_file_in_cwd = true;
    const harness::RunResult normal = harness::run_in_process(options);
    ASSERT_EQ(normal.exit_status, 0);
    const std::string& pause = harness::PAUSE_BYTES;
    // Checking the size first keeps the substr below from being given a length that wraps around.
    ASSERT_GE(normal.out.size(), pause.size());
    const std::string table = normal.out.substr(0, normal.out.size() - pause.size());

    // The same input is run again with a CloseHandle fault injected; options still copies the
    // message file into the working directory.
    options.setup = inject({doubles::Call::CloseHandle, 1});
    const harness::RunResult failed = harness::run_in_process(options);
    expect_report_run(failed, table +
                                  "File cannot be closed, FILE=ITER.dat, UNIT=1.\r\n"
                                  "Error occurred at line 42 in driver.cpp.\r\n");
    EXPECT_EQ(failed.iter, normal.iter) << "the table reached the file before the close failed";
}

// Here the message file is found only through PATH. It is copied into a scratch subdirectory,
// which is listed after a directory that does not exist. Empty input makes the run end at the
// prompt with end of file.
TEST(GoldenReportRun, MessageFileFoundOnPath) {
    const harness::TemporaryDirectory scratch("newton-messages");
    const fs::path messages = scratch.path() / "messages";
    fs::create_directories(messages);
    fs::copy_file(harness::message_file_path(), messages / "QRTMS.EER");

    harness::RunOptions options;
    // The entries are colon separated, so the lookup has to move past the missing first directory
    // to find the file.
    options.path = "/nonexistent-directory:" + messages.string();
    const harness::RunResult result = harness::run_in_process(options);

    expect_report_run(result, PROMPT_LINE +
                                  "End of file reached while reading, FILE=STDIN, UNIT=* RECORD=1, POSITION=0.\r\n"
                                  "Error occurred at line 15 in driver.cpp.\r\n");
}

struct FallbackRunCase {
    const char* name;
    std::string input;
    std::function<void()> setup;
    std::string out;
};
void PrintTo(const FallbackRunCase& item, std::ostream* out) { *out << item.name; }

// Without the message file, each report is a single line naming the file and giving a number that
// differs per error. The refused open again shows no prompt, because it happens before the prompt.
const FallbackRunCase FALLBACK_RUN_CASES[] = {
    {"open_refused", "1\r\n", inject({doubles::Call::CreateFileA, 1, false, platform::ERROR_ACCESS_DENIED}),
     "Cannot open error file \"QRTMS.EER\", error # 137.\r\n"},
    {"end_of_file", "", nullptr, PROMPT_LINE + "Cannot open error file \"QRTMS.EER\", error # 94.\r\n"},
    {"subscript", "1\r\n", subscript_error_setup,
     PROMPT_LINE + "Cannot open error file \"QRTMS.EER\", error # 16.\r\n"},
};

class FallbackRun : public ::testing::TestWithParam<FallbackRunCase> {};

// Neither message_file_in_cwd nor path is set, so the harness leaves PATH unset and the file is
// found nowhere.
TEST_P(FallbackRun, WithoutTheMessageFile) {
    harness::RunOptions options;
    options.input = GetParam().input;
    options.setup = GetParam().setup;
    expect_report_run(harness::run_in_process(options), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Errors, FallbackRun, ::testing::ValuesIn(FALLBACK_RUN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
