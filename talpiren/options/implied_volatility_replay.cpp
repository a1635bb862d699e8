// The implied-volatility search replayed from the model's roots. The bisection's
// decisions are comparisons of each trial with the two volatilities σ₋ and σ₊ at which
// the model is worth price − tolerance and price + tolerance, since the model value rises
// with the volatility. Those two are estimated once, by Halley's method on a cheap
// estimate of the model (one exponential a step); the 20 steps are replayed against them
// without any model arithmetic; and the replayed decisions are proved for the kernel's
// model with three screened evaluations taken side by side (the highest trial decided
// below, the lowest decided above, the one decided within), which a bound E(σ) on the
// kernel's distance from the real-number model carries to every other trial decided
// alike. The estimates only guide: where one is off and a proof fails, the bisection
// decides step by step instead, so the replay never answers otherwise than it. The proofs
// (the model rises with the volatility; the bound E; carrying the three proofs):
// docs/implied-volatility.md, "The replay from the model's roots".
#include "options/implied_volatility_replay.hpp"

#include <cmath>

#include "numeric/numeric.hpp"
#include "options/implied_volatility_replay_steps.hpp"

namespace talpiren::options::implied {
namespace {

// E(σ) = M·(model_bound·R + model_floor), and M·model_step more where a d may lie on
// the wrong side of 0, with R = (1 + |L|)/v + v; a d is not in doubt farther than
// model_floor·R from 0, nor for |L| beyond clearly_off_zero·(1 + |L|).
constexpr double model_bound = 0x1p-46;
constexpr double model_floor = 0x1p-44;
constexpr double model_step = 0x1p-27;
constexpr double clearly_off_zero = 0x1p-40;

// R = (1 + |L|)/v + v at volatility sigma.
double reach(const Search& s, double sigma) {
    const double v = sigma * s.w.sqrt_expiry;
    return (1.0 + std::fabs(s.log_moneyness)) / v + v;
}

}  // namespace

// The largest E over the trials from first to last (first ≤ last).
double model_error(const Search& s, double first, double last) {
    const double r_first = reach(s, first);
    const double r_last = reach(s, last);
    const double r = r_first > r_last ? r_first : r_last;
    double e = s.scale * (model_bound * r + model_floor);
    const double l = s.log_moneyness;
    bool in_doubt = true;
    if (l > clearly_off_zero * (1.0 + l) || -l > clearly_off_zero * (1.0 - l)) {
        const DistributionArguments a = distribution_arguments(l, s.w.sqrt_expiry, first);
        const DistributionArguments b = distribution_arguments(l, s.w.sqrt_expiry, last);
        const double da = l > 0.0 ? a.d2 : a.d1;
        const double db = l > 0.0 ? b.d2 : b.d1;
        const double off = model_floor * r;
        in_doubt = !((da > off && db > off) || (da < -off && db < -off));
    }
    if (in_doubt) {
        e = e + s.scale * model_step;
    }
    return e;
}

#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
// From kernel_fma.cpp: the same steps with the library's exp and ln inlined, compiled for
// processors with AVX2 and FMA.
namespace fused {
bool replayed(const Search& s, double& answer);
}  // namespace fused
namespace {
const bool use_fused_replay = numeric::fused_paths_available();
}  // namespace
#endif

bool replayed(const Search& s, double& answer) {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused_replay) {
        return fused::replayed(s, answer);
    }
#endif
    return replayed_with<LibraryElementary>(s, answer);
}

}  // namespace talpiren::options::implied
