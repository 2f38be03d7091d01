// How a double sits in the call table: it keeps the entries in force when it
// was made, hands down to them what it does not serve, and puts back the
// ones it replaced when it goes.
#pragma once

#include <cassert>
#include <functional>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace doubles {

class Layer {
public:
    Layer() : below_(platform::system_calls) {}
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Puts back every entry it replaced, newest first.  Each must still be
    // the double's own: a double made later has gone first.
    ~Layer() {
        for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) it->second();
    }

    // The entries in force below this double.
    const platform::SystemCallTable& below() const { return below_; }

    // Serves `entry` with `function` until the double goes.
    template <typename Signature>
    void replace(platform::SystemCall<Signature> platform::SystemCallTable::*entry, Signature* function) {
        platform::SystemCall<Signature>& in_force = platform::system_calls.*entry;
        Signature* const below = (below_.*entry).current;
        in_force.current = function;
        auto put_back = [&in_force, function, below] {
            assert(in_force.current == function);
            (void)function;
            in_force.current = below;
        };
        // An entry served again keeps one record, with its newest function.
        for (auto& [address, restore] : replaced_) {
            if (address == &in_force) {
                restore = put_back;
                return;
            }
        }
        replaced_.emplace_back(&in_force, put_back);
    }

private:
    platform::SystemCallTable below_;
    std::vector<std::pair<const void*, std::function<void()>>> replaced_;
};

}  // namespace doubles
