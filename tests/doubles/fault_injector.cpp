#include <algorithm>
#include <cassert>

#include "doubles.h"
#include "layer.h"
#include "run/internal.h"

namespace doubles {
namespace {

using namespace platform;

struct InjectorState {
    Layer layer;
    FaultCountdown<Fault> countdown;
    std::vector<TracedCall> trace;
    // GetLastError reports the injected error until a call passes the injector.
    std::optional<DWORD> error;
};
InjectorState* state = nullptr;

// Counts and traces the call and returns the fault it hits, if any.
const Fault* hit(Call call) {
    state->trace.push_back({call, newton::source_location.line});
    const Fault* fault = state->countdown.hit(call);
    if (fault != nullptr) state->error = fault->error;
    else state->error.reset();
    return fault;
}

// Every call but the special ones below fails by returning the result that
// reports its failure, and otherwise is handed down.
#define NEWTON_FAULTY_returns(type, name, params, args, failed) \
    [[maybe_unused]] type faulty_##name params {                 \
        if (hit(Call::name) != nullptr) return failed;           \
        return state->layer.below().name.current args;           \
    }
#define NEWTON_FAULTY_ends_process(type, name, params, args, failed)
#define NEWTON_FAULTY(kind, type, name, params, args, failed) NEWTON_FAULTY_##kind(type, name, params, args, failed)
NEWTON_SYSTEM_CALLS(NEWTON_FAULTY)
#undef NEWTON_FAULTY
#undef NEWTON_FAULTY_returns
#undef NEWTON_FAULTY_ends_process

BOOL short_or_failed_write(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void* overlapped) {
    const Fault* fault = hit(Call::WriteFile);
    if (fault == nullptr) return state->layer.below().WriteFile.current(file, buffer, to_write, written, overlapped);
    if (fault->part < 0) {
        *written = 0;
        return 0;
    }
    // A short write succeeds with fewer bytes than asked.
    state->error.reset();
    const DWORD part = std::min<DWORD>(to_write, static_cast<DWORD>(fault->part));
    return state->layer.below().WriteFile.current(file, buffer, part, written, overlapped);
}

BOOL failed_close_releases(HANDLE object) {
    // The handle is released even when the close is reported as failed, so
    // that no descriptor or lock outlives the test.
    if (hit(Call::CloseHandle) != nullptr) {
        const DWORD error = *state->error;
        state->layer.below().CloseHandle.current(object);
        state->error = error;
        return 0;
    }
    return state->layer.below().CloseHandle.current(object);
}

// GetLastError itself is never failed nor traced: it reports the injected error.
DWORD injected_last_error() { return state->error ? *state->error : state->layer.below().GetLastError.current(); }

}  // namespace

FaultInjector::FaultInjector(std::initializer_list<Fault> faults) {
    assert(state == nullptr);
    state = new InjectorState{};
    for (const Fault& fault : faults) state->countdown.add(fault);
#define NEWTON_INSTALL_returns(name) state->layer.replace(&SystemCallTable::name, &faulty_##name);
#define NEWTON_INSTALL_ends_process(name)
#define NEWTON_INSTALL(kind, type, name, params, args, failed) NEWTON_INSTALL_##kind(name)
    NEWTON_SYSTEM_CALLS(NEWTON_INSTALL)
#undef NEWTON_INSTALL
#undef NEWTON_INSTALL_returns
#undef NEWTON_INSTALL_ends_process
    state->layer.replace(&SystemCallTable::WriteFile, &short_or_failed_write);
    state->layer.replace(&SystemCallTable::CloseHandle, &failed_close_releases);
    state->layer.replace(&SystemCallTable::GetLastError, &injected_last_error);
}

FaultInjector::~FaultInjector() {
    delete state;
    state = nullptr;
}

void FaultInjector::add(const Fault& fault) { state->countdown.add(fault); }

int FaultInjector::calls(Call call) const { return state->countdown.calls(call); }

const std::vector<TracedCall>& FaultInjector::trace() const { return state->trace; }

}  // namespace doubles
