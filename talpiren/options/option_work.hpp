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
    double ln_q;             // ln(1 + rate), the continuously compounded equivalent rate
    double d1;               // first argument of the normal distribution function
    double d2;               // d1 less volatility · sqrt_expiry
    double n_d1;             // approximated N(d1)
    double n_d2;             // approximated N(d2)
    double bell_d1;          // exp(−d1²/2), the normal density at d1 without its constant
    std::uint8_t error_flag; // the inputs were rejected; nothing else was computed
};

}  // namespace talpiren::options
