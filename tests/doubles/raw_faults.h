// Fault injection beneath the Linux platform layer, through its raw call
// table (posix_calls.h, Linux only), for the platform layer's own tests.
//
// A RawFaultInjector replaces every entry of platform::raw_calls with a
// counting wrapper; a RawFault makes the nth call of one kind fail (once, or
// from then on) with a chosen errno, or makes a read or write take only part
// of its bytes.  The destructor puts the original calls back.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <initializer_list>

#include "faults.h"
#include "posix_calls.h"

namespace doubles {

using Raw = platform::PosixCallId;
inline const char* raw_name(Raw call) { return platform::posix_call_name(call); }

// errno after the failure; `part`: a read or write that passes on at most
// that many bytes and succeeds.
using RawFault = FaultOf<Raw, int, EIO>;

class RawFaultInjector {
public:
    RawFaultInjector();
    explicit RawFaultInjector(std::initializer_list<RawFault> faults);
    ~RawFaultInjector();
    RawFaultInjector(const RawFaultInjector&) = delete;
    RawFaultInjector& operator=(const RawFaultInjector&) = delete;

    void add(const RawFault& fault);
    // Calls of that kind made since the injector was installed.
    int calls(Raw call) const;
};

}  // namespace doubles
