// Seeded sets of realistic inputs for the benchmarks: the same bonds and options are
// given to the library, to its floor and to QuantLib.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/draw.hpp"

namespace talpiren::bench {

// Uniform draws from a fixed seed, the same on every run and platform.
using talpiren::testing::Draw;

// A bond as the library sees it, with the dates a QuantLib user builds it from: issued
// on issue_day.issue_month.issue_year, maturing periods years later, settled
// days_accrued days into its first coupon period of period_days days, so that the life
// is N + (period_days − days_accrued) / period_days years (a whole number on a coupon
// date).
struct BondInput {
    double kupon, laufzeit, rueckzahlung, rendite, kurs_aibd, kurs_moos, steuersatz;
    int issue_day, issue_month, issue_year, periods, days_accrued, period_days;
};

// Coupons from 0 to 12 (one in seven a zero), redemption mostly at par, lives from a few
// days to 50 years (one in four on a coupon date, short lives more often), yields from
// −1 % to 30 % for prices and from 0.25 % to 30 % where a duration needs a positive one,
// tax rates from 0 to 60 %. The prices are the library's own at the drawn yield, so that
// the yield searches have a yield to find. The periods are whole calendar years.
inline std::vector<BondInput> bond_inputs(std::size_t count, std::uint64_t seed = 20261216) {
    Draw draw(seed);
    std::vector<BondInput> out;
    out.reserve(count);
    while (out.size() < count) {
        BondInput b{};
        b.kupon = draw.chance(1.0 / 7.0) ? 0.0 : 0.125 * draw.whole(1, 96);
        b.rueckzahlung = draw.chance(0.8) ? 100.0 : 100.0 + draw.whole(1, 10);
        b.rendite = draw.between(0.25, 30.0);
        b.steuersatz = draw.between(0.0, 60.0);
        b.issue_day = draw.whole(1, 28);
        b.issue_month = draw.whole(1, 12);
        b.issue_year = draw.whole(1995, 2030);
        const double u = draw.unit();
        const bool coupon_date = draw.chance(0.25);
        const int whole_years = coupon_date ? 1 + static_cast<int>(49.0 * u * u)
                                            : static_cast<int>(50.0 * u * u);
        b.periods = coupon_date ? whole_years : whole_years + 1;
        // Days of the first coupon period: 366 where it contains a 29 February.
        int days = 365;
        const int y = b.issue_year + (b.issue_month > 2 ? 1 : 0);
        if ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) {
            days = 366;
        }
        b.period_days = days;
        b.days_accrued = coupon_date ? 0 : draw.whole(1, days - 1);
        b.laufzeit = coupon_date ? whole_years
                                 : whole_years + static_cast<double>(days - b.days_accrued) / days;
        out.push_back(b);
    }
    return out;
}

// An option as a host gives it: expiry and dividend time in days (whole numbers of 1 or
// more) or in years (below 1), rate and volatility in percent (above 1) or as fractions.
struct OptionInput {
    double spot, strike, expiry, rate, volatility, dividend, dividend_time;
    double call_price, put_price;  // the library's values, for the implied volatilities
};

// Moneyness spot/strike from 0.5 to 2, expiries from a day to five years, rates from
// 0.1 % to 10 %, volatilities from 5 % to 80 %, a cash dividend of up to 3 % of the spot
// before expiry on three options in ten.
inline std::vector<OptionInput> option_inputs(std::size_t count, std::uint64_t seed = 20261217) {
    Draw draw(seed);
    std::vector<OptionInput> out;
    out.reserve(count);
    while (out.size() < count) {
        OptionInput o{};
        o.spot = draw.between(20.0, 200.0);
        o.strike = o.spot / std::exp(draw.between(std::log(0.5), std::log(2.0)));
        const double years = std::exp(draw.between(std::log(1.0 / 365.0), std::log(5.0)));
        const bool in_days = draw.chance(0.5) || years >= 1.0;
        o.expiry = in_days ? std::fmax(1.0, std::round(years * 365.0)) : years;
        const double rate = draw.between(0.001, 0.10);
        o.rate = draw.chance(0.5) ? rate * 100.0 : rate;
        const double volatility = draw.between(0.05, 0.80);
        o.volatility = draw.chance(0.5) ? volatility * 100.0 : volatility;
        if (draw.chance(0.3)) {
            o.dividend = o.spot * draw.between(0.001, 0.03);
            const double t = (in_days ? o.expiry / 365.0 : o.expiry) * draw.between(0.05, 0.95);
            o.dividend_time = t * 365.0 >= 1.0 ? std::round(t * 365.0) : t;
        }
        out.push_back(o);
    }
    return out;
}

// The classes of option timed apart, chosen by the inputs alone: near the money
// (|ln(S/K)| at most 0.25), far from it (above 0.5), expiring in under 7 days, with a cash
// dividend and without, and the mix of all of them as drawn.
inline double expiry_in_years(const OptionInput& o) {
    return o.expiry >= 1.0 ? o.expiry / 365.0 : o.expiry;
}
inline bool pays_dividend(const OptionInput& o) {
    return o.dividend != 0.0 && o.dividend_time != 0.0;
}

struct OptionClass {
    const char* name;   // in benchmark names
    const char* title;  // in the report
    bool (*holds)(const OptionInput& o);
};

inline const OptionClass option_classes[] = {
    {"mix", "the mix", [](const OptionInput&) { return true; }},
    {"near", "near the money, |ln(S/K)| <= 0.25",
     [](const OptionInput& o) { return std::fabs(std::log(o.spot / o.strike)) <= 0.25; }},
    {"far", "far from the money, |ln(S/K)| > 0.5",
     [](const OptionInput& o) { return std::fabs(std::log(o.spot / o.strike)) > 0.5; }},
    {"short", "expiry under 7 days",
     [](const OptionInput& o) { return expiry_in_years(o) < 7.0 / 365.0; }},
    {"dividend", "with a cash dividend", [](const OptionInput& o) { return pays_dividend(o); }},
    {"no_dividend", "without a dividend", [](const OptionInput& o) { return !pays_dividend(o); }},
};

// count options of one class: the draws of option_inputs in order (the mix's own set
// first, then further seeds), keeping those the class holds.
inline std::vector<OptionInput> class_inputs(const OptionClass& c, std::size_t count) {
    std::vector<OptionInput> out;
    for (std::uint64_t seed = 20261217; out.size() < count; seed += 7919) {
        for (const auto& o : option_inputs(4096, seed)) {
            if (c.holds(o) && out.size() < count) {
                out.push_back(o);
            }
        }
    }
    return out;
}

}  // namespace talpiren::bench
