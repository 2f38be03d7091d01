// Finding QRTMS.EER: the current directory first, then the PATH directories
// in order, then ../share/newton from the program's directory; and what a
// missing or broken message file makes of a report.
#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "report_fixture.h"

namespace {

using report_test::message_file_image;
using report_test::ReportTest;
using report_test::write_file;

// names_tried is the exact order of names given to CreateFile; program_asked tells whether the
// program's file name should be asked for at all.
struct SearchCase {
    const char* name;
    bool in_current_directory;
    std::vector<std::string> directories_with_file;  // under the working directory
    std::optional<std::string> path;
    std::vector<std::string> names_tried;
    newton::MessageFileState state;
    // The program's file name, under the working directory; none: the call fails.
    std::optional<std::string> program = std::nullopt;
    bool program_asked = false;
};
void PrintTo(const SearchCase& item, std::ostream* out) { *out << item.name; }

// As PATH, LONG_PIECE.substr(1) + ";d2" is 252 + 3 = 255 characters and is searched, while
// LONG_PIECE + ";d2" is 256 and the whole variable is ignored.
const std::string LONG_PIECE(253, 'x');
// The name buffer holds 1025 characters with the NUL: a program directory of
// 999 (its slash included) leaves room for "../share/newton/qrtms.eer".
const std::string LONG_DIRECTORY(998, 'p');
// 999 characters plus the slash make 1000, and the 25 of "../share/newton/qrtms.eer" plus the NUL
// make 1026, one more than the name buffer holds.
const std::string LONGER_DIRECTORY(999, 'p');

// Names from PATH join the piece and the file with a backslash unless the piece already ends in
// one; the program-directory step joins with '/'. The last case's program name is
// MESSAGE_NAME_CAPACITY characters long, leaving no room for a NUL, and it expects the step to be
// skipped.
const SearchCase SEARCH_CASES[] = {
    {"current_directory_first", true, {"d1", "share/newton"}, "d1", {"qrtms.eer"}, newton::MessageFileState::found,
     "bin/newton", false},
    {"path_directories_in_order", false, {"d2"}, "d1;d2",
     {"qrtms.eer", "d1\\qrtms.eer", "d2\\qrtms.eer"}, newton::MessageFileState::found},
    {"first_directory_that_opens_wins", false, {"d1", "d2"}, "d1;d2",
     {"qrtms.eer", "d1\\qrtms.eer"}, newton::MessageFileState::found},
    {"empty_pieces_skipped_and_backslash_not_doubled", false, {"d2"}, ";d1;;d2\\;",
     {"qrtms.eer", "d1\\qrtms.eer", "d2\\qrtms.eer"}, newton::MessageFileState::found},
    {"nowhere", false, {}, "d1;d2", {"qrtms.eer", "d1\\qrtms.eer", "d2\\qrtms.eer", "bin/../share/newton/qrtms.eer"},
     newton::MessageFileState::cannot_open, "bin/newton", true},
    {"no_path_variable", false, {"d1"}, std::nullopt, {"qrtms.eer"}, newton::MessageFileState::cannot_open,
     std::nullopt, true},
    {"path_of_255_characters_is_searched", false, {"d2"}, LONG_PIECE.substr(1) + ";d2",
     {"qrtms.eer", LONG_PIECE.substr(1) + "\\qrtms.eer", "d2\\qrtms.eer"}, newton::MessageFileState::found},
    {"path_of_256_characters_is_ignored", false, {"d2"}, LONG_PIECE + ";d2", {"qrtms.eer"},
     newton::MessageFileState::cannot_open, std::nullopt, true},
    {"program_directory_after_path", false, {"share/newton"}, "d1",
     {"qrtms.eer", "d1\\qrtms.eer", "bin/../share/newton/qrtms.eer"}, newton::MessageFileState::found, "bin/newton",
     true},
    {"program_not_asked_when_found_on_path", false, {"d1", "share/newton"}, "d1", {"qrtms.eer", "d1\\qrtms.eer"},
     newton::MessageFileState::found, "bin/newton", false},
    {"program_name_without_a_directory_skips_the_step", false, {"share/newton"}, "d1",
     {"qrtms.eer", "d1\\qrtms.eer"}, newton::MessageFileState::cannot_open, "newton", true},
    {"program_name_unknown", false, {"share/newton"}, "d1", {"qrtms.eer", "d1\\qrtms.eer"},
     newton::MessageFileState::cannot_open, std::nullopt, true},
    {"program_directory_that_just_fits_is_tried", false, {}, "d1",
     {"qrtms.eer", "d1\\qrtms.eer", LONG_DIRECTORY + "/../share/newton/qrtms.eer"},
     newton::MessageFileState::cannot_open, LONG_DIRECTORY + "/newton", true},
    {"program_directory_too_long_skips_the_step", false, {}, "d1", {"qrtms.eer", "d1\\qrtms.eer"},
     newton::MessageFileState::cannot_open, LONGER_DIRECTORY + "/newton", true},
    {"program_name_cut_short_skips_the_step", false, {}, "d1", {"qrtms.eer", "d1\\qrtms.eer"},
     newton::MessageFileState::cannot_open, "bin/" + std::string(newton::MESSAGE_NAME_CAPACITY - 4, 'p'), true},
};

class MessageFileSearch : public ReportTest, public ::testing::WithParamInterface<SearchCase> {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        // The environment double is replaced before the FileServer exists, so neither the PATH
        // lookup nor the program-name call is missed.
        set_environment(GetParam().path, GetParam().program);
        // Every open is recorded; the files themselves are real.
        opens_.emplace(std::map<std::string, std::string>{}, true);
    }
    // The names come out in the order the opens were made, so a search out of order fails the
    // comparison.
    std::vector<std::string> names_tried() const {
        std::vector<std::string> names;
        for (const doubles::OpenRecord& open : opens_->opens()) names.push_back(open.name);
        return names;
    }
    const std::vector<doubles::OpenRecord>& opens() const { return opens_->opens(); }

private:
    std::optional<doubles::FileServer> opens_;
};

