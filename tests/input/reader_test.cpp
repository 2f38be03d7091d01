// The free-form read of one double, driven through the platform call table:
// every case is fed as a disk file, a pipe and a console, whole and in small
// chunks, and must come out the same every way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "doubles.h"
#include "input/internal.h"
#include "units/internal.h"
#include "run/internal.h"
#include "study/study.h"
#include "units/units.h"

namespace {

using doubles::Feed;
using Kind = doubles::InputKind;

// The standard input of a statement: a feed, with every write recorded to
// see that the read writes nothing.  The feed's calls stay readable after
// it goes.
std::unique_ptr<doubles::WriteRecorder> recorder;
std::unique_ptr<doubles::StdinFeed> stdin_feed;
doubles::FeedCalls last_calls;

void install(const Feed& feed) {
    recorder = std::make_unique<doubles::WriteRecorder>();
    stdin_feed = std::make_unique<doubles::StdinFeed>(feed);
}

void uninstall() {
    if (stdin_feed) last_calls = stdin_feed->calls();
    stdin_feed.reset();
    recorder.reset();
}

const doubles::FeedCalls& calls() { return stdin_feed ? stdin_feed->calls() : last_calls; }

constexpr double UNTOUCHED = 42.0;
constexpr std::uint64_t UNTOUCHED_BITS = 0x4045000000000000;

std::uint64_t bits_of(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

struct Delivery {
    Kind kind;
    std::size_t chunk;
};

// Chunks of 1 to 5 bytes put a refill inside every run of digits, between a
// CR and its LF, and right before the end of input.
const Delivery deliveries[] = {{Kind::disk, 0},     {Kind::disk, 1}, {Kind::disk, 2}, {Kind::disk, 3},
                               {Kind::disk, 5},     {Kind::pipe, 0}, {Kind::pipe, 1}, {Kind::console, 0},
                               {Kind::console, 2}};

std::string describe(const Delivery& d) {
    return std::string(doubles::input_kind_name(d.kind)) + (d.chunk == 0 ? " whole" : " in chunks of " + std::to_string(d.chunk));
}

std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c >= 0x7F) out += "\\x" + std::to_string(c);
        else out += static_cast<char>(c);
    }
    return out.size() > 60 ? out.substr(0, 60) + "...(" + std::to_string(s.size()) + " bytes)" : out;
}

newton::IoUnit* standard_input_unit() {
    for (newton::IoUnit* u = newton::unit_table.units; u != nullptr; u = u->next)
        if (u->unit_number == newton::STDIN_UNIT) return u;
    return newton::unit_table.error_unit;
}

// Takes the doubles away and puts the run's state back, so that the next
// case starts with an empty unit table.
void reset_units() {
    uninstall();
    doubles::reset_run();
}

struct Outcome {
    std::int32_t begin_status = 0;
    std::int32_t item_status = 0;
    std::int32_t end_status = 0;
    std::uint64_t bits = 0;
    std::int32_t error_column = 0;
    std::int32_t record_count = 0;
    std::string error_unit;  // name of the unit the error report would show
    int writes = 0;
};

Outcome read_value(const Feed& feed) {
    install(feed);
    Outcome o;
    double x = UNTOUCHED;
    o.begin_status = newton::begin_input(newton::STDIN_CODE);
    o.item_status = newton::input_real(&x, 1);
    o.end_status = newton::end_input();
    o.bits = bits_of(x);
    if (newton::IoUnit* unit = standard_input_unit()) {
        o.error_column = unit->read.error_column;
        o.record_count = unit->record_count;
    }
    if (newton::unit_table.error_unit != nullptr) o.error_unit = newton::unit_table.error_unit->name;
    o.writes = static_cast<int>(recorder->writes().size());
    reset_units();
    return o;
}

// One line of input delivered one of the ways the table of deliveries lists.
Outcome read_delivered(const std::string& input, const Delivery& delivery) {
    Feed feed;
    feed.bytes = input;
    feed.kind = delivery.kind;
    feed.chunk = delivery.chunk;
    return read_value(feed);
}

class Reader : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        newton::set_study_floating_point();
        newton::apply_startup_options(newton::STARTUP_OPTIONS);
    }
    void TearDown() override { uninstall(); }
};

