// The pieces of the run-time error report: the message file QRTMS.EER with
// its short texts, the composer that wraps report text at 79 columns, and the
// report body.  report_error in run.h puts them together.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace newton {

// QRTMS.EER: fixed records of 152 bytes.  Record 0 is the header, records 1
// to 255 the message texts, records 256 to 268 the short texts.
constexpr std::int32_t MESSAGE_RECORD_SIZE = 152;
constexpr std::int32_t MESSAGE_RECORD_COUNT = 269;
constexpr std::int32_t MESSAGE_TEXT_END = 147;      // bytes 0-146: the text, ended by a NUL
constexpr std::int32_t MESSAGE_CLOSING_CHOICE = 147;  // 0: text 264 after the references, 1: text 265
constexpr std::int32_t MESSAGE_REFERENCES = 148;    // bytes 148-151: reference numbers, ended by a 0
constexpr std::int32_t MESSAGE_REFERENCE_COUNT = 4;
inline constexpr char MESSAGE_FILE_HEADER[] = "#qrtms 3.00";
inline constexpr char MESSAGE_FILE_NAME[] = "qrtms.eer";

// The short texts: record number and the bytes kept of it, in loading order.
struct ShortTextLayout {
    std::int32_t record;
    std::int32_t length;
};
constexpr std::int32_t SHORT_TEXT_COUNT = 11;
inline constexpr ShortTextLayout SHORT_TEXTS[SHORT_TEXT_COUNT] = {
    {259, 15}, {257, 31}, {258, 63}, {260, 15}, {261, 63}, {262, 31},
    {256, 15}, {264, 63}, {265, 63}, {268, 15}, {267, 15},
};
constexpr std::int32_t FIRST_SHORT_TEXT = 256;
constexpr std::int32_t SHORT_TEXT_RECORDS = 13;  // 256 to 268; 263 and 266 are not used
constexpr std::int32_t SHORT_TEXT_CAPACITY = 63;

// A directory of PATH, a backslash, "qrtms.eer" and the NUL.
constexpr std::int32_t MESSAGE_DIRECTORY_MAX = 1014;
constexpr std::int32_t MESSAGE_NAME_CAPACITY = MESSAGE_DIRECTORY_MAX + 1 + 9 + 1;
constexpr std::int32_t PATH_VALUE_CAPACITY = 256;

enum class MessageFileState : std::uint8_t { not_looked_for, found, cannot_open, incompatible };

// The message file's own reading unit; it is not in the unit table and its
// handle stays open until the process ends.
struct MessageFile {
    MessageFileState state;
    char name[MESSAGE_NAME_CAPACITY];
    platform::HANDLE handle;
    std::uint8_t record[MESSAGE_RECORD_SIZE];
    char short_texts[SHORT_TEXT_RECORDS][SHORT_TEXT_CAPACITY + 1];  // indexed by record - 256
};
extern MessageFile message_file;

// Opens QRTMS.EER (current directory, then the PATH directories) and checks
// its header and short texts; leaves the state found, cannot open or incompatible.
void load_message_file();
// Reads record k into message_file.record; false when it cannot be read whole.
bool read_message_record(std::int32_t k);
// Short text 256 to 268 as loaded ("" when it was not).
const char* short_text(std::int32_t record);

// The composer: report text gathered in a line buffer and handed to the
// message buffer in lines of at most 79 characters.
constexpr std::int32_t MESSAGE_WIDTH = 79;
constexpr std::int32_t COMPOSED_LINE_CAPACITY = 256;
struct ComposedLine {
    char text[COMPOSED_LINE_CAPACITY];
    std::int32_t fill;
};
extern ComposedLine composed_line;

void compose_text(const char* piece);
void flush_composed_text();

// Decimal digits of an unsigned value, NUL-terminated.
constexpr std::int32_t DECIMAL_TEXT_CAPACITY = 11;
void decimal_text(std::uint32_t value, char (&text)[DECIMAL_TEXT_CAPACITY]);

inline constexpr char CLOSING_TEXT[] = ".\r\n";

// The report for `status` assembled in the message buffer (the message file
// is looked for on the first call); report_error adds the unit closing before
// it and the write and the exit after it.
void compose_report(std::int32_t status);

}  // namespace newton
