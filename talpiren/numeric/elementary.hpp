// The library's own exponential and logarithm, correctly rounded to nearest for every
// double argument, and expm1 and log1p built on them.
//
// A correctly rounded result is the one double nearest the exact value, so it does not
// depend on who computes it: the scalar path here, the four-lane path, a processor with or
// without fused multiply-add, Windows, 32-bit code or WebAssembly all give the same bits.
// That is why the model takes no exp or log from the platform's C library, whose last bits
// differ between processors and systems.
//
// Each function first takes a quick path whose error is proven below about 2^-60 of the
// result; a rounding test then decides whether every value within that error rounds to the
// same double. Where it does not (about one argument in a hundred) a fast path in
// double-double arithmetic, within about 2^-67, takes over with the same test, and only
// where that fails too (a few arguments in a million) does an accurate path in exact
// integer arithmetic decide. The analyses sit beside the code in elementary_paths.hpp and
// accurate.cpp.
#pragma once

#include <cstddef>

namespace talpiren::numeric {

// e^x correctly rounded; as C's exp for the special values: exp(±0) = 1, exp(+inf) = +inf,
// exp(−inf) = +0, NaN passes through, results beyond the largest double are +inf and
// results below half the smallest subnormal are +0.
double exp_correctly_rounded(double x) noexcept;

// ln x correctly rounded; as C's log: log(±0) = −inf, log of a negative number or NaN is
// NaN, log(+inf) = +inf, log(1) = +0.
double log_correctly_rounded(double x) noexcept;

// e^x − 1 and ln(1 + x), from the two functions above and IEEE operations alone, with a
// relative error of a few units in the last place (Kahan's forms, which keep full relative
// accuracy near zero). Deterministic on every platform, not correctly rounded.
double exp_minus_one(double x) noexcept;
double log_one_plus(double x) noexcept;

// The accurate paths alone (exact integer arithmetic, error below 2^-140 of the result),
// for finite arguments the fast paths hand over: exp for 2^-54 <= |x| < 746, log for
// positive finite x. Exposed for the tests that check the fast paths against them.
double exp_accurate(double x) noexcept;
double log_accurate(double x) noexcept;

// The paths in plain double arithmetic, which processors without FMA take (on others the
// functions above run the same steps with fused multiply-adds); for the tests, which check
// both on any processor.
double exp_plain(double x) noexcept;
double log_plain(double x) noexcept;

// The fast paths alone, for the tests that measure their error bounds: the approximation
// (hi + lo)·2^scale and the bound err that the rounding test assumes,
// |hi + lo − exact·2^-scale| <= err. valid is false where the fast path does not apply
// (it then hands the argument over to the accurate path before approximating anything).
struct Approximation {
    double hi, lo, err;
    int scale;
    bool valid;
};
Approximation exp_fast_path(double x) noexcept;
Approximation log_fast_path(double x) noexcept;

// The quick paths that run before the fast paths, likewise: in plain arithmetic, and with
// fused multiply-adds (those answer an invalid approximation on processors without FMA).
Approximation exp_quick_path(double x) noexcept;
Approximation log_quick_path(double x) noexcept;
Approximation exp_quick_path_fused(double x) noexcept;
Approximation log_quick_path_fused(double x) noexcept;

// exp's path for −746 <= x < −708 (subnormal results), in plain and in fused arithmetic:
// the correctly rounded e^x, or NaN where its rounding test does not decide (the accurate
// path decides those). The fused one answers NaN on processors without FMA.
double exp_underflow_path(double x) noexcept;
double exp_underflow_path_fused(double x) noexcept;

// Whether this process takes the paths compiled for processors with AVX2 and FMA (decided
// once, from the processor); the option model's second build follows the same choice.
bool fused_paths_available() noexcept;

// Four exponentials or logarithms at once: out[i] = exp_correctly_rounded(in[i]) (or log),
// bit for bit. On processors with AVX2 and FMA the four lanes run through one vector
// fast path; a lane whose rounding test fails, and every lane elsewhere, takes the scalar
// function. in and out may be the same array.
void exp4(const double* in, double* out) noexcept;
void log4(const double* in, double* out) noexcept;

// Two at once, for the tests: the two-lane paths that a single option's model takes on
// processors with AVX2 and FMA (out[i] as exp4 and log4 would answer); elsewhere the
// scalar functions.
void exp2_lanes(const double* in, double* out) noexcept;
void log2_lanes(const double* in, double* out) noexcept;

}  // namespace talpiren::numeric
