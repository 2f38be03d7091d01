// The record layer on units as the units set them up, on the recorder's
// handles: control characters, record ends, buffers that fill, and what
// reaches the handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/internal.h"
#include "doubles.h"
#include "units_fixture.h"

namespace {

using namespace output_test;
using newton::close_output_record;
using newton::end_record;
using newton::fill_gap;
using newton::put_char;
using newton::put_chars;
using newton::write_out_buffer;

// Passes the string's bytes and its length, narrowed to 32 bits, to put_chars, which updates
// status in place rather than returning it.
void put_text(IoUnit& unit, const std::string& text, std::int32_t& status) {
    put_chars(unit, text.data(), static_cast<std::int32_t>(text.size()), status);
}

// A console unit with a record begun and a file unit, on the recorder's
// handles, and the status of what the test does with them.
class RecordLayer : public testing::Test {
protected:
    // Every test starts from a console unit and a file unit numbered 1; tests that need a smaller
    // buffer call make_console_unit or make_file_unit again, which rebuilds the unit.
    void SetUp() override {
        make_console_unit(console);
        make_file_unit(file, 1);
    }
    // The buffers the file unit wrote, each at the offset it was positioned to first.
    struct FileWrite {
        std::string bytes;
        platform::LONG offset;
    };
    // Pairs the i-th delivered write with the i-th positioning, so it holds only when each file
    // write was preceded by exactly one positioning; both counts must equal the expected count
    // before any bytes are compared.
    void expect_file_writes(const std::vector<FileWrite>& expected) {
        const std::vector<doubles::WriteRecord> writes = recorder.delivered();
        const std::vector<doubles::Positioning>& positionings = recorder.positionings();
        ASSERT_EQ(writes.size(), expected.size());
        ASSERT_EQ(positionings.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(writes[i].written, expected[i].bytes) << i;
            EXPECT_EQ(positionings[i].offset, expected[i].offset) << i;
        }
    }
    // Every write, positioning and truncation the units make lands here, and the tests read them
    // back through delivered, positionings and written_to.
    doubles::WriteRecorder recorder;
    TestUnit console;
    TestUnit file;
    // Shared by all calls in a test and starting at 0, so a test that loops must reset it; a
    // failing call sets it, and later calls keep the first failure.
    std::int32_t status = 0;
};

TEST_F(RecordLayer, ControlCharacterSelectsTheLineAdvance) {
    struct Case {
        char control;
        std::string bytes;
    };
    // Blank gives one CR LF, '0' two, '1' CR LF then form feed, '+' a bare CR, '&' nothing, and an
    // unlisted character such as 'x' the same as a blank.
    const Case cases[] = {{' ', "\r\n"}, {'0', "\r\n\r\n"}, {'1', "\r\n\f"}, {'+', "\r"}, {'&', ""}, {'x', "\r\n"}};
    for (const Case& c : cases) {
        // The console is rebuilt for each case because the first put_char uses up the pending
        // control character.
        make_console_unit(console);
        status = 0;
        put_char(console.unit, c.control, status);
        put_char(console.unit, 'A', status);
        EXPECT_EQ(buffered(console.unit), c.bytes + "A") << c.control;
        // The control character counts as position 1 even though its bytes differ, so 'A' leaves
        // the column and the record end at 2.
        EXPECT_EQ(console.unit.write.column, 2) << c.control;
        EXPECT_EQ(console.unit.write.record_end, 2) << c.control;
        EXPECT_FALSE(console.unit.write.control_pending);
        EXPECT_EQ(status, 0);
    }
}

TEST_F(RecordLayer, PutCharsSendsOnlyItsFirstCharacterThroughTheControlCharacter) {
    // Only '0' is taken as control, giving two line advances; "ab" is placed as data, so the
    // column ends at 3, counting the control position.
    put_text(console.unit, "0ab", status);
    EXPECT_EQ(buffered(console.unit), "\r\n\r\nab");
    EXPECT_EQ(console.unit.write.column, 3);
    EXPECT_EQ(console.unit.write.record_end, 3);
}

TEST_F(RecordLayer, FillGapPlacesTheBlanksASkipPassed) {
    // A file unit has no pending control character, so the leading bytes are data; record_end is 2
    // when the column is moved to 5 by hand.
    put_text(file.unit, "ab", status);
    file.unit.write.column = 5;
    // Fills positions 2 to 4 with three blanks, so 'c' lands at position 5 and the record end
    // becomes 6.
    fill_gap(file.unit, status);
    put_text(file.unit, "c", status);
    EXPECT_EQ(buffered(file.unit), "ab   c");
    EXPECT_EQ(file.unit.write.record_end, 6);
}

TEST_F(RecordLayer, FillGapOnAFreshConsoleRecordTheFirstBlankIsTheControlCharacter) {
    // Position 0 of a fresh console record is the control character, so moving to column 3 gives a
    // blank control, which is a CR LF, followed by two data blanks.
    console.unit.write.column = 3;
    fill_gap(console.unit, status);
    EXPECT_EQ(buffered(console.unit), "\r\n  ");
    EXPECT_EQ(console.unit.write.column, 3);
}

TEST_F(RecordLayer, EndRecordFileRecordsEndWithCrLfAndStayBuffered) {
    // The leading blanks here are data; each end adds CR LF in the buffer, and nothing is
    // delivered until the buffer is written out.
    put_text(file.unit, " one", status);
    end_record(file.unit, status);
    put_text(file.unit, " two", status);
    end_record(file.unit, status);
    EXPECT_EQ(buffered(file.unit), " one\r\n two\r\n");
    EXPECT_FALSE(file.unit.write.control_pending);
    EXPECT_EQ(file.unit.write.column, 0);
    EXPECT_TRUE(recorder.delivered().empty());
    EXPECT_EQ(status, 0);
}

TEST_F(RecordLayer, EndRecordConsoleRecordsAreWrittenWithTheirLineOpen) {
    // The leading blank is taken as the control character and becomes CR LF; the record is written
    // at its end with no line end after it, since the next record's advance ends it.
    put_text(console.unit, " first", status);
    end_record(console.unit, status);
    put_text(console.unit, " second", status);
    end_record(console.unit, status);
    ASSERT_EQ(recorder.delivered().size(), 2u);
    EXPECT_EQ(recorder.delivered()[0].written, "\r\nfirst");
    EXPECT_EQ(recorder.delivered()[1].written, "\r\nsecond");
    EXPECT_TRUE(console.unit.write.control_pending);
    EXPECT_EQ(console.unit.write.buffer_fill, 0);
}

TEST_F(RecordLayer, EndRecordAnEmptyConsoleRecordStillAdvancesTheLine) {
    // With no data the pending blank control still goes out as CR LF, and the next record gets a
    // control character again.
    end_record(console.unit, status);
    EXPECT_EQ(recorder.written_to(doubles::STDOUT_HANDLE), "\r\n");
    EXPECT_TRUE(console.unit.write.control_pending);
}

TEST_F(RecordLayer, BufferAFullFileBufferIsWrittenAtItsOffsetBeforeTheNextByte) {
    make_file_unit(file, 1, 8);
    // With an 8-byte buffer, "abcdefgh" fills it; placing 'i' first writes those bytes at offset 0
    // and then starts the next buffer at offset 8.
    put_text(file.unit, "abcdefghij", status);  // the run crosses the end of the buffer
    put_char(file.unit, 'k', status);
    put_text(file.unit, "lmnopqrs", status);
    end_record(file.unit, status);
    // Writes out the partly filled last buffer, "qrs" plus CR LF, at offset 16.
    close_output_record(file.unit, status);
    EXPECT_EQ(status, 0);
    expect_file_writes({{"abcdefgh", 0}, {"ijklmnop", 8}, {"qrs\r\n", 16}});
    EXPECT_EQ(file.unit.write.column, 0);
}

TEST_F(RecordLayer, BufferALineAdvanceThatMeetsAFullBufferGoesOutAroundIt) {
    // A file record's line end split by its buffer's end: each part at its own offset.
    make_file_unit(file, 1, 8);
    // Seven bytes and the CR fill the 8-byte buffer exactly, so the LF starts a new buffer that is
    // written at offset 8.
    put_text(file.unit, "abcdefg", status);
    end_record(file.unit, status);
    close_output_record(file.unit, status);
    EXPECT_EQ(status, 0);
    expect_file_writes({{"abcdefg\r", 0}, {"\n", 8}});

    // A console advance longer than the whole buffer, then the record's data.
    make_console_unit(console, 3);
    // The control '0' gives four bytes of advance, more than the 3-byte buffer holds, yet the
    // handle still receives them whole and in order before "ab".
    put_text(console.unit, "0ab", status);
    end_record(console.unit, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(recorder.written_to(doubles::STDOUT_HANDLE), "\r\n\r\nab");
    EXPECT_EQ(console.unit.write.column, 0);
}

TEST_F(RecordLayer, BufferAConsoleRecordLongerThanItsBufferGoesOutInPieces) {
    make_console_unit(console, 4);
    // The 9 bytes "\r\nabcdefg" pass through a 4-byte buffer in several writes, and a console is
    // never positioned.
    put_text(console.unit, " abcdefg", status);
    end_record(console.unit, status);
    EXPECT_EQ(recorder.written_to(doubles::STDOUT_HANDLE), "\r\nabcdefg");
    EXPECT_TRUE(recorder.positionings().empty());
    EXPECT_EQ(console.unit.write.record_end, 0);
}

TEST_F(RecordLayer, WriteOutBufferDoesNothingWithoutUnwrittenData) {
    // No byte was placed, so a file unit is neither positioned nor written.
    write_out_buffer(file.unit, status);
    EXPECT_TRUE(recorder.delivered().empty());
    EXPECT_TRUE(recorder.positionings().empty());
}

// A failed or short write, or a failed positioning: the status, and the buffer emptied in every case.
TEST_F(RecordLayer, WriteOutBufferReportsFailuresAndDropsTheBytes) {
    // Each case arms the recorder with one failure and gives the status and the number of
    // delivered writes expected.
    struct Case {
        const char* name;
        bool console;
        int failing_write;  // 1-based WriteFile that fails; 0: none
        int short_write;    // -1: that write fails outright; otherwise the bytes it writes
        bool positioning_fails;
        std::int32_t status;
        std::size_t writes;
    };
    // A short write still counts as one delivered write, even the zero-byte one on the file; a
    // failed positioning delivers none, because the write is never attempted.
    const Case cases[] = {
        {"console write fails", true, 1, -1, false, newton::ERR_WRITE_FAILED, 0},
        {"console write short", true, 1, 3, false, newton::ERR_WRITE_FAILED, 1},
        {"file write fails", false, 1, -1, false, newton::ERR_WRITE_FAILED, 0},
        {"file write short", false, 1, 0, false, newton::ERR_WRITE_FAILED, 1},
        // Written anywhere but at its offset, the buffer would overwrite good records.
        {"file positioning fails", false, 0, -1, true, newton::ERR_POSITION_FAILED, 0},
    };
    for (const Case& c : cases) {
        doubles::WriteScript script;
        script.failing_write = c.failing_write;
        script.short_write = c.short_write;
        script.positioning_fails = c.positioning_fails;
        // Resetting with the script clears the previous case's records, so delivered() counts only
        // this case.
        recorder.reset(script);
        // A fresh unit for each case keeps one case's emptied buffer from affecting the next.
        TestUnit unit;
        if (c.console)
            make_console_unit(unit);
        else
            make_file_unit(unit, 1);
        status = 0;
        put_text(unit.unit, " some text", status);
        write_out_buffer(unit.unit, status);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(recorder.delivered().size(), c.writes) << c.name;
        EXPECT_EQ(unit.unit.write.buffer_index, 0) << c.name;
        EXPECT_EQ(unit.unit.write.buffer_fill, 0) << c.name;
        EXPECT_FALSE(unit.unit.write.buffer_dirty) << c.name;
    }
}

TEST_F(RecordLayer, WriteOutBufferKeepsTheFirstFailure) {
    // Both the first write and the positioning are armed to fail; the positioning comes first, and
    // the status still holds its error after the write.
    recorder.script().failing_write = 1;
    recorder.script().positioning_fails = true;
    put_text(file.unit, "x", status);
    write_out_buffer(file.unit, status);
    EXPECT_EQ(status, newton::ERR_POSITION_FAILED);
}

TEST_F(RecordLayer, CloseOutputRecordEndsTheLastConsoleLine) {
    // Only a unit whose last operation was a write gets a closing line end on its open console
    // line.
    console.unit.last_operation = newton::LastOperation::write;
    put_text(console.unit, " last", status);
    end_record(console.unit, status);
    close_output_record(console.unit, status);
    EXPECT_EQ(recorder.written_to(doubles::STDOUT_HANDLE), "\r\nlast\r\n");
    EXPECT_TRUE(console.unit.write.control_pending);
    EXPECT_EQ(status, 0);
}

TEST_F(RecordLayer, CloseOutputRecordAddsNothingToAUnitThatLastRead) {
    console.unit.last_operation = newton::LastOperation::read;
    // A unit that last read has nothing to end, so close puts nothing out.
    close_output_record(console.unit, status);
    EXPECT_TRUE(recorder.delivered().empty());
}

TEST_F(RecordLayer, CloseOutputRecordWritesAFileBufferUnchanged) {
    // For a file, close adds no line end of its own: the buffer already ends each record with CR
    // LF and goes out as it is, at offset 0.
    file.unit.last_operation = newton::LastOperation::write;
    put_text(file.unit, " row", status);
    end_record(file.unit, status);
    close_output_record(file.unit, status);
    EXPECT_EQ(recorder.written_to(doubles::FILE_HANDLE), " row\r\n");
    ASSERT_EQ(recorder.positionings().size(), 1u);
    EXPECT_EQ(recorder.positionings()[0].offset, 0);
}

// A unit over memory keeps every record in its buffer, and a buffer that
// fills has nowhere to go.
TEST_F(RecordLayer, AMemoryUnitKeepsItsRecordsAndRefusesToOverflow) {
    // Twelve bytes hold "\r\none\r\ntwo", which is 10; " three" needs 7 more, so it fails with
    // ERR_WRITE_FAILED instead of spilling to a handle.
    std::uint8_t memory[12];
    IoUnit unit;
    newton::make_memory_unit(unit, newton::UnitKind::standard, newton::ByteSource{}, memory, sizeof memory);
    // Set by hand so that each record's leading blank is taken as a CR LF control.
    unit.write.control_pending = true;
    put_text(unit, " one", status);
    end_record(unit, status);
    put_text(unit, " two", status);
    end_record(unit, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(buffered(unit), "\r\none\r\ntwo");
    put_text(unit, " three", status);
    EXPECT_EQ(status, newton::ERR_WRITE_FAILED);
    EXPECT_TRUE(recorder.writes().empty()) << "nothing reaches a handle";
}

}  // namespace
