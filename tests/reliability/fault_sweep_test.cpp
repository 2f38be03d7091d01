// The fault sweep: every platform call of a complete run, failed in turn with
// every error the program tells apart, once and from then on, and every
// WriteFile cut short; then end of input at every byte of a valid line.
//
// Each scenario's fault-free run is recorded first: its calls, each with the
// driver's source line at that moment, and its intended writes.  A call then
// has a role: start-up (before the first statement), a driver statement, the
// error report (for a scenario that ends in one) or the end-of-run pause.
// From the role, the call's kind and the error code follows what the faulted
// run must do: go on unharmed (exit status 0, or the scenario's own report)
// or end with exit status 4 and the report of one error number.  Whatever
// the fault, every run must also
//   - end by ExitProcess with status 0 or 4, within the time limit, with no
//     signal and nothing on standard error;
//   - ask the console for: a prefix of the fault-free run's records, at most
//     one line end from closing the console unit, one report write, and the
//     three pause writes; or, with status 0, exactly the fault-free writes;
//   - leave ITER.dat absent or holding exactly what its one write delivered,
//     that write being whole table lines of the fault-free run, in order.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "recorded_run.h"
#include "support/run_harness.h"

namespace {

namespace fs = std::filesystem;
using doubles::Call;
using doubles::Fault;
using platform::DWORD;
using reliability::RecordedRun;
using reliability::Target;

// ---------------------------------------------------------------------------
// Scenarios and their fault-free runs.

enum class MessageFile { none, in_directory, on_path };

struct Scenario {
    const char* name;
    std::string input;
    MessageFile message_file;
    bool console = false;       // standard input is a console rather than a file
    std::string old_results{};  // ITER.dat before the run, kept there by a delete that fails
};

const Scenario SCENARIOS[] = {
    {"table_without_message_file", "2.0\r\n", MessageFile::none},
    {"table_typed_at_a_console", "2.0\r\n", MessageFile::none, true},
    // The old file is opened as it is and cut when the first line is written.
    {"old_results_that_cannot_be_deleted", "2.0\r\n", MessageFile::none, false, std::string(2000, 'x')},
    {"bad_number_message_file_here", "abc\r\n", MessageFile::in_directory},
    {"bad_number_message_file_on_path", "abc\r\n", MessageFile::on_path},
};

// A directory holding a copy of the message file, for PATH.
const std::string& message_directory() {
    static const struct Directory {
        std::string path;
        Directory() {
            std::string pattern = (fs::temp_directory_path() / "newton-messages-XXXXXX").string();
            if (::mkdtemp(pattern.data()) != nullptr) {
                path = pattern;
                fs::copy_file(harness::message_file_path(), fs::path(path) / "QRTMS.EER");
            }
        }
        ~Directory() {
            std::error_code ignored;
            if (!path.empty()) fs::remove_all(path, ignored);
        }
    } directory;
    return directory.path;
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

harness::RunOptions options_for(const Scenario& scenario, const std::string& input) {
    harness::RunOptions options;
    options.input = input;
    options.timeout_seconds = 10;
    options.message_file_in_cwd = scenario.message_file == MessageFile::in_directory;
    // A directory without the file comes first, so the search has to go on.
    if (scenario.message_file == MessageFile::on_path) options.path = "/nonexistent-newton-dir:" + message_directory();
    if (!scenario.old_results.empty()) {
        options.prepare = [old = scenario.old_results](const std::string& dir) {
            std::FILE* file = std::fopen((fs::path(dir) / "ITER.dat").c_str(), "wb");
            if (file == nullptr) return;
            std::fwrite(old.data(), 1, old.size(), file);
            std::fclose(file);
        };
    }
    return options;
}

// The scenario's own faults, beneath the one being swept.
std::vector<Fault> scenario_faults(const Scenario& scenario) {
    if (scenario.old_results.empty()) return {};
    return {Fault{Call::DeleteFileA, 1, false, platform::ERROR_ACCESS_DENIED}};
}

enum class Role { startup, statement, report, pause };

struct Baseline {
    RecordedRun run;
    std::vector<Role> roles;           // one per call of run.calls
    int exit_status = 0;
    int shown = 0;                     // the report's number when the run ends in one
    bool writes_table = false;
    std::vector<std::string> records;  // console writes before the first bare line end
    std::vector<std::string> lines;    // ITER.dat's lines
    bool message_file = false;
    std::string old_results;           // ITER.dat before the run
};

std::string last_report_of(const RecordedRun& run) {
    const std::vector<std::string> writes = run.console_writes();
    return writes.size() >= 4 ? writes[writes.size() - 4] : "";
}

Baseline record_baseline(const Scenario& scenario) {
    Baseline base;
    base.run = reliability::run_recorded(options_for(scenario, scenario.input), scenario_faults(scenario), scenario.console);
    base.old_results = scenario.old_results;
    const RecordedRun& run = base.run;
    EXPECT_TRUE(run.logged);
    base.exit_status = run.result.exit_status;
    base.message_file = scenario.message_file != MessageFile::none;

    // The pause is the run's last four calls.
    const std::size_t n = run.calls.size();
    EXPECT_GE(n, 4u);
    const Call pause_kinds[] = {Call::WriteFile, Call::WriteFile, Call::WriteFile, Call::ReadConsoleA};
    for (std::size_t i = 0; i < 4 && n >= 4; ++i) EXPECT_EQ(run.calls[n - 4 + i].call, pause_kinds[i]);

    // A run that ends in a report (a bad number) reports right after reading it.
    bool in_report = false;
    for (std::size_t i = 0; i < n; ++i) {
        const doubles::TracedCall& call = run.calls[i];
        Role role = Role::statement;
        if (i + 4 >= n) role = Role::pause;
        else if (in_report) role = Role::report;
        else if (call.line == 0) role = Role::startup;
        base.roles.push_back(role);
        if ((call.call == Call::ReadFile || call.call == Call::ReadConsoleA) && base.exit_status == 4) in_report = true;
    }

    for (const std::string& write : run.console_writes()) {
        if (write == "\r\n") break;
        base.records.push_back(write);
    }
    base.writes_table = base.records.size() > 1;
    EXPECT_TRUE(run.result.iter_exists);
    EXPECT_TRUE(reliability::split_file_lines(run.result.iter, base.lines));
    if (base.exit_status == 4) {
        const std::string report = last_report_of(run);
        base.shown = 113;  // 22640, a value that does not start like a number
        EXPECT_TRUE(reliability::is_message_file_report(report, base.shown)) << report;
    }
    std::string kinds;
    for (int kind = 0; kind < static_cast<int>(Call::count); ++kind) {
        const int count = run.count(static_cast<Call>(kind));
        if (count > 0) kinds += std::string(kinds.empty() ? "" : ", ") + doubles::call_name(static_cast<Call>(kind)) + " " + std::to_string(count);
    }
    std::printf("[ trace    ] %s: %zu calls (%s)\n", scenario.name, n, kinds.c_str());
    return base;
}

// ---------------------------------------------------------------------------
// What a fault must lead to.

struct Expected {
    int exit_status;
    int shown;          // the report's number when exit_status is 4
    bool normal_form;   // the report takes the scenario's usual form
};

// The number a failure of `kind` in a driver statement shows, or 0 when the
// program carries on without it.
int statement_failure(Call kind, DWORD code, bool persistent, int line, const Baseline& base) {
    switch (kind) {
        case Call::CreateFileA:
            switch (code) {
                case platform::ERROR_FILE_NOT_FOUND: return 151;     // 16534
                case platform::ERROR_SHARING_VIOLATION:
                case platform::ERROR_INVALID_SHARENAME: return 160;  // 16543
                case platform::ERROR_FILE_EXISTS:
                case platform::ERROR_ALREADY_EXISTS: return 150;     // 16533
                case platform::ERROR_NO_MORE_SEARCH_HANDLES: return 142;  // 141
                // The read-only retry succeeds unless the fault persists; the
                // first table line written to the file then fails.
                case platform::ERROR_WRITE_PROTECT: return persistent ? 137 : base.writes_table ? 125 : 0;
                default: return 137;                                  // 16520
            }
        case Call::GetStdHandle: return 137;                          // 16520
        case Call::WriteFile: return 125;                             // 18556
        // A pipe whose writer went away is the end of the input; any other
        // failed read, and every failed console read, is 18555.
        case Call::ReadFile: return code == platform::ERROR_BROKEN_PIPE ? 94 : 124;
        case Call::ReadConsoleA: return 124;
        case Call::GetFileSize:
        case Call::SetEndOfFile: return 95;                           // 94: the cut
        case Call::SetFilePointer: return line == 42 ? 122 : 95;      // 16505 at close, 94 in the cut
        case Call::CloseHandle: return 123;                           // 16506
        case Call::DeleteFileA:                                       // the delete before the open
        case Call::GetFileType:
        case Call::GetEnvironmentVariableA:
        case Call::GetModuleFileNameA:
        case Call::GetLastError:
        case Call::ExitProcess:
        case Call::count: return 0;
    }
    return 0;
}

Expected expected_outcome(const Baseline& base, const Fault& fault) {
    int ordinal = 0;
    for (std::size_t i = 0; i < base.run.calls.size(); ++i) {
        const doubles::TracedCall& call = base.run.calls[i];
        if (call.call != fault.call) continue;
        ++ordinal;
        if (ordinal < fault.nth) continue;
        if (ordinal > fault.nth && !fault.persistent) break;
        // A write no longer than the cut is not cut at all.
        const bool whole_write =
            fault.call == Call::WriteFile && fault.part >= 0 &&
            base.run.writes[static_cast<std::size_t>(ordinal) - 1].intended.size() <= static_cast<std::size_t>(fault.part);
        if (whole_write) continue;
        switch (base.roles[i]) {
            case Role::startup:
            case Role::pause: continue;
            case Role::report: return {4, base.shown, false};
            case Role::statement: {
                const int shown = statement_failure(call.call, fault.error, fault.persistent, call.line, base);
                if (shown != 0) return {4, shown, !fault.persistent};
                continue;
            }
        }
    }
    return {base.exit_status, base.shown, !fault.persistent};
}

// ---------------------------------------------------------------------------
// Checking one run.

struct Figures {
    int runs = 0;
    int faults_injected = 0;
    int exit_0 = 0;
    int exit_4 = 0;
    int partial_writes_cut = 0;  // results-file writes that took part of the table, cut off again
};

std::string describe(const Fault& fault) {
    char text[160];
    std::snprintf(text, sizeof text, "%s #%d%s error %u%s", doubles::call_name(fault.call), fault.nth,
                  fault.persistent ? " onwards" : "", fault.error,
                  fault.part >= 0 ? (" short " + std::to_string(fault.part)).c_str() : "");
    return text;
}

bool starts_with(const std::vector<std::string>& whole, const std::vector<std::string>& part) {
    if (part.size() > whole.size()) return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (whole[i] != part[i]) return false;
    return true;
}

void check_run(const Baseline& base, const RecordedRun& run, const Expected& expected, bool fault_is_std_handle,
               Figures& figures, const std::string& what) {
    SCOPED_TRACE(what);
    const harness::RunResult& result = run.result;
    ++figures.runs;
    ASSERT_FALSE(result.timed_out);
    ASSERT_EQ(result.signal, 0);
    ASSERT_TRUE(run.logged) << "the program did not end through ExitProcess";
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, expected.exit_status);
    EXPECT_EQ(static_cast<int>(run.exit_code), result.exit_status);
    (result.exit_status == 0 ? figures.exit_0 : figures.exit_4) += 1;

    // Standard output holds exactly what the console writes delivered.
    std::string delivered;
    for (const reliability::WriteRecord& write : run.writes) {
        if (write.target == Target::console) delivered += write.intended.substr(0, write.delivered);
        // Only a standard output handle lost at start-up sends writes nowhere.
        if (write.target == Target::none) {
            EXPECT_TRUE(fault_is_std_handle);
        }
    }
    EXPECT_EQ(result.out, delivered);

    const std::vector<std::string> console = run.console_writes();
    if (result.exit_status == 0) {
        EXPECT_EQ(console, base.run.console_writes());
        EXPECT_TRUE(result.iter_exists);
        EXPECT_EQ(result.iter, base.run.result.iter);
        return;
    }
    ASSERT_GE(console.size(), 4u);
    const std::vector<std::string> pause(console.end() - 3, console.end());
    EXPECT_EQ(pause, reliability::pause_writes());
    const std::string& report = console[console.size() - 4];
    if (expected.normal_form && base.message_file) {
        EXPECT_TRUE(reliability::is_message_file_report(report, expected.shown)) << report;
    } else if (expected.normal_form) {
        EXPECT_EQ(report, reliability::cannot_open_report(expected.shown));
    } else {
        EXPECT_TRUE(reliability::is_any_report(report, expected.shown)) << report;
    }
    std::vector<std::string> records(console.begin(), console.end() - 4);
    if (!records.empty() && records.back() == "\r\n") records.pop_back();
    EXPECT_TRUE(starts_with(base.records, records)) << records.size() << " console records";

    const std::vector<reliability::WriteRecord> file = run.file_writes();
    ASSERT_LE(file.size(), 1u);
    if (file.empty()) {
        // Nothing was written: the file is new and empty, or still the old one.
        EXPECT_TRUE(result.iter.empty() || result.iter == base.old_results);
        return;
    }
    std::vector<std::string> lines;
    EXPECT_TRUE(reliability::split_file_lines(file[0].intended, lines));
    EXPECT_TRUE(starts_with(base.lines, lines));
    EXPECT_TRUE(result.iter_exists);
    // A buffer the file did not take whole is cut off again: no partial line stays.
    const bool taken_whole = file[0].delivered == file[0].intended.size();
    EXPECT_EQ(result.iter, taken_whole ? file[0].intended : "");
    if (!taken_whole && file[0].delivered > 0) ++figures.partial_writes_cut;
}

void print_figures(const char* what, const Figures& figures) {
    std::printf("[ figures  ] %s: runs %d, faults injected %d, exit 0: %d, exit 4: %d, partial writes cut off: %d\n",
                what, figures.runs, figures.faults_injected, figures.exit_0, figures.exit_4, figures.partial_writes_cut);
    ::testing::Test::RecordProperty("runs", figures.runs);
    ::testing::Test::RecordProperty("faults_injected", figures.faults_injected);
    ::testing::Test::RecordProperty("exit_0", figures.exit_0);
    ::testing::Test::RecordProperty("exit_4", figures.exit_4);
}

// ---------------------------------------------------------------------------
// The sweeps.

struct KindCodes {
    Call kind;
    std::vector<DWORD> codes;
};

const std::vector<KindCodes>& swept_errors() {
    using namespace platform;
    static const std::vector<KindCodes> table = {
        {Call::CreateFileA,
         {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT,
          ERROR_SHARING_VIOLATION, ERROR_FILE_EXISTS, ERROR_NO_MORE_SEARCH_HANDLES, ERROR_ALREADY_EXISTS,
          ERROR_INVALID_SHARENAME, ERROR_GEN_FAILURE}},
        {Call::WriteFile, {ERROR_DISK_FULL}},
        {Call::ReadFile, {ERROR_GEN_FAILURE, ERROR_BROKEN_PIPE}},
        {Call::ReadConsoleA, {ERROR_GEN_FAILURE, ERROR_BROKEN_PIPE}},
        {Call::CloseHandle, {ERROR_GEN_FAILURE}},
        {Call::SetFilePointer, {ERROR_GEN_FAILURE}},
        {Call::SetEndOfFile, {ERROR_GEN_FAILURE}},
        {Call::GetFileSize, {ERROR_GEN_FAILURE}},
        {Call::DeleteFileA, {ERROR_GEN_FAILURE}},
        {Call::GetStdHandle, {ERROR_INVALID_HANDLE}},       // a null handle
        {Call::GetFileType, {ERROR_GEN_FAILURE}},           // FILE_TYPE_UNKNOWN
        {Call::GetEnvironmentVariableA, {ERROR_ENVVAR_NOT_FOUND}},
    };
    return table;
}

void run_fault(const Scenario& scenario, const Baseline& base, const Fault& fault, Figures& figures) {
    std::vector<Fault> all = scenario_faults(scenario);
    all.push_back(fault);
    const RecordedRun run = reliability::run_recorded(options_for(scenario, scenario.input), all, scenario.console);
    if (run.count(fault.call) >= fault.nth) ++figures.faults_injected;
    else ADD_FAILURE() << describe(fault) << " was never reached";
    check_run(base, run, expected_outcome(base, fault), fault.call == Call::GetStdHandle, figures, describe(fault));
}

class FaultSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultSweep, EveryCallFailedOnceWithEveryError) {
    const Baseline base = record_baseline(GetParam());
    Figures figures;
    for (const KindCodes& entry : swept_errors())
        for (int nth = 1; nth <= base.run.count(entry.kind); ++nth)
            for (DWORD code : entry.codes) run_fault(GetParam(), base, Fault{entry.kind, nth, false, code}, figures);
    print_figures(GetParam().name, figures);
}

