/*
 * Injects faults into raw POSIX calls. Every call in NEWTON_POSIX_CALLS goes through a faulty_
 * wrapper that counts it in one file-scope FaultCountdown and either sets errno and fails or calls
 * the original. read and write instead go through partial_or_failed, which can also cut the byte
 * count. Wrappers call the original, not the entry in force before, so they do not stack over
 * another raw double. The destructor puts every raw entry back with restore_raw_calls.
 */
#include "raw_faults.h"

#include <algorithm>

namespace doubles {
namespace {

using platform::raw_calls;

// Counts and faults are emptied by each constructor and destructor, so counts start at zero when
// an injector is made.
FaultCountdown<RawFault> state;

const RawFault* hit(Raw call) { return state.hit(call); }

// Every call fails by setting errno and returning the result that reports
// its failure, and otherwise passes on to the original.
#define NEWTON_RAW_FAULTY(kind, type, name, params, args, failed) \
    [[maybe_unused]] type faulty_##name params {                  \
        if (const RawFault* fault = hit(Raw::name)) {             \
            errno = fault->error;                                 \
            return failed;                                        \
        }                                                         \
        return raw_calls.name.original args;                      \
    }
NEWTON_POSIX_CALLS(NEWTON_RAW_FAULTY)
#undef NEWTON_RAW_FAULTY

// A read or write that takes only part of its bytes still succeeds.
template <typename Buffer>
ssize_t partial_or_failed(Raw call, ssize_t (*original)(int, Buffer, size_t), int fd, Buffer buffer, size_t count) {
    const RawFault* fault = hit(call);
    if (fault == nullptr) return original(fd, buffer, count);
    if (fault->part < 0) {
        errno = fault->error;
        return -1;
    }
    // A partial fault leaves errno alone: asked for 100 bytes with part 10, the original gets 10
    // and its result is returned as is.
    return original(fd, buffer, std::min(count, static_cast<size_t>(fault->part)));
}

ssize_t partial_read(int fd, void* buffer, size_t count) {
    return partial_or_failed(Raw::read, raw_calls.read.original, fd, buffer, count);
}

ssize_t partial_write(int fd, const void* buffer, size_t count) {
    return partial_or_failed(Raw::write, raw_calls.write.original, fd, buffer, count);
}

}  // namespace

RawFaultInjector::RawFaultInjector() {
    state = {};
#define NEWTON_RAW_INSTALL(kind, type, name, params, args, failed) raw_calls.name.current = faulty_##name;
    NEWTON_POSIX_CALLS(NEWTON_RAW_INSTALL)
#undef NEWTON_RAW_INSTALL
    raw_calls.read.current = partial_read;
    raw_calls.write.current = partial_write;
}

// Delegating first installs the wrappers, then adds the faults.
RawFaultInjector::RawFaultInjector(std::initializer_list<RawFault> faults) : RawFaultInjector() {
    for (const RawFault& fault : faults) add(fault);
}

RawFaultInjector::~RawFaultInjector() {
    platform::restore_raw_calls();
    state = {};
}

void RawFaultInjector::add(const RawFault& fault) { state.add(fault); }

int RawFaultInjector::calls(Raw call) const { return state.calls(call); }

}  // namespace doubles