struct Accepted {
    std::string input;
    std::uint64_t bits;  // UNTOUCHED_BITS for a null value
    std::int32_t record_count;
};

std::string digits(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('1' + i % 9);
    return s;
}

const std::vector<Accepted>& accepted_cases() {
    static const std::vector<Accepted> cases = {
        // Blanks, tabs and lines before the value.
        {"1.5\r\n", 0x3FF8000000000000, 1},
        {"  1.5\r\n", 0x3FF8000000000000, 1},
        {"\t1.5\r\n", 0x3FF8000000000000, 1},
        {"1.5   \r\n", 0x3FF8000000000000, 1},
        {"\r\n   \r\n2\r\n", 0x4000000000000000, 3},
        {"\r\n\t \r\n \t2 \r\n", 0x4000000000000000, 3},
        // Null values leave the element alone; the rest of the line is ignored.
        {",\r\n", UNTOUCHED_BITS, 1},
        {", 5\r\n", UNTOUCHED_BITS, 1},
        {"/\r\n", UNTOUCHED_BITS, 1},
        {"  /5\r\n", UNTOUCHED_BITS, 1},
        {"\r\n,5\r\n", UNTOUCHED_BITS, 2},
        // Repeat counts.
        {"3*2.5\r\n", 0x4004000000000000, 1},
        {"1*2.5\r\n", 0x4004000000000000, 1},
        {"3*\r\n", UNTOUCHED_BITS, 1},
        {"3* 2.5\r\n", UNTOUCHED_BITS, 1},
        {"3*,7\r\n", UNTOUCHED_BITS, 1},
        {"3*", UNTOUCHED_BITS, 1},
        {"2 *5\r\n", 0x4000000000000000, 1},
        {"2147483648*5\r\n", 0x4014000000000000, 1},  // r wraps to INT32_MIN; r - 1 is positive
        // Values after the first on the line are ignored.
        {"1,2\r\n", 0x3FF0000000000000, 1},
        {"1 2\r\n", 0x3FF0000000000000, 1},
        {"1/\r\n", 0x3FF0000000000000, 1},
        // Mantissa forms and signs.
        {".5\r\n", 0x3FE0000000000000, 1},
        {"5.\r\n", 0x4014000000000000, 1},
        {"-.5\r\n", 0xBFE0000000000000, 1},
        {"+7\r\n", 0x401C000000000000, 1},
        {"-0\r\n", 0x8000000000000000, 1},
        {"-0.0\r\n", 0x8000000000000000, 1},
        // Exponent forms.
        {"1.5E3\r\n", 0x4097700000000000, 1},
        {"1.5e3\r\n", 0x4097700000000000, 1},
        {"1.5D3\r\n", 0x4097700000000000, 1},
        {"1.5d3\r\n", 0x4097700000000000, 1},
        {"1.5E+3\r\n", 0x4097700000000000, 1},
        {"1.5+3\r\n", 0x4097700000000000, 1},
        {"15E2\r\n", 0x4097700000000000, 1},
        {"1.5E-1\r\n", 0x3FC3333333333333, 1},
        {"5-3\r\n", 0x3F747AE147AE147B, 1},
        {"1.5E\r\n", 0x3FF8000000000000, 1},
        {"1.5E+\r\n", 0x3FF8000000000000, 1},
        {"1.5E 3\r\n", 0x3FF8000000000000, 1},
        {"1.e5\r\n", 0x40F86A0000000000, 1},
        {"1E" + std::string(29, '0') + "3\r\n", 0x408F400000000000, 1},
        // Rounding: one rounding to double per digit, the scaling rounded twice.
        {"0.1\r\n", 0x3FB999999999999A, 1},
        {"-2.1\r\n", 0xC000CCCCCCCCCCCD, 1},
        {"4493962.93437345\r\n", 0x415124A2BBCCC64C, 1},
        {"5312E25\r\n", 0x45E5747AB143E354, 1},
        {"99999999999999999\r\n", 0x4376345785D8A001, 1},
        {"12345678901234567890\r\n", 0x43E56A95319D63E2, 1},
        {"2.2250738585072011E-308\r\n", 0x0010000000000000, 1},
        // Overflow and underflow set no status.
        {"1E400\r\n", 0x7FF0000000000000, 1},
        {"-1E400\r\n", 0xFFF0000000000000, 1},
        {"1E-400\r\n", 0x0000000000000000, 1},
        {"-1E-400\r\n", 0x8000000000000000, 1},
        {"1E-320\r\n", 0x00000000000007E8, 1},
        {"0E5000\r\n", 0xFFF8000000000000, 1},  // 0 x infinity: the default not-a-number
        // Exponents beyond 32 bits wrap, and so does the scale f - e.
        {"1E4294967296\r\n", 0x3FF0000000000000, 1},
        {"1E4294967297\r\n", 0x4024000000000000, 1},
        {"1E2147483648\r\n", 0x7FF0000000000000, 1},
        {"1E-2147483648\r\n", 0x7FF0000000000000, 1},
        {"0E2147483648\r\n", 0xFFF8000000000000, 1},
        // The longest runs: 30 digits, a sign and 29 digits, 30 with a point.
        {"123456789012345678901234567890\r\n", 0x45F8EE90FF6C373D, 1},
        {"-12345678901234567890123456789\r\n", 0xC5C3F20D99235F64, 1},
        {"12345678901234567890.1234567890\r\n", 0x43E56A95319D63E0, 1},
        // Line ends: CR with another byte, CR at the end, no line end, LF alone.
        {"1.5\rX", 0x3FF8000000000000, 1},
        {"1.5\rX9\r\n", 0x3FF8000000000000, 1},
        {"1.5\r", 0x3FF8000000000000, 1},
        {"2.5", 0x4004000000000000, 1},
        {"25", 0x4039000000000000, 1},
        {"5 \n", 0x4014000000000000, 1},
        {"3*4.5", 0x4012000000000000, 1},
        // Lines longer than the buffer: the value past it, and digits that
        // straddle the refill (a repeat count given back across it).
        {std::string(9000, ' ') + "7\r\n", 0x401C000000000000, 1},
        {std::string(8190, ' ') + "12345\r\n", 0x40C81C8000000000, 1},
        {std::string(8191, ' ') + "3*4.5\r\n", 0x4012000000000000, 1},
        {std::string(8190, '\t') + "12345", 0x40C81C8000000000, 1},
    };
    return cases;
}

