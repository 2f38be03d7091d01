// Whole runs of the program for tests, each in a fresh process and a fresh
// temporary working directory, with the bytes of standard output, standard
// error, the exit status and ITER.dat collected.
//
// run_in_process forks and calls newton::start_run with the program in the child, so a test
// can inject platform faults (setup runs in the child first) and every run
// starts with pristine program state.  run_executable runs a built program
// (build/newton, or a command prefix such as wine for newton.exe).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace harness {

enum class Stdin { file, pipe, closed, dev_null };

struct RunOptions {
    std::string input{};                  // bytes given on standard input
    Stdin stdin_kind = Stdin::file;
    bool message_file_in_cwd = false;      // copy the generated QRTMS.EER into the working directory
    std::string path{};                    // PATH for the run ("" leaves PATH unset)
    std::function<void(const std::string& dir)> prepare{};  // runs in the parent before the start, on the empty directory
    std::function<void()> setup{};         // run_in_process only: runs in the child before start_run
    int timeout_seconds = 30;
    std::vector<std::string> environment{};  // NAME=value entries added to the run's environment
    std::function<void(const std::string& dir)> finish{};  // runs in the parent once the run has ended, before its files are collected
};

struct RunResult {
    int exit_status = -1;      // -1 when the process did not exit normally
    int signal = 0;            // the signal that ended it, if any
    bool timed_out = false;
    std::string out;           // standard output bytes
    std::string err;           // standard error bytes
    bool iter_exists = false;  // ITER.dat present in the working directory after the run
    std::string iter;          // its bytes
    std::string dir;           // the working directory the run had (removed afterwards)
};

RunResult run_in_process(const RunOptions& options);
RunResult run_executable(const std::vector<std::string>& command, const RunOptions& options);

// Path of the generated message file and of the built program.
std::string message_file_path();
std::string newton_executable();

// The bytes every run ends with: LF "Program completed" LF "Press Enter to Continue.".
extern const std::string PAUSE_BYTES;

}  // namespace harness
