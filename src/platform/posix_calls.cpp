// The raw call table of the Linux layer, built from the list of raw calls
// over the C library's own functions.
#include "posix_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "call_table.h"

namespace platform {
namespace {

// Each original passes its arguments straight on; open takes its mode as a
// fixed parameter rather than the C library's variadic one.
#define NEWTON_POSIX_ORIGINAL(kind, type, name, params, args, failed) \
    type original_##name params { return ::name args; }
NEWTON_POSIX_CALLS(NEWTON_POSIX_ORIGINAL)
#undef NEWTON_POSIX_ORIGINAL

#define NEWTON_CALL_ORIGINAL(name) original_##name
constexpr OriginalCalls<PosixCallTable, PosixCallId> originals{{NEWTON_POSIX_CALLS(NEWTON_CALL_ORIGINAL_ENTRY)},
                                                               {NEWTON_POSIX_CALLS(NEWTON_CALL_NAME)}};
#undef NEWTON_CALL_ORIGINAL

}  // namespace

PosixCallTable raw_calls = originals.calls;

void restore_raw_calls() { originals.restore(raw_calls); }

const char* posix_call_name(PosixCallId id) { return originals.name(id); }

}  // namespace platform
