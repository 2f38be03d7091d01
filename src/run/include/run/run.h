// Run control: start-up, the STOP statement, the end-of-run pause, process
// exit, and the run-time error reports.
#pragma once

#include <cstdint>

namespace newton {

// Start-up.  The process entry runs the program's entry after the start-up
// sequence; it never returns.  The program ends through exit_run; an entry
// that returns stops the run as a STOP would.
using ProgramEntry = void (*)();
[[noreturn]] void mainCRTStartup(ProgramEntry program);

// STOP: closes every unit; returns the first failure.
std::int32_t stop_run();
// The end-of-run pause, then the process ends with `status` (0 or 4).
[[noreturn]] void exit_run(std::int32_t status);

// Error reports.  Each statement records its source line and file first:
// they are what a report names.
void record_location(std::int32_t line, const char* file);
// Returns when status is 0; otherwise reports the error and ends the run.
void check_status(std::int32_t status);
[[noreturn]] void report_subscript_error(std::int32_t line, const char* file);
[[noreturn]] void report_error(std::int32_t status);

}  // namespace newton