TEST_P(MessageFileSearch, TriesTheDirectoriesInOrder) {
    const SearchCase& search = GetParam();
    const std::string image = message_file_image({});
    if (search.in_current_directory) write_file(base() / "QRTMS.EER", image);
    for (const std::string& directory : search.directories_with_file) write_file(base() / directory / "QRTMS.EER", image);
    // d1 always exists, so a failed open there is a missing file, not a missing directory; bin
    // must exist for the path "bin/../share/newton" to resolve.
    std::filesystem::create_directories(base() / "d1");
    std::filesystem::create_directories(base() / "bin");

    newton::load_message_file();

    EXPECT_EQ(names_tried(), search.names_tried);
    EXPECT_EQ(newton::message_file.state, search.state);
    // The environment is read only once the current directory has failed.
    EXPECT_EQ(environment_calls(), search.in_current_directory ? 0 : 1);
    EXPECT_EQ(program_name_calls(), search.program_asked ? 1 : 0);
    // Every open, whichever directory it tries, asks for read access, shares reading and writing,
    // and opens only an existing file.
    for (const doubles::OpenRecord& call : opens()) {
        EXPECT_EQ(call.access, platform::GENERIC_READ);
        EXPECT_EQ(call.share, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE);
        EXPECT_EQ(call.disposition, platform::OPEN_EXISTING);
        EXPECT_EQ(call.attributes, platform::FILE_ATTRIBUTE_NORMAL);
        EXPECT_FALSE(call.security_given);
        EXPECT_FALSE(call.template_given);
    }
}

INSTANTIATE_TEST_SUITE_P(Path, MessageFileSearch, ::testing::ValuesIn(SEARCH_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportTest, FoundFileHasItsShortTextsLoaded) {
    // Record 257 gets 40 bytes so that it runs past the 31 a short text keeps; record 267 is left
    // to the image's default marker.
    write_file(base() / "QRTMS.EER", message_file_image({{257, {std::string(40, 'L')}}, {256, {" in "}}}));
    newton::load_message_file();
    ASSERT_EQ(newton::message_file.state, newton::MessageFileState::found);
    EXPECT_STREQ(newton::short_text(256), " in ");
    EXPECT_EQ(std::string(newton::short_text(257)), std::string(31, 'L')) << "text 257 keeps 31 bytes";
    EXPECT_STREQ(newton::short_text(267), "<267>");
}

// Reports made without a usable message file: one line with the number n + 1.
struct FallbackCase {
    const char* name;
    std::optional<std::string> file;  // QRTMS.EER in the working directory
    // Every case here fits the rule of the status's low byte plus one: 16520 is 0x4088, giving
    // 0x88 = 136 and the number 137; 0x4000 gives 0 and 1.
    std::int32_t status;
    bool traceback;
    // With traceback off the line ends after the number, with no period and no CRLF.
    std::string report;
};
void PrintTo(const FallbackCase& item, std::ostream* out) { *out << item.name; }

const std::string CANNOT_OPEN = "Cannot open error file \"QRTMS.EER\", error # ";
const std::string INCOMPATIBLE = "Incompatible error file \"QRTMS.EER\", error # ";

const FallbackCase FALLBACK_CASES[] = {
    {"no_file_open_refused", std::nullopt, 16520, true, CANNOT_OPEN + "137.\r\n"},
    {"no_file_end_of_file", std::nullopt, 18525, true, CANNOT_OPEN + "94.\r\n"},
    {"no_file_subscript", std::nullopt, 15, true, CANNOT_OPEN + "16.\r\n"},
    {"no_file_error_number_255", std::nullopt, 255, true, CANNOT_OPEN + "256.\r\n"},
    {"no_file_error_number_0", std::nullopt, 0x4000, true, CANNOT_OPEN + "1.\r\n"},
    {"no_file_without_traceback", std::nullopt, 16520, false, CANNOT_OPEN + "137"},
    {"other_header", message_file_image({}, newton::MESSAGE_RECORD_COUNT, "#qrtms 2.00"), 16520, true,
     INCOMPATIBLE + "137.\r\n"},
    {"empty_file", std::string(), 22639, true, INCOMPATIBLE + "112.\r\n"},
    {"header_only", message_file_image({}, 1), 16520, true, INCOMPATIBLE + "137.\r\n"},
    {"last_short_text_missing", message_file_image({}, 268), 16520, true, INCOMPATIBLE + "137.\r\n"},
    {"record_shorter_than_152_bytes", message_file_image({}).substr(0, 269 * 152 - 1), 16520, true,
     INCOMPATIBLE + "137.\r\n"},
};

class FallbackReport : public ReportTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackReport, IsOneLineWithTheNumber) {
    const FallbackCase& fallback = GetParam();
    if (fallback.file) write_file(base() / "QRTMS.EER", *fallback.file);
    newton::run_settings.traceback = fallback.traceback;
    // Details that a found file would show must not appear.
    newton::source_location.line = 12;
    newton::source_location.file = "driver.cpp";

