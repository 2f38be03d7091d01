// Reports composed from a message file: the message, its reference numbers,
// the unit and record details, the location line and the closing line.
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "report_fixture.h"

namespace {

using report_test::message_file_image;
using report_test::MessageRecord;
using report_test::ReportTest;
using report_test::write_file;

// A unit's values are copied into a newton::IoUnit that the test makes the error unit.
// DETACHED_ITER keeps its former number in saved_unit_number, and the report shows that number as
// "UNIT=1".
struct UnitSetup {
    std::uint16_t unit_number;
    std::uint16_t saved_unit_number;
    const char* name;
    std::int32_t record_count;
};

// STDIN and STDOUT are both shown as "UNIT=*". In these cases RECORD and POSITION appear only when
// the status also has 0x800 set, as 18525 and 16520 | 0x800 do.
const UnitSetup STDIN_UNIT{newton::STDIN_UNIT, 0, "STDIN", 1};
const UnitSetup STDOUT_UNIT{newton::STDOUT_UNIT, 0, "STDOUT", 3};
const UnitSetup DETACHED_ITER{newton::DETACHED_UNIT, 1, "ITER.dat", 0};
const UnitSetup UNIT_7{7, 0, "data.txt", 12};
// A unit numbered 32768 is shown by its FILE alone, with no UNIT field.
const UnitSetup UNIT_32768{32768, 0, "NONAME", 2};

// The low 8 bits of status pick the message record. For example, 16520 | 0x800 is 0x4888, whose
// low byte 0x88 selects record 136, and 18525 & 0xFF is 93. A line of 0 gives no location line.
struct ReportCase {
    const char* name;
    MessageRecord record;  // the record of the reported error number
    std::int32_t status;
    std::optional<UnitSetup> error_unit;
    std::int32_t line;
    bool traceback;
    std::string report;
};
void PrintTo(const ReportCase& item, std::ostream* out) { *out << item.name; }

// Unit details appear only when status has 0x4000 set and an error unit exists: 136 | 0x800 lacks
// 0x4000, and one 18525 case has no unit. Reference bytes print as unsigned decimals joined by
// dots, so 0xFF shows as 255. They come before the unit details, and a leading zero byte
// suppresses them. The record's second field chooses the closing text: 0 gives <264>, 1 gives
// <265>, and 2 gives none.
const ReportCase REPORT_CASES[] = {
    {"subscript_with_location", {"Subscript out of range"}, 15, std::nullopt, 27, true,
     "Subscript out of range.\r\n<line>27<in>driver.cpp.\r\n"},
    {"no_location_line_without_a_line", {"Subscript out of range"}, 15, std::nullopt, 0, true,
     "Subscript out of range.\r\n"},
    {"unit_and_record_details_on_standard_input", {"End of file"}, 18525, STDIN_UNIT, 15, true,
     "End of file, FILE=STDIN, UNIT=* RECORD=1<pos>0.\r\n<line>15<in>driver.cpp.\r\n"},
    {"standard_output_is_a_star", {"Write failed"}, 16506, STDOUT_UNIT, 42, true,
     "Write failed, FILE=STDOUT, UNIT=*.\r\n<line>42<in>driver.cpp.\r\n"},
    {"detached_unit_shows_its_former_number", {"Open refused"}, 16520, DETACHED_ITER, 12, true,
     "Open refused, FILE=ITER.dat, UNIT=1.\r\n<line>12<in>driver.cpp.\r\n"},
    {"attached_unit_shows_its_number", {"Bad"}, 16520 | 0x800, UNIT_7, 12, true,
     "Bad, FILE=data.txt, UNIT=7 RECORD=12<pos>0.\r\n<line>12<in>driver.cpp.\r\n"},
    {"unit_32768_shows_no_number", {"Bad"}, 16520, UNIT_32768, 12, true,
     "Bad, FILE=NONAME.\r\n<line>12<in>driver.cpp.\r\n"},
    {"unit_details_need_bit_14", {"No details"}, 136 | 0x800, STDIN_UNIT, 12, true,
     "No details.\r\n<line>12<in>driver.cpp.\r\n"},
    {"unit_details_need_an_error_unit", {"No unit"}, 18525, std::nullopt, 15, true,
     "No unit.\r\n<line>15<in>driver.cpp.\r\n"},
    {"references_with_text_264", {"Refs", 0, std::string("\x03\x0c", 2)}, 15, std::nullopt, 0, true,
     "Refs<see>3.12<264>.\r\n"},
    {"references_with_text_265", {"Refs", 1, std::string("\x01\x02\x03\xff", 4)}, 15, std::nullopt, 0, true,
     "Refs<see>1.2.3.255<265>.\r\n"},
    {"references_without_closing_text", {"Refs", 2, std::string("\x07", 1)}, 15, std::nullopt, 0, true,
     "Refs<see>7.\r\n"},
    {"references_before_unit_details", {"Refs", 0, std::string("\x05", 1)}, 16520, DETACHED_ITER, 0, true,
     "Refs<see>5<264>, FILE=ITER.dat, UNIT=1.\r\n"},
    {"no_references_when_byte_148_is_zero", {"Plain", 0, std::string("\0\x05", 2)}, 15, std::nullopt, 0, true,
     "Plain.\r\n"},
    {"without_traceback_the_closing_line_comes_before_the_flush", {"End of file"}, 18525, STDIN_UNIT, 15, false,
     "End of file, FILE=STDIN, UNIT=* RECORD=1<pos>0.\r\n<line>15<in>driver.cpp.\r\n"},
    {"text_filling_all_147_bytes", {std::string(147, 'x'), 2}, 15, std::nullopt, 0, true,
     std::string(79, 'x') + "\r\n" + std::string(68, 'x') + ".\r\n"},
    {"long_details_break_at_a_blank", {"An error with a rather long message text, long enough to wrap"}, 18525,
     STDIN_UNIT, 15, true,
     "An error with a rather long message text, long enough to wrap, FILE=STDIN,\r\n UNIT=* RECORD=1<pos>0.\r\n"
     "<line>15<in>driver.cpp.\r\n"},
};

class FoundReport : public ReportTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(FoundReport, ComposesTheMessageAndItsDetails) {
    const ReportCase& report = GetParam();
    const std::int32_t n = report.status & 0xFF;
    // Only record n is written to the fixture's directory, so the report can draw its main text
    // from no other record.
    write_file(base() / "QRTMS.EER", message_file_image({{n, report.record}}));
    // The unit is value-initialised, filled from the case, and its address installed as the error
    // unit, but only when the case has one.
    newton::IoUnit unit{};
    if (report.error_unit) {
        unit.unit_number = report.error_unit->unit_number;
        unit.saved_unit_number = report.error_unit->saved_unit_number;
        // name is a char* field, so the literal's constness is cast away to store it.
        unit.name = const_cast<char*>(report.error_unit->name);
        unit.record_count = report.error_unit->record_count;
        newton::unit_table.error_unit = &unit;
    }
    // The recorded line and file feed the location line; a line of 0 in a case leaves that line
    // out.
    newton::record_location(report.line, "driver.cpp");
    newton::run_settings.traceback = report.traceback;

