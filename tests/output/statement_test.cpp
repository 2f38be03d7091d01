// Output statements on units placed in the unit table by hand (and the
// standard output unit made on first use): the prompt, the table line on
// the console and in the file, format walking, and every status.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "output/internal.h"
#include "run/run.h"
#include "doubles.h"
#include "units_fixture.h"

namespace {

using namespace output_test;
using newton::begin_output;
using newton::end_output;
using newton::FormatItem;
using newton::FormatItemKind;
using newton::output_integer;
using newton::output_real;
using newton::output_text;
using newton::OutputFormat;
using newton::table_line_format;

// Matches the number given to the file unit in SetUp, so output to code 1 reaches that unit.
constexpr std::int32_t FILE_UNIT = 1;

// Returns output_text's status, which the tests compare against 0 or an error code.
std::int32_t write_text(const std::string& text) {
    return output_text(text.data(), static_cast<std::int32_t>(text.size()));
}

// One table row's values and the full record expected for it, including its leading blank.
struct TableRow {
    std::int32_t I;
    double x;
    double absolute;
    double ratio;
    const char* record;
};

// The items of one table line, as the driver passes them.
std::int32_t table_line(std::int32_t code, const TableRow& row) {
    // The status from begin_output is not checked here; after a failed begin each later call
    // returns that status, so the items are skipped and end_output still reports it.
    begin_output(code, &table_line_format);
    std::int32_t status = write_text("Interation ");
    if (status == 0) status = output_integer(row.I);
    if (status == 0) status = write_text(" is ");
    if (status == 0) status = output_real(row.x);
    if (status == 0) status = write_text(" Abs Error ");
    if (status == 0) status = output_real(row.absolute);
    if (status == 0) status = write_text("  Ratio is ");
    if (status == 0) status = output_real(row.ratio);
    // Always called, even after an item fails, so the record is ended and the statement's status
    // is returned.
    return end_output();
}

// Each real fills its 12-character field with 10 decimals, e.g. 1.4285714285714286 rounds to
// 1.4285714286; the NaN ratio and -3.0, which needs 13 positions, come out as twelve asterisks.
const TableRow WORKED_EXAMPLE[] = {
    {0, 2.0, 1.0, 0.0, " Interation  0 is 2.0000000000 Abs Error 1.0000000000  Ratio is 0.0000000000"},
    {1, 1.4285714285714286, 0.4285714285714286, 0.4285714285714286,
     " Interation  1 is 1.4285714286 Abs Error 0.4285714286  Ratio is 0.4285714286"},
    {2, 1.1168831168831168, 0.11688311688311681, 0.6363636363636359,
     " Interation  2 is 1.1168831169 Abs Error 0.1168831169  Ratio is 0.6363636364"},
    {3, 1.0118196410331242, 0.011819641033124162, 0.8651685393258425,
     " Interation  3 is 1.0118196410 Abs Error 0.0118196410  Ratio is 0.8651685393"},
    {4, 1.000137536406218, 0.00013753640621794183, 0.9844849877891492,
     " Interation  4 is 1.0001375364 Abs Error 0.0001375364  Ratio is 0.9844849878"},
    {5, 1.0000000189127947, 1.8912794663705768e-08, 0.9998166460450217,
     " Interation  5 is 1.0000000189 Abs Error 0.0000000189  Ratio is 0.9998166460"},
    {6, 1.0000000000000004, 4.440892098500626e-16, 1.24153453981464,
     " Interation  6 is 1.0000000000 Abs Error 0.0000000000  Ratio is 1.2415345398"},
    {7, 1.0, 0.0, 0.0, " Interation  7 is 1.0000000000 Abs Error 0.0000000000  Ratio is 0.0000000000"},
    {8, 1.0, 0.0, std::numeric_limits<double>::quiet_NaN(),
     " Interation  8 is 1.0000000000 Abs Error 0.0000000000  Ratio is ************"},
    {0, -3.0, 1.0, 0.0, " Interation  0 is ************ Abs Error 1.0000000000  Ratio is 0.0000000000"},
};

class Statements : public testing::Test {
protected:
    void SetUp() override {
        make_console_unit(console);
        make_file_unit(file, FILE_UNIT);
    }
    doubles::WriteRecorder recorder;
    TestUnit console;
    TestUnit file;
};

TEST_F(Statements, ThePromptMakesTheStandardOutputUnitAndLeavesItsLineOpen) {
    // Emptying the table makes begin_output create the standard output unit on first use.
    newton::unit_table = newton::UnitTable{};
    begin_output(newton::STDOUT_CODE, nullptr);
    EXPECT_EQ(write_text("Input first interation: "), 0);
    EXPECT_EQ(end_output(), 0);
    EXPECT_EQ(recorder.written_to(doubles::STDOUT_HANDLE), "\r\nInput first interation: ");
    ASSERT_EQ(recorder.delivered().size(), 1u);
    // The table's unit list holds only the unit just made.
    const IoUnit* unit = newton::unit_table.units;
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->unit_number, newton::STDOUT_UNIT);
    EXPECT_EQ(unit->record_count, 1);
    EXPECT_TRUE(unit->write.control_pending);
    EXPECT_EQ(newton::unit_table.current, nullptr);
    // The close ends the line.
    EXPECT_EQ(newton::close_all_units(), 0);
    EXPECT_EQ(recorder.written_to(doubles::STDOUT_HANDLE), "\r\nInput first interation: \r\n");
}

