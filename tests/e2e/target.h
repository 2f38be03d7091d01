// The program the end-to-end tests run, named on the test executable's
// command line after the GoogleTest flags:
//
//   e2e_cases_test [--target=linux|windows] [--message-file=FILE] [-- COMMAND...]
//
// COMMAND is the program, or a runner followed by its arguments and the
// program (scripts/wine.sh run PREFIX newton.exe), named by absolute paths:
// every run starts in a directory of its own.  Without it the tests run this
// build's Linux program with its message file.
#pragma once

#include <string>
#include <vector>

#include "e2e/cases.h"
#include "support/run_harness.h"

namespace e2e {

struct Target {
    std::string name = "linux";
    std::vector<std::string> command;
    std::string message_file;  // the QRTMS.EER built with the program
    bool under_wine = false;   // newton.exe run by Wine
};

const Target& target();

// The command that runs a case: the target's, with the case's arguments,
// through the shell when the case redirects a standard stream to ITER.dat.
std::vector<std::string> command_for(const Case& c);

// Sets the run's PATH for the target.  The directories named are the same
// for both; only their spelling and the way they reach the program differ.
void set_path(harness::RunOptions& options, Path path);

}  // namespace e2e
