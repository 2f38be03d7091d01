// The table of end-to-end cases and the exact bytes each one expects.
#include "e2e/cases.h"

#include <cstdio>
#include <stdexcept>

namespace e2e {

namespace {

using harness::PAUSE_BYTES;
using harness::Stdin;

const std::string PROMPT = "\r\nInput first interation: ";

// One table line per row: the iterate, its absolute error and the ratio,
// each as its 12-character field.
using Rows = std::vector<const char*>;

// The tables of the runs from 2.0, 0.5, -3.0, 1.0, -2.0, 0.0, 0.25 and -1e10.
const Rows START_2_0 = {
    "2.0000000000 1.0000000000 0.0000000000",
    "1.4285714286 0.4285714286 0.4285714286",
    "1.1168831169 0.1168831169 0.6363636364",
    "1.0118196410 0.0118196410 0.8651685393",
    "1.0001375364 0.0001375364 0.9844849878",
    "1.0000000189 0.0000000189 0.9998166460",
    "1.0000000000 0.0000000000 1.2415345398",
    "1.0000000000 0.0000000000 0.0000000000",
};

const Rows START_0_5 = {
    "0.5000000000 0.5000000000 0.0000000000",
    "1.7500000000 0.7500000000 3.0000000000",
    "1.2812500000 0.2812500000 0.5000000000",
    "1.0575284091 0.0575284091 0.7272727273",
    "1.0030737475 0.0030737475 0.9287598945",
    "1.0000094094 0.0000094094 0.9959183978",
    "1.0000000001 0.0000000001 0.9999874378",
    "1.0000000000 0.0000000000 0.0000000000",
    "1.0000000000 0.0000000000 ************",
};

const Rows START_MINUS_3_0 = {
    "************ 1.0000000000 0.0000000000",
    "************ 0.6923076923 0.6923076923",
    "************ 0.4751131222 0.9912854031",
    "************ 0.3236449288 1.4337543735",
    "************ 0.2191549102 2.0922500773",
    "************ 0.1477242354 3.0757380118",
    "************ 0.0992412667 4.5476684778",
    "************ 0.0665102065 6.7531080479",
    "************ 0.0444992710 ************",
    "************ 0.0297380985 ************",
    "************ 0.0198577256 ************",
    "************ 0.0132529608 ************",
    "************ 0.0088417743 ************",
    "************ 0.0058974003 ************",
    "************ 0.0039328850 ************",
    "************ 0.0026224952 ************",
    "************ 0.0017485845 ************",
    "************ 0.0011658362 ************",
    "************ 0.0007772744 ************",
    "************ 0.0005182053 ************",
    "************ 0.0003454802 ************",
    "************ 0.0002303245 ************",
    "************ 0.0001535516 ************",
    "************ 0.0001023686 ************",
    "************ 0.0000682462 ************",
    "************ 0.0000454977 ************",
    "************ 0.0000303317 ************",
    "************ 0.0000202213 ************",
    "************ 0.0000134806 ************",
    "************ 0.0000089867 ************",
    "************ 0.0000059891 ************",
    "************ 0.0000039902 ************",
    "************ 0.0000026707 ************",
    "************ 0.0000017789 ************",
    "************ 0.0000012307 ************",
    "************ 0.0000008489 ************",
    "************ 0.0000003139 ************",
    "************ 0.0000003139 ************",
};

const Rows START_1_0 = {
    "1.0000000000 0.0000000000 0.0000000000",
    "1.0000000000 0.0000000000 ************",
};

const Rows START_MINUS_2_0 = {
    "************ 0.0000000000 0.0000000000",
    "************ ************ ************",
};

const Rows START_0_0 = {
    "0.0000000000 1.0000000000 0.0000000000",
    "************ 3.0000000000 3.0000000000",
    "************ ************ ************",
};

const Rows START_0_25 = {
    "0.2500000000 0.7500000000 0.0000000000",
    "************ ************ ************",
    "************ ************ ************",
};

const Rows START_MINUS_1E10 = {
    "************ ************ 0.0000000000",
    "************ ************ 0.0000000001",
    "************ ************ 0.0000000001",
    "************ ************ 0.0000000001",
    "************ ************ 0.0000000002",
    "************ ************ 0.0000000002",
    "************ ************ 0.0000000003",
    "************ ************ 0.0000000004",
    "************ ************ 0.0000000006",
    "************ ************ 0.0000000007",
    "************ ************ 0.0000000010",
    "************ ************ 0.0000000013",
    "************ ************ 0.0000000018",
    "************ ************ 0.0000000024",
    "************ ************ 0.0000000032",
    "************ ************ 0.0000000042",
    "************ ************ 0.0000000056",
    "************ ************ 0.0000000075",
    "************ ************ 0.0000000100",
    "************ ************ 0.0000000133",
    "************ ************ 0.0000000177",
    "************ ************ 0.0000000237",
    "************ ************ 0.0000000315",
    "************ ************ 0.0000000420",
    "************ ************ 0.0000000561",
    "************ ************ 0.0000000747",
    "************ ************ 0.0000000997",
    "************ ************ 0.0000001329",
    "************ ************ 0.0000001772",
    "************ ************ 0.0000002362",
    "************ ************ 0.0000003150",
    "************ ************ 0.0000004200",
    "************ ************ 0.0000005600",
    "************ ************ 0.0000007466",
    "************ ************ 0.0000009955",
    "************ ************ 0.0000013273",
    "************ ************ 0.0000017698",
    "************ ************ 0.0000023597",
    "************ ************ 0.0000031463",
    "************ ************ 0.0000041950",
    "************ ************ 0.0000055934",
    "************ ************ 0.0000074578",
    "************ ************ 0.0000099438",
    "************ ************ 0.0000132584",
    "************ ************ 0.0000176780",
    "************ ************ 0.0000235707",
    "************ ************ 0.0000314278",
    "************ ************ 0.0000419040",
    "************ ************ 0.0000558725",
    "************ ************ 0.0000744976",
    "************ ************ 0.0000993318",
    "************ ************ 0.0001324453",
    "************ ************ 0.0001765989",
    "************ ************ 0.0002354744",
    "************ ************ 0.0003139823",
    "************ ************ 0.0004186723",
    "************ ************ 0.0005582816",
    "************ ************ 0.0007444678",
    "************ ************ 0.0009927878",
    "************ ************ 0.0013240088",
    "************ ************ 0.0017658636",
    "************ ************ 0.0023554068",
    "************ ************ 0.0031421818",
    "************ ************ 0.0041924904",
    "************ ************ 0.0055951697",
    "************ ************ 0.0074694417",
    "************ ************ 0.0099756428",
    "************ ************ 0.0133300001",
    "************ ************ 0.0178251654",
    "************ ************ 0.0238590805",
    "************ ************ 0.0319761036",
    "************ ************ 0.0429265339",
    "************ 9.4180152669 0.0577542791",
    "************ 6.9121679849 0.0779283541",
    "************ 5.0426713134 0.1055436460",
    "************ 3.6523526575 0.1436320576",
    "************ 2.6232402290 0.1966494130",
    "************ 1.8664998831 0.2712388156",
    "************ 1.3148588215 0.3774185052",
    "************ 0.9169868111 0.5304016183",
    "************ 0.6334503252 0.7533319464",
    "************ 0.4338968363 1.0813377300",
    "************ 0.2951101146 1.5675129147",
    "************ 0.1995916223 2.2917862988",
    "************ 0.1344163011 3.3741728310",
    "************ 0.0902423197 4.9946650596",
    "************ 0.0604515334 7.4231257988",
    "************ 0.0404328287 ************",
    "************ 0.0270146989 ************",
    "************ 0.0180365080 ************",
    "************ 0.0120362916 ************",
    "************ 0.0080295315 ************",
    "************ 0.0053554004 ************",
    "************ 0.0035713266 ************",
    "************ 0.0023813561 ************",
    "************ 0.0015877805 ************",
    "************ 0.0010586137 ************",
    "************ 0.0007057839 ************",
    "************ 0.0004705411 ************",
    "************ 0.0003137022 ************",
};

// The record of row i: the file's line without its CR LF.  The console shows
// it after CR LF without the first (carriage control) blank.
std::string record(std::size_t i, const char* row) {
    const std::string fields(row);
    char index[24];
    std::snprintf(index, sizeof index, "%2zu", i);
    return std::string(" Interation ") + index + " is " + fields.substr(0, 12) + " Abs Error " + fields.substr(13, 12) +
           "  Ratio is " + fields.substr(26, 12);
}

Outcome completed(const Rows& rows) {
    Outcome outcome{.exit_status = 0, .out = PROMPT, .iter = ""};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string line = record(i, rows[i]);
        outcome.out += "\r\n" + line.substr(1);
        *outcome.iter += line + "\r\n";
    }
    outcome.out += "\r\n" + PAUSE_BYTES;
    return outcome;
}

// A run whose console, a regular file, cannot grow past `limit` bytes: the
// console write that meets the limit fails, its file keeping what fitted,
// and ITER.dat holds the lines whose console lines were written whole.  The
// report and the pause find the console full.
Outcome console_past_the_size_limit(const Rows& rows, std::size_t limit) {
    const Outcome whole = completed(rows);
    Outcome outcome{.exit_status = 4, .out = whole.out.substr(0, limit), .iter = ""};
    std::size_t console_end = PROMPT.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string line = record(i, rows[i]);
        console_end += 2 + line.size() - 1;
        if (console_end > limit) break;
        *outcome.iter += line + "\r\n";
    }
    return outcome;
}

