// What the program's console output and results file are allowed to be:
// the error report forms, the pause, the console table and the file's lines.
#pragma once

#include <string>
#include <vector>

namespace reliability {

// The three writes of the end-of-run pause.
const std::vector<std::string>& pause_writes();

// The console's prompt record: CR LF and the 24-character prompt.
extern const std::string PROMPT_WRITE;

// Report forms for error number n + 1 = `shown`.
std::string cannot_open_report(int shown);
std::string incompatible_report(int shown);
std::string missing_text_report(int shown);
// Whether `report` is the report of message record shown - 1 from the
// generated QRTMS.EER: it starts with the record's text (up to its first
// code), holds at most 255 characters and ends with a full stop and CR LF.
bool is_message_file_report(const std::string& report, int shown);
// Any of the four forms for that number.
bool is_any_report(const std::string& report, int shown);

// The file's lines, each 76 characters and CR LF; false when the bytes are
// not whole lines of that shape.
bool split_file_lines(const std::string& bytes, std::vector<std::string>& lines);

}  // namespace reliability
