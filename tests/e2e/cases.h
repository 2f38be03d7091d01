// The end-to-end cases: one table of whole runs, each with the exact bytes
// the program must leave on standard output and in ITER.dat.  The same table
// is run against every built program (the Linux one, newton.exe under Wine).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_harness.h"

namespace e2e {

// The message file QRTMS.EER in the run's working directory.
enum class MessageFile {
    absent,
    present,
    incompatible,  // a file of that name with another header
    directory,     // a directory named qrtms.eer
    fifo,          // a FIFO named QRTMS.EER, which no program writes to
};

// PATH as the program sees it.  The directories are made once per test
// process; the runner spells them for the target (see target.h).
enum class Path {
    unset,
    message_directory,                             // a directory without the file, an empty piece, the file's directory
    message_directory_with_trailing_separator,     // the file's directory ending in the separator
    directory_without_message_file,
    fifo_directory_then_message_directory,        // a directory holding a FIFO named QRTMS.EER, the file's directory
};

// What is in the working directory when the run starts, besides the message file.
enum class Prepare {
    nothing,
    old_results,                  // a longer ITER.dat of an earlier run
    read_only_results,            // an ITER.dat with no write permission
    results_directory,            // a directory named ITER.dat
    results_held_by_another_run,  // another run of the same program waits at its prompt, holding ITER.dat
    results_holding_the_input,    // an ITER.dat holding the case's input
    results_link_leading_nowhere,      // ITER.dat a symbolic link to elsewhere/missing.dat, which is not there
    results_link_to_a_file_elsewhere,  // ITER.dat a symbolic link to elsewhere/results.dat
};

// Standard streams the shell puts on a file of the working directory, as in
// `newton > ITER.dat`: the program starts with that file already open.
enum class Redirect {
    none,
    output_into_results,  // standard output is ITER.dat
    input_from_results,   // standard input is ITER.dat
};

// What the shell sets up around the run (Linux only: none has a Windows
// counterpart).
enum class Surroundings {
    plain,
    file_size_limit,               // ulimit -f 4: no file grows past 4096 bytes
    // The same limit, descriptors 3 to 70 already in use, and standard
    // output a pipe to `cat`, which writes it without the limit.
    file_size_limit_high_descriptors_output_in_a_pipe,
    deleted_working_directory,     // the run starts in a directory removed since
    umask_without_write,           // umask 0222, under which a first run already made ITER.dat
    // User 65534 (nobody), to whom the working directory is not writable;
    // the files the case names and the directory "elsewhere" are its own.
    unprivileged,
};

// A file of the working directory besides ITER.dat and the message file:
// written before the run when `before` holds bytes, and expected to hold
// `after` once it has ended (nullopt: absent).
struct File {
    std::string name;
    std::optional<std::string> before{};
    std::optional<std::string> after{};
};

// How a case runs under Wine when it cannot run there as it does on Windows.
enum class UnderWine {
    same,
    skipped,
    skipped_as_root,
};

struct Outcome {
    int exit_status = 0;
    std::string out;                  // standard output, exact (empty when redirected into ITER.dat)
    std::optional<std::string> iter;  // ITER.dat afterwards, exact; nullopt: there is none
};

struct Case {
    const char* name;  // letters, digits and underscores: it names the test
    std::string input{};
    harness::Stdin stdin_kind = harness::Stdin::file;
    MessageFile message_file = MessageFile::absent;
    Path path = Path::unset;
    Prepare prepare = Prepare::nothing;
    Redirect redirect = Redirect::none;
    std::vector<File> files{};
    std::vector<std::string> arguments{};
    Surroundings surroundings = Surroundings::plain;
    Outcome outcome{};
    UnderWine under_wine = UnderWine::same;
    const char* wine_reason = "";  // why a case is skipped under Wine
};

const std::vector<Case>& cases();
const Case& case_named(const std::string& name);

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace e2e
