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

// Every call but the special ones below fails by returning the result that
// reports its failure, and otherwise passes on to the original.
#define NEWTON_FAULTY_returns(type, name, params, args, failed) \
    [[maybe_unused]] type faulty_##name params {                 \
        if (hit(Call::name) != nullptr) return failed;           \
        return system_calls.name.original args;                  \
    }
#define NEWTON_FAULTY_ends_process(type, name, params, args, failed)
#define NEWTON_FAULTY(kind, type, name, params, args, failed) NEWTON_FAULTY_##kind(type, name, params, args, failed)
NEWTON_SYSTEM_CALLS(NEWTON_FAULTY)
#undef NEWTON_FAULTY
#undef NEWTON_FAULTY_returns
#undef NEWTON_FAULTY_ends_process

BOOL short_or_failed_write(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void* overlapped) {
    const Fault* fault = hit(Call::WriteFile);
    if (fault == nullptr) return system_calls.WriteFile.original(file, buffer, to_write, written, overlapped);
    if (fault->short_write < 0) {
        *written = 0;
        return 0;
    }
    // A short write succeeds with fewer bytes than asked.
    state.error_injected = false;
    DWORD part = std::min<DWORD>(to_write, static_cast<DWORD>(fault->short_write));
    return system_calls.WriteFile.original(file, buffer, part, written, overlapped);
}

BOOL failed_close_releases(HANDLE object) {
    // The descriptor is released even when the close is reported as failed,
    // so that no lock outlives the test.
    if (hit(Call::CloseHandle) != nullptr) {
        DWORD error = state.error;
        system_calls.CloseHandle.original(object);
        state.error_injected = true;
        state.error = error;
        return 0;
    }
    return system_calls.CloseHandle.original(object);
}

// GetLastError itself is never failed: it reports the injected error.
DWORD injected_last_error() { return state.error_injected ? state.error : system_calls.GetLastError.original(); }

}  // namespace

FaultInjector::FaultInjector() {
    state = InjectorState{};
#define NEWTON_INSTALL_returns(name) system_calls.name.current = faulty_##name;
#define NEWTON_INSTALL_ends_process(name)
#define NEWTON_INSTALL(kind, type, name, params, args, failed) NEWTON_INSTALL_##kind(name)
    NEWTON_SYSTEM_CALLS(NEWTON_INSTALL)
#undef NEWTON_INSTALL
#undef NEWTON_INSTALL_returns
#undef NEWTON_INSTALL_ends_process
    system_calls.WriteFile.current = short_or_failed_write;
    system_calls.CloseHandle.current = failed_close_releases;
    system_calls.GetLastError.current = injected_last_error;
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
