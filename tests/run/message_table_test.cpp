// The generated QRTMS.EER and its generator: the record layout the program
// reads, a text for every error number, and tables the generator refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "run/internal.h"
#include "support/run_harness.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

using harness::read_file;

// Record k starts at k * MESSAGE_RECORD_SIZE; record 0 holds the header.
std::string record(const std::string& file, int k) {
    return file.substr(static_cast<std::size_t>(k) * newton::MESSAGE_RECORD_SIZE, newton::MESSAGE_RECORD_SIZE);
}

// The record's text: its bytes up to the first NUL.
std::string text_of(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

TEST(GeneratedMessageFile, HasTheRecordLayoutTheProgramReads) {
    const std::string file = read_file(harness::message_file_path());
    // 269 records of 152 bytes each, record 0 included.
    ASSERT_EQ(file.size(), 269u * 152u);
    EXPECT_EQ(file.substr(0, 11), "#qrtms 3.00");
    for (int n = 1; n <= 255; ++n) {
        const std::string bytes = record(file, n);
        const std::string text = text_of(bytes);
        EXPECT_FALSE(text.empty()) << "error " << n << " has a message";
        // Under 147 characters leaves the NUL inside bytes 0 to 146, before the closing-choice
        // byte 147.
        EXPECT_LT(text.size(), 147u) << "error " << n << " ends within bytes 0 to 146";
        // Byte 148 opens the reference bytes 148 to 151; a NUL there means no references.
        EXPECT_EQ(bytes[148], '\0') << "error " << n << " carries no reference numbers";
    }
}

// The short texts the reports put together, as the user reads them.
TEST(GeneratedMessageFile, HoldsTheShortTextsOfTheReports) {
    const std::string file = read_file(harness::message_file_path());
    const std::pair<int, const char*> texts[] = {
        {256, " in "},         {257, "Error occurred at line "}, {258, "Called from "},
        {259, "In routine "},  {260, ", POSITION="},             {261, "Run-time error"},
        {262, " (see note "},  {264, ")"},                       {265, " of the program notes)"},
        {267, " in input data"}, {268, "near "},
    };
    for (const auto& [k, text] : texts) EXPECT_EQ(text_of(record(file, k)), text) << "short text " << k;
}

TEST(GeneratedMessageFile, NamesTheErrorsTheProgramRaises) {
    const std::string file = read_file(harness::message_file_path());
    const std::pair<int, const char*> errors[] = {
        {15, "Array subscript out of range"},
        {93, "End of file reached while reading"},
        {111, "Unexpected character after a number%\x13"},
        {124, "Output cannot be written"},
        {136, "File cannot be opened"},
        {159, "File is in use by another process"},
    };
    for (const auto& [n, text] : errors) EXPECT_EQ(text_of(record(file, n)), text) << "error " << n;
    // Record 42 has no text of its own, so it takes the common text followed by the error number,
    // 42 + 1 = 43.
    EXPECT_EQ(text_of(record(file, 42)), "Run-time error # 43") << "numbers without a text of their own";
    // Record 267 is both a short text and the text that code 19 inserts.
    EXPECT_EQ(text_of(record(file, 267)), " in input data");
}

// Runs the generator on a table; returns its exit status and leaves the file.
int generate(const std::string& table, const fs::path& dir) {
    harness::write_file(dir / "messages.txt", table);
    const std::string command = std::string("\"") + MAKE_MESSAGE_FILE + "\" \"" + (dir / "messages.txt").string() +
                                "\" \"" + (dir / "QRTMS.EER").string() + "\" 2>/dev/null";
    // Exit status 0 means the table was accepted; -1 stands for a generator that did not exit
    // normally, for example one killed by a signal.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SHORT_TEXTS gives all eleven short texts the complete table needs, 256 to 262, 264, 265, 267 and
// 268, so each case varies one thing.
const std::string SHORT_TEXTS =
    "256 \" in \"\n257 \"line \"\n258 \"c\"\n259 \"r\"\n260 \", POS=\"\n261 \"x\"\n262 \" (\"\n"
    "264 \")\"\n265 \"]\"\n267 \"input\"\n268 \"near \"\n";

struct TableCase {
    const char* name;
    std::string table;
    bool accepted;
};
void PrintTo(const TableCase& item, std::ostream* out) { *out << item.name; }

// Rejections come in pairs with their limits: 147 message characters are refused and 146 accepted;
// a 16-character short text is refused and 15 accepted; record 263 has no text slot, so giving it
// is refused.
const TableCase TABLE_CASES[] = {
    {"complete", "others \"E\"\n15 \"Sub\\\"script\\\\\"\n# comment\n\n" + SHORT_TEXTS, true},
    {"others_missing", "15 \"Subscript\"\n" + SHORT_TEXTS, false},
    {"short_text_missing", "others \"E\"\n256 \" in \"\n", false},
    {"message_of_147_characters", "others \"E\"\n15 \"" + std::string(147, 'm') + "\"\n" + SHORT_TEXTS, false},
    {"message_of_146_characters", "others \"E\"\n15 \"" + std::string(146, 'm') + "\"\n" + SHORT_TEXTS, true},
    {"short_text_longer_than_kept",
     "others \"E\"\n256 \"sixteen chars...\"\n" + SHORT_TEXTS.substr(SHORT_TEXTS.find('\n') + 1), false},
    {"short_text_as_long_as_kept",
     "others \"E\"\n256 \"fifteen chars..\"\n" + SHORT_TEXTS.substr(SHORT_TEXTS.find('\n') + 1), true},
    {"unknown_percent_code", "others \"E\"\n15 \"50%\"\n" + SHORT_TEXTS, false},
    {"known_percent_codes", "others \"E\"\n15 \"%& %\\x13 %\\x14\"\n" + SHORT_TEXTS, true},
    {"record_without_text", "others \"E\"\n263 \"unused\"\n" + SHORT_TEXTS, false},
    {"record_given_twice", "others \"E\"\n15 \"a\"\n15 \"b\"\n" + SHORT_TEXTS, false},
    {"unclosed_quote", "others \"E\n" + SHORT_TEXTS, false},
};

class GeneratorTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(GeneratorTable, AcceptsOnlyTablesThatFitTheFile) {
    const harness::TemporaryDirectory scratch("newton-table");
    const fs::path& dir = scratch.path();
    const int status = generate(GetParam().table, dir);
    // The generator's only answer is its exit status: 0 exactly when the table is accepted.
    EXPECT_EQ(status == 0, GetParam().accepted) << "exit status " << status;
    if (GetParam().accepted) {
        const std::string file = read_file(dir / "QRTMS.EER");
        ASSERT_EQ(file.size(), 269u * 152u);
        // Record 7 is not in the table, so it takes the "others" text "E" followed by n + 1 = 8.
        EXPECT_EQ(text_of(record(file, 7)), "E8") << "others is followed by n + 1";
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, GeneratorTable, ::testing::ValuesIn(TABLE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeneratorTableEscapes, AreDecoded) {
    const harness::TemporaryDirectory scratch("newton-table");
    const fs::path& dir = scratch.path();
    // The table's escapes \", \\, \r, \n and \x13 must become the single bytes they name in record
    // 15.
    ASSERT_EQ(generate("others \"E\"\n15 \"a\\\"b\\\\c\\r\\n%\\x13\"\n" + SHORT_TEXTS, dir), 0);
    EXPECT_EQ(text_of(record(read_file(dir / "QRTMS.EER"), 15)), "a\"b\\c\r\n%\x13");
}

}  // namespace
