// The bits of a double and the double of given bits, for the tests that compare answers
// bit for bit. Nothing but the standard library, so that every build of the tests (32-bit,
// Windows, WebAssembly) can take it.
#pragma once

#include <cstdint>
#include <cstring>

namespace talpiren::test {

inline std::uint64_t bits_of(double x) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double from_bits(std::uint64_t b) {
    double x = 0.0;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

}  // namespace talpiren::test
