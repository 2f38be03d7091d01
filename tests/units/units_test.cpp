// OPEN, CLOSE and the unit table, on real files in a scratch directory, with
// the failures a file system cannot produce on demand injected.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/output.h"
#include "run/internal.h"
#include "doubles.h"
#include "support/scratch.h"
#include "units/units.h"

namespace {

namespace fs = std::filesystem;
using namespace newton;
using doubles::Call;
using doubles::Fault;

// Each test runs in its own scratch working directory, so relative names such as ITER.dat land
// there. TearDown restores the system calls before closing all units, so the closes use the real
// calls rather than any injected fault.
class Units : public testing::Test {
protected:
    void SetUp() override { apply_startup_options(STARTUP_OPTIONS); }
    void TearDown() override {
        platform::restore_system_calls();
        close_all_units();
        end_statement(nullptr, 0);
    }
    // The keyword length passed is the keyword's own length, for example 7 for REPLACE, so
    // trailing blanks are passed on whole.
    static std::int32_t open_results(const char* keyword = "REPLACE") {
        return open_unit(1, "ITER.dat", 8, keyword, static_cast<std::int32_t>(std::string(keyword).size()));
    }
    static void write(const fs::path& path, const std::string& bytes) { harness::write_file(path, bytes); }
    static std::string read(const fs::path& path) { return harness::read_file(path); }
    // One free-form record of `text` on unit 1: the text and CR LF.
    static std::int32_t write_record(const char* text) {
        // The results of begin_output and output_text are not checked; the status returned is
        // end_output's.
        begin_output(1, nullptr);
        output_text(text, static_cast<std::int32_t>(std::string(text).size()));
        return end_output();
    }
    // Walks the unit list linearly and returns null when no unit has that number, which the tests
    // use to check that a unit is gone.
    static IoUnit* unit_numbered(std::uint16_t number) {
        for (IoUnit* unit = unit_table.units; unit != nullptr; unit = unit->next)
            if (unit->unit_number == number) return unit;
        return nullptr;
    }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so units are
    // closed before the directory is removed.
    harness::ScratchWorkingDirectory scratch_{"newton-units"};
};

// Matching ignores case and allows trailing blanks only; a prefix, a longer word, a leading blank
// or the empty string do not match.
TEST(MatchKeyword, IgnoresCaseAndTrailingBlanksButNotOtherCharacters) {
    struct Case {
        const char* text;
        bool matches;
    };
    const Case cases[] = {{"REPLACE", true},   {"replace", true},  {"RePlAcE", true}, {"REPLACE   ", true},
                          {"REPL", false},     {"REPLACED", false}, {" REPLACE", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The length excludes the terminator, so the empty case passes zero.
        EXPECT_EQ(match_keyword("REPLACE", c.text, static_cast<std::int32_t>(std::string(c.text).size())), c.matches);
    }
}

// REPLACE truncates an existing file at open, and the record is held in the unit's buffer until
// close_unit writes it with CR LF.
TEST_F(Units, ReplaceCreatesAFreshEmptyFileAndHoldsItUntilClosed) {
    write("ITER.dat", "old contents that must go");
    ASSERT_EQ(open_results(), 0);
    EXPECT_EQ(fs::file_size("ITER.dat"), 0u);
    IoUnit* unit = unit_numbered(1);
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->name, "ITER.dat");
    // These pin the defaults: an 8192-byte write buffer, a record length of 80, no carriage
    // control, and no statement current after the open.
    EXPECT_EQ(unit->write.buffer_size, 8192);
    EXPECT_EQ(unit->record_length, 80);
    EXPECT_FALSE(unit->carriage_control);
    EXPECT_EQ(unit_table.current, nullptr);

    ASSERT_EQ(write_record("first"), 0);
    // Records stay in the buffer until the close.
    EXPECT_EQ(fs::file_size("ITER.dat"), 0u);
    ASSERT_EQ(close_unit(1, nullptr, 0), 0);
    EXPECT_EQ(read("ITER.dat"), "first\r\n");
    EXPECT_EQ(unit_numbered(1), nullptr);
}

TEST_F(Units, KeywordsInAnyCaseOrWithBlanksWork) {
    // UNKNOWN opens with status 0, whereas REPL is refused with ERR_BAD_KEYWORD in
    // OpenStatusesForBadRequests.
    for (const char* keyword : {"replace", "REPLACE  ", "UNKNOWN"}) {
        SCOPED_TRACE(keyword);
        EXPECT_EQ(open_results(keyword), 0);
        EXPECT_EQ(close_unit(1, nullptr, 0), 0);
    }
}

TEST_F(Units, OpenStatusesForBadRequests) {
    write("exists.dat", "x");
    struct Case {
        std::int32_t code;
        const char* name;
        const char* keyword;
        std::int32_t status;
    };
    // Each case fails before unit 1 is attached, so it stays absent. A name of blanks only counts
    // as empty, and the unit code 40000 is refused.
    const Case cases[] = {
        {1, "ITER.dat", "REPL", ERR_BAD_KEYWORD},
        {1, "   ", "REPLACE", ERR_EMPTY_NAME},
        {40000, "ITER.dat", "REPLACE", ERR_BAD_UNIT_CODE},
        {1, "exists.dat", "NEW", ERR_FILE_EXISTS},
        {1, "missing.dat", "OLD", ERR_FILE_NOT_FOUND},
        {1, "nowhere/ITER.dat", "REPLACE", ERR_CANNOT_OPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open_unit(c.code, c.name, static_cast<std::int32_t>(std::string(c.name).size()), c.keyword,
                            static_cast<std::int32_t>(std::string(c.keyword).size())),
                  c.status);
        EXPECT_EQ(unit_numbered(1), nullptr);
    }
    // A refused OLD open does not create the missing file.
    EXPECT_FALSE(fs::exists("missing.dat"));
}

TEST_F(Units, NameIsStrippedOfSurroundingBlanks) {
    // The length 12 covers two leading blanks, the name, a trailing blank and a tab, and both ends
    // are stripped.
    ASSERT_EQ(open_unit(1, "  ITER.dat \t", 12, "REPLACE", 7), 0);
    EXPECT_STREQ(unit_numbered(1)->name, "ITER.dat");
    EXPECT_TRUE(fs::exists("ITER.dat"));
}

TEST_F(Units, RefusedOpenLeavesADetachedErrorUnitNamingTheFile) {
    write("ITER.dat", "protected");
    fs::permissions("ITER.dat", fs::perms::owner_read);
    EXPECT_EQ(open_results(), ERR_CANNOT_OPEN);
    IoUnit* error = unit_table.error_unit;
    ASSERT_NE(error, nullptr);
    // The refused unit becomes the error unit, with its number moved to saved_unit_number and
    // DETACHED_UNIT put in its place.
    EXPECT_EQ(error->unit_number, DETACHED_UNIT);
    EXPECT_EQ(error->saved_unit_number, 1);
    EXPECT_STREQ(error->name, "ITER.dat");
    EXPECT_EQ(read("ITER.dat"), "protected");
    // The next unit created clears the detached one away.
    ASSERT_EQ(open_unit(2, "other.dat", 9, "REPLACE", 7), 0);
    EXPECT_EQ(unit_numbered(DETACHED_UNIT), nullptr);
}

TEST_F(Units, FileHeldByAnotherProcessIsASharingViolation) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // The child opens ITER.dat itself, reports y or n on the ready pipe, then holds the file until
    // a byte arrives on the release pipe, so the parent's open runs while another process holds
    // it.
    pid_t holder = ::fork();
    if (holder == 0) {
        int status = open_results();
        char byte = status == 0 ? 'y' : 'n';
        (void)::write(ready[1], &byte, 1);
        (void)::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_EQ(open_results(), ERR_SHARING_VIOLATION);
    (void)::write(release[1], "x", 1);
    ::waitpid(holder, nullptr, 0);
    // Once the holder has exited, the same open succeeds.
    EXPECT_EQ(open_results(), 0);
}

TEST_F(Units, WriteProtectedMediumOpensReadOnlyAndFailsAtTheFirstWrite) {
    // The first CreateFileA fails with ERROR_WRITE_PROTECT. The test expects a second attempt that
    // succeeds and marks the unit read-only, so the failure surfaces only when a record is
    // written.
    doubles::FaultInjector injector{Fault{Call::CreateFileA, 1, false, platform::ERROR_WRITE_PROTECT}};
    ASSERT_EQ(open_results(), 0);
    EXPECT_EQ(injector.calls(Call::CreateFileA), 2);
    EXPECT_TRUE(unit_numbered(1)->read_only);
    EXPECT_EQ(write_record("line"), ERR_WRITE_FAILED);
}

TEST_F(Units, WriteProtectedMediumThatCannotEvenBeReadIsRefused) {
    // With the third Fault field set to true, the retry does not rescue the open.
    doubles::FaultInjector injector{Fault{Call::CreateFileA, 1, true, platform::ERROR_WRITE_PROTECT}};
    EXPECT_EQ(open_results(), ERR_CANNOT_OPEN);
}

TEST_F(Units, OpenErrorCodesMapToStatuses) {
    struct Case {
        platform::DWORD error;
        std::int32_t status;
    };
    // Two codes both map to ERR_SHARING_VIOLATION, and two codes both fall to ERR_CANNOT_OPEN.
    const Case cases[] = {{platform::ERROR_SHARING_VIOLATION, ERR_SHARING_VIOLATION},
                          {platform::ERROR_INVALID_SHARENAME, ERR_SHARING_VIOLATION},
                          {platform::ERROR_ALREADY_EXISTS, ERR_FILE_EXISTS},
                          {platform::ERROR_NO_MORE_SEARCH_HANDLES, ERR_NO_SEARCH_HANDLES},
                          {platform::ERROR_ACCESS_DENIED, ERR_CANNOT_OPEN},
                          {platform::ERROR_PATH_NOT_FOUND, ERR_CANNOT_OPEN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A new injector is made for each case, scoped to that iteration.
        doubles::FaultInjector injector{Fault{Call::CreateFileA, 1, false, c.error}};
        EXPECT_EQ(open_results(), c.status);
    }
}

// When DeleteFileA is refused, REPLACE leaves the old bytes at open. The first write then cuts the
// file, so no tail of the longer old text survives after the new record.
TEST_F(Units, UndeletableOldFileIsCutAtTheFirstWrite) {
    write("ITER.dat", "an older and much longer table than the new one\r\n");
    doubles::FaultInjector injector{Fault{Call::DeleteFileA, 1, false, platform::ERROR_ACCESS_DENIED}};
    ASSERT_EQ(open_results(), 0);
    EXPECT_EQ(read("ITER.dat"), "an older and much longer table than the new one\r\n");
    ASSERT_EQ(write_record("new"), 0);
    ASSERT_EQ(close_unit(1, nullptr, 0), 0);
    EXPECT_EQ(read("ITER.dat"), "new\r\n");
}

TEST_F(Units, FailedCutIsReported) {
    write("ITER.dat", "old bytes");
    doubles::FaultInjector injector{Fault{Call::DeleteFileA, 1, false, platform::ERROR_ACCESS_DENIED},
                                   Fault{Call::SetEndOfFile, 1, false, platform::ERROR_ACCESS_DENIED}};
    ASSERT_EQ(open_results(), 0);
    // If SetEndOfFile is refused too, the cut fails and the first write reports ERR_CUT_FAILED.
    EXPECT_EQ(write_record("new"), ERR_CUT_FAILED);
}

// Whichever step fails at close, the handle is still closed exactly once, and unit 1 becomes the
// detached error unit with its buffer released.
TEST_F(Units, FailuresAtCloseDropTheBufferStillCloseTheHandleAndDetachTheUnit) {
    struct Case {
        Fault fault;
        std::int32_t status;
        const char* file;  // what ITER.dat holds afterwards
    };
    // A buffer the file does not take whole leaves no part of itself behind.
    const Case cases[] = {
        {Fault{Call::WriteFile, 1, false, platform::ERROR_DISK_FULL}, ERR_WRITE_FAILED, ""},
        {Fault{Call::WriteFile, 1, false, 0, 2}, ERR_WRITE_FAILED, ""},
        {Fault{Call::SetFilePointer, 1, false, platform::ERROR_INVALID_PARAMETER}, ERR_POSITION_FAILED, ""},
        {Fault{Call::CloseHandle, 1, false, platform::ERROR_INVALID_HANDLE}, ERR_CLOSE_FAILED, "line\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(doubles::call_name(c.fault.call));
        ASSERT_EQ(open_results(), 0);
        ASSERT_EQ(write_record("line"), 0);
        doubles::FaultInjector injector{c.fault};
        EXPECT_EQ(close_unit(1, nullptr, 0), c.status);
        EXPECT_EQ(injector.calls(Call::CloseHandle), 1);
        IoUnit* error = unit_table.error_unit;
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->saved_unit_number, 1);
        EXPECT_EQ(error->unit_number, DETACHED_UNIT);
        EXPECT_EQ(error->write.buffer, nullptr);
        // Write and position failures leave the file empty. Only the CloseHandle failure comes
        // after the data went out, so the record is there.
        EXPECT_EQ(read("ITER.dat"), c.file);
        // This ends what the failed close left before the loop's next open, in the same order that
        // CloseKeywords uses.
        end_statement(nullptr, 0);
    }
}

TEST_F(Units, SecondOpenWithTheSameNameChangesNothingAndAnotherNameClosesTheFirst) {
    ASSERT_EQ(open_results(), 0);
    IoUnit* first = unit_numbered(1);
    ASSERT_EQ(write_record("kept"), 0);
    // A name that differs only in case and a leading blank is the same file, so even an
    // unrecognised keyword is accepted. The unit and its buffered record are kept, and the file
    // stays empty.
    EXPECT_EQ(open_unit(1, " iter.DAT", 9, "NONSENSE", 8), 0);
    EXPECT_EQ(unit_numbered(1), first);
    EXPECT_EQ(fs::file_size("ITER.dat"), 0u);

    // A different name on unit 1 closes the first file, writing its buffered record, before the
    // new file is opened.
    ASSERT_EQ(open_unit(1, "other.dat", 9, "REPLACE", 7), 0);
    EXPECT_EQ(read("ITER.dat"), "kept\r\n");
    EXPECT_STREQ(unit_numbered(1)->name, "other.dat");
}

// Closing a unit number that is not open returns 0.
TEST_F(Units, CloseOfAUnitNotOpenDoesNothing) { EXPECT_EQ(close_unit(7, nullptr, 0), 0); }

TEST_F(Units, CloseKeywords) {
    ASSERT_EQ(open_results(), 0);
    // PURGE is refused, while lower-case delete and KEEP are accepted; delete removes the file and
    // KEEP leaves it.
    EXPECT_EQ(close_unit(1, "PURGE", 5), ERR_BAD_KEYWORD);
    end_statement(nullptr, 0);
    ASSERT_EQ(open_unit(2, "gone.dat", 8, "REPLACE", 7), 0);
    ASSERT_EQ(close_unit(2, "delete", 6), 0);
    EXPECT_FALSE(fs::exists("gone.dat"));
    ASSERT_EQ(open_unit(3, "kept.dat", 8, "REPLACE", 7), 0);
    ASSERT_EQ(close_unit(3, "KEEP", 4), 0);
    EXPECT_TRUE(fs::exists("kept.dat"));
}

// While output on unit 2 is in progress, opening or closing returns ERR_STATEMENT_ACTIVE, and the
// refused open creates no file.
TEST_F(Units, StatementInProgressRefusesOpenAndClose) {
    ASSERT_EQ(open_unit(2, "other.dat", 9, "REPLACE", 7), 0);
    ASSERT_EQ(begin_output(2, nullptr), 0);
    EXPECT_EQ(open_results(), ERR_STATEMENT_ACTIVE);
    EXPECT_EQ(close_unit(2, nullptr, 0), ERR_STATEMENT_ACTIVE);
    EXPECT_EQ(end_output(), 0);
    EXPECT_FALSE(fs::exists("ITER.dat"));
}

// Units 5 and 6 are absent until a statement first uses them; 6 and STDOUT_CODE reach the same
// unit.
TEST_F(Units, StandardUnitsAreCreatedOnFirstUseAndReachedByFiveAndSix) {
    doubles::WriteRecorder recorder;
    ASSERT_EQ(find_unit(5), nullptr);
    const StatementStart input = begin_statement(5, Direction::read);
    ASSERT_EQ(input.status, 0);
    ASSERT_NE(input.unit, nullptr);
    EXPECT_EQ(unit_table.current, input.unit);
    EXPECT_EQ(input.unit->unit_number, STDIN_UNIT);
    EXPECT_STREQ(input.unit->name, "STDIN");
    EXPECT_TRUE(input.unit->carriage_control);
    EXPECT_TRUE(input.unit->flush_each_record);
    EXPECT_FALSE(input.unit->read_only);
    // record_count goes up with each statement begun on the unit: 1 after the read, 2 after the
    // second write on the output unit.
    EXPECT_EQ(input.unit->record_count, 1);
    end_statement(input.unit, 0);
    EXPECT_EQ(unit_table.current, nullptr);

    const StatementStart output = begin_statement(STDOUT_CODE, Direction::write);
    ASSERT_EQ(output.status, 0);
    ASSERT_NE(output.unit, nullptr);
    EXPECT_STREQ(output.unit->name, "STDOUT");
    end_statement(output.unit, 0);
    const StatementStart again = begin_statement(6, Direction::write);
    EXPECT_EQ(again.unit, output.unit);
    EXPECT_EQ(again.unit->record_count, 2);
    end_statement(again.unit, 0);
    // The newest unit heads the list.
    EXPECT_EQ(unit_table.units, output.unit);

    // Newest first: the output unit, whose open line the close ends, then the
    // input unit; both handles stay open.
    EXPECT_EQ(close_all_units(), 0);
    EXPECT_EQ(unit_table.units, nullptr);
    // Closing the output unit writes only CR LF to the standard output handle, which ends its open
    // line.
    EXPECT_EQ(recorder.written_to(doubles::STDOUT_HANDLE), "\r\n");
    EXPECT_NE(::fcntl(0, F_GETFD), -1);
}

// The refused second statement returns no unit, and ending it with that null unit and its status
// leaves the first statement current.
TEST_F(Units, AStatementInProgressRefusesAnotherAndKeepsItsUnit) {
    doubles::WriteRecorder recorder;
    const StatementStart first = begin_statement(STDOUT_CODE, Direction::write);
    ASSERT_EQ(first.status, 0);
    const StatementStart second = begin_statement(5, Direction::read);
    EXPECT_EQ(second.status, ERR_STATEMENT_ACTIVE);
    EXPECT_EQ(second.unit, nullptr);
    end_statement(second.unit, second.status);
    EXPECT_EQ(unit_table.current, first.unit);
    EXPECT_EQ(find_unit(5), nullptr) << "the refused statement made no unit";
    end_statement(first.unit, 0);
}

// With GetStdHandle failing, begin_statement still returns the STDOUT unit, with ERR_CANNOT_OPEN
// and no record counted. Ending the statement with that status makes it the error unit.
TEST_F(Units, MissingStandardHandleIs16520) {
    doubles::FaultInjector injector{Fault{Call::GetStdHandle, 1, false}};
    const StatementStart start = begin_statement(STDOUT_CODE, Direction::write);
    EXPECT_EQ(start.status, ERR_CANNOT_OPEN);
    ASSERT_NE(start.unit, nullptr);
    EXPECT_STREQ(start.unit->name, "STDOUT");
    EXPECT_EQ(start.unit->record_count, 0) << "no record begun";
    end_statement(start.unit, start.status);
    EXPECT_EQ(unit_table.error_unit, start.unit);
}

// With WriteFile failing at close, close_all_units still empties the table, returns
// ERR_WRITE_FAILED, and keeps unit 1 as the error unit.
TEST_F(Units, CloseAllReportsTheFirstFailureAndKeepsItsUnitForTheReport) {
    ASSERT_EQ(open_results(), 0);
    ASSERT_EQ(write_record("line"), 0);
    doubles::FaultInjector injector{Fault{Call::WriteFile, 1, true, platform::ERROR_DISK_FULL}};
    EXPECT_EQ(close_all_units(), ERR_WRITE_FAILED);
    EXPECT_EQ(unit_table.units, nullptr);
    ASSERT_NE(unit_table.error_unit, nullptr);
    EXPECT_EQ(unit_table.error_unit->saved_unit_number, 1);
}

}  // namespace
