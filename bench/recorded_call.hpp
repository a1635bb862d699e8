// One recorded call of a mathematical library function: which one, and its argument.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talpiren::bench {

enum class MathFunction : std::uint8_t { exp, log, expm1, log1p, sqrt };

struct RecordedCall {
    MathFunction function;
    double argument;
};

// More than any one call of a library function makes (a yield search that ends in the
// bracketed search makes a few hundred).
inline constexpr std::size_t max_recorded_calls = 1 << 16;

}  // namespace talpiren::bench
