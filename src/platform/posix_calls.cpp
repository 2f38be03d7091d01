// The raw call table of the Linux layer, built from the list of raw calls
// over the C library's own functions.
#include "posix_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

// Each original passes its arguments straight on; open takes its mode as a
// fixed parameter rather than the C library's variadic one.
#define NEWTON_POSIX_ORIGINAL(kind, type, name, params, args, failed) \
    type original_##name params { return ::name args; }
NEWTON_POSIX_CALLS(NEWTON_POSIX_ORIGINAL)
#undef NEWTON_POSIX_ORIGINAL

constexpr PosixCallTable original_raw_calls = {
#define NEWTON_POSIX_ORIGINAL_ENTRY(kind, type, name, params, args, failed) {original_##name, original_##name},
    NEWTON_POSIX_CALLS(NEWTON_POSIX_ORIGINAL_ENTRY)
#undef NEWTON_POSIX_ORIGINAL_ENTRY
};

constexpr const char* POSIX_CALL_NAMES[] = {
#define NEWTON_POSIX_CALL_NAME(kind, type, name, params, args, failed) #name,
    NEWTON_POSIX_CALLS(NEWTON_POSIX_CALL_NAME)
#undef NEWTON_POSIX_CALL_NAME
};

}  // namespace

PosixCallTable raw_calls = original_raw_calls;

void restore_raw_calls() { raw_calls = original_raw_calls; }

const char* posix_call_name(PosixCallId id) { return POSIX_CALL_NAMES[static_cast<int>(id)]; }

}  // namespace platform