TEST_F(Reader, AcceptedInputGivesExactBitsEveryWayItIsDelivered) {
    for (const Accepted& c : accepted_cases()) {
        for (const Delivery& d : deliveries) {
            SCOPED_TRACE("input \"" + printable(c.input) + "\", " + describe(d));
            Outcome o = read_delivered(c.input, d);
            EXPECT_EQ(o.begin_status, 0);
            EXPECT_EQ(o.item_status, 0);
            EXPECT_EQ(o.end_status, 0);
            EXPECT_EQ(o.bits, c.bits) << std::hex << "got " << o.bits << " want " << c.bits;
            EXPECT_EQ(o.record_count, c.record_count);
            EXPECT_EQ(o.error_column, 0);
            EXPECT_EQ(o.error_unit, "");
            EXPECT_EQ(o.writes, 0) << "the read writes nothing";
        }
    }
}

struct Rejected {
    std::string input;
    std::int32_t status;
    std::int32_t error_column;
    std::int32_t record_count;
};

const std::vector<Rejected>& rejected_cases() {
    static const std::vector<Rejected> cases = {
        // Not followed by a separator.
        {"1.5x\r\n", newton::ERR_NOT_SEPARATED, 4, 1},
        {"1.5Q3\r\n", newton::ERR_NOT_SEPARATED, 4, 1},
        {"1.5.2\r\n", newton::ERR_NOT_SEPARATED, 4, 1},
        {"+3*2\r\n", newton::ERR_NOT_SEPARATED, 3, 1},
        {"1.5E3x\r\n", newton::ERR_NOT_SEPARATED, 6, 1},
        {"25x\r\n", newton::ERR_NOT_SEPARATED, 3, 1},  // digits given back count their columns once
        {"5\n", newton::ERR_NOT_SEPARATED, 2, 1},
        {"5\n6\n", newton::ERR_NOT_SEPARATED, 2, 1},
        {"\r\n  1.5x\r\n", newton::ERR_NOT_SEPARATED, 6, 2},
        // Not a number.
        {"abc\r\n", newton::ERR_BAD_NUMBER, 1, 1},
        {"x", newton::ERR_BAD_NUMBER, 1, 1},
        {"E5\r\n", newton::ERR_BAD_NUMBER, 1, 1},
        {"+\r\n", newton::ERR_BAD_NUMBER, 2, 1},
        {"- 5\r\n", newton::ERR_BAD_NUMBER, 2, 1},
        {"+-5\r\n", newton::ERR_BAD_NUMBER, 2, 1},
        {".\r\n", newton::ERR_BAD_NUMBER, 2, 1},
        {"\x1a\r\n", newton::ERR_BAD_NUMBER, 1, 1},
        {"  \x1a", newton::ERR_BAD_NUMBER, 3, 1},
        {"\n5\r\n", newton::ERR_BAD_NUMBER, 1, 1},
        // A 31st character in a run of digits.
        {digits(31) + "\r\n", newton::ERR_BAD_NUMBER, 31, 1},
        {"-" + digits(30) + "\r\n", newton::ERR_BAD_NUMBER, 31, 1},
        {digits(40) + "*5\r\n", newton::ERR_BAD_NUMBER, 31, 1},
        {"1E" + digits(31) + "\r\n", newton::ERR_BAD_NUMBER, 33, 1},
        {"1." + digits(30) + "\r\n", newton::ERR_BAD_NUMBER, 32, 1},
        // Repeat count 0, also when it wraps to 0.
        {"0*1\r\n", newton::ERR_ZERO_REPEAT, 3, 1},
        {"00*\r\n", newton::ERR_ZERO_REPEAT, 4, 1},
        {"4294967296*5\r\n", newton::ERR_ZERO_REPEAT, 12, 1},
        // End of input before a value.
        {"", newton::END_OF_FILE, 0, 1},
        {"\r\n \r\n", newton::END_OF_FILE, 0, 3},
        {"   ", newton::END_OF_FILE, 0, 2},
        {"\t\r", newton::END_OF_FILE, 0, 2},
    };
    return cases;
}

