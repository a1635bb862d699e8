// The two steps of the option kernel written once for several independent options at a
// time (lanes). Every step is taken for each lane before the next step starts, so the
// library calls of different options, which share nothing, follow each other and the
// processor runs them side by side instead of each waiting for its predecessor in the
// same option. Within a lane every quantity is formed by exactly the same operations in
// the same order as for one option alone: one lane is the kernel itself.
#pragma once

#include <cstddef>

#include "numeric/elementary.hpp"
#include "numeric/numeric.hpp"
#include "options/normal_tail.hpp"
#include "options/option_kernel.hpp"
#include "options/option_work.hpp"

namespace talpiren::options {

// The library's exp and ln as the kernel calls them, one at a time and four at once.
// Every answer is the correctly rounded one, in a lane as in a single call; the twin of
// the kernel compiled for processors with FMA (kernel_fma.cpp) takes the same functions
// inlined.
struct LibraryElementary {
    static void exp4(const double* in, double* out) noexcept { numeric::exp4(in, out); }
    static void log4(const double* in, double* out) noexcept { numeric::log4(in, out); }
    static double exp(double x) { return numeric::exp(x); }
    static double ln(double x) { return numeric::ln(x); }
};

// exp or ln of n arguments: whole groups of four through the four-lane paths, the rest
// one by one.
template <class E, std::size_t n>
void exp_each(const double (&in)[n], double (&out)[n]) {
    constexpr std::size_t whole = n / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        E::exp4(in + i, out + i);
    }
    for (std::size_t i = whole; i < n; ++i) {
        out[i] = E::exp(in[i]);
    }
}
template <class E, std::size_t n>
void ln_each(const double (&in)[n], double (&out)[n]) {
    constexpr std::size_t whole = n / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        E::log4(in + i, out + i);
    }
    for (std::size_t i = whole; i < n; ++i) {
        out[i] = E::ln(in[i]);
    }
}

// The preparation (see prepare in option_kernel.hpp) of L accepted, normalized options.
// The discount factors of the strike and of the dividend share one four-lane exp.
template <std::size_t L, class E = LibraryElementary>
void prepare_lanes(OptionWork* w, const OptionInputs* x, double* log_moneyness) {
    double base[L]{};
    double ln_q[L]{};
    for (std::size_t j = 0; j < L; ++j) {
        w[j].sqrt_expiry = numeric::sqrt(x[j].expiry);
        // Annual compounding: a payment t years away is worth (1 + rate)^−t today. The
        // base is above 1, since a rate of 0 or less was rejected.
        base[j] = 1.0 + x[j].rate;
    }
    ln_each<E>(base, ln_q);
    for (std::size_t j = 0; j < L; ++j) {
        w[j].ln_q = ln_q[j];
    }
    // No dividend when either its amount or its time is zero (NaN counts as zero). Its
    // time is not compared with expiry, and a negative time compounds it forward. Without
    // one, its discount factor is not used (its exponent is taken as 0).
    bool paid[L]{};
    double exponent[2 * L]{};
    double discount[2 * L]{};
    for (std::size_t j = 0; j < L; ++j) {
        paid[j] = !(numeric::is_zero(x[j].dividend) || numeric::is_zero(x[j].dividend_time));
        exponent[2 * j] = -x[j].expiry * ln_q[j];
        exponent[2 * j + 1] = choose(paid[j], -x[j].dividend_time * ln_q[j], 0.0);
    }
    exp_each<E>(exponent, discount);
    double ratio[L]{};
    for (std::size_t j = 0; j < L; ++j) {
        w[j].pv_strike = discount[2 * j] * x[j].strike;
        w[j].pv_dividend = choose(paid[j], discount[2 * j + 1] * x[j].dividend, 0.0);
        // An underlying worth no more than its dividend has no lognormal model: the
        // logarithm is NaN there, and so is everything built on d1 and d2. A discounted
        // strike that underflows to zero is a division by zero and gives NaN too.
        ratio[j] = numeric::quotient(x[j].spot - w[j].pv_dividend, w[j].pv_strike);
    }
    double ln_ratio[L]{};
    ln_each<E>(ratio, ln_ratio);
    for (std::size_t j = 0; j < L; ++j) {
        log_moneyness[j] = ratio[j] > 0.0 ? ln_ratio[j] : numeric::not_a_number;
    }
}

// The step at the volatility (see at_volatility in option_kernel.hpp) for L prepared
// options. For the lower tails N(−|d1|) and N(−|d2|), each power k^n of the tail
// variable is exp(n · ln k) and the terms of the polynomial are added from the first to
// the last. The exponentials and logarithms go four at a time: the two
// bells exp(−d²/2) of each option together, the two ln k together, and the four powers
// k², k³, k⁴, k⁵ of each tail in one four-lane exp.
template <std::size_t L, class E = LibraryElementary>
void at_volatility_lanes(OptionWork* w, const double* log_moneyness, const double* volatility) {
    double bell_argument[2 * L]{};
    double bell[2 * L]{};
    double k[2 * L]{};
    double ln_k[2 * L]{};
    for (std::size_t j = 0; j < L; ++j) {
        const DistributionArguments d =
            distribution_arguments(log_moneyness[j], w[j].sqrt_expiry, volatility[j]);
        w[j].d1 = d.d1;
        w[j].d2 = d.d2;
        bell_argument[2 * j] = normal_bell_argument(d.d1);
        bell_argument[2 * j + 1] = normal_bell_argument(d.d2);
        k[2 * j] = tail_variable(d.d1);
        k[2 * j + 1] = tail_variable(d.d2);
    }
    exp_each<E>(bell_argument, bell);
    ln_each<E>(k, ln_k);
    // As numeric::ln: no logarithm of a k that is not positive (0 where |d| is infinite).
    for (std::size_t j = 0; j < 2 * L; ++j) {
        ln_k[j] = k[j] > 0.0 ? ln_k[j] : numeric::not_a_number;
    }
    double power_argument[8 * L]{};
    double power[8 * L]{};
    for (std::size_t j = 0; j < 2 * L; ++j) {
        for (std::size_t n = 0; n < 4; ++n) {
            power_argument[4 * j + n] = static_cast<double>(n + 2) * ln_k[j];
        }
    }
    exp_each<E>(power_argument, power);
    for (std::size_t j = 0; j < L; ++j) {
        const double* p1 = power + 8 * j;
        const double* p2 = power + 8 * j + 4;
        const double poly1 = b1 * k[2 * j] + b2 * p1[0] + b3 * p1[1] + b4 * p1[2] + b5 * p1[3];
        const double poly2 = b1 * k[2 * j + 1] + b2 * p2[0] + b3 * p2[1] + b4 * p2[2] + b5 * p2[3];
        w[j].bell_d1 = bell[2 * j];
        w[j].n_d1 = distribution_from_tail(w[j].d1, lower_tail(bell[2 * j], poly1));
        w[j].n_d2 = distribution_from_tail(w[j].d2, lower_tail(bell[2 * j + 1], poly2));
    }
}

}  // namespace talpiren::options