    newton::compose_report(fallback.status);

    EXPECT_EQ(std::string(newton::message_buffer.text), fallback.report);
    EXPECT_EQ(writes(), 0) << "the report is written by report_error, after composing";
}

INSTANTIATE_TEST_SUITE_P(Files, FallbackReport, ::testing::ValuesIn(FALLBACK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Record n itself cannot be read although the file loaded: "Missing error
// text".  The failure is injected on the record's own offset.
enum class RecordFault { positioning, short_read, failed_read };
// These globals reach the free functions below, which as plain function pointers cannot capture
// the test's state.
RecordFault record_fault;
constexpr std::int32_t FAULTY_RECORD = 136;
bool at_faulty_record = false;
doubles::Layer* record_faults = nullptr;

platform::DWORD faulty_seek(platform::HANDLE file, platform::LONG distance, platform::LONG* high, platform::DWORD method) {
    // Every seek sets or clears the flag, so only reads that follow a seek to record 136 are
    // affected.
    at_faulty_record = distance == FAULTY_RECORD * newton::MESSAGE_RECORD_SIZE;
    if (at_faulty_record && record_fault == RecordFault::positioning) return platform::INVALID_SET_FILE_POINTER;
    // Seeks not made to fail go to the layer beneath this one.
    return record_faults->below().SetFilePointer.current(file, distance, high, method);
}

platform::BOOL faulty_read(platform::HANDLE file, void* buffer, platform::DWORD count, platform::DWORD* done, void* overlapped) {
    if (at_faulty_record && record_fault == RecordFault::failed_read) {
        *done = 0;
        return 0;
    }
    // Asking one byte fewer makes the record arrive one byte short of a full record.
    if (at_faulty_record && record_fault == RecordFault::short_read) count -= 1;
    return record_faults->below().ReadFile.current(file, buffer, count, done, overlapped);
}

class MissingText : public ReportTest, public ::testing::WithParamInterface<RecordFault> {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        layer_.emplace();
        // The pointer must be set before any replaced call runs, since both replacements forward
        // through it.
        record_faults = &*layer_;
        layer_->replace(&platform::SystemCallTable::SetFilePointer, &faulty_seek);
        layer_->replace(&platform::SystemCallTable::ReadFile, &faulty_read);
    }
    void TearDown() override {
        layer_.reset();
        ReportTest::TearDown();
    }

private:
    std::optional<doubles::Layer> layer_;
};

TEST_P(MissingText, WhenRecordNCannotBeRead) {
    // Record 136 holds a text, so only the injected fault can make it unreadable; status 16520
    // picks record 136 and the number 137.
    write_file(base() / "QRTMS.EER", message_file_image({{FAULTY_RECORD, {"Open refused"}}}));
    record_fault = GetParam();

    newton::compose_report(16520);

    // The file itself loaded, so the state stays found and only this report falls back.
    EXPECT_EQ(newton::message_file.state, newton::MessageFileState::found);
    EXPECT_EQ(std::string(newton::message_buffer.text), "Missing error text, error # 137.\r\n");
}

INSTANTIATE_TEST_SUITE_P(Faults, MissingText,
                         ::testing::Values(RecordFault::positioning, RecordFault::short_read, RecordFault::failed_read));

TEST_F(ReportTest, MessageFileIsLookedForOnlyOnce) {
    // With no file present this first report leaves the state at cannot open.
    newton::compose_report(15);
    // The buffer is emptied so the second report's text is not appended to the first.
    newton::message_buffer = newton::MessageBuffer{};
    // A file that appears later is not seen: the state stays "cannot open".
    write_file(base() / "QRTMS.EER", message_file_image({{15, {"Subscript"}}}));
    newton::compose_report(15);
    EXPECT_EQ(std::string(newton::message_buffer.text), CANNOT_OPEN + "16.\r\n");
}

}  // namespace