TEST_F(Reader, RejectedInputEndsWithItsStatusAtItsColumn) {
    for (const Rejected& c : rejected_cases()) {
        for (const Delivery& d : deliveries) {
            SCOPED_TRACE("input \"" + printable(c.input) + "\", " + describe(d));
            Outcome o = read_delivered(c.input, d);
            EXPECT_EQ(o.begin_status, 0);
            EXPECT_EQ(o.item_status, c.status);
            EXPECT_EQ(o.end_status, c.status);
            EXPECT_EQ(o.error_column, c.error_column);
            EXPECT_EQ(o.record_count, c.record_count);
            EXPECT_EQ(o.error_unit, "STDIN");
            EXPECT_EQ(o.writes, 0);
        }
    }
}

// A text read straight from memory, in blocks of `block` bytes (0: one
// block), by a memory unit with no system call: the same scanner and conversion.
struct TextBlocks {
    const std::string* text;
    std::size_t block;
    std::size_t position;
};

std::int32_t next_text_block(newton::ByteSource& source) {
    auto& blocks = *static_cast<TextBlocks*>(source.context);
    const std::size_t left = blocks.text->size() - blocks.position;
    const std::size_t count = blocks.block == 0 ? left : std::min(blocks.block, left);
    source.bytes = reinterpret_cast<const std::uint8_t*>(blocks.text->data() + blocks.position);
    source.fill = static_cast<std::uint32_t>(count);
    blocks.position += count;
    return 0;
}

struct TextOutcome {
    std::int32_t status;
    std::int32_t error_column;
    std::int32_t record_count;
    std::uint64_t bits;
};

