// The call table, built from the list of calls over the system's own functions.
#include "platform/platform.h"

#include "call_table.h"

namespace platform {
namespace {

#define NEWTON_CALL_ORIGINAL(name) native::name
constexpr OriginalCalls<SystemCallTable, SystemCallId> originals{{NEWTON_SYSTEM_CALLS(NEWTON_CALL_ORIGINAL_ENTRY)},
                                                                 {NEWTON_SYSTEM_CALLS(NEWTON_CALL_NAME)}};
#undef NEWTON_CALL_ORIGINAL

}  // namespace

SystemCallTable system_calls = originals.calls;

void restore_system_calls() { originals.restore(system_calls); }

const char* system_call_name(SystemCallId id) { return originals.name(id); }

}  // namespace platform
