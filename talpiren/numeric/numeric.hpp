// Numeric helpers shared by the bond and option calculations.
//
// The model's own formulas (prices, discount factors, accrued interest, the option
// model's values and sensitivities) are written with these few operations, so that the
// order of operations, and therefore every rounding, is the same on every platform: a
// power b^x is always exp(x · ln b), never std::pow, and nothing is contracted into
// fused multiply-adds (the library is built with -ffp-contract=off). exp and ln are the
// library's own, correctly rounded (elementary.hpp), and so are the expm1 and log1p of the
// yield search's probes and the closed-form duration sums: no result of the platform's
// math library reaches an answer. What the machinery takes from the standard library is
// exact on every platform: fabs, copysign, nextafter, ldexp, trunc, floor, sqrt, isfinite.
#pragma once

#include <cmath>
#include <limits>

#include "numeric/elementary.hpp"
#if defined(__EMSCRIPTEN__)
#include "numeric/elementary_paths.hpp"
#endif

namespace talpiren::numeric {

inline constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Yields, tax rates and (above 1) option rates and volatilities are given in percent:
// 6 means 6 %, the fraction 6 / percent.
inline constexpr double percent = 100.0;

// A value that is not a number counts as zero wherever the finance tests for zero,
// while every ordering test (>, >=, <) simply fails for it. IEEE comparison gives the
// second for free; the first needs this helper, so every zero test goes through it.
constexpr bool is_zero(double x) { return !(x < 0.0) && !(x > 0.0); }

// Whole part of x, truncated toward zero (−2.25 → −2). NaN stays NaN and ±inf stays ±inf.
inline double whole_part(double x) { return std::trunc(x); }

// Fractional part, x minus its whole part, with the sign of x (−2.25 → −0.25). For an
// infinite x this is inf − inf, a NaN, which the zero tests then read as "no fraction".
inline double fractional_part(double x) { return x - whole_part(x); }

// Natural logarithm where it exists. ln 0 would be −inf and the power exp(x · ln 0)
// would then quietly turn into 0 or +inf; a base that is not positive has no power,
// so the answer is NaN for every base that is not > 0 (NaN included).
//
// In the WebAssembly build, which has no fused multiply-add and so takes the plain paths
// everywhere, exp and ln are those paths' steps inlined where they are called: the same
// correctly rounded doubles, without a call for the common argument (the steps after an
// undecided quick path stay out of line). Elsewhere they are the library's functions,
// which choose between the plain and the fused paths by the processor.
#if defined(__EMSCRIPTEN__)
inline double ln(double x) { return x > 0.0 ? log_fast_or_accurate<Plain>(x) : not_a_number; }

inline double exp(double x) { return exp_fast_or_accurate<Plain>(x); }
#else
inline double ln(double x) { return x > 0.0 ? log_correctly_rounded(x) : not_a_number; }

inline double exp(double x) { return exp_correctly_rounded(x); }
#endif

// e^x − 1 and ln(1 + x), accurate near 0 (see elementary.hpp).
inline double expm1(double x) { return exp_minus_one(x); }
inline double log1p(double x) { return log_one_plus(x); }

inline double sqrt(double x) { return std::sqrt(x); }

// b^x formed as exp(x · ln b): NaN for a base that is not positive.
inline double power(double b, double x) { return exp(x * ln(b)); }

// a / b where a division by zero has no value: NaN instead of ±inf for a zero divisor.
inline double quotient(double a, double b) { return b == 0.0 ? not_a_number : a / b; }

}  // namespace talpiren::numeric
