// Fault injection over the platform layer's call table, for tests.
//
// A FaultInjector replaces every entry of platform::system_calls with a
// counting wrapper; a Fault makes the nth call of one kind fail (once, or from
// then on) with a chosen GetLastError code, or makes a WriteFile short.  The
// destructor puts the original calls back.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/platform.h"

namespace faults {

// The calls by their names in the platform's list.
using Call = platform::SystemCallId;
inline const char* call_name(Call call) { return platform::system_call_name(call); }

struct Fault {
    Call call;
    int nth = 1;                 // 1-based number of the call of that kind that fails
    bool persistent = false;     // fail that call and every later one of the kind
    platform::DWORD error = platform::ERROR_GEN_FAILURE;  // GetLastError after the failure
    int short_write = -1;        // WriteFile: >= 0 writes only that many bytes and succeeds
};

class FaultInjector {
public:
    FaultInjector();
    explicit FaultInjector(std::initializer_list<Fault> faults);
    ~FaultInjector();
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    void add(const Fault& fault);
    // Calls of that kind made since the injector was installed.
    int calls(Call call) const;
    // Every call made, in order.
    const std::vector<Call>& trace() const;
};

}  // namespace faults
