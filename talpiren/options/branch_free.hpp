// A choice between two values already formed, made without a branch.
//
// Several of the option model's choices follow the inputs, not a pattern: the units of
// each input (days or years, percent or fractions), whether there is a dividend, the
// side of d in the distribution, whether a value came out below zero. Over a mix of
// options a branch on them is mispredicted about as often as not, and each miss costs
// the processor more than forming both values. Both values are formed here and one is
// taken by a mask, so the answer is the same double as the branch would give.
#pragma once

#include <cstdint>
#include <cstring>

namespace talpiren::options {

// a where condition holds, else b.
inline double choose(bool condition, double a, double b) {
    std::uint64_t bits_a = 0;
    std::uint64_t bits_b = 0;
    std::memcpy(&bits_a, &a, sizeof a);
    std::memcpy(&bits_b, &b, sizeof b);
    const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(condition);
    const std::uint64_t bits = (bits_a & mask) | (bits_b & ~mask);
    double out = 0.0;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

}  // namespace talpiren::options
