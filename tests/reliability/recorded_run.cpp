/*
 * Runs the program in a forked child with fault and write-recording layers installed, then reads
 * back what happened. The parent makes a temporary notes file and hands the harness a setup
 * callback; in the child, install_notes builds the raw fault injector, an optional console input
 * feed, the fault injector, the write recorder and a replacement for ExitProcess. When the program
 * exits, leave_notes writes the status, traced calls, writes and raw call counts as tagged text
 * lines ending in "E". The parent parses that text into a RecordedRun, whose logged flag is set
 * only when the end marker arrived, and deletes the file.
 */
#include "recorded_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "platform/platform.h"
#include "run/run.h"

namespace reliability {
namespace {

using doubles::Call;
using doubles::Fault;

// ---------------------------------------------------------------------------
// Child side.  Everything here runs only in the forked child, and lives until
// the program ends the process.

struct ChildNotes {
    std::string log_path;
    // Taken from the unlayered GetStdHandle; target_of compares write handles against it to tell
    // console writes from file writes.
    platform::HANDLE standard_output = nullptr;
    doubles::StdinFeed* console = nullptr;
    doubles::RawFaultInjector* raw = nullptr;
    doubles::FaultInjector* injector = nullptr;
    doubles::WriteRecorder* recorder = nullptr;
    doubles::Layer* exit = nullptr;
};
// Global because leave_notes receives only the exit status; it is null until install_notes runs,
// and target_of and leave_notes dereference it.
ChildNotes* notes = nullptr;

// Null and invalid handles count as none; every other handle that is not the saved standard output
// counts as a file.
Target target_of(platform::HANDLE handle) {
    if (handle == nullptr || handle == platform::INVALID_HANDLE_VALUE) return Target::none;
    return handle == notes->standard_output ? Target::console : Target::file;
}

// Each byte becomes two lowercase digits, high nibble first, so "\r\n" becomes "0d0a" and written
// bytes cannot break the blank- and line-separated notes.
void append_hex(std::string& out, const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
}

// Appends a tag and numbers separated by blanks.
void append_fields(std::string& out, char tag, std::initializer_list<long long> numbers) {
    out += tag;
    for (long long number : numbers) {
        out += ' ';
        out += std::to_string(number);
    }
}

// The program's last act: hand the notes over, then let the original exit run.
void leave_notes(platform::UINT status) {
    std::string text;
    append_fields(text, 'X', {status});
    text += '\n';
    for (const doubles::TracedCall& call : notes->injector->trace()) {
        append_fields(text, 'C', {static_cast<int>(call.call), call.line});
        text += '\n';
    }
    for (const doubles::WriteRecord& write : notes->recorder->writes()) {
        append_fields(text, 'W', {});
        text += ' ';
        // The Target value itself is written as one character and cast back the same way in
        // parse_notes.
        text += static_cast<char>(target_of(write.handle));
        // The blank tag only separates fields; the doubled blank is skipped by stream extraction
        // when parsed.
        append_fields(text, ' ', {static_cast<long long>(write.written.size()), write.ok ? 1 : 0});
        text += ' ';
        append_hex(text, write.intended);
        text += '\n';
    }
    for (int kind = 0; kind < static_cast<int>(doubles::Raw::count); ++kind) {
        append_fields(text, 'R', {kind, notes->raw->calls(static_cast<doubles::Raw>(kind))});
        text += '\n';
    }
    text += "E\n";
    // There is no O_CREAT, so this relies on the file run_recorded made with mkstemp; if open
    // fails nothing is written and the parent sees logged false.
    const int fd = ::open(notes->log_path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return;
    std::size_t done = 0;
    // Retries partial writes and stops on an error or zero count rather than looping.
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
    }
    ::close(fd);
}

void install_notes(const std::string& log_path, const std::vector<Fault>& faults, bool console_input,
                   const std::string& input, const std::vector<doubles::RawFault>& raw_faults) {
    // These objects are never deleted, so they outlive every call the program makes until the
    // process ends.
    notes = new ChildNotes{};
    notes->log_path = log_path;
    notes->raw = new doubles::RawFaultInjector();
    for (const doubles::RawFault& fault : raw_faults) notes->raw->add(fault);
    // Calls the original, so the saved handle is the one beneath any layers.
    notes->standard_output = platform::system_calls.GetStdHandle.original(platform::STD_OUTPUT_HANDLE);
    // A console beneath the injector, so that the injector's faults still apply to it.
    if (console_input) notes->console = new doubles::StdinFeed(doubles::Feed{.bytes = input, .kind = doubles::InputKind::console});
    notes->injector = new doubles::FaultInjector();
    for (const Fault& fault : faults) notes->injector->add(fault);
    notes->recorder = new doubles::WriteRecorder(doubles::WriteScript{.pass_through = true});
    notes->exit = new doubles::Layer();
    notes->exit->replace(&platform::SystemCallTable::ExitProcess, &leave_notes);
}

// ---------------------------------------------------------------------------
// Parent side.

std::string from_hex(const std::string& hex) {
    std::string bytes;
    // Turns each digit pair back into a byte; an odd trailing digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Lines are read independently and unknown tags are ignored.
void parse_notes(const std::string& text, RecordedRun& run) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        char tag = 0;
        fields >> tag;
        if (tag == 'X') {
            fields >> run.exit_code;
        } else if (tag == 'C') {
            int kind = 0;
            doubles::TracedCall call{};
            fields >> kind >> call.line;
            call.call = static_cast<Call>(kind);
            run.calls.push_back(call);
        } else if (tag == 'W') {
            char target = 0;
            int ok = 0;
            std::string hex;
            WriteRecord write{};
            fields >> target >> write.delivered >> ok;
            // The rest of the line is the hex; it is empty for an empty write.
            std::getline(fields >> std::ws, hex);
            write.target = static_cast<Target>(target);
            write.ok = ok != 0;
            write.intended = from_hex(hex);
            run.writes.push_back(write);
        } else if (tag == 'R') {
            std::size_t kind = 0;
            int count = 0;
            fields >> kind >> count;
            // Kinds outside the array are dropped rather than growing it.
            if (kind < run.raw_calls.size()) run.raw_calls[kind] = count;
        } else if (tag == 'E') {
            run.logged = true;
        }
    }
}

}  // namespace