TextOutcome read_text(const std::string& input, std::size_t block) {
    TextBlocks blocks{&input, block, 0};
    newton::ByteSource source{};
    source.refill = next_text_block;
    source.context = &blocks;
    newton::IoUnit unit;
    newton::make_memory_unit(unit, newton::UnitKind::standard, source, nullptr, 0);
    double x = UNTOUCHED;
    const std::int32_t status = newton::read_free_form(unit, &x, 1);
    return {status, unit.read.error_column, unit.record_count, bits_of(x)};
}

// The tables above, read from the text itself in blocks of every size up to
// four bytes: what the unit reads, the text reads.
TEST_F(Reader, TextSourcesReadTheSameAsTheStandardInputUnit) {
    for (std::size_t block : {0u, 1u, 2u, 3u, 4u}) {
        for (const Accepted& c : accepted_cases()) {
            SCOPED_TRACE("input \"" + printable(c.input) + "\" in blocks of " + std::to_string(block));
            const TextOutcome o = read_text(c.input, block);
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.bits, c.bits) << std::hex << "got " << o.bits << " want " << c.bits;
            EXPECT_EQ(o.record_count, c.record_count);
            EXPECT_EQ(o.error_column, 0);
        }
        for (const Rejected& c : rejected_cases()) {
            SCOPED_TRACE("input \"" + printable(c.input) + "\" in blocks of " + std::to_string(block));
            const TextOutcome o = read_text(c.input, block);
            EXPECT_EQ(o.status, c.status);
            EXPECT_EQ(o.error_column, c.error_column);
            EXPECT_EQ(o.record_count, c.record_count);
        }
    }
}

// The grammar's result before conversion: the mantissa as scanned, the
// fraction digits, the exponent, where the scan stopped, and a mantissa
// without a digit refused.
TEST_F(Reader, TheGrammarGivesTheNumberBeforeItsConversion) {
    struct Case {
        const char* text;
        const char* mantissa;
        std::int32_t fraction_digits;
        std::int32_t exponent;
        char terminator;
        std::int32_t column;
        std::int32_t error = 0;
    };
    const Case cases[] = {
        {"1.5E3,", "15", 1, 3, ',', 6},
        {"-.25d-2 ", "-25", 2, -2, ' ', 8},
        {"5-3/", "5", 0, -3, '/', 4},
        {"12.", "12", 0, 0, ' ', 3},       // the end of the text shows as a blank, at no column
        {"1.5x", "15", 1, 0, 'x', 4},
        {"1.5Q3", "15", 1, 0, 'Q', 4},     // Q is no exponent letter
        {"+E5", "+", 0, 0, 'E', 2, newton::ERR_BAD_NUMBER},  // no digit: no exponent is read
        {"-.x", "-", 0, 0, 'x', 3, newton::ERR_BAD_NUMBER},
        {".5", "5", 1, 0, ' ', 2},
        {".e", "", 0, 0, 'e', 2, newton::ERR_BAD_NUMBER},
        {"1E4294967297", "1", 0, 1, ' ', 12},  // the exponent wraps in 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        newton::IoUnit unit;
        newton::make_memory_unit(unit, newton::UnitKind::standard, newton::text_source(c.text, std::strlen(c.text)), nullptr, 0);
        newton::Scanner scanner;
        newton::start_scan(scanner, unit);
        ASSERT_TRUE(newton::find_value(scanner));
        const newton::ParsedNumber number = newton::scan_number(scanner);
        EXPECT_EQ(scanner.status, 0);
        EXPECT_EQ(number.error, c.error);
        EXPECT_STREQ(number.mantissa.text, c.mantissa);
        EXPECT_EQ(number.fraction_digits, c.fraction_digits);
        EXPECT_EQ(number.exponent, c.exponent);
        EXPECT_EQ(number.terminator, static_cast<std::uint8_t>(c.terminator));
        EXPECT_EQ(number.column, c.column);
    }
}