TEST_F(Statements, TableLinesGoToTheConsoleAtOnceAndToTheFileAtClose) {
    // Puts both units in the table for the test and takes them out afterwards.
    UnitsInTable table({&file.unit, &console.unit});
    std::string console_bytes;
    std::string file_bytes;
    for (const TableRow& row : WORKED_EXAMPLE) {
        // Each row goes to the console and then to the file, so console writes and file buffering
        // are checked after every row.
        ASSERT_EQ(table_line(newton::STDOUT_CODE, row), 0) << row.record;
        ASSERT_EQ(table_line(FILE_UNIT, row), 0) << row.record;
        const std::string record = row.record;
        ASSERT_EQ(record.size(), 76u);
        // On the console, the record's leading blank is taken as the control character and sent as
        // CR LF, and the record is written at once with its line left open.
        console_bytes += "\r\n" + record.substr(1);
        // The file keeps the record with its leading blank and ends it with CR LF in its buffer.
        file_bytes += record + "\r\n";
        EXPECT_EQ(recorder.written_to(doubles::STDOUT_HANDLE), console_bytes);
        EXPECT_EQ(buffered(file.unit), file_bytes);
    }
    const auto rows = static_cast<std::int32_t>(std::size(WORKED_EXAMPLE));
    // Before close, only the console has written: one write for each row.
    EXPECT_EQ(recorder.delivered().size(), std::size(WORKED_EXAMPLE));
    EXPECT_EQ(console.unit.record_count, rows);
    EXPECT_EQ(file.unit.record_count, rows);
    std::int32_t status = 0;
    newton::close_output_record(file.unit, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(recorder.written_to(doubles::FILE_HANDLE), file_bytes);
    // All ten 78-byte file records, 780 bytes in all, fit in the buffer and go out in one write at
    // close.
    EXPECT_EQ(recorder.delivered().back().written, file_bytes);
}

TEST_F(Statements, TextItemsCutOrPadTheirValue) {
    UnitsInTable table({&file.unit});
    // A Text item 5 wide cuts a longer value to its first 5 characters, right-justifies a shorter
    // one with blanks, and shows a 5-character value unchanged.
    const FormatItem items[] = {{FormatItemKind::Text, 5, 0, 0}};
    const OutputFormat five_wide = {items, 1};
    struct Case {
        const char* value;
        const char* shown;
    };
    for (const Case& c : {Case{"abcdefg", "abcde"}, Case{"ab", "   ab"}, Case{"vwxyz", "vwxyz"}}) {
        // The buffer is emptied by hand before each case, so buffered() shows only that case's
        // record.
        file.unit.write.buffer_index = file.unit.write.buffer_fill = 0;
        begin_output(FILE_UNIT, &five_wide);
        EXPECT_EQ(write_text(c.value), 0);
        EXPECT_EQ(end_output(), 0);
        EXPECT_EQ(buffered(file.unit), std::string(c.shown) + "\r\n") << c.value;
    }
}

TEST_F(Statements, AFixedFieldAskedForAgainFollowsItsOwnValueWidthAndDecimals) {
    // Each statement's one real value meets the field the previous statement
    // made for its first real value: only the same value, width and decimals
    // may show it again.
    UnitsInTable table({&file.unit});
    struct Case {
        double value;
        std::uint16_t w;
        std::uint16_t d;
        const char* shown;
    };
    // F8.4 places -0.25 as "-0.2500", 7 characters, behind one blank; F3.4 cannot fit "0.5000", so
    // it fills its 3 positions with asterisks.
    const Case cases[] = {
        {0.5, 12, 10, "0.5000000000"}, {0.5, 12, 10, "0.5000000000"}, {0.5, 12, 4, "      0.5000"},
        {0.5, 8, 4, "  0.5000"},       {0.25, 8, 4, "  0.2500"},       {-0.25, 8, 4, " -0.2500"},
        {0.5, 3, 4, "***"},            {0.5, 8, 4, "  0.5000"},
    };
    for (const Case& c : cases) {
        const FormatItem items[] = {{FormatItemKind::Fixed, c.w, c.d, 0}};
        const OutputFormat format = {items, 1};
        // Only the buffer is reset, so each case still meets the field the previous case made.
        file.unit.write.buffer_index = file.unit.write.buffer_fill = 0;
        begin_output(FILE_UNIT, &format);
        EXPECT_EQ(output_real(c.value), 0);
        EXPECT_EQ(end_output(), 0);
        EXPECT_EQ(buffered(file.unit), std::string(c.shown) + "\r\n") << c.value << " F" << c.w << "." << c.d;
    }
}

TEST_F(Statements, AnEmptyConsoleRecordStillGivesALineEnd) {
    UnitsInTable table({&console.unit});
    // A statement that places no values still ends its record, whether or not it has a format, so
    // each of the two gives one CR LF.
    begin_output(newton::STDOUT_CODE, &table_line_format);
    EXPECT_EQ(end_output(), 0);
    begin_output(newton::STDOUT_CODE, nullptr);
    EXPECT_EQ(end_output(), 0);
    EXPECT_EQ(recorder.written_to(doubles::STDOUT_HANDLE), "\r\n\r\n");
}

TEST_F(Statements, AFailedBeginMakesEveryLaterCallReturnItsStatus) {
    struct Case {
        const char* name;
        std::int32_t code;
        bool read_only;
        bool statement_active;
        std::int32_t status;
    };
    // A read-only file gives ERR_WRITE_FAILED, code 42 has no unit in the table, code 40000 is
    // refused as a unit code, and a statement already in progress is reported as
    // ERR_STATEMENT_ACTIVE.
    const Case cases[] = {
        {"unit not open for writing", FILE_UNIT, true, false, newton::ERR_WRITE_FAILED},
        {"unit not connected", 42, false, false, newton::ERR_NOT_CONNECTED},
        {"unit code not accepted", 40000, false, false, newton::ERR_BAD_UNIT_CODE},
        {"another statement in progress", FILE_UNIT, false, true, newton::ERR_STATEMENT_ACTIVE},
    };
    for (const Case& c : cases) {
        // Rebuilt for each case so the previous case's read_only flag and table entry do not carry
        // over.
        make_file_unit(file, FILE_UNIT);
        file.unit.read_only = c.read_only;
        UnitsInTable table({&file.unit});
        // Makes another statement look active by pointing the table's current unit at the console.
        if (c.statement_active) newton::unit_table.current = &console.unit;
        EXPECT_EQ(begin_output(c.code, &table_line_format), c.status) << c.name;
        EXPECT_EQ(write_text("Interation "), c.status) << c.name;
        EXPECT_EQ(output_integer(3), c.status) << c.name;
        EXPECT_EQ(output_real(1.0), c.status) << c.name;
        EXPECT_EQ(end_output(), c.status) << c.name;
        // No case places a byte in the file's buffer.
        EXPECT_EQ(file.unit.write.buffer_fill, 0) << c.name;
        // A statement refused for another in progress leaves that one its unit.
        EXPECT_EQ(newton::unit_table.current, c.statement_active ? &console.unit : nullptr) << c.name;
    }
    EXPECT_TRUE(recorder.delivered().empty());
}

TEST_F(Statements, AFailedUnitBecomesTheErrorUnit) {
    // A read-only unit refuses the statement, and the table records it as the error unit.
    file.unit.read_only = true;
    UnitsInTable table({&file.unit});
    begin_output(FILE_UNIT, nullptr);
    EXPECT_EQ(end_output(), newton::ERR_WRITE_FAILED);
    EXPECT_EQ(newton::unit_table.error_unit, &file.unit);
    // The refused statement still counts as a record.
    EXPECT_EQ(file.unit.record_count, 1);
}

TEST_F(Statements, AFailedConsoleWriteIsReportedWhenTheStatementEnds) {
    struct Case {
        const char* name;
        int short_write;
    };
    for (const Case& c : {Case{"write fails", -1}, Case{"write is short", 10}}) {
        // Rebuilt and re-armed for each case so the previous case's failure and the emptied buffer
        // do not carry over.
        make_console_unit(console);
        UnitsInTable table({&console.unit});
        recorder.reset();
        recorder.script().failing_write = 1;
        recorder.script().short_write = c.short_write;
        const TableRow& row = WORKED_EXAMPLE[1];
        begin_output(newton::STDOUT_CODE, &table_line_format);
        // Values placed on the console only fill its buffer, so each returns 0; the failure shows
        // only when end_output writes the record.
        EXPECT_EQ(write_text("Interation "), 0) << c.name;
        EXPECT_EQ(output_integer(row.I), 0) << c.name;
        EXPECT_EQ(output_real(row.x), 0) << c.name;
        EXPECT_EQ(end_output(), newton::ERR_WRITE_FAILED) << c.name;
        EXPECT_EQ(console.unit.write.buffer_fill, 0) << c.name;
        EXPECT_EQ(newton::unit_table.error_unit, &console.unit) << c.name;
    }
}

TEST_F(Statements, AFailedValueLeavesTheRecordUnended) {
    UnitsInTable table({&file.unit});
    // Text items around a Fixed item 300 wide with 290 decimals; that field is too long, so the
    // real fails.
    const FormatItem real_items[] = {{FormatItemKind::Text, 0, 0, 0}, {FormatItemKind::Fixed, 300, 290, 0},
                                     {FormatItemKind::Text, 0, 0, 0}};
    const OutputFormat real_too_long = {real_items, 3};
    begin_output(FILE_UNIT, &real_too_long);
    EXPECT_EQ(write_text("kept"), 0);
    EXPECT_EQ(output_real(0.5), newton::ERR_FIELD_TOO_LONG);
    // After the failure, later values and end_output return the same status and place nothing.
    EXPECT_EQ(write_text("never placed"), newton::ERR_FIELD_TOO_LONG);
    EXPECT_EQ(end_output(), newton::ERR_FIELD_TOO_LONG);
    // "kept" stays in the buffer with no CR LF: the failed record is never ended.
    EXPECT_EQ(buffered(file.unit), "kept");

    make_file_unit(file, FILE_UNIT);
    // An Integer item whose third field is 256 fails the same way and leaves the buffer empty.
    const FormatItem integer_items[] = {{FormatItemKind::Integer, 5, 256, 0}};
    const OutputFormat integer_too_long = {integer_items, 1};
    begin_output(FILE_UNIT, &integer_too_long);
    EXPECT_EQ(output_integer(1), newton::ERR_FIELD_TOO_LONG);
    EXPECT_EQ(end_output(), newton::ERR_FIELD_TOO_LONG);
    EXPECT_EQ(file.unit.write.buffer_fill, 0);
}

TEST_F(Statements, MoreValuesThanItemsStartTheFormatAgainOnANewRecord) {
    UnitsInTable table({&file.unit});
    // A Skip of 1, one Text item and a Skip of 3: "a" uses the only data item, so "b" ends that
    // record and starts the format again on a new one.
    const FormatItem items[] = {{FormatItemKind::Skip, 0, 0, 1}, {FormatItemKind::Text, 0, 0, 0},
                                {FormatItemKind::Skip, 0, 0, 3}};
    const OutputFormat one_text = {items, 3};
    begin_output(FILE_UNIT, &one_text);
    EXPECT_EQ(write_text("a"), 0);
    EXPECT_EQ(write_text("b"), 0);
    EXPECT_EQ(end_output(), 0);
    // The trailing Skip moves the column but places nothing.
    EXPECT_EQ(buffered(file.unit), " a\r\n b\r\n");
    EXPECT_EQ(file.unit.record_count, 2);
}

TEST_F(Statements, AFormatWithoutDataItemsFailsButStillEndsItsRecord) {
    UnitsInTable table({&file.unit});
    // The only item is a Skip, so a value has nowhere to go.
    const FormatItem items[] = {{FormatItemKind::Skip, 0, 0, 2}};
    const OutputFormat no_data = {items, 1};
    begin_output(FILE_UNIT, &no_data);
    // The value is refused, and walking the format leaves two empty records in the buffer with no
    // text.
    EXPECT_EQ(write_text("lost"), newton::ERR_FORMAT_EXHAUSTED);
    EXPECT_EQ(end_output(), newton::ERR_FORMAT_EXHAUSTED);
    EXPECT_EQ(buffered(file.unit), "\r\n\r\n");
}

TEST_F(Statements, ASkipNeverMovesTheColumnBelowZero) {
    UnitsInTable table({&file.unit});
    // Text, Skip -5, Skip 3, Text: after "a" the column goes back to 0 and then on to 3, where "Z"
    // is placed.
    const FormatItem items[] = {{FormatItemKind::Text, 0, 0, 0}, {FormatItemKind::Skip, 0, 0, -5},
                                {FormatItemKind::Skip, 0, 0, 3}, {FormatItemKind::Text, 0, 0, 0}};
    const OutputFormat back_and_forth = {items, 4};
    begin_output(FILE_UNIT, &back_and_forth);
    // The statuses are not checked; only the buffered record is.
    write_text("a");
    write_text("Z");
    EXPECT_EQ(end_output(), 0);
    // Back to column 0, then on to 3: two blanks fill the gap after the first character.
    EXPECT_EQ(buffered(file.unit), "a  Z\r\n");
}

TEST_F(Statements, FreeFormValuesPastTheRecordLengthStartANewRecord) {
    // Records of 10 positions on both units.
    file.unit.record_length = 10;
    console.unit.record_length = 10;
    UnitsInTable table({&file.unit, &console.unit});

    begin_output(FILE_UNIT, nullptr);
    write_text("abcdefghijklmnop");  // at column 0 a value stays, whatever its length
    // "qrstuv" would start at column 16, past 10, so it opens a new record; "wxyz!" would end at
    // 11, so it opens a third.
    write_text("qrstuv");
    write_text("wxyz!");
    EXPECT_EQ(end_output(), 0);
    EXPECT_EQ(buffered(file.unit), "abcdefghijklmnop\r\nqrstuv\r\nwxyz!\r\n");
    EXPECT_EQ(file.unit.record_count, 3);

    // The control character takes one position: ten characters fit after it.
    begin_output(newton::STDOUT_CODE, nullptr);
    // After the control position, "abcdef" and "ghij" end exactly at position 11; "k" would pass
    // it, so it starts a second record, which is left open.
    write_text("abcdef");
    write_text("ghij");
    write_text("k");
    EXPECT_EQ(end_output(), 0);
    EXPECT_EQ(recorder.written_to(doubles::STDOUT_HANDLE), "\r\nabcdefghij\r\nk");
    EXPECT_EQ(console.unit.record_count, 2);
}

TEST_F(Statements, FreeFormNumbersUseFixedWidths) {
    UnitsInTable table({&file.unit});
    begin_output(FILE_UNIT, nullptr);
    // Free-form output right-justifies the integer in 12 positions; the real follows in the next
    // 25 positions with 16 decimals.
    output_integer(-42);
    output_real(0.5);
    EXPECT_EQ(end_output(), 0);
    EXPECT_EQ(buffered(file.unit), "         -42       0.5000000000000000\r\n");
}

TEST_F(Statements, SwitchingAFileToWritingCutsItAtTheCurrentPosition) {
    UnitsInTable table({&file.unit});
    // Read up to byte 4 of a block of 10 in the unit's buffer.
    const std::string read_bytes = "0123456789";
    // The file's bytes are read into the same buffer the unit writes from, and the read stops at
    // index 4 of 10.
    std::copy(read_bytes.begin(), read_bytes.end(), file.unit.write.buffer);
    file.unit.read.source.bytes = file.unit.write.buffer;
    file.unit.read.source.index = 4;
    file.unit.read.source.fill = 10;
    file.unit.last_operation = newton::LastOperation::read;
    recorder.script().file_size = 10;
    // Switching from reading to writing cuts the 10-byte file at the read position, 4, and keeps
    // "0123" in the buffer ahead of the new data.
    begin_output(FILE_UNIT, nullptr);
    write_text("xy");
    EXPECT_EQ(end_output(), 0);
    EXPECT_EQ(recorder.truncations(), std::vector<platform::LONG>{4});
    EXPECT_EQ(buffered(file.unit), "0123xy\r\n");
    EXPECT_EQ(file.unit.last_operation, newton::LastOperation::write);
}

TEST_F(Statements, AFailedCutEndsTheStatement) {
    UnitsInTable table({&file.unit});
    // A failed size query turns the switch to writing into ERR_CUT_FAILED, which begin_output and
    // each later call return.
    recorder.script().size_fails = true;
    EXPECT_EQ(begin_output(FILE_UNIT, nullptr), newton::ERR_CUT_FAILED);
    EXPECT_EQ(write_text("xy"), newton::ERR_CUT_FAILED);
    EXPECT_EQ(end_output(), newton::ERR_CUT_FAILED);
    EXPECT_EQ(file.unit.write.buffer_fill, 0);
}

TEST_F(Statements, AFullBufferOfReadBytesIsLeftBehindWhenWritingStarts) {
    // A full 8-byte buffer of read bytes, with the read at its end.
    make_file_unit(file, FILE_UNIT, 8);
    UnitsInTable table({&file.unit});
    file.unit.read.source.bytes = file.unit.write.buffer;
    file.unit.read.source.index = 8;
    file.unit.read.source.fill = 8;
    file.unit.last_operation = newton::LastOperation::read;
    recorder.script().file_size = 8;
    // The read bytes are already in the file, so the first new write starts a buffer of its own at
    // offset 8 holding only "xy" and CR LF.
    begin_output(FILE_UNIT, nullptr);
    write_text("xy");
    EXPECT_EQ(end_output(), 0);
    std::int32_t status = 0;
    newton::close_output_record(file.unit, status);
    ASSERT_EQ(recorder.delivered().size(), 1u);
    EXPECT_EQ(recorder.delivered()[0].written, "xy\r\n");
    ASSERT_EQ(recorder.positionings().size(), 1u);
    EXPECT_EQ(recorder.positionings()[0].offset, 8);
}

TEST_F(Statements, AConsoleStartingToWriteDropsWhatItsBufferHeld) {
    UnitsInTable table({&console.unit});
    // Three stale bytes sit in the console's buffer before the statement; starting to write drops
    // them, so only the new record reaches the handle.
    console.unit.write.buffer_index = 3;
    console.unit.write.buffer_fill = 3;
    begin_output(newton::STDOUT_CODE, nullptr);
    write_text("hi");
    EXPECT_EQ(end_output(), 0);
    EXPECT_EQ(recorder.written_to(doubles::STDOUT_HANDLE), "\r\nhi");
}

TEST_F(Statements, AFileWriteFailingAtCloseDropsTheBytes) {
    UnitsInTable table({&file.unit});
    recorder.script().failing_write = 1;
    // The table line only fills the file's buffer, so it succeeds; the write fails only at close.
    ASSERT_EQ(table_line(FILE_UNIT, WORKED_EXAMPLE[0]), 0);
    std::int32_t status = 0;
    newton::close_output_record(file.unit, status);
    EXPECT_EQ(status, newton::ERR_WRITE_FAILED);
    // The failed write still empties the buffer and clears its dirty flag, so the bytes are
    // dropped.
    EXPECT_EQ(file.unit.write.buffer_fill, 0);
    EXPECT_FALSE(file.unit.write.buffer_dirty);
}

TEST_F(Statements, AFailedPositioningAtCloseIsReported) {
    UnitsInTable table({&file.unit});
    recorder.script().positioning_fails = true;
    // As with the failed write, the line succeeds and the failure shows only when close positions
    // the file.
    ASSERT_EQ(table_line(FILE_UNIT, WORKED_EXAMPLE[0]), 0);
    std::int32_t status = 0;
    newton::close_output_record(file.unit, status);
    EXPECT_EQ(status, newton::ERR_POSITION_FAILED);
    // The buffer is emptied even though the positioning failed.
    EXPECT_EQ(file.unit.write.buffer_fill, 0);
}

}  // namespace
