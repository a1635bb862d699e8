// Independent references for the option model, written from the finance rather than from
// the library's code: the same model in long double (annual compounding, one cash
// dividend, the Abramowitz & Stegun 26.2.17 tail with its published constants), and the
// exact lognormal model with the true normal distribution from erfc.
#pragma once

#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>

namespace talpiren::testing {

// Option inputs as a host gives them (days or years, percent or fractions).
struct OptionInputs {
    double spot, strike, expiry, rate, volatility, dividend, dividend_time;
};

// All seven inputs with every digit, so a failing case can be called again exactly:
// gtest prints a case with this, and a trace shows it with << x.
inline std::ostream& operator<<(std::ostream& out, const OptionInputs& x) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "spot %.17g, strike %.17g, expiry %.17g, rate %.17g, volatility (or price) "
                  "%.17g, dividend %.17g, dividend_time %.17g",
                  x.spot, x.strike, x.expiry, x.rate, x.volatility, x.dividend, x.dividend_time);
    return out << text;
}

inline void PrintTo(const OptionInputs& x, std::ostream* out) { *out << x; }

struct ReferenceOption {
    long double t, r, sigma, pv_strike, pv_dividend, d1, d2, n_d1, n_d2;
    long double call, put, call_delta, gamma, vega, call_theta, put_theta;
};

// Times of 1 or more are days; rates and volatilities above 1 are percent.
inline long double years(double t) { return t >= 1.0 ? t / 365.0L : t; }
inline long double fraction(double x) { return x > 1.0 ? x / 100.0L : x; }

// Abramowitz & Stegun 26.2.17 with the constants as published and 0.39894228 for the
// density factor; absolute error below 7.5e-8.
inline long double as_normal(long double d) {
    const long double k = 1.0L / (1.0L + 0.2316419L * std::fabs(d));
    const long double poly = 0.31938153L * k - 0.356563782L * k * k +
                             1.781477937L * k * k * k - 1.821255978L * k * k * k * k +
                             1.330274429L * k * k * k * k * k;
    const long double tail = 0.39894228L * std::exp(-d * d / 2.0L) * poly;
    return d > 0 ? 1.0L - tail : tail;
}

inline long double exact_normal(long double d) {
    return 0.5L * std::erfc(-d / std::sqrt(2.0L));
}

// The model for accepted inputs. exact selects the true normal distribution and density
// instead of the polynomial and the truncated constant.
inline ReferenceOption reference_option(const OptionInputs& in, bool exact = false) {
    ReferenceOption o{};
    o.t = years(in.expiry);
    o.r = fraction(in.rate);
    o.sigma = fraction(in.volatility);
    const long double t_div = years(in.dividend_time);
    const long double rc = std::log1p(o.r);  // continuously compounded equivalent
    o.pv_strike = in.strike * std::exp(-rc * o.t);
    o.pv_dividend = (in.dividend == 0.0 || t_div == 0.0 || std::isnan(in.dividend) ||
                     std::isnan(in.dividend_time))
                        ? 0.0L
                        : in.dividend * std::exp(-rc * t_div);
    const long double s = in.spot - o.pv_dividend;
    const long double vol_t = o.sigma * std::sqrt(o.t);
    o.d1 = std::log(s / o.pv_strike) / vol_t + vol_t / 2.0L;
    o.d2 = o.d1 - vol_t;
    o.n_d1 = exact ? exact_normal(o.d1) : as_normal(o.d1);
    o.n_d2 = exact ? exact_normal(o.d2) : as_normal(o.d2);
    const long double inv_sqrt_two_pi = exact ? 1.0L / std::sqrt(2.0L * 3.14159265358979323846264338327950288L)
                                              : 0.39894228L;
    const long double density = inv_sqrt_two_pi * std::exp(-o.d1 * o.d1 / 2.0L);
    o.call = s * o.n_d1 - o.pv_strike * o.n_d2;
    o.put = o.pv_strike * (1.0L - o.n_d2) - s * (1.0L - o.n_d1);
    o.call_delta = o.n_d1;
    o.gamma = density / (in.spot * vol_t);
    o.vega = in.spot * std::sqrt(o.t) * density / 100.0L;
    o.call_theta = -in.spot * o.sigma * density / (2.0L * std::sqrt(o.t)) - rc * o.pv_strike * o.n_d2;
    o.put_theta = -in.spot * o.sigma * density / (2.0L * std::sqrt(o.t)) +
                  rc * o.pv_strike * (1.0L - o.n_d2);
    return o;
}

// One option of a spread in the units a host mixes: days or years, percent or
// fractions, with and without a dividend (the i-th draw picks the units).
inline OptionInputs draw_option(std::mt19937_64& rng, int i) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    OptionInputs x{};
    x.spot = 20.0 + 180.0 * u(rng);
    x.strike = x.spot * (0.5 + u(rng));
    x.expiry = i % 2 == 0 ? 1.0 + 1500.0 * u(rng) : 0.02 + 0.97 * u(rng);
    x.rate = i % 3 == 0 ? 1.01 + 14.0 * u(rng) : 0.001 + 0.999 * u(rng);
    x.volatility = i % 5 < 2 ? 5.0 + 75.0 * u(rng) : 0.05 + 0.9 * u(rng);
    if (i % 4 != 0) {
        x.dividend = 3.0 * u(rng);
        x.dividend_time = i % 2 == 0 ? 1.0 + 400.0 * u(rng) : 0.9 * u(rng);
    }
    return x;
}

}  // namespace talpiren::testing
