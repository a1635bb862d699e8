// The bond functions against QuantLib, over a seeded grid of realistic bonds.
//
// The library's bond is a QuantLib FixedRateBond with one annual coupon, accrual by
// Actual/Actual (ISMA), no calendar and unadjusted dates, settled k days into its first
// coupon period of n days: the fraction of the life up to the next coupon is then
// F = (n − k)/n, and QuantLib's stepwise discount times are F, F + 1, …, exactly the
// library's flow times. On a coupon date (k = 0) the bond settles on its issue date.
// Yields compounded once a year are the AIBD convention; SimpleThenCompounded, simple
// interest over the first (broken) period and annual compounding after it, is MOOS.
#include <gtest/gtest.h>

#include <ql/cashflows/duration.hpp>
#include <ql/compounding.hpp>
#include <ql/instruments/bonds/fixedratebond.hpp>
#include <ql/interestrate.hpp>
#include <ql/math/solvers1d/brent.hpp>
#include <ql/pricingengines/bond/bondfunctions.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actualactual.hpp>
#include <ql/time/schedule.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/draw.hpp"
#include "talpiren.h"
#include "support/warning_recorder.hpp"

namespace {

namespace ql = QuantLib;
using talpiren::testing::Draw;

// One bond of the grid, in the library's terms and in QuantLib's.
struct BondCase {
    double kupon;         // annual coupon per 100 nominal
    double rueckzahlung;  // redemption per 100 nominal
    double laufzeit;      // remaining life in years, N + F
    double rendite;       // yield in percent
    ql::Date issue;       // start of the first coupon period
    ql::Date settlement;  // k days into it
    std::shared_ptr<ql::FixedRateBond> bond;