// The read failed: the prompt's line is completed before the report, and
// ITER.dat, created before the prompt, stays empty.
Outcome failed_at_the_read(const std::string& report) {
    return {.exit_status = 4, .out = PROMPT + "\r\n" + report + PAUSE_BYTES, .iter = ""};
}

// The OPEN of ITER.dat failed: the report comes before any prompt.
Outcome failed_at_the_open(const std::string& report, std::optional<std::string> iter) {
    return {.exit_status = 4, .out = report + PAUSE_BYTES, .iter = std::move(iter)};
}

// The CLOSE of ITER.dat failed: the whole table is on the console, its
// last line ended before the report.
Outcome failed_at_the_close(const Rows& rows, const std::string& report) {
    Outcome outcome = completed(rows);
    outcome.exit_status = 4;
    outcome.out = outcome.out.substr(0, outcome.out.size() - PAUSE_BYTES.size()) + report + PAUSE_BYTES;
    outcome.iter = "";
    return outcome;
}

// Standard output is ITER.dat: the report and the pause land in it, as the
// shell's redirection keeps it open.
Outcome shown_in_the_results_file(const std::string& report) {
    return {.exit_status = 4, .out = "", .iter = report + PAUSE_BYTES};
}

std::string without_message_file(int shown) {
    return "Cannot open error file \"QRTMS.EER\", error # " + std::to_string(shown) + ".\r\n";
}

