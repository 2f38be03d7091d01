// Shared pieces of the report tests: message files built byte by byte in a
// temporary directory, and a fixture that gives every test pristine report
// state with standard output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "doubles.h"
#include "platform/platform.h"
#include "run/internal.h"
#include "run/run.h"
#include "run/run_state.h"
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
    ReportTest() { environment_.emplace(); }

    void SetUp() override { reset_report_state(); }
    void TearDown() override { reset_report_state(); }

    static void reset_report_state() {
        // An error unit a test set up by hand is the test's own, not the table's to free.
        newton::unit_table.error_unit = nullptr;
        newton::reset_run_state();
        newton::run_settings.traceback = true;
    }

    // PATH as the program sees it, and the program's own file name; none when absent.
    void set_environment(const std::optional<std::string>& path, const std::optional<std::string>& program) {
        environment_.reset();
        std::map<std::string, std::string> variables;
        if (path) variables["PATH"] = *path;
        environment_.emplace(variables, program);
    }
    int environment_calls() const { return environment_->calls(); }
    int program_name_calls() const { return environment_->program_calls(); }

    // What the message primitives wrote to standard output, in order.
    std::string written() const { return recorder_.written(); }
    int writes() const { return static_cast<int>(recorder_.writes().size()); }

    const fs::path& base() const { return scratch_.path(); }

private:
    harness::ScratchWorkingDirectory scratch_{"newton-report"};
    doubles::WriteRecorder recorder_;
    std::optional<doubles::Environment> environment_;
};

}  // namespace report_test
