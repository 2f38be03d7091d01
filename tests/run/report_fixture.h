// Shared pieces of the report tests: message files built byte by byte in a
// temporary directory, and a fixture that gives every test pristine report
// state with standard output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "error_report.h"
#include "run/run.h"
#include "support/scratch.h"
#include "units/units.h"

namespace report_test {

namespace fs = std::filesystem;

struct MessageRecord {
    MessageRecord() = default;
    MessageRecord(std::string text_, std::uint8_t closing_choice_ = 0, std::string references_ = {})
        : text(std::move(text_)), closing_choice(closing_choice_), references(std::move(references_)) {}
    std::string text;
    std::uint8_t closing_choice = 0;  // byte 147
    std::string references;           // bytes 148-151
};

// A message file image: the header, then `records` (any record 1 to 268),
// `record_count` records long.  Short texts default to readable markers.
inline std::string message_file_image(const std::map<int, MessageRecord>& records,
                                      int record_count = newton::MESSAGE_RECORD_COUNT,
                                      const std::string& header = newton::MESSAGE_FILE_HEADER) {
    std::map<int, MessageRecord> all = {
        {256, {"<in>"}},  {257, {"<line>"}}, {258, {"<called>"}}, {259, {"<routine>"}},
        {260, {"<pos>"}}, {261, {"<261>"}},  {262, {"<see>"}},    {264, {"<264>"}},
        {265, {"<265>"}}, {267, {"<267>"}},  {268, {"<near>"}},
    };
    for (const auto& [record, content] : records) all[record] = content;
    std::string image(static_cast<std::size_t>(record_count) * newton::MESSAGE_RECORD_SIZE, '\0');
    auto put = [&](int record, std::size_t offset, const std::string& bytes) {
        const std::size_t at = static_cast<std::size_t>(record) * newton::MESSAGE_RECORD_SIZE + offset;
        if (at + bytes.size() <= image.size()) std::memcpy(image.data() + at, bytes.data(), bytes.size());
    };
    put(0, 0, header);
    for (const auto& [record, content] : all) {
        put(record, 0, content.text);
        put(record, newton::MESSAGE_CLOSING_CHOICE, std::string(1, static_cast<char>(content.closing_choice)));
        put(record, newton::MESSAGE_REFERENCES, content.references);
    }
    return image;
}

using harness::write_file;

// Each test runs in its own temporary working directory, without PATH, and
// with the writes to standard output recorded instead of made.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        writes_ = 0;
        written_.clear();
        platform::system_calls.WriteFile.current = &ReportTest::record_write;
        platform::system_calls.GetEnvironmentVariableA.current = &ReportTest::no_path;
        reset_report_state();
    }

    void TearDown() override {
        reset_report_state();
        platform::restore_system_calls();
    }

    static void reset_report_state() {
        if (newton::message_file.state == newton::MessageFileState::found ||
            newton::message_file.state == newton::MessageFileState::incompatible) {
            platform::CloseHandle(newton::message_file.handle);
        }
        newton::message_file = newton::MessageFile{};
        newton::message_buffer = newton::MessageBuffer{};
        newton::composed_line = newton::ComposedLine{};
        newton::source_location = newton::SourceLocation{};
        newton::unit_table.error_unit = nullptr;
        newton::run_settings.traceback = true;
    }

    // What the message primitives wrote to standard output, in order.
    static std::string written() { return written_; }
    static int writes() { return writes_; }

    const fs::path& base() const { return scratch_.path(); }

private:
    static platform::BOOL record_write(platform::HANDLE, const void* buffer, platform::DWORD count,
                                       platform::DWORD* done, void*) {
        ++writes_;
        written_.append(static_cast<const char*>(buffer), count);
        *done = count;
        return 1;
    }
    static platform::DWORD no_path(const char*, char*, platform::DWORD) { return 0; }

    static inline int writes_ = 0;
    static inline std::string written_;
    harness::ScratchWorkingDirectory scratch_{"newton-report"};
};

}  // namespace report_test
