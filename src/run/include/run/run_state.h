// The run's state: everything the program changes while it runs, by owner.
//
// A run is one process running one study.  Each piece below is made once
// (constant-initialised, at start-up, or when first used) and lives until
// the process ends; the program itself never resets any of it.  Tests and
// fuzzers that run the program's pieces again in one process put it all
// back with reset_run_state().
//
//   owner     state                                   lifetime
//   platform  platform::system_calls (platform.h)     constant-initialised; only tests replace
//                                                     entries, and restore_system_calls() puts them back
//   platform  the Linux layer's own: the last error,  the last error per call; the standard handles
//             the standard handles, what it knows of  are looked at once per process, the records of
//             its descriptors (platform_linux)        the others kept from open to close; forgotten
//                                                     in a forked child
//   units     unit_table (units.h)                    the standard units from their first statement,
//                                                     the results file from OPEN to CLOSE; every unit
//                                                     goes at STOP or before an error report
//   input     the statement in progress               begin_input to end_input
//             (input/statement.cpp)
//   output    the statement in progress, and the      the statement from begin_output to end_output;
//             fixed-point fields kept from the last   the kept fields for the run
//             statements (output/statement.cpp)
//   run       run_settings, console_state (run.h)     set once at start-up
//   run       message_buffer (run.h)                  one report, assembled and written once
//   run       source_location (run.h)                 replaced by every statement's record_location
//   run       the message file and the composed line  looked for at the first report; the file's
//             (error_report.h)                        handle stays open until the process ends
#pragma once

namespace newton {

// Every piece above as it is when the process starts, except the platform's:
// the units freed, the statements forgotten, the settings waiting for
// start-up again, the message file's handle closed and the file not looked
// for.  The call table is the caller's to restore.
void reset_run_state();

}  // namespace newton
