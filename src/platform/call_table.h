// How an overridable call table is built from its list of calls: the system
// call list of platform.h and the raw call list of posix_calls.h alike.
//
// A file that builds a table defines NEWTON_CALL_ORIGINAL(name), the
// function the list's `name` starts as, then hands the list its two entry
// makers:
//
//   constexpr OriginalCalls<Table, Id> originals{{LIST(NEWTON_CALL_ORIGINAL_ENTRY)},
//                                               {LIST(NEWTON_CALL_NAME)}};
//   Table table = originals.calls;
//
// Addresses of functions are constants, so a table is complete before any
// code runs.
#pragma once

#include <cassert>

#define NEWTON_CALL_ORIGINAL_ENTRY(kind, type, name, params, args, failed) \
    {NEWTON_CALL_ORIGINAL(name), NEWTON_CALL_ORIGINAL(name)},
#define NEWTON_CALL_NAME(kind, type, name, params, args, failed) #name,

namespace platform {

// A table's originals and the names of its calls, in list order.
template <typename Table, typename Id>
struct OriginalCalls {
    Table calls;
    const char* names[static_cast<int>(Id::count)];

    // Puts every entry of `table` back to its original.
    void restore(Table& table) const { table = calls; }

    const char* name(Id id) const {
        assert(static_cast<int>(id) >= 0 && id < Id::count);
        return names[static_cast<int>(id)];
    }
};

}  // namespace platform