TEST_P(FaultSweep, EveryCallFailedFromThenOn) {
    const Baseline base = record_baseline(GetParam());
    Figures figures;
    for (const KindCodes& entry : swept_errors())
        for (int nth = 1; nth <= base.run.count(entry.kind); ++nth)
            for (DWORD code : entry.codes) run_fault(GetParam(), base, Fault{entry.kind, nth, true, code}, figures);
    print_figures(GetParam().name, figures);
}

TEST_P(FaultSweep, EveryWriteCutShort) {
    const Baseline base = record_baseline(GetParam());
    Figures figures;
    for (int nth = 1; nth <= base.run.count(Call::WriteFile); ++nth)
        for (int bytes : {0, 1, 40})
            for (bool persistent : {false, true})
                run_fault(GetParam(), base, Fault{Call::WriteFile, nth, persistent, 0, bytes}, figures);
    print_figures(GetParam().name, figures);
}

// Beneath the platform calls: every raw call of the Linux layer in a
// complete run failed in turn, once, and every raw write cut to one byte.
// No failure is foreseen call by call here; whatever it is, the run keeps
// its promises: the fault-free run's status, console writes and ITER.dat
// (a failed write of the pause is ignored), or status 4 with a report and the pause, ITER.dat absent, empty, the old
// file or whole table lines in order.
TEST_P(FaultSweep, EveryRawCallFailedOnce) {
    const Baseline base = record_baseline(GetParam());
    Figures figures;
    std::vector<doubles::RawFault> faults;
    for (int kind = 0; kind < static_cast<int>(doubles::Raw::count); ++kind) {
        const auto raw = static_cast<doubles::Raw>(kind);
        for (int nth = 1; nth <= base.run.count(raw); ++nth) {
            faults.push_back({raw, nth, false, EIO});
            if (raw == doubles::Raw::write) faults.push_back({raw, nth, false, 0, 1});
        }
    }
    for (const doubles::RawFault& fault : faults) {
        const std::string what = std::string(doubles::raw_name(fault.call)) + " #" + std::to_string(fault.nth) +
                                 (fault.part >= 0 ? " takes one byte" : " fails");
        SCOPED_TRACE(what);
        const RecordedRun run = reliability::run_recorded(options_for(GetParam(), GetParam().input),
                                                          scenario_faults(GetParam()), GetParam().console, {fault});
        ++figures.runs;
        ++figures.faults_injected;
        const harness::RunResult& result = run.result;
        ASSERT_FALSE(result.timed_out);
        ASSERT_EQ(result.signal, 0);
        ASSERT_TRUE(run.logged) << "the program did not end through ExitProcess";
        EXPECT_EQ(result.err, "");
        ASSERT_TRUE(result.exit_status == 0 || result.exit_status == 4) << result.exit_status;
        (result.exit_status == 0 ? figures.exit_0 : figures.exit_4) += 1;
        // Standard output holds exactly what the console writes delivered.
        std::string delivered;
        for (const reliability::WriteRecord& write : run.writes)
            if (write.target == Target::console) delivered += write.intended.substr(0, write.delivered);
        EXPECT_EQ(result.out, delivered);
        if (result.exit_status == base.exit_status && run.console_writes() == base.run.console_writes()) {
            EXPECT_EQ(result.iter, base.run.result.iter);
            continue;
        }
        ASSERT_EQ(result.exit_status, 4);
        const std::vector<std::string> console = run.console_writes();
        ASSERT_GE(console.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(console.end() - 3, console.end()), reliability::pause_writes());
        bool reported = false;
        for (int shown = 1; shown <= 256 && !reported; ++shown)
            reported = reliability::is_any_report(console[console.size() - 4], shown);
        EXPECT_TRUE(reported) << console[console.size() - 4];
        std::vector<std::string> lines;
        if (!result.iter_exists || result.iter.empty() || result.iter == base.old_results) continue;
        EXPECT_TRUE(reliability::split_file_lines(result.iter, lines)) << result.iter;
        EXPECT_TRUE(starts_with(base.lines, lines));
    }
    print_figures(GetParam().name, figures);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultSweep, ::testing::ValuesIn(SCENARIOS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// End of input at every byte of a valid line: the input cut there must read
// exactly as the same bytes with a line end after them.

const char* const CUT_INPUTS[] = {"  2.5E0 \r\n", "2.0\r\n", "-3.0\r\n", "3*0.5\r\n", "-.25d+1\r\n", "\t1.5+0 7\r\n"};

// The report number for the bytes of an input cut short, 0 for none.
int shown_for_cut(const std::string& bytes) {
    std::string text;
    for (char c : bytes)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') text += c;
    if (text.empty()) return 94;  // end of file before a value
    if (text == "-" || text == "+" || text == "." || text == "-." || text == "+.") return 113;  // no digits
    return 0;
}

TEST(EndOfInput, AtEveryBytePosition) {
    const Scenario plain{"cut", "", MessageFile::none};
    Figures figures;
    for (const std::string input : CUT_INPUTS) {
        for (std::size_t cut = 0; cut <= input.size(); ++cut) {
            const std::string bytes = input.substr(0, cut);
            const std::string completed = bytes + (!bytes.empty() && bytes.back() == '\r' ? "\n" : "\r\n");
            const RecordedRun whole = reliability::run_recorded(options_for(plain, completed), {});
            struct Source {
                harness::Stdin kind;
                bool console;
                const char* name;
            };
            for (const Source& source : {Source{harness::Stdin::file, false, "a file"},
                                         Source{harness::Stdin::pipe, false, "a pipe"},
                                         Source{harness::Stdin::file, true, "a console"}}) {
                harness::RunOptions options = options_for(plain, bytes);
                options.stdin_kind = source.kind;
                const RecordedRun run = reliability::run_recorded(options, {}, source.console);
                const std::string what = "input \"" + bytes + "\" from " + source.name;
                SCOPED_TRACE(what);
                const int shown = shown_for_cut(bytes);
                Baseline base;
                base.run = whole;
                for (const std::string& write : whole.console_writes()) {
                    if (write == "\r\n") break;
                    base.records.push_back(write);
                }
                reliability::split_file_lines(whole.result.iter, base.lines);
                check_run(base, run, {shown == 0 ? 0 : 4, shown, true}, false, figures, what);
                EXPECT_EQ(run.result.exit_status, whole.result.exit_status);
                EXPECT_EQ(run.result.out, whole.result.out);
                EXPECT_EQ(run.result.iter, whole.result.iter);
            }
        }
    }
    print_figures("end of input", figures);
}

}  // namespace