    newton::compose_report(report.status);

    // The whole composed text in message_buffer is compared, CR LFs and the closing full stop
    // included.
    EXPECT_EQ(std::string(newton::message_buffer.text), report.report);
}

INSTANTIATE_TEST_SUITE_P(Messages, FoundReport, ::testing::ValuesIn(REPORT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Records 257 and 256 are given their full texts here. The location line is too long for one line,
// so it breaks at the blank before the file name, and that blank starts the next line.
TEST_F(ReportTest, LongLocationLineBreaksAtABlankCarriedToTheNextLine) {
    write_file(base() / "QRTMS.EER",
               message_file_image({{15, {"Subscript out of range"}}, {257, {"Error occurred at line "}}, {256, {" in "}}}));
    const std::string file = "a/rather/long/directory/name/for/the/source/file/of/the/driver.cpp";
    newton::record_location(27, file.c_str());

    newton::compose_report(15);

    EXPECT_EQ(std::string(newton::message_buffer.text),
              "Subscript out of range.\r\nError occurred at line 27 in\r\n " + file + ".\r\n");
}

// Both 0 and 0x10000 have zero low 16 bits, so check_status returns without writing anything or
// filling the buffer.
TEST_F(ReportTest, CheckStatusReturnsOnSuccessAndOnAZeroLow16Bits) {
    newton::record_location(14, "driver.cpp");
    newton::check_status(0);
    newton::check_status(0x10000);
    EXPECT_EQ(newton::source_location.line, 14) << "the line is left as recorded";
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(newton::message_buffer.length, 0);
}

}  // namespace