// Whatever ends the first statement, the rest of its line is gone and a
// second statement starts on the next line.
TEST_F(Reader, EndDiscardsTheRestOfTheLineExactly) {
    struct Case {
        std::string first_line;
        std::int32_t first_status;
    };
    const Case cases[] = {
        {"1.5 2 3 text", 0},
        {", 5", 0},
        {"3*", 0},
        {"1.5x" + std::string(9000, 'y'), newton::ERR_NOT_SEPARATED},
        {"abc def", newton::ERR_BAD_NUMBER},
        {"0*1 2 3", newton::ERR_ZERO_REPEAT},
        {digits(35) + " 8", newton::ERR_BAD_NUMBER},
    };
    for (const Case& c : cases) {
        for (const Delivery& d : deliveries) {
            SCOPED_TRACE("first line \"" + printable(c.first_line) + "\", " + describe(d));
            Feed feed;
            feed.bytes = c.first_line + "\r\n7\r\n";
            feed.kind = d.kind;
            feed.chunk = d.chunk;
            install(feed);
            double x = UNTOUCHED;
            EXPECT_EQ(newton::begin_input(newton::STDIN_CODE), 0);
            newton::input_real(&x, 1);
            EXPECT_EQ(newton::end_input(), c.first_status);
            double y = UNTOUCHED;
            EXPECT_EQ(newton::begin_input(newton::STDIN_CODE), 0);
            EXPECT_EQ(newton::input_real(&y, 1), 0);
            EXPECT_EQ(newton::end_input(), 0);
            EXPECT_EQ(y, 7.0);
            ASSERT_NE(standard_input_unit(), nullptr);
            EXPECT_EQ(standard_input_unit()->record_count, 2);
            EXPECT_EQ(newton::unit_table.error_unit, nullptr) << "a successful statement clears the error unit";
            reset_units();
        }
    }
}

// A console line is delivered whole; the read never asks for the next one
// once the value's line is complete, whatever follows on it.
TEST_F(Reader, ConsoleReadStopsAtTheValuesLine) {
    struct Case {
        std::string input;
        int console_reads;
        std::int32_t status;
    };
    const Case cases[] = {
        {"1.5\r\n9\r\n", 1, 0},
        {"1.5   \r\n9\r\n", 1, 0},
        {",\r\n9\r\n", 1, 0},
        {"1.5x\r\n9\r\n", 1, newton::ERR_NOT_SEPARATED},
        {"\r\n\r\n2\r\n9\r\n", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printable(c.input));
        Feed feed;
        feed.bytes = c.input;
        feed.kind = Kind::console;
        Outcome o = read_value(feed);
        EXPECT_EQ(o.end_status, c.status);
        EXPECT_EQ(calls().console_reads, c.console_reads);
        EXPECT_EQ(calls().reads, c.console_reads) << "no ReadFile on a console";
    }
}

// Every read call asks for the whole 8192-byte buffer on the standard input
// handle, and a file is read with ReadFile only.
TEST_F(Reader, ReadCallsAskForTheWholeBufferOnTheStandardHandle) {
    for (Kind kind : {Kind::disk, Kind::pipe, Kind::console}) {
        SCOPED_TRACE(std::string(doubles::input_kind_name(kind)));
        Feed feed;
        feed.bytes = std::string(20000, ' ') + "\r\n\r\n" + std::string(10000, ' ') + "7\r\n";
        feed.kind = kind;
        Outcome o = read_value(feed);
        EXPECT_EQ(o.end_status, 0);
        EXPECT_EQ(o.bits, 0x401C000000000000u);
        const doubles::FeedCalls& calls = ::calls();
        ASSERT_FALSE(calls.requested.empty());
        for (platform::DWORD size : calls.requested) EXPECT_EQ(size, 8192u);
        EXPECT_FALSE(calls.foreign_handle);
        EXPECT_FALSE(calls.overlapped_or_control);
        EXPECT_EQ(calls.console_reads, kind == Kind::console ? calls.reads : 0);
        EXPECT_EQ(calls.delivered, feed.bytes.size());
    }
}

