// The implied volatility: the bisection that defines it, and the search's entry. Each
// step's decisions come from the screened model where it proves them (screened_model.hpp)
// and from the kernel's step at the volatility otherwise; before that, the replay from
// the model's roots (implied_volatility_replay.cpp) answers wherever it can prove it
// answers as the bisection. Proofs: docs/implied-volatility.md.
#include "options/implied_volatility.hpp"

#include <cmath>
#include <cstdint>

#include "numeric/numeric.hpp"
#include "options/implied_volatility_replay.hpp"
#include "options/implied_volatility_search.hpp"
#include "options/option_kernel.hpp"
#include "options/screened_model.hpp"

namespace talpiren::options {
namespace implied {
namespace {

// The bisection step by step: each step's decisions from the screening where it proves
// them, from the kernel's step at the volatility otherwise.
double bisection(const Search& s) {
    std::uint8_t counter = 1;
    double low = lowest_volatility;
    double high = highest_volatility;
    double mid = 0.0;
    bool at_or_above = false;  // model value at the trial ≥ price
    bool within = false;       // |model value − price| < tolerance
    do {
        counter = counter + 1;
        mid = (low + high) / 2.0;
        if (!screened_decisions(s, mid, at_or_above, within)) {
            const double difference = exact_difference(s, mid);
            at_or_above = difference >= 0.0;
            within = std::fabs(difference) < price_tolerance;
        }
        if (at_or_above) {
            high = mid;
        } else {
            low = mid;
        }
    } while (!within && !(counter > last_step));

    if (!within && !reachable(s)) {
        return numeric::not_a_number;
    }
    return mid * percent;
}

}  // namespace
}  // namespace implied

// The bisection: the model value rises with the volatility, so a trial priced at or
// above the market lowers the upper bound and one priced below raises the lower bound.
// It ends when a trial comes within the price tolerance or after 20 steps; its answer is
// the last trial, not the better bound. Every step needs from the model only two
// decisions, whether the difference model − price is at least 0 and whether it lies
// within the tolerance.
//
// The inputs are checked first, with the first trial (always positive) as the kernel's
// volatility: a rejection answers 0 before anything else. The option is prepared once:
// its normalized expiry, rate and dividend time, and what the kernel derives from them,
// are the same in every step, where only the volatility changes. The decisions then come
// from the model's roots where they can be proved, otherwise step by step.
double implied_volatility(OptionWork& w, OptionKind kind, double spot, double strike,
                          double expiry, double rate, double option_price, double dividend,
                          double dividend_time) {
    using namespace implied;
    const double first_trial = (lowest_volatility + highest_volatility) / 2.0;
    w.error_flag = !accepted(spot, strike, expiry, rate, first_trial);
    if (w.error_flag || !(option_price > 0.0)) {
        return 0.0;
    }
    double sigma = first_trial;  // below 1, so never read as percent
    normalize(expiry, rate, sigma, dividend_time);
    const double log_moneyness = prepare(w, spot, strike, expiry, rate, dividend, dividend_time);
    // An underlying worth no more than its dividend has no model value at any
    // volatility, so there is no implied volatility either.
    if (!(spot_ex_dividend(w, spot) > 0.0)) {
        return numeric::not_a_number;
    }
    double scale = spot_ex_dividend(w, spot) + w.pv_strike + spot + std::fabs(w.pv_dividend);
    scale = !(scale < smallest_scale) ? scale : smallest_scale;  // NaN stays NaN
    const Search s{w, kind, spot, log_moneyness, option_price, scale};
    double answer = 0.0;
    if (replayed(s, answer)) {
        return answer;
    }
    return bisection(s);
}

}  // namespace talpiren::options
