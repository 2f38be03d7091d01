// Run control: start-up, the STOP statement, the end-of-run pause, process
// exit, the console message buffer, and the run-time error reports.
#pragma once

#include <cstdint>

#include "platform/platform.h"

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

// Start-up.  The process entry runs the program's entry after the start-up
// sequence; it never returns.  The program ends through exit_run; an entry
// that returns stops the run as a STOP would.
using ProgramEntry = void (*)();
[[noreturn]] void mainCRTStartup(ProgramEntry program);
[[noreturn]] void start_run(ProgramEntry program);
void apply_startup_options(const std::int32_t options[16]);
// The settings and the console state as before start-up, the options record
// waiting to be applied again (see run_state.h).
void reset_startup();

// STOP: closes every unit; returns the first failure.
std::int32_t stop_run();
// The end-of-run pause, then the process ends with `status` (0 or 4).
[[noreturn]] void exit_run(std::int32_t status);
std::int32_t pause_for_enter(const char* caption, std::int32_t length);

// A report is assembled here and written with one write; at most 255 characters.
struct MessageBuffer {
    char text[256];
    std::int32_t length;  // counter, 0 to 256: what appends asked for, capped
};
extern MessageBuffer message_buffer;

void show_text(const char* text);
void append_message_text(const char* text);
void append_message_chars(const char* chars, std::int32_t count);
void finish_message();

// Error reports.  The driver's last recorded statement: its source line
// and file are what a report names.
struct SourceLocation {
    std::int32_t line;  // 0: none recorded
    const char* file;   // the driver's source file name
};
extern SourceLocation source_location;

void record_location(std::int32_t line, const char* file);
// Returns when status is 0; otherwise reports the error and ends the run.
void check_status(std::int32_t status);
[[noreturn]] void report_subscript_error(std::int32_t line, const char* file);
[[noreturn]] void report_error(std::int32_t status);

}  // namespace newton
