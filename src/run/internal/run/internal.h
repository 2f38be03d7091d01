// Run's internals, for its own files, its tests and the fuzzers: the run's
// settings and console handles, the message buffer, the recorded source
// location, and the pieces of the run-time error report: the message file
// QRTMS.EER with its short texts, the composer that wraps report text at 79
// columns, and the report body.  report_error in run.h puts them together.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "run/message_format.h"
#include "run/run.h"

namespace newton {

// The program's options record, handed to apply_startup_options at start-up.
extern const std::int32_t STARTUP_OPTIONS[16];

// The settings the options record gives the run layer; the default buffer
// size it gives goes to the unit table.
struct RunSettings {
    bool traceback;     // error reports end with the traceback step
    bool pause_at_end;  // "Program completed" and the wait for Enter
};
extern RunSettings run_settings;

// The standard handles the message primitives and the pause use, taken at
// start-up.  The program is always a console program: the console exists
// from the start and is never created, and the pause is always shown.
struct ConsoleState {
    platform::HANDLE input;
    platform::HANDLE output;
};
extern ConsoleState console_state;

void apply_startup_options(const std::int32_t options[16]);
// The start-up sequence and the program, as the process entry runs them.
[[noreturn]] void start_run(ProgramEntry program);
// "Program completed" and the wait for Enter (on a console only).
std::int32_t pause_for_enter(const char* caption, std::int32_t length);
// The settings and the console state as before start-up, the options record
// waiting to be applied again (see run_state.h).
void reset_startup();

// A report is assembled here and written with one write; at most 255 characters.
struct MessageBuffer {
    char text[256];
    std::int32_t length;  // counter, 0 to 256: what appends asked for, capped
};
extern MessageBuffer message_buffer;

void append_message_text(const char* text);
void append_message_chars(const char* chars, std::int32_t count);
void finish_message();

// The driver's last recorded statement: its source line and file are what
// a report names.
struct SourceLocation {
    std::int32_t line;  // 0: none recorded
    const char* file;   // the driver's source file name
};
extern SourceLocation source_location;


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

// Opens QRTMS.EER (current directory, then the PATH directories, then, in the
// Linux build, ../share/newton from the program's directory) and checks its
// header and short texts; leaves the state found, cannot open or incompatible.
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