const std::string AT_THE_OPEN = "Error occurred at line 12 in driver.cpp.\r\n";
const std::string AT_THE_READ = "Error occurred at line 15 in driver.cpp.\r\n";
const std::string AT_THE_CLOSE = "Error occurred at line 42 in driver.cpp.\r\n";

const std::string END_OF_INPUT =
    "End of file reached while reading, FILE=STDIN, UNIT=* RECORD=1, POSITION=0.\r\n" + AT_THE_READ;
// The report is broken at the last blank before its 80th character.
const std::string JUNK_AFTER_THE_NUMBER =
    "Unexpected character after a number in input data, FILE=STDIN, UNIT=* RECORD=1,\r\n"
    " POSITION=4.\r\n" +
    AT_THE_READ;
const std::string REPEAT_COUNT_ZERO =
    "Repeat count of zero in input data, FILE=STDIN, UNIT=* RECORD=1, POSITION=3.\r\n" + AT_THE_READ;
const std::string INPUT_CANNOT_BE_READ =
    "Input cannot be read, FILE=STDIN, UNIT=* RECORD=1, POSITION=0.\r\n" + AT_THE_READ;
const std::string NO_STANDARD_INPUT = "File cannot be opened, FILE=STDIN, UNIT=*.\r\n" + AT_THE_READ;
const std::string RESULTS_REFUSED = "File cannot be opened, FILE=ITER.dat, UNIT=1.\r\n" + AT_THE_OPEN;
const std::string RESULTS_NOT_WRITTEN =
    "Output cannot be written, FILE=ITER.dat, UNIT=1 RECORD=100, POSITION=0.\r\n" + AT_THE_CLOSE;
const std::string RESULTS_IN_USE = "File is in use by another process, FILE=ITER.dat, UNIT=1.\r\n" + AT_THE_OPEN;

const std::string OLD_RESULTS = "old results\r\n";
const std::string OTHER_RESULTS = "results kept elsewhere\r\n";
const std::string TWIN_RESULTS = "results of a name in other letters\r\n";

