// The normal distribution of the option model: the tail polynomial of Abramowitz &
// Stegun 26.2.17 with its published constants.
#pragma once

#include <cmath>

#include "numeric/numeric.hpp"
#include "options/branch_free.hpp"

namespace talpiren::options {

// For d ≤ 0, N(d) ≈ φ(d) · (b1·k + b2·k² + b3·k³ + b4·k⁴ + b5·k⁵) with k = 1 / (1 + p·|d|),
// absolute error below 7.5e-8; for d > 0 the value is 1 less that tail. The density
// factor uses 0.39894228 for 1/√(2π).
inline constexpr double tail_p = 0.2316419;
inline constexpr double b1 = 0.31938153;
inline constexpr double b2 = -0.356563782;
inline constexpr double b3 = 1.781477937;
inline constexpr double b4 = -1.821255978;
inline constexpr double b5 = 1.330274429;
inline constexpr double inv_sqrt_two_pi = 0.39894228;

// The variable of the polynomial, 1 / (1 + p·|d|), in (0, 1] (NaN for a NaN d).
inline double tail_variable(double d) { return 1.0 / (1.0 + tail_p * std::fabs(d)); }

// exp(−d²/2), the normal density without its constant factor, and its exponent.
inline double normal_bell_argument(double d) { return -(d * d) / 2.0; }
inline double normal_bell(double d) { return numeric::exp(normal_bell_argument(d)); }

// The lower tail N(−|d|) from the bell factor at d and the polynomial at its k.
inline double lower_tail(double bell, double poly) { return bell * inv_sqrt_two_pi * poly; }

// N(d) from the lower tail N(−|d|): the tail itself for d ≤ 0, 1 less it above.
inline double distribution_from_tail(double d, double tail) {
    return choose(d > 0.0, 1.0 - tail, tail);
}

// The polynomial at k by Horner's rule, k·(b1 + k·(b2 + k·(b3 + k·(b4 + k·b5)))): five
// multiplications and four additions instead of a logarithm and four exponentials. Not
// the model's own arithmetic (that forms each power as exp(n · ln k) and adds the terms
// left to right), but within a proven bound of it: docs/implied-volatility.md.
inline double tail_polynomial_by_horner(double k) {
    return k * (b1 + k * (b2 + k * (b3 + k * (b4 + k * b5))));
}

}  // namespace talpiren::options
