// The working record of the option calculations.
#pragma once

#include <cstdint>

namespace talpiren::options {

// The record the option kernel leaves every shared quantity in; values, sensitivities
// and the implied-volatility search read it right after the kernel has run. The C
// exports use one library-wide instance (zero at load); the reentrant functions keep
// one on the stack. The kernel writes error_flag first and every other field before a
// calculation reads it, so no answer depends on what an earlier call left here.
struct OptionWork {
    double pv_strike;        // strike discounted to today with the annually compounded rate
    double pv_dividend;      // cash dividend discounted to today, or 0 without one
    double sqrt_expiry;      // square root of the time to expiry in years
    double d1;               // first argument of the normal distribution function
    double d2;               // d1 less volatility · sqrt_expiry
    double k1;               // 1 / (1 + 0.2316419 · |d1|), variable of the tail polynomial
    double k2;               // the same for d2
    double ln_k1;            // ln k1, from which the powers of k1 are formed
    double ln_k2;            // ln k2
    double poly1;            // tail polynomial at k1
    double poly2;            // tail polynomial at k2
    double n_d1;             // approximated N(d1)
    double n_d2;             // approximated N(d2)
    std::uint8_t error_flag; // the inputs were rejected; nothing else was computed
};

}  // namespace talpiren::options
