// Shared by the fuzz harnesses: reading parameters off the fuzzer's bytes,
// and the failure every broken property ends in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz_input {

// Little-endian values taken from the front of the input; past its end the
// bytes read as zero, so every input decodes to some case.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint64_t take(int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i, ++at) value |= std::uint64_t{at < size ? data[at] : 0u} << (8 * i);
        return value;
    }
};

// A broken property is a crash, which is what the fuzzer reports.
inline void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace fuzz_input
