/*
 * Holds the program under test and turns each end-to-end case into a command line and a PATH for
 * it. main fills the shared Target from --target, --message-file and the words after "--" before
 * any test runs. This order matters because the PATH directories copy target().message_file when
 * first used. command_for wraps the command in sh for a redirect or in bash for the surroundings.
 * set_path spells the directories for the host, or for Wine as Z: paths passed through WINEPATH.
 */
#include "e2e/target.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "support/scratch.h"

namespace e2e {

namespace {

namespace fs = std::filesystem;

// The only writable Target: main fills it, and everything else reads it through target().
Target& the_target() {
    static Target target;
    return target;
}

// The directories that PATH names, made once per test process: one holds a
// copy of the target's message file, the other nothing.
class PathDirectories {
public:
    // Built on the first call to path_directories(), so after main has set the message file.
    // "fifo" holds a FIFO named QRTMS.EER and "empty" holds nothing.
    PathDirectories() : root_("newton-e2e-path") {
        fs::create_directory(messages());
        fs::create_directory(empty());
        fs::create_directory(fifo());
        fs::copy_file(target().message_file, messages() / "QRTMS.EER");
        ::mkfifo((fifo() / "QRTMS.EER").c_str(), 0644);
    }

    fs::path messages() const { return root_.path() / "messages"; }
    fs::path empty() const { return root_.path() / "empty"; }
    fs::path fifo() const { return root_.path() / "fifo"; }

private:
    harness::TemporaryDirectory root_;
};

const PathDirectories& path_directories() {
    // A function-local static: made once, on first use, and shared by every later case.
    static const PathDirectories directories;
    return directories;
}

// A host directory as the program names it: Wine shows the host's root
// directory as drive Z:.
std::string spelled(const fs::path& dir) {
    // Under Wine, /tmp/d/messages becomes Z:\tmp\d\messages; on Linux the path is returned
    // unchanged.
    std::string text = dir.string();
    if (!target().under_wine) return text;
    for (char& c : text)
        if (c == '/') c = '\\';
    return "Z:" + text;
}

// The shell script that sets up the case's surroundings and runs "$@".
const char* surroundings_script(Surroundings surroundings) {
    switch (surroundings) {
        // A null result tells command_for to add no shell at all.
        case Surroundings::plain: return nullptr;
        case Surroundings::file_size_limit: return "ulimit -f 4; exec \"$@\"";
        case Surroundings::file_size_limit_high_descriptors_output_in_a_pipe:
            // Descriptors 3 to 70 are opened on /dev/null. The limit is set only in the subshell,
            // so `cat` writes the output without it. pipefail makes a failing status of the
            // program the pipeline's status.
            return "set -o pipefail; for i in $(seq 3 70); do eval \"exec $i</dev/null\"; done; "
                   "(ulimit -f 4; exec \"$@\") | cat";
        // The shell creates the directory, enters it and removes it from inside, so the program
        // starts in a directory that no longer exists.
        case Surroundings::deleted_working_directory: return "mkdir gone && cd gone && rmdir ../gone && exec \"$@\"";
        // A first run with input and output on /dev/null creates ITER.dat under umask 0222. The
        // second run then meets that file without write permission.
        case Surroundings::umask_without_write: return "umask 0222; \"$@\" </dev/null >/dev/null; exec \"$@\"";
        case Surroundings::unprivileged:
            return ::geteuid() == 0 ? "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"" : "exec \"$@\"";
    }
    return nullptr;
}

}  // namespace

const Target& target() { return the_target(); }

std::vector<std::string> command_for(const Case& c) {
    std::vector<std::string> command;
    switch (c.redirect) {
        case Redirect::none: break;
        // "sh" fills $0, so "$@" expands to exactly the target's command and the case's arguments
        // appended below.
        case Redirect::output_into_results: command = {"/bin/sh", "-c", "exec \"$@\" >ITER.dat", "sh"}; break;
        case Redirect::input_from_results: command = {"/bin/sh", "-c", "exec \"$@\" <ITER.dat", "sh"}; break;
    }
    if (const char* script = surroundings_script(c.surroundings)) {
        // Each case has either a redirect or surroundings, never both. The bash wrapper replaces
        // the command rather than wrapping the sh one.
        assert(command.empty());
        command = {"/bin/bash", "-c", script, "bash"};
    }
    command.insert(command.end(), target().command.begin(), target().command.end());
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    return command;
}

void set_path(harness::RunOptions& options, Path path) {
    const std::string separator = target().under_wine ? ";" : ":";
    const std::string trailing = target().under_wine ? "\\" : "/";
    std::string value;
    switch (path) {
        case Path::unset: break;
        case Path::message_directory:
            // Gives the empty directory, an empty piece between two separators, then the message
            // directory: for example "/e::/m" on Linux.
            value = spelled(path_directories().empty()) + separator + separator +
                    spelled(path_directories().messages());
            break;
        case Path::message_directory_with_trailing_separator:
            value = spelled(path_directories().messages()) + trailing;
            break;
        case Path::directory_without_message_file: value = spelled(path_directories().empty()); break;
        case Path::fifo_directory_then_message_directory:
            value = spelled(path_directories().fifo()) + separator + spelled(path_directories().messages());
            break;
    }
    if (!target().under_wine) {
        // On Linux the value becomes PATH itself, so Path::unset gives an empty PATH.
        options.path = value;
        return;
    }
    // Wine never shows the host's PATH to newton.exe: it puts WINEPATH in
    // front of its own, and the runner itself needs the host's PATH.
    const char* host = std::getenv("PATH");
    // If the host has no PATH, a minimal one is used so the runner can still find its tools.
    options.path = host != nullptr ? host : "/usr/bin:/bin";
    if (!value.empty()) options.environment.push_back("WINEPATH=" + value);
}

}  // namespace e2e

int main(int argc, char** argv) {
    // Runs first so that gtest removes its own flags, and only this program's arguments remain to
    // be parsed.
    testing::InitGoogleTest(&argc, argv);
    e2e::Target& target = e2e::the_target();
    int i = 1;
    for (; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument.rfind("--target=", 0) == 0) {
            // 9 and 15 are the lengths of the "--target=" and "--message-file=" prefixes.
            target.name = argument.substr(9);
        } else if (argument.rfind("--message-file=", 0) == 0) {
            target.message_file = argument.substr(15);
        } else {
            std::cerr << "unknown argument: " << argument << "\n";
            return 2;
        }
    }
    // Every word after "--" is taken unchanged as the command that runs the program.
    for (; i < argc; ++i) target.command.push_back(argv[i]);
    if (target.name != "linux" && target.name != "windows") {
        std::cerr << "--target is linux or windows\n";
        return 2;
    }
    target.under_wine = target.name == "windows";
    if (target.under_wine && target.command.empty()) {
        std::cerr << "--target=windows needs the command that runs newton.exe after --\n";
        return 2;
    }
    // Without an explicit command or message file, the harness's built program and its message
    // file are used.
    if (target.command.empty()) target.command = {harness::newton_executable()};
    if (target.message_file.empty()) target.message_file = harness::message_file_path();
    return RUN_ALL_TESTS();
}