int RecordedRun::count(doubles::Call kind) const {
    int n = 0;
    for (const doubles::TracedCall& call : calls) n += call.call == kind ? 1 : 0;
    return n;
}

// Writes with target none are kept here along with console writes.
std::vector<std::string> RecordedRun::console_writes() const {
    std::vector<std::string> out;
    for (const WriteRecord& write : writes)
        if (write.target != Target::file) out.push_back(write.intended);
    return out;
}

std::vector<WriteRecord> RecordedRun::file_writes() const {
    std::vector<WriteRecord> out;
    for (const WriteRecord& write : writes)
        if (write.target == Target::file) out.push_back(write);
    return out;
}

RecordedRun run_recorded(harness::RunOptions options, const std::vector<doubles::Fault>& faults, bool console_input,
                         const std::vector<doubles::RawFault>& raw_faults) {
    namespace fs = std::filesystem;
    // mkstemp replaces the Xs in place through the string's writable buffer.
    std::string log_path = (fs::temp_directory_path() / "newton-notes-XXXXXX").string();
    const int fd = ::mkstemp(log_path.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);

    // The lambda holds its own copies, since it runs in the child after the fork.
    options.setup = [log_path, faults, console_input, input = options.input, raw_faults] {
        install_notes(log_path, faults, console_input, input, raw_faults);
    };
    RecordedRun run;
    run.result = harness::run_in_process(options);
    std::ifstream in(log_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // If the child never reached leave_notes the file is empty and run keeps its defaults, with
    // logged false.
    parse_notes(text.str(), run);
    std::error_code ignored;
    // A failed removal is ignored so the run's result is still returned.
    fs::remove(log_path, ignored);
    return run;
}

}  // namespace reliability
