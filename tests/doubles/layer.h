// How a double sits in the call table: it keeps the entries in force when it
// was made, hands down to them what it does not serve, and puts back the
// ones it replaced when it goes.
#pragma once

#include <cassert>

#include "platform/platform.h"

namespace doubles {

class Layer {
public:
    Layer() : below_(platform::system_calls) {}

    // The entries in force below this double.
    const platform::SystemCallTable& below() const { return below_; }

    // Serve `entry` with `function`; the entry comes back when the double goes.
    template <typename Signature>
    void replace(platform::SystemCall<Signature> platform::SystemCallTable::*entry, Signature* function) {
        (platform::system_calls.*entry).current = function;
    }

    // Put back what `entry` was below the double.  It must still be the
    // double's own: a double made later is gone first.
    template <typename Signature>
    void put_back(platform::SystemCall<Signature> platform::SystemCallTable::*entry, [[maybe_unused]] Signature* function) {
        assert((platform::system_calls.*entry).current == function);
        (platform::system_calls.*entry).current = (below_.*entry).current;
    }

    // Put back what `entry` was below the double, whatever the double served it with.
    template <typename Signature>
    void restore(platform::SystemCall<Signature> platform::SystemCallTable::*entry) {
        (platform::system_calls.*entry).current = (below_.*entry).current;
    }

private:
    platform::SystemCallTable below_;
};

}  // namespace doubles
