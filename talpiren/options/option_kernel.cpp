#include "options/option_kernel.hpp"

#include "options/kernel_lanes.hpp"
#if defined(__EMSCRIPTEN__)
#include "numeric/elementary_simd128.hpp"
#endif

namespace talpiren::options {

#if defined(__EMSCRIPTEN__)
namespace {
// The WebAssembly build's exp and ln, inlined into the steps: the two-lane quick paths in
// 128-bit vectors and the scalar quick paths, all in plain arithmetic, as the library's
// own exp4, log4, exp and ln take them in this build. The lanes the quick test leaves
// open, and the arguments outside the quick paths, go out of line to the scalar functions'
// further steps, so every answer is the same correctly rounded double.
struct Simd128Elementary {
    [[gnu::always_inline]] static void exp4(const double* in, double* out) noexcept {
        numeric::simd128::four<numeric::simd128::exp_pair, numeric::simd128::exp_after_quick_lane>(
            in, out);
    }
    [[gnu::always_inline]] static void log4(const double* in, double* out) noexcept {
        numeric::simd128::four<numeric::simd128::log_pair, numeric::simd128::log_after_quick_lane>(
            in, out);
    }
    static double exp(double x) { return numeric::exp_fast_or_accurate<numeric::Plain>(x); }
    static double ln(double x) {
        return x > 0.0 ? numeric::log_fast_or_accurate<numeric::Plain>(x) : numeric::not_a_number;
    }
};
}  // namespace
using KernelElementary = Simd128Elementary;
#else
using KernelElementary = LibraryElementary;
#endif

#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
// From kernel_fma.cpp: the same steps compiled for processors with AVX2 and FMA, with
// the library's exp and ln inlined, taken where the library takes its fused exp and ln.
namespace fused_kernel {
void prepare_one(OptionWork& w, const OptionInputs& x, double& log_moneyness);
void at_volatility_one(OptionWork& w, double log_moneyness, double volatility);
void prepare_rows(OptionWork (&w)[row_lanes], const OptionInputs (&x)[row_lanes],
                  double (&log_moneyness)[row_lanes]);
void at_volatility_rows(OptionWork (&w)[row_lanes], const double (&log_moneyness)[row_lanes],
                        const double (&volatility)[row_lanes]);
DistributionValues kernel_of(OptionWork& w, OptionInputs& normalized, double spot, double strike,
                             double expiry, double rate, double volatility, double dividend,
                             double dividend_time);
}  // namespace fused_kernel
namespace {
const bool use_fused_kernel = numeric::fused_paths_available();
}  // namespace
#endif

double prepare(OptionWork& w, double spot, double strike, double expiry, double rate,
               double dividend, double dividend_time) {
    const OptionInputs x{spot, strike, expiry, rate, 0.0, dividend, dividend_time};
    double log_moneyness = 0.0;
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused_kernel) {
        fused_kernel::prepare_one(w, x, log_moneyness);
        return log_moneyness;
    }
#endif
    prepare_lanes<1, KernelElementary>(&w, &x, &log_moneyness);
    return log_moneyness;
}

void at_volatility(OptionWork& w, double log_moneyness, double volatility) {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused_kernel) {
        fused_kernel::at_volatility_one(w, log_moneyness, volatility);
        return;
    }
#endif
    at_volatility_lanes<1, KernelElementary>(&w, &log_moneyness, &volatility);
}

void prepare_rows(OptionWork (&w)[row_lanes], const OptionInputs (&x)[row_lanes],
                  double (&log_moneyness)[row_lanes]) {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused_kernel) {
        fused_kernel::prepare_rows(w, x, log_moneyness);
        return;
    }
#endif
    prepare_lanes<row_lanes, KernelElementary>(w, x, log_moneyness);
}

void at_volatility_rows(OptionWork (&w)[row_lanes], const double (&log_moneyness)[row_lanes],
                        const double (&volatility)[row_lanes]) {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused_kernel) {
        fused_kernel::at_volatility_rows(w, log_moneyness, volatility);
        return;
    }
#endif
    at_volatility_lanes<row_lanes, KernelElementary>(w, log_moneyness, volatility);
}

DistributionValues option_kernel_of(OptionWork& w, OptionInputs& normalized, double spot,
                                    double strike, double expiry, double rate, double volatility,
                                    double dividend, double dividend_time) {
    w.error_flag = false;
    if (!accepted(spot, strike, expiry, rate, volatility)) {
        w.error_flag = true;
        return {0.0, 0.0};
    }
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused_kernel) {
        return fused_kernel::kernel_of(w, normalized, spot, strike, expiry, rate, volatility,
                                       dividend, dividend_time);
    }
#endif
    normalize(expiry, rate, volatility, dividend_time);
    normalized = {spot, strike, expiry, rate, volatility, dividend, dividend_time};
    const double log_moneyness = prepare(w, spot, strike, expiry, rate, dividend, dividend_time);
    at_volatility(w, log_moneyness, volatility);
    return {w.n_d1, w.n_d2};
}

void option_kernel(OptionWork& w, double spot, double strike, double& expiry, double& rate,
                   double& volatility, double dividend, double& dividend_time) {
    OptionInputs x{};
    option_kernel_of(w, x, spot, strike, expiry, rate, volatility, dividend, dividend_time);
    if (w.error_flag) {
        return;
    }
    expiry = x.expiry;
    rate = x.rate;
    volatility = x.volatility;
    dividend_time = x.dividend_time;
}

}  // namespace talpiren::options
