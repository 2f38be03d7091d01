// The composer: lines of at most 79 characters broken at the last blank among
// the first 80, the blank carried to the next line; "%" codes; the decimal
// text; and the 255-character cut of what reaches the message buffer.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "report_fixture.h"

namespace {

using report_test::ReportTest;

std::string a(int count) { return std::string(static_cast<std::size_t>(count), 'a'); }
std::string b(int count) { return std::string(static_cast<std::size_t>(count), 'b'); }
std::string c(int count) { return std::string(static_cast<std::size_t>(count), 'c'); }

// Writes into message_file.short_texts, whose slot 0 is record FIRST_SHORT_TEXT, so record 267
// lands at 267 - FIRST_SHORT_TEXT; the texts given must fit a slot.
void set_short_text(int record, const char* text) {
    std::strcpy(newton::message_file.short_texts[record - newton::FIRST_SHORT_TEXT], text);
}

// Each piece goes to compose_text in turn, and flush_composed_text then moves what still waits in
// the line into the message buffer; the first case shows that a piece shorter than a line only
// appears after the flush.
std::string compose(const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) newton::compose_text(piece.c_str());
    newton::flush_composed_text();
    return newton::message_buffer.text;
}

struct ComposeCase {
    const char* name;
    std::vector<std::string> pieces;
    std::string expected;
};
void PrintTo(const ComposeCase& item, std::ostream* out) { *out << item.name; }

// Worked case: a(70) + " " + b(15) is 86 characters; the last blank among the first 80 is at 70,
// so the line is a(70) and CRLF, and the blank starts " " + b(15). With a(80) + " b" the blank
// sits at 80, outside positions 0 to 79, so the cut falls after 79 and "a b" remains.
const ComposeCase COMPOSE_CASES[] = {
    {"short_piece_waits_for_the_flush", {"hello"}, "hello"},
    {"78_characters_stay_one_line", {a(78)}, a(78)},
    {"79_characters_without_a_blank_end_a_line", {a(79)}, a(79) + "\r\n"},
    {"break_at_the_blank_which_starts_the_next_line", {a(70) + " " + b(15)}, a(70) + "\r\n " + b(15)},
    {"blank_at_position_79_counts", {a(79) + " b"}, a(79) + "\r\n b"},
    {"blank_at_position_80_does_not", {a(80) + " b"}, a(79) + "\r\na b"},
    {"blank_only_at_position_0_breaks_after_79", {" " + a(85)}, " " + a(78) + "\r\n" + a(7)},
    {"last_blank_of_several", {"aa " + a(40) + " " + a(40)}, "aa " + a(40) + "\r\n " + a(40)},
    {"three_lines", {a(50) + " " + b(50) + " " + c(50)}, a(50) + "\r\n " + b(50) + "\r\n " + c(50)},
    {"break_after_the_piece_that_crosses", {a(60), " " + b(30)}, a(60) + "\r\n " + b(30)},
    {"cr_lf_count_as_characters", {".\r\n" + a(77)}, ".\r\n" + a(76) + "\r\na"},
    {"code_19_is_text_267", {std::string("x%\x13y")}, "x <267>y"},
    {"code_20_is_text_264", {std::string("x%\x14y")}, "x<264>y"},
    {"code_ampersand_is_a_percent", {"100%& sure"}, "100% sure"},
    {"unknown_code_keeps_the_percent_and_the_byte", {"a%Zb"}, "a%Zb"},
    {"percent_at_the_end_is_kept", {"ab%"}, "ab%"},
    {"percent_before_a_code", {"%%&"}, "%%"},
    {"inserted_text_takes_part_in_the_break", {a(75) + "%\x13"}, a(75) + "\r\n <267>"},
};

// Short texts 267 and 264 get visible markers before each case, so codes 19 and 20 show what they
// insert; the leading blank of " <267>" is what lets the last case break in front of it.
class ComposerTest : public ReportTest, public ::testing::WithParamInterface<ComposeCase> {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        set_short_text(267, " <267>");
        set_short_text(264, "<264>");
    }
};

TEST_P(ComposerTest, ComposesLinesOfAtMost79) {
    EXPECT_EQ(compose(GetParam().pieces), GetParam().expected);
    // A fill of 0 after the flush shows that no characters are left waiting in the line.
    EXPECT_EQ(newton::composed_line.fill, 0);
}

INSTANTIATE_TEST_SUITE_P(Pieces, ComposerTest, ::testing::ValuesIn(COMPOSE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The rule applied to a whole text at once, without any buffer limit.
std::string broken_whole(std::string text) {
    std::string out;
    // The rule is applied while at least 79 characters remain; a remainder of 79 without a blank
    // still ends its line, as in the 79-character case.
    while (text.size() >= 79) {
        const std::size_t window = text.size() < 80 ? text.size() : 80;
        // The search starts at window - 1, so only blanks among the first 80 characters (positions
        // 0 to 79) count, and the last of them wins.
        std::size_t cut = text.rfind(' ', window - 1);
        // A blank at position 0 would leave an empty line, so it counts as no blank and the line
        // is cut after 79.
        if (cut == std::string::npos || cut == 0) cut = 79;
        out += text.substr(0, cut) + "\r\n";
        text.erase(0, cut);
    }
    return out + text;
}

TEST_F(ReportTest, PieceLongerThanTheLineBufferBreaksAsIfWhole) {
    // When the buffer fills (256 characters) three lines have gone and 79
    // characters wait, holding a blank at 40; the piece's next character is a
    // blank, which makes the fourth line end after 79 rather than at 40.
    const std::string piece = a(19) + " " + b(157) + c(40) + " " + a(38) + " " + b(30);
    // The piece must exceed COMPOSED_LINE_CAPACITY, so the line buffer fills partway through one
    // compose_text call.
    ASSERT_GT(piece.size(), static_cast<std::size_t>(newton::COMPOSED_LINE_CAPACITY));
    newton::compose_text(piece.c_str());
    newton::flush_composed_text();
    const std::string expected = broken_whole(piece);
    // The whole text must run past 255 characters, or the cut would not be tested.
    ASSERT_GT(expected.size(), 255u);
    EXPECT_EQ(std::string(newton::message_buffer.text), expected.substr(0, 255)) << "cut at 255 characters";
}

TEST_F(ReportTest, LongTextWithoutBlanksIsCutAt255) {
    newton::compose_text(a(600).c_str());
    newton::flush_composed_text();
    const std::string line = a(79) + "\r\n";
    // 600 characters without a blank break into lines of 79 plus CRLF, 81 bytes each: three lines
    // make 243 and 12 more characters reach 255.
    EXPECT_EQ(std::string(newton::message_buffer.text), (line + line + line + a(79)).substr(0, 255));
    EXPECT_EQ(std::strlen(newton::message_buffer.text), 255u);
}

struct DecimalCase {
    std::uint32_t value;
    const char* text;
};

TEST(DecimalText, DigitsWithoutLeadingZeros) {
    // 4294967295 is the largest uint32_t, ten digits, and the text array must hold it with its
    // NUL.
    const DecimalCase cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {137, "137"}, {4294967295u, "4294967295"}};
    for (const DecimalCase& item : cases) {
        char text[newton::DECIMAL_TEXT_CAPACITY];
        newton::decimal_text(item.value, text);
        EXPECT_STREQ(text, item.text) << item.value;
    }
}

}  // namespace