// Why cases do not run under Wine.
const char* const WINE_REUSES_DESCRIPTOR_0 =
    "Wine opens its working directory on the free descriptor 0, so newton.exe is handed a standard input";
const char* const WINE_ROOT_IGNORES_READ_ONLY =
    "Wine lets root open a read-only file for writing: the delete fails, the open succeeds";
const char* const WINE_SHARES_THE_SHELLS_FILE =
    "Wine hands newton.exe the shell's Unix descriptor as a handle without sharing rules: its delete and "
    "exclusive open of that file succeed";
const char* const WINE_FOLLOWS_LINKS =
    "Wine shows a Unix symbolic link as the file it leads to: its delete and its open both go through the link";
const char* const NO_WINDOWS_COUNTERPART =
    "Linux surroundings with no Windows counterpart: a file size limit, a FIFO, a deleted working directory, a "
    "umask, a user without write access to a directory holding a symbolic link";
const char* const WINE_FINDS_CASE_TWINS =
    "Wine looks a name up without regard to case once the exact name is gone, so the open after the delete finds "
    "iter.dat; on Windows the two names cannot both exist";

std::vector<Case> make_cases() {
    return {
        // Completed runs: every table line on the console and in ITER.dat.
        {.name = "start_2_0", .input = "2.0\r\n", .outcome = completed(START_2_0)},
        {.name = "start_0_5", .input = "0.5\r\n", .outcome = completed(START_0_5)},
        {.name = "start_minus_3_0", .input = "-3.0\r\n", .outcome = completed(START_MINUS_3_0)},
        {.name = "start_1_0", .input = "1.0\r\n", .outcome = completed(START_1_0)},
        {.name = "start_minus_2_0", .input = "-2.0\r\n", .outcome = completed(START_MINUS_2_0)},
        {.name = "start_0_0", .input = "0.0\r\n", .outcome = completed(START_0_0)},
        {.name = "start_0_25", .input = "0.25\r\n", .outcome = completed(START_0_25)},
        {.name = "start_minus_1e10", .input = "-1e10\r\n", .outcome = completed(START_MINUS_1E10)},
        // Under Wine a pipe's end shows as a read of 0 bytes, as on Linux;
        // Windows' own pipes report it as a broken pipe, also read as the end.
        {.name = "start_2_0_from_a_pipe", .input = "2.0\r\n", .stdin_kind = Stdin::pipe, .outcome = completed(START_2_0)},
        {.name = "value_without_line_end_in_a_file", .input = "2.0", .outcome = completed(START_2_0)},
        {.name = "value_without_line_end_in_a_pipe",
         .input = "2.0",
         .stdin_kind = Stdin::pipe,
         .outcome = completed(START_2_0)},
        {.name = "lf_only_line_end_after_a_blank", .input = "2.0 \n", .outcome = completed(START_2_0)},
        {.name = "blank_lines_before_the_value", .input = "\r\n   \r\n\t2.0\r\n", .outcome = completed(START_2_0)},
        {.name = "repeat_count", .input = "2*0.5\r\n", .outcome = completed(START_0_5)},
        {.name = "exponent_letter_d", .input = "-1D10\r\n", .outcome = completed(START_MINUS_1E10)},
        // A null value leaves X(0) at the 0.0 it starts with.
        {.name = "null_value", .input = ",\r\n", .outcome = completed(START_0_0)},
        {.name = "rest_of_the_line_ignored", .input = "0.25 and more\r\n", .outcome = completed(START_0_25)},
        {.name = "arguments_ignored",
         .input = "0.5\r\n",
         .arguments = {"-3.0", "--help", "ITER.dat"},
         .outcome = completed(START_0_5)},
        {.name = "old_results_replaced",
         .input = "1.0\r\n",
         .prepare = Prepare::old_results,
         .outcome = completed(START_1_0)},
        // The delete removes a link itself; the table goes to a new file in
        // the working directory, never through the link.
        {.name = "results_link_leading_nowhere",
         .input = "2.0\r\n",
         .prepare = Prepare::results_link_leading_nowhere,
         .files = {{.name = "elsewhere/missing.dat"}},
         .outcome = completed(START_2_0),
         .under_wine = UnderWine::skipped,
         .wine_reason = WINE_FOLLOWS_LINKS},
        {.name = "results_link_to_a_file_elsewhere",
         .input = "2.0\r\n",
         .prepare = Prepare::results_link_to_a_file_elsewhere,
         .files = {{.name = "elsewhere/results.dat", .before = OTHER_RESULTS, .after = OTHER_RESULTS}},
         .outcome = completed(START_2_0),
         .under_wine = UnderWine::skipped,
         .wine_reason = WINE_FOLLOWS_LINKS},
        // A name that differs only in case is another file on Linux, which
        // the user did not name: it keeps its bytes.
        {.name = "results_with_a_case_twin",
         .input = "2.0\r\n",
         .prepare = Prepare::old_results,
         .files = {{.name = "iter.dat", .before = TWIN_RESULTS, .after = TWIN_RESULTS}},
         .outcome = completed(START_2_0),
         .under_wine = UnderWine::skipped,
         .wine_reason = WINE_FINDS_CASE_TWINS},

        // A file the program made under a umask that takes write permission
        // away is still replaced by the next run, as on Windows.
        {.name = "results_made_under_a_umask_without_write",
         .input = "2.0\r\n",
         .surroundings = Surroundings::umask_without_write,
         .outcome = completed(START_2_0),
         .under_wine = UnderWine::skipped,
         .wine_reason = NO_WINDOWS_COUNTERPART},

        // Run-time errors reported with the message file.
        {.name = "end_of_input",
         .message_file = MessageFile::present,
         .outcome = failed_at_the_read(END_OF_INPUT)},
        {.name = "end_of_input_from_a_pipe",
         .stdin_kind = Stdin::pipe,
         .message_file = MessageFile::present,
         .outcome = failed_at_the_read(END_OF_INPUT)},
        {.name = "end_of_input_after_blank_lines",
         .input = "\r\n  \r\n",
         .message_file = MessageFile::present,
         .outcome = failed_at_the_read(
             "End of file reached while reading, FILE=STDIN, UNIT=* RECORD=3, POSITION=0.\r\n" + AT_THE_READ)},
        {.name = "junk_after_the_number",
         .input = "1.5x\r\n",
         .message_file = MessageFile::present,
         .outcome = failed_at_the_read(JUNK_AFTER_THE_NUMBER)},
        // LF is no separator: the number runs into it.
        {.name = "lf_only_line_end_after_the_number",
         .input = "2.0\n",
         .message_file = MessageFile::present,
         .outcome = failed_at_the_read(JUNK_AFTER_THE_NUMBER)},
        {.name = "repeat_count_zero",
         .input = "0*1\r\n",
         .message_file = MessageFile::present,
         .outcome = failed_at_the_read(REPEAT_COUNT_ZERO)},
        {.name = "not_a_number",
         .input = "abc\r\n",
         .message_file = MessageFile::present,
         .outcome = failed_at_the_read(
             "Invalid number in input data, FILE=STDIN, UNIT=* RECORD=1, POSITION=1.\r\n" + AT_THE_READ)},
        {.name = "thirty_one_digits",
         .input = "1234567890123456789012345678901\r\n",
         .message_file = MessageFile::present,
         .outcome = failed_at_the_read(
             "Invalid number in input data, FILE=STDIN, UNIT=* RECORD=1, POSITION=31.\r\n" + AT_THE_READ)},
        // The null device is a character device: read as a console, it fails.
        {.name = "null_device",
         .stdin_kind = Stdin::dev_null,
         .message_file = MessageFile::present,
         .outcome = failed_at_the_read(INPUT_CANNOT_BE_READ)},
        {.name = "closed_input",
         .stdin_kind = Stdin::closed,
         .message_file = MessageFile::present,
         .outcome = failed_at_the_read(NO_STANDARD_INPUT),
         .under_wine = UnderWine::skipped,
         .wine_reason = WINE_REUSES_DESCRIPTOR_0},
        // The holder is a second run of the same program: under Wine, in the
        // same prefix, whose one server keeps the two programs' file sharing.
        {.name = "results_held_by_another_run",
         .input = "2.0\r\n",
         .message_file = MessageFile::present,
         .prepare = Prepare::results_held_by_another_run,
         .outcome = failed_at_the_open(RESULTS_IN_USE, "")},
        {.name = "read_only_results",
         .input = "2.0\r\n",
         .message_file = MessageFile::present,
         .prepare = Prepare::read_only_results,
         .outcome = failed_at_the_open(RESULTS_REFUSED, OLD_RESULTS),
         .under_wine = UnderWine::skipped_as_root,
         .wine_reason = WINE_ROOT_IGNORES_READ_ONLY},
        // The shell holds the file it redirected a standard stream to, as
        // another program would: the delete and the exclusive open are
        // refused, and the file keeps its bytes.
        {.name = "results_are_standard_output",
         .input = "2.0\r\n",
         .message_file = MessageFile::present,
         .redirect = Redirect::output_into_results,
         .outcome = shown_in_the_results_file(RESULTS_IN_USE),
         .under_wine = UnderWine::skipped,
         .wine_reason = WINE_SHARES_THE_SHELLS_FILE},
        {.name = "results_are_standard_input",
         .input = "2.0\r\n",
         .message_file = MessageFile::present,
         .prepare = Prepare::results_holding_the_input,
         .redirect = Redirect::input_from_results,
         .outcome = failed_at_the_open(RESULTS_IN_USE, "2.0\r\n"),
         .under_wine = UnderWine::skipped,
         .wine_reason = WINE_SHARES_THE_SHELLS_FILE},
        // ITER.dat stays a directory, which reads as no bytes.
        {.name = "results_directory",
         .input = "2.0\r\n",
         .message_file = MessageFile::present,
         .prepare = Prepare::results_directory,
         .outcome = failed_at_the_open(RESULTS_REFUSED, "")},

        // A link the user cannot delete is never written through: the open
        // is refused and the file it leads to keeps its bytes (ITER.dat,
        // read through the link, is that file).
        {.name = "results_link_in_a_directory_not_writable",
         .input = "2.0\r\n",
         .message_file = MessageFile::present,
         .prepare = Prepare::results_link_to_a_file_elsewhere,
         .files = {{.name = "elsewhere/results.dat", .before = OTHER_RESULTS, .after = OTHER_RESULTS}},
         .surroundings = Surroundings::unprivileged,
         .outcome = failed_at_the_open(RESULTS_REFUSED, OTHER_RESULTS),
         .under_wine = UnderWine::skipped,
         .wine_reason = NO_WINDOWS_COUNTERPART},
        {.name = "results_link_leading_nowhere_in_a_directory_not_writable",
         .input = "2.0\r\n",
         .message_file = MessageFile::present,
         .prepare = Prepare::results_link_leading_nowhere,
         .files = {{.name = "elsewhere/missing.dat"}},
         .surroundings = Surroundings::unprivileged,
         .outcome = failed_at_the_open(RESULTS_REFUSED, std::nullopt),
         .under_wine = UnderWine::skipped,
         .wine_reason = NO_WINDOWS_COUNTERPART},
        // A FIFO is no message file: passed over at once, the search goes on.
        {.name = "message_file_name_taken_by_a_fifo",
         .input = "1.5x\r\n",
         .message_file = MessageFile::fifo,
         .path = Path::message_directory,
         .outcome = failed_at_the_read(JUNK_AFTER_THE_NUMBER),
         .under_wine = UnderWine::skipped,
         .wine_reason = NO_WINDOWS_COUNTERPART},
        {.name = "message_file_name_taken_by_a_fifo_on_path",
         .input = "1.5x\r\n",
         .path = Path::fifo_directory_then_message_directory,
         .outcome = failed_at_the_read(JUNK_AFTER_THE_NUMBER),
         .under_wine = UnderWine::skipped,
         .wine_reason = NO_WINDOWS_COUNTERPART},
        // A console write past the file size limit is a failed write.
        {.name = "console_past_the_file_size_limit",
         .input = "-1e10\r\n",
         .message_file = MessageFile::present,
         .surroundings = Surroundings::file_size_limit,
         .outcome = console_past_the_size_limit(START_MINUS_1E10, 4096),
         .under_wine = UnderWine::skipped,
         .wine_reason = NO_WINDOWS_COUNTERPART},
        // The table's one write at CLOSE meets the limit on a descriptor
        // above 64: it leaves nothing, and the close reports the failed write.
        {.name = "results_past_the_file_size_limit_on_a_high_descriptor",
         .input = "-1e10\r\n",
         .message_file = MessageFile::present,
         .surroundings = Surroundings::file_size_limit_high_descriptors_output_in_a_pipe,
         .outcome = failed_at_the_close(START_MINUS_1E10, RESULTS_NOT_WRITTEN),
         .under_wine = UnderWine::skipped,
         .wine_reason = NO_WINDOWS_COUNTERPART},

        // Run-time errors without the message file: one line with the number.
        {.name = "end_of_input_without_message_file", .outcome = failed_at_the_read(without_message_file(94))},
        {.name = "junk_after_the_number_without_message_file",
         .input = "1.5x\r\n",
         .outcome = failed_at_the_read(without_message_file(112))},
        {.name = "repeat_count_zero_without_message_file",
         .input = "0*1\r\n",
         .outcome = failed_at_the_read(without_message_file(126))},
        {.name = "null_device_without_message_file",
         .stdin_kind = Stdin::dev_null,
         .outcome = failed_at_the_read(without_message_file(124))},
        {.name = "closed_input_without_message_file",
         .stdin_kind = Stdin::closed,
         .outcome = failed_at_the_read(without_message_file(137)),
         .under_wine = UnderWine::skipped,
         .wine_reason = WINE_REUSES_DESCRIPTOR_0},
        {.name = "results_held_by_another_run_without_message_file",
         .input = "2.0\r\n",
         .prepare = Prepare::results_held_by_another_run,
         .outcome = failed_at_the_open(without_message_file(160), "")},
        {.name = "read_only_results_without_message_file",
         .input = "2.0\r\n",
         .prepare = Prepare::read_only_results,
         .outcome = failed_at_the_open(without_message_file(137), OLD_RESULTS),
         .under_wine = UnderWine::skipped_as_root,
         .wine_reason = WINE_ROOT_IGNORES_READ_ONLY},
        {.name = "results_are_standard_output_without_message_file",
         .input = "2.0\r\n",
         .redirect = Redirect::output_into_results,
         .outcome = shown_in_the_results_file(without_message_file(160)),
         .under_wine = UnderWine::skipped,
         .wine_reason = WINE_SHARES_THE_SHELLS_FILE},
        {.name = "results_are_standard_input_without_message_file",
         .input = "2.0\r\n",
         .prepare = Prepare::results_holding_the_input,
         .redirect = Redirect::input_from_results,
         .outcome = failed_at_the_open(without_message_file(160), "2.0\r\n"),
         .under_wine = UnderWine::skipped,
         .wine_reason = WINE_SHARES_THE_SHELLS_FILE},
        // The working directory deleted: its path is not found, as for a
        // missing directory in the name.
        {.name = "deleted_working_directory_without_message_file",
         .input = "2.0\r\n",
         .surroundings = Surroundings::deleted_working_directory,
         .outcome = failed_at_the_open(without_message_file(137), std::nullopt),
         .under_wine = UnderWine::skipped,
         .wine_reason = NO_WINDOWS_COUNTERPART},
        {.name = "results_directory_without_message_file",
         .input = "2.0\r\n",
         .prepare = Prepare::results_directory,
         .outcome = failed_at_the_open(without_message_file(137), "")},

        // The message file found through PATH, or not found, or not usable.
        // Wine hides the host's PATH from newton.exe: the runner hands it the
        // same directories through WINEPATH (target.cpp).
        {.name = "message_file_on_path",
         .input = "1.5x\r\n",
         .path = Path::message_directory,
         .outcome = failed_at_the_read(JUNK_AFTER_THE_NUMBER)},
        {.name = "message_file_on_path_with_trailing_separator",
         .input = "1.5x\r\n",
         .path = Path::message_directory_with_trailing_separator,
         .outcome = failed_at_the_read(JUNK_AFTER_THE_NUMBER)},
        {.name = "path_without_message_file",
         .input = "1.5x\r\n",
         .path = Path::directory_without_message_file,
         .outcome = failed_at_the_read(without_message_file(112))},
        // A directory is no message file: the search goes on along PATH.
        {.name = "message_file_name_taken_by_a_directory",
         .input = "1.5x\r\n",
         .message_file = MessageFile::directory,
         .path = Path::message_directory,
         .outcome = failed_at_the_read(JUNK_AFTER_THE_NUMBER)},
        {.name = "incompatible_message_file",
         .message_file = MessageFile::incompatible,
         .outcome = failed_at_the_read("Incompatible error file \"QRTMS.EER\", error # 94.\r\n")},
    };
}

}  // namespace

const std::vector<Case>& cases() {
    static const std::vector<Case> table = make_cases();
    return table;
}

const Case& case_named(const std::string& name) {
    for (const Case& c : cases())
        if (name == c.name) return c;
    throw std::invalid_argument("no end-to-end case named " + name);
}

}  // namespace e2e
