// The option kernel's two steps compiled once more for x86-64 processors with AVX2 and
// FMA, with the library's exp and ln inlined, and the implied-volatility replay with them: the
// scalar fast paths in fused arithmetic and the four-lane paths in 256-bit registers, as
// elementary_fma.cpp has them. The kernel's own arithmetic is compiled as everywhere, without
// contraction into fused multiply-adds, and every exp and ln is correctly rounded, so each record
// holds the same bits as the baseline kernel's; what the processor gains is the calls, and the
// lanes' loops in wider registers. option_kernel.cpp and implied_volatility_replay.cpp call
// in here only where numeric::fused_paths_available() has found both extensions.
#define TALPIREN_FMA_UNIT 1

#include "numeric/elementary_lanes.hpp"
#include "options/implied_volatility_replay_steps.hpp"
#include "options/kernel_lanes.hpp"

namespace talpiren::options::fused_kernel {
namespace {

// The library's exp and ln, inlined; the lanes the quick test leaves open, and the
// arguments outside the quick paths, go to the library's functions, which answer the
// same correctly rounded doubles.
struct FusedElementary {
    static void exp4(const double* in, double* out) noexcept {
        numeric::lanes::exp4<numeric::exp_correctly_rounded>(in, out);
    }
    static void log4(const double* in, double* out) noexcept {
        numeric::lanes::log4<numeric::log_correctly_rounded>(in, out);
    }
    static double exp(double x) { return numeric::exp_fast_or_accurate<numeric::Fused>(x); }
    static double ln(double x) {
        return x > 0.0 ? numeric::log_fast_or_accurate<numeric::Fused>(x) : numeric::not_a_number;
    }
};

}  // namespace

void prepare_one(OptionWork& w, const OptionInputs& x, double& log_moneyness) {
    prepare_lanes<1, FusedElementary>(&w, &x, &log_moneyness);
}

void at_volatility_one(OptionWork& w, double log_moneyness, double volatility) {
    at_volatility_lanes<1, FusedElementary>(&w, &log_moneyness, &volatility);
}

void prepare_rows(OptionWork (&w)[row_lanes], const OptionInputs (&x)[row_lanes],
                  double (&log_moneyness)[row_lanes]) {
    prepare_lanes<row_lanes, FusedElementary>(w, x, log_moneyness);
}

void at_volatility_rows(OptionWork (&w)[row_lanes], const double (&log_moneyness)[row_lanes],
                        const double (&volatility)[row_lanes]) {
    at_volatility_lanes<row_lanes, FusedElementary>(w, log_moneyness, volatility);
}

}  // namespace talpiren::options::fused_kernel

namespace talpiren::options::implied::fused {

bool replayed(const Search& s, double& answer) {
    return replayed_with<fused_kernel::FusedElementary>(s, answer);
}

}  // namespace talpiren::options::implied::fused
