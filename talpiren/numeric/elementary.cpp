// The correctly rounded exp and ln: the fast paths in plain double arithmetic, a choice
// made once per process of the same paths compiled for processors with fused
// multiply-add, the quick paths two lanes at a time in WebAssembly's vectors, and expm1
// and log1p built on them.
#include <cmath>
#include <cstdint>
#include <limits>

#include "numeric/elementary.hpp"
#include "numeric/elementary_paths.hpp"

namespace talpiren::numeric {

#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
// From elementary_fma.cpp: the fused paths, and whether this processor runs them.
namespace fused {
bool available() noexcept;
double exp(double x) noexcept;
double log(double x) noexcept;
Approximation exp_quick(double x) noexcept;
double exp_underflow(double x) noexcept;
Approximation log_quick(double x) noexcept;
void exp4(const double* in, double* out) noexcept;
void log4(const double* in, double* out) noexcept;
void exp2(const double* in, double* out) noexcept;
void log2(const double* in, double* out) noexcept;
}  // namespace fused
namespace {
const bool use_fused = fused::available();
}  // namespace
#endif

bool fused_paths_available() noexcept {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    return fused::available();
#else
    return false;
#endif
}

double exp_plain(double x) noexcept { return exp_fast_or_accurate<Plain>(x); }
double log_plain(double x) noexcept { return log_fast_or_accurate<Plain>(x); }

Approximation exp_fast_path(double x) noexcept { return exp_approximation<Plain>(x); }
Approximation log_fast_path(double x) noexcept { return log_approximation<Plain>(x); }
Approximation exp_quick_path(double x) noexcept { return exp_quick_approximation<Plain>(x); }
Approximation log_quick_path(double x) noexcept { return log_quick_approximation<Plain>(x); }

Approximation exp_quick_path_fused([[maybe_unused]] double x) noexcept {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused) {
        return fused::exp_quick(x);
    }
#endif
    return {0.0, 0.0, 0.0, 0, false};
}

double exp_underflow_path(double x) noexcept { return exp_near_underflow<Plain>(x); }

double exp_underflow_path_fused([[maybe_unused]] double x) noexcept {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused) {
        return fused::exp_underflow(x);
    }
#endif
    return std::numeric_limits<double>::quiet_NaN();
}

Approximation log_quick_path_fused([[maybe_unused]] double x) noexcept {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused) {
        return fused::log_quick(x);
    }
#endif
    return {0.0, 0.0, 0.0, 0, false};
}

double exp_correctly_rounded(double x) noexcept {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused) {
        return fused::exp(x);
    }
#endif
    return exp_fast_or_accurate<Plain>(x);
}

double log_correctly_rounded(double x) noexcept {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused) {
        return fused::log(x);
    }
#endif
    return log_fast_or_accurate<Plain>(x);
}

// The WebAssembly build takes exp4 and log4 from elementary_simd128.cpp.
#if !defined(TALPIREN_SIMD128_UNIT_AVAILABLE)
void exp4(const double* in, double* out) noexcept {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused) {
        fused::exp4(in, out);
        return;
    }
#endif
    for (int i = 0; i < 4; ++i) {
        out[i] = exp_fast_or_accurate<Plain>(in[i]);
    }
}

void log4(const double* in, double* out) noexcept {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused) {
        fused::log4(in, out);
        return;
    }
#endif
    for (int i = 0; i < 4; ++i) {
        out[i] = log_fast_or_accurate<Plain>(in[i]);
    }
}
#endif

void exp2_lanes(const double* in, double* out) noexcept {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused) {
        fused::exp2(in, out);
        return;
    }
#endif
    out[0] = exp_correctly_rounded(in[0]);
    out[1] = exp_correctly_rounded(in[1]);
}

void log2_lanes(const double* in, double* out) noexcept {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused) {
        fused::log2(in, out);
        return;
    }
#endif
    out[0] = log_correctly_rounded(in[0]);
    out[1] = log_correctly_rounded(in[1]);
}

// Kahan: with u = fl(e^x), (u − 1)·x / ln u has a relative error of a few units in the last
// place for small |x|, where u − 1 alone would lose the digits of x that fl(e^x) rounded
// away. From |x| = ln 2 on, e^x − 1 is formed directly: fl(e^x) errs by half a unit, and
// the subtraction is exact (Sterbenz) or loses at most half a unit more.
double exp_minus_one(double x) noexcept {
    if (!(x > -0.6931471805599453 && x < 0.6931471805599453)) {
        return x != x ? x + x : exp_correctly_rounded(x) - 1.0;
    }
    const double u = exp_correctly_rounded(x);
    if (u == 1.0) {
        return x;
    }
    return (u - 1.0) * x / log_correctly_rounded(u);
}

// Kahan: with u = fl(1 + x), ln(u)·x / (u − 1) corrects for the part of x that the sum
// rounded away. Beyond 2^53 the 1 no longer matters to 53 bits beyond a unit of rounding:
// ln x is taken.
double log_one_plus(double x) noexcept {
    if (!(x > -1.0)) {
        if (x == -1.0) {
            return -std::numeric_limits<double>::infinity();
        }
        return std::numeric_limits<double>::quiet_NaN();  // below −1, and NaN
    }
    if (x > 0x1p53) {
        return log_correctly_rounded(x);
    }
    const double u = 1.0 + x;
    if (u == 1.0) {
        return x;
    }
    return log_correctly_rounded(u) * x / (u - 1.0);
}

}  // namespace talpiren::numeric
