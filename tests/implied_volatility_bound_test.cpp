// The bounds the implied volatility's shortcuts rest on, measured (the proofs are in
// docs/implied-volatility.md): the kernel's difference model − price and the screened
// one each lie within half the screening margin of the same difference formed in long
// double, and the kernel's model value within E(σ) of the real-number model. The
// reference side uses long double throughout; the kernel side is the library's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "options/implied_volatility_replay.hpp"
#include "options/implied_volatility_search.hpp"
#include "options/implied_volatility_trials.hpp"
#include "options/normal_tail.hpp"
#include "options/option_kernel.hpp"
#include "options/screened_model.hpp"
#include "support/reference_bisection.hpp"

namespace {

namespace options = talpiren::options;
namespace implied = talpiren::options::implied;
using options::OptionKind;

// One option as a host gives it (host units), one trial volatility (a fraction) and a
// price.
struct Sample {
    OptionKind kind;
    double spot, strike, expiry, rate, dividend, dividend_time;
    double sigma, price;
    std::string describe() const {
        std::ostringstream out;
        out.precision(17);
        out << (kind == OptionKind::call ? "call" : "put") << " spot " << spot << " strike "
            << strike << " expiry " << expiry << " rate " << rate << " dividend " << dividend
            << " at " << dividend_time << ", sigma " << sigma << ", price " << price;
        return out.str();
    }
};

// The option prepared as the search prepares it, with its search record.
struct Prepared {
    options::OptionWork w{};
    double spot = 0.0;
    double scale = 0.0;
    double log_moneyness = 0.0;
    double expiry_years = 0.0;
    bool usable = false;
};

Prepared prepare(const Sample& x) {
    Prepared p;
    double expiry = x.expiry, rate = x.rate, sigma = 0.5, dividend_time = x.dividend_time;
    if (!options::accepted(x.spot, x.strike, expiry, rate, sigma)) {
        return p;
    }
    options::normalize(expiry, rate, sigma, dividend_time);
    p.log_moneyness = options::prepare(p.w, x.spot, x.strike, expiry, rate, x.dividend,
                                       dividend_time);
    p.spot = x.spot;
    p.expiry_years = expiry;
    const double s_prime = options::spot_ex_dividend(p.w, x.spot);
    p.scale = s_prime + p.w.pv_strike + x.spot + std::fabs(p.w.pv_dividend);
    p.scale = p.scale < implied::smallest_scale ? implied::smallest_scale : p.scale;
    p.usable = s_prime > 0.0 && std::isfinite(p.scale);
    return p;
}

// The polynomial N at d in long double, from the tail variable k and the bell factor
// exp(−d²/2) given (positive: d > 0): the same formula as the kernel's, its products and
// sums rounded to 64 bits of mantissa instead of 53.
long double model_n(bool positive, long double k, long double bell) {
    const long double b1 = options::b1, b2 = options::b2, b3 = options::b3, b4 = options::b4,
                      b5 = options::b5;
    const long double poly = k * (b1 + k * (b2 + k * (b3 + k * (b4 + k * b5))));
    const long double tail = bell * static_cast<long double>(options::inv_sqrt_two_pi) * poly;
    return positive ? 1.0L - tail : tail;
}

// The value from N(d1) and N(d2) in long double, on the prepared amounts.
long double model_value(OptionKind kind, const Prepared& p, long double n1, long double n2) {
    const long double s_prime = options::spot_ex_dividend(p.w, p.spot);  // as both forms have it
    const long double k_prime = p.w.pv_strike;
    const long double call = s_prime * n1 - k_prime * n2;
    return kind == OptionKind::call
               ? call
               : call - p.spot + k_prime + static_cast<long double>(p.w.pv_dividend);
}

// A seeded sample of options as traded and far from it, at trial volatilities over the
// whole search interval, each with three prices: the kernel's own value at the trial
// (the difference is then within a few roundings of 0, and only the margin's M term
// covers them), a price near it, and a price a million to a billion times the spot
// (where the rounding of the difference itself, covered by the |D| term, dominates).
std::vector<Sample> samples() {
    std::mt19937_64 bits(20261217);
    const auto unit = [&bits] { return static_cast<double>(bits() >> 11) * 0x1p-53; };
    const auto between = [&unit](double a, double b) { return a + (b - a) * unit(); };
    const auto log_between = [&unit](double a, double b) {
        return std::exp(std::log(a) + (std::log(b) - std::log(a)) * unit());
    };
    std::vector<Sample> out;
    for (int i = 0; i < 3000; ++i) {
        Sample x{};
        const bool extreme = unit() < 0.2;
        x.kind = unit() < 0.5 ? OptionKind::call : OptionKind::put;
        x.spot = extreme ? log_between(1e-3, 1e7) : between(10.0, 200.0);
        x.strike = x.spot / log_between(0.5, 2.0);
        x.expiry = unit() < 0.5 ? std::floor(between(1.0, 1826.0)) : between(0.003, 0.999);
        x.rate = unit() < 0.5 ? between(0.05, 15.0) : between(0.0005, 0.15);
        if (unit() < 0.3) {
            x.dividend = x.spot * between(0.0, 0.05);
            x.dividend_time = std::floor(between(1.0, 400.0));
        }
        x.sigma = log_between(0.000001, 0.999999);
        x.price = 0.0;  // filled below
        for (int price_kind = 0; price_kind < 3; ++price_kind) {
            Sample y = x;
            y.price = price_kind == 2 ? x.spot * log_between(1e6, 1e9) : -1.0 - price_kind;
            out.push_back(y);
        }
    }
    return out;
}

TEST(ImpliedVolatilityBound, KernelAndScreenedModelLieWithinTheMarginOfTheModel) {
    if (std::numeric_limits<long double>::digits < 64) {
        GTEST_SKIP() << "long double has no more precision than double here";
    }
    int checked = 0, at_value = 0, far_above = 0, failures = 0;
    for (Sample x : samples()) {
        Prepared p = prepare(x);
        if (!p.usable) {
            continue;
        }
        // The kernel's value at the trial, for the prices given relative to it.
        const implied::Search at_zero{p.w, x.kind, x.spot, p.log_moneyness, 0.0, p.scale};
        const double kernel_value = implied::exact_difference(at_zero, x.sigma);
        if (x.price == -1.0) {
            x.price = kernel_value;
        } else if (x.price == -2.0) {
            x.price = kernel_value + 0.0001 * (1.0 + 1e-9);
        }
        if (!(x.price > 0.0)) {
            continue;  // the search answers 0 before any trial
        }
        const implied::Search s{p.w, x.kind, x.spot, p.log_moneyness, x.price, p.scale};
        const double kernel = implied::exact_difference(s, x.sigma);
        const double screened = implied::screened(s, x.sigma).difference;
        if (!std::isfinite(kernel) || !std::isfinite(screened)) {
            continue;  // goes to the kernel's arithmetic, unscreened
        }
        // The long-double model on the kernel's own d1, d2, tail variables and bell
        // factors, as the proof takes them: only the polynomial and the value formulas
        // are formed more precisely.
        const double d1 = p.w.d1, d2 = p.w.d2;
        const long double n1 =
            model_n(d1 > 0.0, options::tail_variable(d1), options::normal_bell(d1));
        const long double n2 =
            model_n(d2 > 0.0, options::tail_variable(d2), options::normal_bell(d2));
        const long double model = model_value(x.kind, p, n1, n2) - x.price;

        const double half_margin = implied::screening_margin_for(p.scale, screened) / 2.0;
        const long double kernel_off = std::fabs(kernel - model);
        const long double screened_off = std::fabs(screened - model);
        ++checked;
        at_value += x.price == kernel_value ? 1 : 0;
        far_above += x.price > 1e5 * x.spot ? 1 : 0;
        if (!(kernel_off <= half_margin && screened_off <= half_margin) && ++failures <= 5) {
            ADD_FAILURE() << x.describe() << ": kernel " << kernel << " and screened "
                          << screened << " lie " << static_cast<double>(kernel_off) << " and "
                          << static_cast<double>(screened_off) << " from the model "
                          << static_cast<double>(model) << "; half the margin is "
                          << half_margin << " (M = " << p.scale << ")";
        }
    }
    EXPECT_EQ(failures, 0) << "of " << checked;
    EXPECT_GT(at_value, 1500) << "samples priced at the kernel's value";
    EXPECT_GT(far_above, 1500) << "samples priced far above the value";
}

// The real-number model F(σ) of the proof: L = ln(S'/K') and √T exact (here in long
// double), d1,2 = L/v ± v/2 with v = σ√T, the polynomial N, the value formulas.
long double real_model_value(OptionKind kind, const Prepared& p, double sigma) {
    const long double s_prime = options::spot_ex_dividend(p.w, p.spot);
    const long double k_prime = p.w.pv_strike;
    const long double l = std::log(s_prime / k_prime);
    const long double v = sigma * std::sqrt(static_cast<long double>(p.expiry_years));
    const long double d1 = l / v + v / 2.0L;
    const long double d2 = d1 - v;
    const auto n = [](long double d) {
        const long double k = 1.0L / (1.0L + static_cast<long double>(options::tail_p) * std::fabs(d));
        return model_n(d > 0.0L, k, std::exp(-(d * d) / 2.0L));
    };
    return model_value(kind, p, n(d1), n(d2));
}

TEST(ImpliedVolatilityBound, KernelLiesWithinTheModelBound) {
    if (std::numeric_limits<long double>::digits < 64) {
        GTEST_SKIP() << "long double has no more precision than double here";
    }
    int checked = 0, failures = 0;
    for (const Sample& x : samples()) {
        Prepared p = prepare(x);
        if (!p.usable) {
            continue;
        }
        const implied::Search s{p.w, x.kind, x.spot, p.log_moneyness, 0.0, p.scale};
        const double kernel = implied::exact_difference(s, x.sigma);
        if (!std::isfinite(kernel)) {
            continue;
        }
        const long double model = real_model_value(x.kind, p, x.sigma);
        const double bound = implied::model_error(s, x.sigma, x.sigma);
        const long double off = std::fabs(kernel - model);
        ++checked;
        if (!(off <= bound) && ++failures <= 5) {
            ADD_FAILURE() << x.describe() << ": kernel value " << kernel << " lies "
                          << static_cast<double>(off) << " from the model "
                          << static_cast<double>(model) << ", E is " << bound;
        }
    }
    EXPECT_EQ(failures, 0) << "of " << checked;
    EXPECT_GT(checked, 5000);
}

// The proofs' three screened differences are taken side by side, their bell factors four
// at a time; each must be the difference the screened model gives at that trial alone,
// bit for bit, or the screening margin would not hold for it.
TEST(ImpliedVolatilityBound, ScreenedDifferencesSideBySideAreTheSingleOnes) {
    int checked = 0, failures = 0;
    for (const Sample& x : samples()) {
        Prepared p = prepare(x);
        if (!p.usable || x.price != -1.0) {
            continue;  // one price per option is enough: the price only shifts the value
        }
        const implied::Search s{p.w, x.kind, x.spot, p.log_moneyness, 1.0, p.scale};
        const double at[3] = {x.sigma, 0.7 * x.sigma, std::fmin(1.3 * x.sigma, 0.999999)};
        double side_by_side[3];
        implied::screened_differences<options::LibraryElementary>(s, at, side_by_side);
        for (int i = 0; i < 3; ++i) {
            const double alone = implied::screened(s, at[i]).difference;
            const bool same = (std::isnan(alone) && std::isnan(side_by_side[i])) ||
                              std::memcmp(&alone, &side_by_side[i], sizeof alone) == 0;
            ++checked;
            if (!same && ++failures <= 5) {
                ADD_FAILURE() << x.describe() << " at sigma " << at[i] << ": side by side "
                              << side_by_side[i] << ", alone " << alone;
            }
        }
    }
    EXPECT_EQ(failures, 0) << "of " << checked;
    EXPECT_GT(checked, 6000);
}

// Near the money the replay must answer nearly every search itself (its estimates of σ₋
// and σ₊ fall between the same trials as the model's roots, and the three proofs hold):
// where it does not, the bisection answers the same bits, only slower. Options as traded:
// |ln(S/K)| <= 0.25, 7 to 730 days, rates 1.25 % to 8 %, volatilities 8 % to 60 %, half
// with a cash dividend, priced at the drawn volatility.
TEST(ImpliedVolatilityBound, TheReplayAnswersNearlyEverySearchNearTheMoney) {
    std::mt19937_64 bits(20261218);
    const auto unit = [&bits] { return static_cast<double>(bits() >> 11) * 0x1p-53; };
    const auto between = [&unit](double a, double b) { return a + (b - a) * unit(); };
    int searches = 0, answered = 0, failures = 0;
    for (int i = 0; i < 4000; ++i) {
        Sample x{};
        x.kind = i % 2 == 0 ? OptionKind::call : OptionKind::put;
        x.spot = between(20.0, 200.0);
        x.strike = x.spot / std::exp(between(-0.25, 0.25));
        x.expiry = std::floor(between(7.0, 731.0));
        x.rate = between(1.25, 8.0);
        if (unit() < 0.5) {
            x.dividend = x.spot * between(0.001, 0.03);
            x.dividend_time = std::floor(between(1.0, x.expiry));
        }
        x.sigma = between(0.08, 0.60);
        Prepared p = prepare(x);
        ASSERT_TRUE(p.usable) << x.describe();
        const implied::Search at_zero{p.w, x.kind, x.spot, p.log_moneyness, 0.0, p.scale};
        x.price = implied::exact_difference(at_zero, x.sigma);
        const implied::Search s{p.w, x.kind, x.spot, p.log_moneyness, x.price, p.scale};
        double answer = 0.0;
        ++searches;
        if (!implied::replayed(s, answer)) {
            continue;
        }
        ++answered;
        const double expected = talpiren::testing::reference_bisection(
            x.kind, x.spot, x.strike, x.expiry, x.rate, x.price, x.dividend, x.dividend_time);
        if (std::memcmp(&answer, &expected, sizeof answer) != 0 && ++failures <= 5) {
            ADD_FAILURE() << x.describe() << ": replayed " << answer << ", bisection " << expected;
        }
    }
    EXPECT_EQ(failures, 0) << "of " << answered;
    EXPECT_GT(answered, 0.97 * searches) << "of " << searches << " searches replayed";
}

// The path of the bisection against σ₋ and σ₊ taken step by step, as the search would.
implied::ReplayedPath path_step_by_step(double below, double above) {
    std::uint8_t counter = 1;
    double low = implied::lowest_volatility, high = implied::highest_volatility, mid = 0.0;
    implied::ReplayedPath r{0.0, false, 2.0, 0.0, 2.0, 0.0};
    do {
        counter = static_cast<std::uint8_t>(counter + 1);
        mid = (low + high) / 2.0;
        if (mid <= below) {
            r.lowest_below = std::fmin(r.lowest_below, mid);
            r.highest_below = low = mid;
        } else if (mid >= above) {
            r.highest_above = std::fmax(r.highest_above, mid);
            r.lowest_above = high = mid;
        } else {
            r.within = true;
        }
    } while (!r.within && !(counter > implied::last_step));
    r.last = mid;
    return r;
}

// The replay finds its path through the first steps' trials from a table, by counting;
// it must be the path the steps take, trial for trial: for σ₋ and σ₊ anywhere in the
// interval, beyond its ends, a hair apart and far apart, and on the tabled trials
// themselves and their neighbouring doubles, where a decision turns on equality.
TEST(ImpliedVolatilityPath, TheTabledPathIsTheStepByStepPath) {
    std::vector<std::pair<double, double>> pairs;
    std::mt19937_64 bits(20261219);
    const auto unit = [&bits] { return static_cast<double>(bits() >> 11) * 0x1p-53; };
    for (int i = 0; i < 200000; ++i) {
        const double below = i % 4 == 0 ? 1e-3 * unit() : unit();
        pairs.emplace_back(below, below + std::pow(10.0, -1.0 - 9.0 * unit()));
    }
    for (int n = 1; n <= implied::trial_nodes; ++n) {
        const double t = implied::trial_table.node[n];
        for (const double w : {0.0, 1e-12, 1e-6, 1e-3, 0.3}) {
            pairs.emplace_back(t, t + w);
            pairs.emplace_back(t - w, t);
            pairs.emplace_back(std::nextafter(t, 0.0), t + w);
            pairs.emplace_back(t - w, std::nextafter(t, 1.0));
        }
    }
    for (const double below : {0.0, 1e-6, 0.5, 0.999999, 2.0}) {
        for (const double above : {0.0, 1e-6, 0.5, 0.999999, 1.0, 2.0}) {
            if (above >= below) {
                pairs.emplace_back(below, above);
            }
        }
    }
    int failures = 0;
    for (const auto& [below, above] : pairs) {
        const implied::ReplayedPath a = implied::replayed_path(below, above);
        const implied::ReplayedPath b = path_step_by_step(below, above);
        const bool same = a.last == b.last && a.within == b.within &&
                          a.lowest_below == b.lowest_below && a.highest_below == b.highest_below &&
                          a.lowest_above == b.lowest_above && a.highest_above == b.highest_above;
        if (!same && ++failures <= 5) {
            ADD_FAILURE() << std::setprecision(17) << "below " << below << " above " << above
                          << ": tabled last " << a.last << " within " << a.within << " below "
                          << a.lowest_below << ".." << a.highest_below << " above "
                          << a.lowest_above << ".." << a.highest_above << "; step by step "
                          << b.last << " within " << b.within << " below " << b.lowest_below
                          << ".." << b.highest_below << " above " << b.lowest_above << ".."
                          << b.highest_above;
        }
    }
    EXPECT_EQ(failures, 0) << "of " << pairs.size();
}

}  // namespace