// Once the input has ended, no further read call is made: not for the rest
// of the statement, not for digits handed out again, not for a later
// statement on a file.  A console is asked again by every statement.
TEST_F(Reader, EndOfInputIsNotAskedForTwice) {
    struct Case {
        std::string input;
        int reads;  // whole delivery
    };
    const Case cases[] = {{"2.5", 2}, {"25", 2}, {"1.5\r", 2}, {"3*", 2}, {"", 1}, {"  ", 2}};
    for (Kind kind : {Kind::disk, Kind::pipe}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(doubles::input_kind_name(kind)) + " \"" + printable(c.input) + "\"");
            Feed feed;
            feed.bytes = c.input;
            feed.kind = kind;
            install(feed);
            double x = UNTOUCHED;
            newton::begin_input(newton::STDIN_CODE);
            newton::input_real(&x, 1);
            newton::end_input();
            EXPECT_EQ(calls().reads, c.reads);
            EXPECT_EQ(newton::begin_input(newton::STDIN_CODE), 0);
            EXPECT_EQ(newton::input_real(&x, 1), newton::END_OF_FILE);
            EXPECT_EQ(newton::end_input(), newton::END_OF_FILE);
            EXPECT_EQ(calls().reads, c.reads) << "the second statement calls nothing";
            reset_units();
        }
    }
}

TEST_F(Reader, ConsoleIsAskedAgainAfterAnEndOfInput) {
    // The first statement meets an end of input inside its line: its value
    // comes from the partial line, and the unit is marked exhausted.
    Feed feed;
    feed.bytes = "4";
    feed.kind = Kind::console;
    install(feed);
    double x = UNTOUCHED;
    EXPECT_EQ(newton::begin_input(newton::STDIN_CODE), 0);
    EXPECT_EQ(newton::input_real(&x, 1), 0);
    EXPECT_EQ(newton::end_input(), 0);
    EXPECT_EQ(x, 4.0);
    ASSERT_NE(standard_input_unit(), nullptr);
    EXPECT_TRUE(standard_input_unit()->read.source.exhausted);
    EXPECT_EQ(newton::begin_input(newton::STDIN_CODE), 0);
    EXPECT_FALSE(standard_input_unit()->read.source.exhausted);
    EXPECT_EQ(newton::input_real(&x, 1), newton::END_OF_FILE);
    EXPECT_EQ(newton::end_input(), newton::END_OF_FILE);
    EXPECT_EQ(calls().console_reads, 3) << "\"4\", its end, and the second statement's own read";
    reset_units();
}

TEST_F(Reader, FailedReadCallIsStatus18555WithoutAColumn) {
    struct Case {
        std::string input;
        std::size_t chunk;
        int failing_call;
        std::int32_t record_count;
    };
    const Case cases[] = {
        {"1.5\r\n", 0, 1, 1},      // the first call
        {"1.5\r\n", 1, 2, 1},      // inside the number
        {"1.5\r\n", 4, 2, 1},      // between CR and LF
        {"12345\r\n", 2, 2, 1},    // inside digits that are then not a repeat count
        {"\r\n\r\n5\r\n", 2, 2, 2},  // at the start of the second line
    };
    for (Kind kind : {Kind::disk, Kind::pipe}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(doubles::input_kind_name(kind)) + " \"" + printable(c.input) + "\" call " +
                         std::to_string(c.failing_call));
            Feed feed;
            feed.bytes = c.input;
            feed.kind = kind;
            feed.chunk = c.chunk;
            feed.failing_call = c.failing_call;
            Outcome o = read_value(feed);
            EXPECT_EQ(o.item_status, newton::ERR_READ_FAILED);
            EXPECT_EQ(o.end_status, newton::ERR_READ_FAILED);
            EXPECT_EQ(o.error_column, 0);
            EXPECT_EQ(o.record_count, c.record_count);
            EXPECT_EQ(o.error_unit, "STDIN");
            EXPECT_EQ(calls().reads, c.failing_call) << "nothing is read after the failure";
        }
    }
}

