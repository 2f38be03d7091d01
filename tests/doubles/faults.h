// The fault countdown both injectors keep, over the Windows calls
// (FaultInjector) and beneath them over the raw POSIX calls
// (RawFaultInjector): the nth call of one kind fails, once or from then on,
// or takes only part of its bytes.
#pragma once

#include <array>
#include <vector>

namespace doubles {

// One fault: `Id` names the calls (with a last enumerator `count`), `Code`
// is what tells the failure (GetLastError's code, errno), `usual` the code
// a fault has unless it names one.
template <typename Id, typename Code, Code usual>
struct FaultOf {
    Id call;
    int nth = 1;              // 1-based number of the call of that kind that fails
    bool persistent = false;  // fail that call and every later one of the kind
    Code error = usual;       // the failure's code
    long part = -1;           // a write (raw: or a read): >= 0 passes on at most that many bytes and succeeds
};

template <typename Fault>
class FaultCountdown {
public:
    using Id = decltype(Fault::call);

    void add(const Fault& fault) { faults_.push_back(fault); }

    // Counts the call and returns the fault it hits, if any.
    const Fault* hit(Id call) {
        const int number = ++counts_[static_cast<int>(call)];
        for (const Fault& fault : faults_)
            if (fault.call == call && (number == fault.nth || (fault.persistent && number > fault.nth))) return &fault;
        return nullptr;
    }

    // Calls of that kind counted so far.
    int calls(Id call) const { return counts_[static_cast<int>(call)]; }

private:
    std::vector<Fault> faults_;
    std::array<int, static_cast<int>(Id::count)> counts_{};
};

}  // namespace doubles
