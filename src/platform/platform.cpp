// The call table, built from the list of calls over the system's own functions.
#include "platform/platform.h"

namespace platform {
namespace {

// Addresses of functions are constants, so the table is complete before any
// code runs.
constexpr SystemCallTable original_system_calls = {
#define NEWTON_ORIGINAL_ENTRY(kind, type, name, params, args, failed) {native::name, native::name},
    NEWTON_SYSTEM_CALLS(NEWTON_ORIGINAL_ENTRY)
#undef NEWTON_ORIGINAL_ENTRY
};

constexpr const char* SYSTEM_CALL_NAMES[] = {
#define NEWTON_SYSTEM_CALL_NAME(kind, type, name, params, args, failed) #name,
    NEWTON_SYSTEM_CALLS(NEWTON_SYSTEM_CALL_NAME)
#undef NEWTON_SYSTEM_CALL_NAME
};

}  // namespace

SystemCallTable system_calls = original_system_calls;

void restore_system_calls() { system_calls = original_system_calls; }

const char* system_call_name(SystemCallId id) { return SYSTEM_CALL_NAMES[static_cast<int>(id)]; }

}  // namespace platform