TEST_F(Reader, StatementsThatReachNoUsableUnit) {
    {
        SCOPED_TRACE("a code that is no unit");
        Feed feed;
        install(feed);
        EXPECT_EQ(newton::begin_input(40000), newton::ERR_BAD_UNIT_CODE);
        double x = UNTOUCHED;
        EXPECT_EQ(newton::input_real(&x, 1), newton::ERR_BAD_UNIT_CODE);
        EXPECT_EQ(newton::end_input(), newton::ERR_BAD_UNIT_CODE);
        EXPECT_EQ(x, UNTOUCHED);
        EXPECT_EQ(newton::unit_table.units, nullptr);
        EXPECT_EQ(calls().reads, 0);
        reset_units();
    }
    {
        SCOPED_TRACE("no standard input handle");
        Feed feed;
        feed.no_handle = true;
        install(feed);
        EXPECT_EQ(newton::begin_input(newton::STDIN_CODE), newton::ERR_CANNOT_OPEN);
        double x = UNTOUCHED;
        EXPECT_EQ(newton::input_real(&x, 1), newton::ERR_CANNOT_OPEN);
        EXPECT_EQ(newton::end_input(), newton::ERR_CANNOT_OPEN);
        ASSERT_NE(newton::unit_table.error_unit, nullptr);
        EXPECT_STREQ(newton::unit_table.error_unit->name, "STDIN");
        EXPECT_EQ(newton::unit_table.current, nullptr);
        EXPECT_EQ(calls().reads, 0);
        reset_units();
    }
    {
        SCOPED_TRACE("a statement already in progress");
        Feed feed;
        feed.bytes = "1\r\n";
        install(feed);
        EXPECT_EQ(newton::begin_input(newton::STDIN_CODE), 0);
        EXPECT_EQ(newton::begin_input(newton::STDIN_CODE), newton::ERR_STATEMENT_ACTIVE);
        double x = UNTOUCHED;
        EXPECT_EQ(newton::input_real(&x, 1), newton::ERR_STATEMENT_ACTIVE);
        EXPECT_EQ(newton::end_input(), newton::ERR_STATEMENT_ACTIVE);
        EXPECT_EQ(x, UNTOUCHED);
        EXPECT_EQ(calls().reads, 0);
        reset_units();
    }
}

TEST_F(Reader, BeginCreatesTheStandardInputUnitAndReadsNothing) {
    Feed feed;
    feed.bytes = "1\r\n";
    feed.kind = Kind::pipe;
    install(feed);
    EXPECT_EQ(newton::begin_input(5), 0);  // 5 reaches standard input while no unit 5 is open
    newton::IoUnit* unit = newton::unit_table.current;
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->unit_number, newton::STDIN_UNIT);
    EXPECT_STREQ(unit->name, "STDIN");
    EXPECT_FALSE(unit->is_terminal);
    EXPECT_EQ(unit->record_count, 1);
    EXPECT_TRUE(unit->read.line.at_line_start);
    EXPECT_EQ(unit->last_operation, newton::LastOperation::read);
    EXPECT_EQ(calls().reads, 0) << "the first read call waits for the item";
    double x = UNTOUCHED;
    EXPECT_EQ(newton::input_real(&x, 1), 0);
    EXPECT_EQ(newton::end_input(), 0);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(newton::unit_table.current, nullptr);
    EXPECT_EQ(unit->read.line.column, 0);
    EXPECT_TRUE(unit->read.line.at_line_start);
    EXPECT_FALSE(unit->read.line.at_line_end);
    reset_units();
}

// Several elements in one statement each take their own value from the
// line; a null value leaves its element alone.
TEST_F(Reader, SeveralElementsTakeSuccessiveValues) {
    struct Case {
        std::string input;
        double want[3];
    };
    const Case cases[] = {
        {"1 2 3\r\n", {1.0, 2.0, 3.0}},
        {"1,2,3\r\n", {1.0, 2.0, 3.0}},
        {"1,,3\r\n", {1.0, UNTOUCHED, 3.0}},
        {"1\r\n\r\n2 3\r\n", {1.0, 2.0, 3.0}},
    };
    for (const Case& c : cases) {
        for (const Delivery& d : deliveries) {
            SCOPED_TRACE(printable(c.input) + ", " + describe(d));
            Feed feed;
            feed.bytes = c.input;
            feed.kind = d.kind;
            feed.chunk = d.chunk;
            install(feed);
            double x[3] = {UNTOUCHED, UNTOUCHED, UNTOUCHED};
            EXPECT_EQ(newton::begin_input(newton::STDIN_CODE), 0);
            EXPECT_EQ(newton::input_real(x, 3), 0);
            EXPECT_EQ(newton::end_input(), 0);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(x[i], c.want[i]) << "element " << i;
            reset_units();
        }
    }
}

}  // namespace
