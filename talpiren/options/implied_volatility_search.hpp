// One implied-volatility search: the prepared option and its price, the search interval
// and tolerance, and the plain decision at a trial, which the kernel's step at the
// volatility gives. Shared by the bisection (implied_volatility.cpp), the screened model
// (screened_model.hpp) and the replay (implied_volatility_replay.cpp); why the last two
// answer as the first is proved in docs/implied-volatility.md.
#pragma once

#include <cstdint>

#include "options/implied_volatility.hpp"
#include "options/option_kernel.hpp"
#include "options/option_work.hpp"

namespace talpiren::options::implied {

// The search interval of volatilities, as fractions. Both ends lie below 1, so no trial
// is ever read as percent.
inline constexpr double lowest_volatility = 0.000001;
inline constexpr double highest_volatility = 0.999999;
// A trial whose model value lies within this of the market price ends the search.
inline constexpr double price_tolerance = 0.0001;
// The step counter starts at 1 and the search stops once it exceeds this: 20 steps,
// which halve the interval to about 1e-6 of volatility.
inline constexpr std::uint8_t last_step = 20;

inline double value_of(const OptionWork& w, OptionKind kind, double spot) {
    return kind == OptionKind::call ? call_value_of(w, spot) : put_value_of(w, spot);
}

// One search: the prepared option (its record holds sqrt_expiry, pv_strike and
// pv_dividend, the same for every trial), and what the comparisons need.
struct Search {
    OptionWork& w;
    OptionKind kind;
    double spot;
    double log_moneyness;  // ln((spot − PV(dividend)) / PV(strike))
    double price;
    double scale;          // M = S' + K' + spot + |PV(dividend)|, at least 1e-290
};

// The exact difference model − price at a trial: the kernel's step at the volatility.
inline double exact_difference(const Search& s, double sigma) {
    at_volatility(s.w, s.log_moneyness, sigma);
    return value_of(s.w, s.kind, s.spot) - s.price;
}

// Ended by the step limit: the last trial answers only where some volatility in the
// interval reproduces the price, that is where the price lies less than the tolerance
// above the model value at the top of the interval and less than the tolerance below
// the value at its bottom. Otherwise the search has merely closed in on an end of the
// interval (or the model has no value), and the answer is NaN.
inline bool reachable(const Search& s) {
    at_volatility(s.w, s.log_moneyness, highest_volatility);
    const double at_top = value_of(s.w, s.kind, s.spot);
    at_volatility(s.w, s.log_moneyness, lowest_volatility);
    const double at_bottom = value_of(s.w, s.kind, s.spot);
    return s.price - at_top < price_tolerance && at_bottom - s.price < price_tolerance;
}

}  // namespace talpiren::options::implied
