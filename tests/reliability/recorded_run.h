// Whole runs with platform faults, and what each run asked of the platform.
//
// run_recorded runs the program in a forked child (harness::run_in_process)
// with a FaultInjector holding the given faults: its trace notes every
// platform call with the driver's recorded source line at that moment.  A
// WriteRecorder above the injector notes every WriteFile with its target and
// the bytes it was asked to write.  When the program ends (ExitProcess), the
// child hands the notes to the parent through a log file outside the run's
// directory.  The intended bytes let a test judge the program's own logic
// even where the injected fault kept the bytes from arriving.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doubles.h"
#include "raw_faults.h"
#include "support/run_harness.h"

namespace reliability {

enum class Target : char {
    console = 'o',  // the process's standard output handle
    none = 'n',     // a null or invalid handle
    file = 'f',     // any other handle: the results file
};

struct WriteRecord {
    Target target;
    std::string intended;      // the bytes the program asked to write
    std::uint32_t delivered;   // bytes the platform reported written
    bool ok;
};

struct RecordedRun {
    harness::RunResult result;
    bool logged = false;                 // the child reached ExitProcess and left its notes
    std::vector<doubles::TracedCall> calls;  // every platform call but GetLastError and ExitProcess, in order
    std::vector<WriteRecord> writes;     // every WriteFile, in order
    std::uint32_t exit_code = 0;         // what ExitProcess was asked for
    // The Linux layer's raw calls of each kind, beneath the platform calls.
    std::vector<int> raw_calls = std::vector<int>(static_cast<std::size_t>(doubles::Raw::count));

    int count(doubles::Call kind) const;
    int count(doubles::Raw kind) const { return raw_calls[static_cast<std::size_t>(kind)]; }
    // The console writes' intended bytes, in order (console and null targets).
    std::vector<std::string> console_writes() const;
    std::vector<WriteRecord> file_writes() const;
};

// With `console_input`, standard input behaves as a console: GetFileType
// reports a character device for it and ReadConsoleA delivers one line of the
// given input per call, as a console delivers what is typed.  `raw_faults`
// fail raw calls beneath the Linux layer.
RecordedRun run_recorded(harness::RunOptions options, const std::vector<doubles::Fault>& faults,
                         bool console_input = false, const std::vector<doubles::RawFault>& raw_faults = {});

}  // namespace reliability