    std::string describe() const {
        char text[200];
        std::snprintf(text, sizeof text, "kupon %.17g, laufzeit %.17g, rueckzahlung %.17g, rendite %.17g",
                      kupon, laufzeit, rueckzahlung, rendite);
        return text;
    }
};

const ql::DayCounter& isma() {
    static const ql::ActualActual day_counter(ql::ActualActual::ISMA);
    return day_counter;
}

// Coupons from 0 to 12 (one bond in seven a zero), redemption mostly at par, lives from
// a few days to 50 years (one in four on a coupon date, short lives drawn more often)
// and yields from −1 % to 30 %, 0 % included.
std::vector<BondCase> bond_grid() {
    Draw draw(20261216);
    std::vector<BondCase> grid;
    for (int i = 0; i < 2500; ++i) {
        BondCase c;
        c.kupon = draw.chance(1.0 / 7.0) ? 0.0 : 0.125 * draw.whole(1, 96);
        c.rueckzahlung = draw.chance(0.8) ? 100.0 : 100.0 + draw.whole(1, 10);
        c.rendite = draw.chance(0.03) ? 0.0 : draw.between(-1.0, 30.0);
        c.issue = ql::Date(draw.whole(1, 28), static_cast<ql::Month>(draw.whole(1, 12)),
                           draw.whole(1995, 2030));
        const double u = draw.unit();
        const bool coupon_date = draw.chance(0.25);
        const int whole_years = coupon_date ? 1 + static_cast<int>(50.0 * u * u)
                                            : static_cast<int>(50.0 * u * u);
        const int periods = coupon_date ? whole_years : whole_years + 1;
        const ql::Date maturity = c.issue + ql::Period(periods, ql::Years);
        const int period_days = static_cast<int>((c.issue + ql::Period(1, ql::Years)) - c.issue);
        int days_accrued = 0;
        if (!coupon_date) {
            days_accrued = draw.chance(0.1) ? period_days - draw.whole(1, 10)
                                            : draw.whole(1, period_days - 1);
        }
        c.settlement = c.issue + days_accrued;
        c.laufzeit = coupon_date ? whole_years
                                 : whole_years + static_cast<double>(period_days - days_accrued) / period_days;
        const ql::Schedule schedule(c.issue, maturity, ql::Period(ql::Annual), ql::NullCalendar(),
                                    ql::Unadjusted, ql::Unadjusted, ql::DateGeneration::Forward,
                                    false);
        c.bond = std::make_shared<ql::FixedRateBond>(0, 100.0, schedule,
                                                     std::vector<ql::Rate>{c.kupon / 100.0}, isma(),
                                                     ql::Unadjusted, c.rueckzahlung, c.issue);
        grid.push_back(c);
    }
    return grid;
}

const std::vector<BondCase>& grid() {
    static const std::vector<BondCase> cases = bond_grid();
    return cases;
}

enum class Convention { aibd, moos };

ql::InterestRate quantlib_yield(Convention convention, double rendite) {
    return ql::InterestRate(rendite / 100.0, isma(),
                            convention == Convention::aibd ? ql::Compounded
                                                           : ql::SimpleThenCompounded,
                            ql::Annual);
}

double library_price(Convention convention, double rendite, const BondCase& c) {
    return convention == Convention::aibd ? *AIBD_KURS(rendite, c.kupon, c.laufzeit, c.rueckzahlung)
                                          : *MOOS_KURS(rendite, c.kupon, c.laufzeit, c.rueckzahlung);
}

double quantlib_clean_price(Convention convention, double rendite, const BondCase& c) {
    return ql::BondFunctions::cleanPrice(*c.bond, quantlib_yield(convention, rendite), c.settlement);
}

double quantlib_dirty_price(Convention convention, double rendite, const BondCase& c) {
    return ql::BondFunctions::dirtyPrice(*c.bond, quantlib_yield(convention, rendite), c.settlement);
}

// QuantLib's yield in percent of a clean price, by its Brent solver to 1e-15 in the
// yield. (Its default Newton search, asked for 1e-14, stops a few 1e-12 away from the
// root on long zero-coupon bonds at high yields; Brent's method closes the bracket.)
double quantlib_yield_of(Convention convention, double kurs, const BondCase& c) {
    return 100.0 * ql::BondFunctions::yield(ql::Brent(), *c.bond, kurs, isma(),
                                            quantlib_yield(convention, 0.0).compounding(),
                                            ql::Annual, c.settlement, 1e-15, 0.05);
}

double library_yield(Convention convention, double kurs, const BondCase& c) {
    return convention == Convention::aibd ? *AIBD_RENDITE(kurs, c.kupon, c.laufzeit, c.rueckzahlung)
                                          : *MOOS_RENDITE(kurs, c.kupon, c.laufzeit, c.rueckzahlung);
}

const char* name(Convention convention) {
    return convention == Convention::aibd ? "AIBD" : "MOOS";
}

// Prices and durations are the same sums of the same discounted flows in both, so they
// differ by rounding alone: a few units in the last place of each discount factor and
// of each partial sum, over at most 51 flows. 1e-12 of the magnitude leaves room for
// that and for nothing else: a flow misplaced by one day moves a 5 % price by about
// 1e-4 of itself.
constexpr double rounding_tolerance = 1e-12;

bool agrees(double library, double quantlib) {
    return std::fabs(library - quantlib) <= rounding_tolerance * std::max(1.0, std::fabs(quantlib));
}

TEST(CrossCheckBonds, CleanPricesMatchQuantLib) {
    for (Convention convention : {Convention::aibd, Convention::moos}) {
        for (const BondCase& c : grid()) {
            SCOPED_TRACE(std::string(name(convention)) + ": " + c.describe());
            const double expected = quantlib_clean_price(convention, c.rendite, c);
            const double price = library_price(convention, c.rendite, c);
            EXPECT_TRUE(agrees(price, expected)) << price << " against " << expected;
        }
    }
}

TEST(CrossCheckBonds, AccruedInterestMatchesQuantLib) {
    for (const BondCase& c : grid()) {
        SCOPED_TRACE(c.describe());
        const double expected = c.bond->accruedAmount(c.settlement);
        const double accrued = *STUECKZINS(c.kupon, c.laufzeit);
        EXPECT_TRUE(agrees(accrued, expected)) << accrued << " against " << expected;
    }
}

// The false-position iteration with the end at 1 % held fixed, written out on its own
// with the library's arithmetic, to tell the prices where it meets its tolerance (the
// library answers its trial) from those where it gives up (the library answers the
// bracketed search to machine precision).
bool false_position_settles(Convention convention, double kurs, const BondCase& c) {
    const double n = std::trunc(c.laufzeit), f = c.laufzeit - n;
    const bool broken = f < 0.0 || f > 0.0;
    const double dirty = kurs + (broken ? c.kupon - f * c.kupon : 0.0);
    auto gap = [&](double r) {
        const double q = r / 100.0 + 1.0;
        const double ln_q = std::log(q);
        const double annuity = q - 1.0 == 0.0 ? n : (1.0 - std::exp(-n * ln_q)) / (q - 1.0);
        const double value = c.rueckzahlung / std::exp(n * ln_q) + c.kupon * annuity;
        if (!broken) {
            return kurs - value;
        }
        const double discount =
            convention == Convention::aibd ? std::exp(f * ln_q) : (r / 100.0) * f + 1.0;
        return dirty - (value + c.kupon) / discount;
    };
    const double gap_at_1 = gap(1.0);
    double r = 110.0;
    for (int steps = 1;; ++steps) {
        const double g = gap(r);
        if (std::fabs(g) < 0.00001) {
            return true;
        }
        r = (-gap_at_1 / (g - gap_at_1)) * (r - 1.0) + 1.0;
        if (r > 100.0 || steps > 50) {
            return false;
        }
    }
}

// The price gap within which the false-position iteration accepts a trial.
constexpr double price_gap_tolerance = 0.00001;

// The bond's price sensitivity at a yield, in price per percentage point: the central
// difference of QuantLib's dirty prices over ±0.0001 points (its error is of the order
// of the third derivative times 1e-8, and rounding over 1e-4, both far below a part in
// a million of the slope).
double sensitivity(Convention convention, double rendite, const BondCase& c) {
    constexpr double h = 0.0001;
    return (quantlib_dirty_price(convention, rendite - h, c) -
            quantlib_dirty_price(convention, rendite + h, c)) /
           (2.0 * h);
}

// How far an accepted trial may lie from the yield QuantLib finds. The trial's gap is
// below 0.00001 in the library's price, which agrees with QuantLib's to 1e-12 of itself,
// so QuantLib's price at the trial misses the market price by less than 0.00001 +
// 1e-12·P. The price falls as the yield rises and, being convex, ever more slowly, so
// over [y − 2Δ, y + 2Δ] with Δ = 0.00001 / slope(y) its slope is nowhere smaller than at
// y + 2Δ; dividing the price miss by that slope bounds the yield's miss (and since the
// slope there is well over half the slope at y, the bound stays inside that interval,
// as the argument needs). QuantLib's own yield adds its accuracy of 1e-13 points.
double settled_yield_tolerance(Convention convention, double y, const BondCase& c) {
    const double slope_at_root = sensitivity(convention, y, c);
    const double reach = 2.0 * price_gap_tolerance / slope_at_root;
    const double slope = sensitivity(convention, y + reach, c);
    const double price_miss = price_gap_tolerance +
                              rounding_tolerance * quantlib_dirty_price(convention, y, c);
    return price_miss / slope + 1e-13;
}

// Where the false-position iteration gives up, the library's answer comes from a
// bracketed search that reproduces the price to machine precision.
constexpr double bracketed_yield_tolerance = 1e-8;  // percentage points

TEST(CrossCheckBonds, YieldsMatchQuantLibWithinWhatThePriceGapToleranceAllows) {
    int settled = 0, bracketed = 0;
    for (Convention convention : {Convention::aibd, Convention::moos}) {
        for (const BondCase& c : grid()) {
            SCOPED_TRACE(std::string(name(convention)) + ": " + c.describe());
            const double kurs = quantlib_clean_price(convention, c.rendite, c);
            const double expected = quantlib_yield_of(convention, kurs, c);
            const double rendite = library_yield(convention, kurs, c);
            if (false_position_settles(convention, kurs, c)) {
                ++settled;
                const double tolerance = settled_yield_tolerance(convention, expected, c);
                EXPECT_NEAR(rendite, expected, tolerance) << "kurs " << kurs << ", settled";
            } else {
                ++bracketed;
                EXPECT_NEAR(rendite, expected, bracketed_yield_tolerance) << "kurs " << kurs << ", bracketed";
            }
        }
    }
    // The grid reaches both ways of answering, so neither tolerance goes untried.
    EXPECT_GT(settled, 1000);
    EXPECT_GT(bracketed, 500);
}

TEST(CrossCheckBonds, DurationsMatchQuantLib) {
    talpiren::testing::WarningRecorder warnings;
    for (const BondCase& c : grid()) {
        // A yield of 0 or less is refused (with a warning) for a life above a year.
        if (!(c.rendite > 0.0) && c.laufzeit > 1.0) {
            continue;
        }
        SCOPED_TRACE(c.describe());
        const ql::InterestRate y = quantlib_yield(Convention::aibd, c.rendite);
        const double macaulay = ql::BondFunctions::duration(*c.bond, y, ql::Duration::Macaulay, c.settlement);
        const double modified = ql::BondFunctions::duration(*c.bond, y, ql::Duration::Modified, c.settlement);
        const double duration = *DURATION(c.kupon, c.rendite, c.laufzeit, c.rueckzahlung);
        EXPECT_TRUE(agrees(duration, macaulay)) << duration << " against " << macaulay;
        const double mod_duration = *MOD_DURATION(c.kupon, c.rendite, c.laufzeit, c.rueckzahlung);
        EXPECT_TRUE(agrees(mod_duration, modified)) << mod_duration << " against " << modified;
    }
    EXPECT_TRUE(warnings.take().empty());
}

}  // namespace
