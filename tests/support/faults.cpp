#include "support/faults.h"

#include <algorithm>
#include <array>

namespace faults {
namespace {

using namespace platform;

struct InjectorState {
    std::vector<Fault> faults;
    std::array<int, static_cast<int>(Call::count)> counts{};
    std::vector<Call> trace;
    bool error_injected = false;  // GetLastError reports `error` until the next call succeeds
    DWORD error = 0;
};

InjectorState state;

// Counts the call and returns the fault it hits, if any.
const Fault* hit(Call call) {
    int number = ++state.counts[static_cast<int>(call)];
    state.trace.push_back(call);
    for (const Fault& fault : state.faults) {
        if (fault.call == call && (number == fault.nth || (fault.persistent && number > fault.nth))) {
            state.error_injected = true;
            state.error = fault.error;
            return &fault;
        }
    }
    state.error_injected = false;
    return nullptr;
}

HANDLE get_std_handle(DWORD which) {
    return hit(Call::GetStdHandle) ? nullptr : system_calls.GetStdHandle.original(which);
}
DWORD get_file_type(HANDLE file) {
    return hit(Call::GetFileType) ? FILE_TYPE_UNKNOWN : system_calls.GetFileType.original(file);
}
BOOL read_console(HANDLE console, void* buffer, DWORD to_read, DWORD* read, void* control) {
    if (hit(Call::ReadConsoleA)) {
        *read = 0;
        return 0;
    }
    return system_calls.ReadConsoleA.original(console, buffer, to_read, read, control);
}
BOOL read_file(HANDLE file, void* buffer, DWORD to_read, DWORD* read, void* overlapped) {
    if (hit(Call::ReadFile)) {
        *read = 0;
        return 0;
    }
    return system_calls.ReadFile.original(file, buffer, to_read, read, overlapped);
}
BOOL write_file(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void* overlapped) {
    const Fault* fault = hit(Call::WriteFile);
    if (fault == nullptr) return system_calls.WriteFile.original(file, buffer, to_write, written, overlapped);
    if (fault->short_write < 0) {
        *written = 0;
        return 0;
    }
    // A short write succeeds with fewer bytes than asked.
    state.error_injected = false;
    DWORD part = std::min<DWORD>(to_write, static_cast<DWORD>(fault->short_write));
    BOOL ok = system_calls.WriteFile.original(file, buffer, part, written, overlapped);
    return ok;
}
HANDLE create_file(const char* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD attributes,
                   HANDLE template_file) {
    if (hit(Call::CreateFileA)) return INVALID_HANDLE_VALUE;
    return system_calls.CreateFileA.original(name, access, share, security, disposition, attributes, template_file);
}
BOOL delete_file(const char* name) { return hit(Call::DeleteFileA) ? 0 : system_calls.DeleteFileA.original(name); }
BOOL close_handle(HANDLE object) {
    // The descriptor is released even when the close is reported as failed,
    // so that no lock outlives the test.
    if (hit(Call::CloseHandle)) {
        DWORD error = state.error;
        system_calls.CloseHandle.original(object);
        state.error_injected = true;
        state.error = error;
        return 0;
    }
    return system_calls.CloseHandle.original(object);
}
DWORD set_file_pointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
    if (hit(Call::SetFilePointer)) return INVALID_SET_FILE_POINTER;
    return system_calls.SetFilePointer.original(file, distance, distance_high, method);
}
BOOL set_end_of_file(HANDLE file) { return hit(Call::SetEndOfFile) ? 0 : system_calls.SetEndOfFile.original(file); }
DWORD get_file_size(HANDLE file, DWORD* size_high) {
    if (hit(Call::GetFileSize)) return INVALID_FILE_SIZE;
    return system_calls.GetFileSize.original(file, size_high);
}
HMODULE get_module_handle(const char* name) {
    return hit(Call::GetModuleHandleA) ? nullptr : system_calls.GetModuleHandleA.original(name);
}
DWORD get_environment_variable(const char* variable, char* buffer, DWORD size) {
    if (hit(Call::GetEnvironmentVariableA)) return 0;
    return system_calls.GetEnvironmentVariableA.original(variable, buffer, size);
}
DWORD get_last_error() { return state.error_injected ? state.error : system_calls.GetLastError.original(); }

}  // namespace

const char* call_name(Call call) {
    static constexpr const char* names[] = {"GetStdHandle", "GetFileType",  "ReadConsoleA",   "ReadFile",
                                            "WriteFile",    "CreateFileA",  "DeleteFileA",    "CloseHandle",
                                            "SetFilePointer", "SetEndOfFile", "GetFileSize", "GetModuleHandleA",
                                            "GetEnvironmentVariableA"};
    return names[static_cast<int>(call)];
}

FaultInjector::FaultInjector() {
    state = InjectorState{};
    system_calls.GetStdHandle.current = get_std_handle;
    system_calls.GetFileType.current = get_file_type;
    system_calls.ReadConsoleA.current = read_console;
    system_calls.ReadFile.current = read_file;
    system_calls.WriteFile.current = write_file;
    system_calls.CreateFileA.current = create_file;
    system_calls.DeleteFileA.current = delete_file;
    system_calls.CloseHandle.current = close_handle;
    system_calls.SetFilePointer.current = set_file_pointer;
    system_calls.SetEndOfFile.current = set_end_of_file;
    system_calls.GetFileSize.current = get_file_size;
    system_calls.GetModuleHandleA.current = get_module_handle;
    system_calls.GetEnvironmentVariableA.current = get_environment_variable;
    system_calls.GetLastError.current = get_last_error;
}

FaultInjector::FaultInjector(std::initializer_list<Fault> faults) : FaultInjector() {
    for (const Fault& fault : faults) add(fault);
}

FaultInjector::~FaultInjector() {
    restore_system_calls();
    state = InjectorState{};
}

void FaultInjector::add(const Fault& fault) { state.faults.push_back(fault); }

int FaultInjector::calls(Call call) const { return state.counts[static_cast<int>(call)]; }

const std::vector<Call>& FaultInjector::trace() const { return state.trace; }

}  // namespace faults
