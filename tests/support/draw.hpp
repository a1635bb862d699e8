// Seeded draws of inputs for the tests, the cross-check and the benchmarks. The engine is
// the standard's mt19937_64, whose sequence is fixed by the language; the mapping to
// ranges is written out here (the standard's distributions may differ between
// libraries), so every platform draws the same cases from the same seed.
#pragma once

#include <cstdint>
#include <random>

namespace talpiren::testing {

class Draw {
public:
    explicit Draw(std::uint64_t seed) : engine_(seed) {}

    // Uniform in [0, 1), on the grid of 2^-53.
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

    // Uniform in [low, high).
    double between(double low, double high) { return low + (high - low) * unit(); }

    // Uniform whole number in [low, high].
    int whole(int low, int high) {
        return low + static_cast<int>(unit() * static_cast<double>(high - low + 1));
    }

    // True with probability p.
    bool chance(double p) { return unit() < p; }

private:
    std::mt19937_64 engine_;
};

}  // namespace talpiren::testing
