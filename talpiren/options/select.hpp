// A choice between two numbers made on their bits, without a branch.
#pragma once

#include <cstdint>
#include <cstring>

namespace talpiren::options {

// a if taken, otherwise b, bit for bit. Both are formed whatever the choice; where the
// choice follows the data (a mix of units, the sign of d), the processor could not
// predict a branch, and a wrong guess costs more than forming the other value.
inline double select(bool taken, double a, double b) {
    std::uint64_t bits_a = 0;
    std::uint64_t bits_b = 0;
    std::memcpy(&bits_a, &a, sizeof a);
    std::memcpy(&bits_b, &b, sizeof b);
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(taken);
    const std::uint64_t bits = (bits_a & mask) | (bits_b & ~mask);
    double out = 0.0;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

}  // namespace talpiren::options
