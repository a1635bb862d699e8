// The fast paths compiled for x86-64 processors with AVX2 and FMA: the scalar functions
// with fused multiply-adds, and four lanes at once in 256-bit registers. The library
// stays baseline x86-64: elementary.cpp calls in here only after available() has found
// both extensions on the processor it runs on.
#define TALPIREN_FMA_UNIT 1

#include "numeric/elementary_lanes.hpp"
#include "numeric/elementary_paths.hpp"

namespace talpiren::numeric::fused {

bool available() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

double exp(double x) noexcept { return exp_fast_or_accurate<Fused>(x); }
double log(double x) noexcept { return log_fast_or_accurate<Fused>(x); }
Approximation exp_quick(double x) noexcept { return exp_quick_approximation<Fused>(x); }
double exp_underflow(double x) noexcept { return exp_near_underflow<Fused>(x); }
Approximation log_quick(double x) noexcept { return log_quick_approximation<Fused>(x); }

// Four lanes at once (elementary_lanes.hpp).
void exp4(const double* in, double* out) noexcept { lanes::exp4(in, out); }
void log4(const double* in, double* out) noexcept { lanes::log4(in, out); }
void exp2(const double* in, double* out) noexcept {
    _mm_storeu_pd(out, lanes::exp_lanes<2>(_mm_loadu_pd(in)));
}
void log2(const double* in, double* out) noexcept {
    _mm_storeu_pd(out, lanes::log_lanes<2>(_mm_loadu_pd(in)));
}

}  // namespace talpiren::numeric::fused
