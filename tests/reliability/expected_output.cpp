/*
 * Builds what the reliability tests compare the program's output against: the fixed pause and
 * prompt writes, three fallback report texts, a check against message text read from the generated
 * message file, and a splitter for the results file's fixed-width lines.
 */
#include "expected_output.h"

#include <fstream>
#include <iterator>

#include "run/internal.h"
#include "support/run_harness.h"

namespace reliability {

const std::vector<std::string>& pause_writes() {
    static const std::vector<std::string> writes = {"\n", "Program completed", "\nPress Enter to Continue."};
    return writes;
}

const std::string PROMPT_WRITE = "\r\nInput first interation: ";

namespace {

std::string fallback(const char* text, int shown) { return text + std::to_string(shown) + ".\r\n"; }

// The whole file is read once into a static image on the first call, and later calls reuse it.
std::string message_text(int record) {
    static const std::string image = [] {
        std::ifstream in(harness::message_file_path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    // Record r starts at r times the record size; a record that would run past the image's end is
    // rejected below.
    const std::size_t start = static_cast<std::size_t>(record) * newton::MESSAGE_RECORD_SIZE;
    if (start + newton::MESSAGE_RECORD_SIZE > image.size()) return std::string(1, '\0');  // matches no report
    std::string text = image.substr(start, newton::MESSAGE_TEXT_END);
    // Text ends at the first NUL, then at the first '%', so only the fixed lead before any format
    // code is compared.
    text = text.substr(0, text.find('\0'));
    return text.substr(0, text.find('%'));
}

}  // namespace

std::string cannot_open_report(int shown) { return fallback("Cannot open error file \"QRTMS.EER\", error # ", shown); }
std::string incompatible_report(int shown) {
    return fallback("Incompatible error file \"QRTMS.EER\", error # ", shown);
}
std::string missing_text_report(int shown) { return fallback("Missing error text, error # ", shown); }

bool is_message_file_report(const std::string& report, int shown) {
    // The shown number is one more than the record index.
    const std::string text = message_text(shown - 1);
    // The extra 3 leaves room for the closing ".\r\n" after the text.
    return report.size() <= 255 && report.size() >= text.size() + 3 && report.compare(0, text.size(), text) == 0 &&
           report.compare(report.size() - 3, 3, ".\r\n") == 0;
}

bool is_any_report(const std::string& report, int shown) {
    return report == cannot_open_report(shown) || report == incompatible_report(shown) ||
           report == missing_text_report(shown) || is_message_file_report(report, shown);
}

bool split_file_lines(const std::string& bytes, std::vector<std::string>& lines) {
    constexpr std::size_t LINE = 78;
    lines.clear();
    // Each line is 78 bytes, 76 characters plus CR LF, so a trailing partial line rejects the
    // whole file.
    if (bytes.size() % LINE != 0) return false;
    for (std::size_t at = 0; at < bytes.size(); at += LINE) {
        const std::string line = bytes.substr(at, LINE);
        // No CR or LF may appear before column 76, so a line cannot end early.
        if (line[0] != ' ' || line.compare(76, 2, "\r\n") != 0 ||
            line.find_first_of("\r\n") != 76)
            return false;
        // Stored without its CR LF; on a false return, lines keeps those already accepted.
        lines.push_back(line.substr(0, 76));
    }
    return true;
}

}  // namespace reliability
