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

using faults::Call;
using platform::system_calls;
using platform::SystemCallTable;

// ---------------------------------------------------------------------------
// Child side.  Everything here runs only in the forked child.

struct ChildNotes {
    std::string log_path;
    faults::FaultInjector* injector = nullptr;
    platform::HANDLE standard_output = nullptr;
    std::vector<CallRecord> calls;
    std::vector<WriteRecord> writes;
};
ChildNotes* notes = nullptr;

void note(Call kind) { notes->calls.push_back({kind, newton::source_location.line}); }

template <typename Entry>
struct EntrySignature;
template <typename Signature>
struct EntrySignature<platform::SystemCall<Signature>> {
    using type = Signature;
};

// A pass-through above the injector's entry that notes the call first.
template <auto Entry, Call Kind, typename Signature = typename EntrySignature<
                                     std::remove_reference_t<decltype(system_calls.*Entry)>>::type>
struct Tap;
template <auto Entry, Call Kind, typename Result, typename... Args>
struct Tap<Entry, Kind, Result(Args...)> {
    static inline Result (*below)(Args...) = nullptr;
    static Result call(Args... args) {
        // Asking for the last error is part of the call before it, not a call of its own.
        if constexpr (Kind != Call::GetLastError) note(Kind);
        return below(args...);
    }
    static void install() {
        below = (system_calls.*Entry).current;
        (system_calls.*Entry).current = &call;
    }
};

Target target_of(platform::HANDLE handle) {
    if (handle == nullptr || handle == platform::INVALID_HANDLE_VALUE) return Target::none;
    return handle == notes->standard_output ? Target::console : Target::file;
}

platform::BOOL (*write_below)(platform::HANDLE, const void*, platform::DWORD, platform::DWORD*, void*) = nullptr;

platform::BOOL noted_write(platform::HANDLE handle, const void* buffer, platform::DWORD count,
                           platform::DWORD* written, void* overlapped) {
    note(Call::WriteFile);
    platform::DWORD done = 0;
    const platform::BOOL ok = write_below(handle, buffer, count, &done, overlapped);
    *written = done;
    notes->writes.push_back({target_of(handle), std::string(static_cast<const char*>(buffer), count), done, ok != 0});
    return ok;
}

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
    for (const CallRecord& call : notes->calls) {
        append_fields(text, 'C', {static_cast<int>(call.kind), call.line});
        text += '\n';
    }
    for (Call call : notes->injector->trace()) {
        append_fields(text, 'T', {static_cast<int>(call)});
        text += '\n';
    }
    for (const WriteRecord& write : notes->writes) {
        append_fields(text, 'W', {});
        text += ' ';
        text += static_cast<char>(write.target);
        append_fields(text, ' ', {write.delivered, write.ok ? 1 : 0});
        text += ' ';
        append_hex(text, write.intended);
        text += '\n';
    }
    text += "E\n";
    const int fd = ::open(notes->log_path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
    }
    ::close(fd);
}

// A console over the redirected input, placed beneath the injector so that
// the injector's faults still apply to it.
platform::HANDLE console_input_handle = nullptr;
platform::DWORD (*real_file_type)(platform::HANDLE) = nullptr;

platform::DWORD console_file_type(platform::HANDLE file) {
    return file == console_input_handle ? platform::FILE_TYPE_CHAR : real_file_type(file);
}

platform::BOOL console_read(platform::HANDLE console, void* buffer, platform::DWORD to_read, platform::DWORD* read,
                            void*) {
    *read = 0;
    if (console != console_input_handle) return 0;
    auto* bytes = static_cast<char*>(buffer);
    while (*read < to_read) {
        char c = 0;
        if (::read(0, &c, 1) != 1) break;
        bytes[(*read)++] = c;
        if (c == '\n') break;
    }
    return 1;
}

void emulate_console_input() {
    console_input_handle = system_calls.GetStdHandle.original(platform::STD_INPUT_HANDLE);
    real_file_type = system_calls.GetFileType.original;
    system_calls.GetFileType.original = &console_file_type;
    system_calls.GetFileType.current = &console_file_type;
    system_calls.ReadConsoleA.original = &console_read;
    system_calls.ReadConsoleA.current = &console_read;
}

void install_notes(const std::string& log_path, const std::vector<faults::Fault>& faults, bool console_input) {
    if (console_input) emulate_console_input();
    notes = new ChildNotes{};
    notes->log_path = log_path;
    notes->standard_output = system_calls.GetStdHandle.original(platform::STD_OUTPUT_HANDLE);
    // Lives until the process ends: the program never returns from start_run.
    notes->injector = new faults::FaultInjector();
    for (const faults::Fault& fault : faults) notes->injector->add(fault);

#define NEWTON_TAP_returns(name) Tap<&SystemCallTable::name, Call::name>::install();
#define NEWTON_TAP_ends_process(name)
#define NEWTON_TAP(kind, type, name, params, args, failed) NEWTON_TAP_##kind(name)
    NEWTON_SYSTEM_CALLS(NEWTON_TAP)
#undef NEWTON_TAP
#undef NEWTON_TAP_returns
#undef NEWTON_TAP_ends_process
    // Writes are noted with their bytes instead, right above the injector.
    write_below = Tap<&SystemCallTable::WriteFile, Call::WriteFile>::below;
    system_calls.WriteFile.current = &noted_write;
    system_calls.ExitProcess.current = &leave_notes;
}

// ---------------------------------------------------------------------------
// Parent side.

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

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
            CallRecord call{};
            fields >> kind >> call.line;
            call.kind = static_cast<Call>(kind);
            run.calls.push_back(call);
        } else if (tag == 'T') {
            int kind = 0;
            fields >> kind;
            run.trace.push_back(static_cast<Call>(kind));
        } else if (tag == 'W') {
            char target = 0;
            int ok = 0;
            std::string hex;
            WriteRecord write{};
            fields >> target >> write.delivered >> ok;
            std::getline(fields >> std::ws, hex);
            write.target = static_cast<Target>(target);
            write.ok = ok != 0;
            write.intended = from_hex(hex);
            run.writes.push_back(write);
        } else if (tag == 'E') {
            run.logged = true;
        }
    }
}

}  // namespace

int RecordedRun::count(faults::Call kind) const {
    int n = 0;
    for (const CallRecord& call : calls) n += call.kind == kind ? 1 : 0;
    return n;
}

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

RecordedRun run_recorded(harness::RunOptions options, const std::vector<faults::Fault>& faults, bool console_input) {
    namespace fs = std::filesystem;
    std::string log_path = (fs::temp_directory_path() / "newton-notes-XXXXXX").string();
    const int fd = ::mkstemp(log_path.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);

    options.setup = [log_path, faults, console_input] { install_notes(log_path, faults, console_input); };
    RecordedRun run;
    run.result = harness::run_in_process(options);
    std::ifstream in(log_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    parse_notes(text.str(), run);
    std::error_code ignored;
    fs::remove(log_path, ignored);
    return run;
}

}  // namespace reliability
