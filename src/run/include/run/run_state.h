// The run's state: everything the program changes while it runs, by owner.
//
// A run is one process running one study.  Each piece below is made once
// (constant-initialised, at start-up, or when first used) and lives until
// the process ends; the program itself never resets any of it.  Tests and
// fuzzers that run the program's pieces again in one process put it back
// layer by layer, each layer through its one reset call (the last column),
// as doubles::reset_run does.
//
//   owner     state                                   lifetime                                      reset
//   platform  platform::system_calls (platform.h)     constant-initialised; only tests replace      restore_system_calls
//                                                     entries
//   platform  the Linux layer's own: the last error,  the last error per call; the standard handles (none: per process)
//             the standard handles, what it knows of  are looked at once per process, the records of
//             its descriptors (platform_linux)        the others kept from open to close; forgotten
//                                                     in a forked child
//   units     unit_table (units.h): each unit with    the standard units from their first statement, reset_units
//             its read side (source, line, error      the results file from OPEN to CLOSE; every unit
//             column) and write side (buffer, record) goes at STOP or before an error report
//   input     the statement in progress               begin_input to end_input                      reset_input
//             (input/statement.cpp)
//   output    the statement in progress, and the      the statement from begin_output to end_output; reset_output
//             fixed-point fields kept from the last   the kept fields for the run
//             statements (output/statement.cpp)
//   run       run_settings, console_state             set once at start-up                          reset_run_state
//             (run/internal.h)
//   run       message_buffer (run/internal.h)         one report, assembled and written once
//   run       source_location (run/internal.h)        replaced by every statement's record_location
//   run       the message file and the composed line  looked for at the first report; the file's
//             (run/internal.h)                        handle stays open until the process ends
#pragma once

namespace newton {

// Run's pieces above as they are when the process starts, with the units
// the reports name (reset_units): the settings waiting for start-up again,
// the message file's handle closed and the file not looked for.
void reset_run_state();

}  // namespace newton
