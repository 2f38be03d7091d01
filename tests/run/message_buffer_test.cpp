// The message buffer: appends keep at most 255 characters, the counter
// remembers what was asked for, and finish_message writes once and empties.
#include <ostream>
#include <string>
#include <vector>

#include "report_fixture.h"

namespace {

using report_test::ReportTest;

struct Append {
    // as_chars passes bytes.size() as the count, so a NUL inside the string is still counted.
    bool as_chars;      // append_message_chars with the whole string's length, else append_message_text
    std::string bytes;
};

struct BufferCase {
    const char* name;
    std::vector<Append> appends;
    std::string content;
    int counter;
};
void PrintTo(const BufferCase& item, std::ostream* out) { *out << item.name; }

const std::string A250(250, 'a');
const std::string A255(255, 'a');

// In the text cases the counter stops at 256, one past the kept 255, while the chars cases stop at
// 255; "chars_stop_at_a_nul" counts all 5 requested bytes though copying stops at the NUL, leaving
// "ab".
const BufferCase BUFFER_CASES[] = {
    {"short_text", {{false, "abc"}, {false, "de"}}, "abcde", 5},
    {"text_cut_at_255", {{false, std::string(300, 'x')}}, std::string(255, 'x'), 256},
    {"text_crossing_the_limit", {{false, A250}, {false, "0123456789"}}, A250 + "01234", 256},
    {"nothing_after_the_ceiling", {{false, std::string(300, 'x')}, {false, "y"}, {true, "z"}}, std::string(255, 'x'), 256},
    {"exactly_255_then_more", {{false, A255}, {false, "b"}, {true, "c"}}, A255, 256},
    {"chars_cut_at_255", {{true, std::string(200, 'a')}, {true, std::string(100, 'b')}},
     std::string(200, 'a') + std::string(55, 'b'), 255},
    {"chars_then_text", {{true, "ab"}, {false, "cd"}, {true, "\r\n"}}, "abcd\r\n", 6},
    {"chars_stop_at_a_nul", {{true, std::string("ab\0cd", 5)}}, "ab", 5},
};

class MessageBufferTest : public ReportTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(MessageBufferTest, KeepsAtMost255Characters) {
    for (const Append& append : GetParam().appends) {
        if (append.as_chars) {
            newton::append_message_chars(append.bytes.data(), static_cast<std::int32_t>(append.bytes.size()));
        } else {
            newton::append_message_text(append.bytes.c_str());
        }
    }
    EXPECT_EQ(std::string(newton::message_buffer.text), GetParam().content);
    EXPECT_EQ(newton::message_buffer.length, GetParam().counter);
    // Appending only fills the buffer; output happens at finish_message.
    EXPECT_EQ(writes(), 0) << "appends write nothing";

    // finish_message writes the kept text in one write and then empties the text and the counter.
    newton::finish_message();
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(written(), GetParam().content);
    EXPECT_EQ(newton::message_buffer.text[0], '\0');
    EXPECT_EQ(newton::message_buffer.length, 0);
}

INSTANTIATE_TEST_SUITE_P(Appends, MessageBufferTest, ::testing::ValuesIn(BUFFER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// After a cut message the buffer starts empty again: the second write holds just "second", and
// written() joins both writes with nothing between them.
TEST_F(ReportTest, FinishedBufferStartsTheNextMessageAfresh) {
    newton::append_message_text(std::string(300, 'x').c_str());
    newton::finish_message();
    newton::append_message_text("second");
    newton::finish_message();
    EXPECT_EQ(writes(), 2);
    EXPECT_EQ(written(), std::string(255, 'x') + "second");
}

}  // namespace
