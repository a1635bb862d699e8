// The two steps of the option kernel written once for several independent options at a
// time (lanes). Every step is taken for each lane before the next step starts, so the
// library calls of different options, which share nothing, follow each other and the
// processor runs them side by side instead of each waiting for its predecessor in the
// same option. Within a lane every quantity is formed by exactly the same operations in
// the same order as for one option alone: one lane is the kernel itself.
#pragma once

#include <cstddef>

#include "numeric/numeric.hpp"
#include "options/normal_tail.hpp"
#include "options/option_kernel.hpp"
#include "options/option_work.hpp"

namespace talpiren::options {

// The preparation (see prepare in option_kernel.hpp) of L accepted, normalized options.
template <std::size_t L>
void prepare_lanes(OptionWork* w, const OptionInputs* x, double* log_moneyness) {
    double ln_q[L]{};
    for (std::size_t j = 0; j < L; ++j) {
        w[j].sqrt_expiry = numeric::sqrt(x[j].expiry);
    }
    // Annual compounding: a payment t years away is worth (1 + rate)^−t today. The base
    // is above 1, since a rate of 0 or less was rejected.
    for (std::size_t j = 0; j < L; ++j) {
        ln_q[j] = numeric::ln(1.0 + x[j].rate);
    }
    for (std::size_t j = 0; j < L; ++j) {
        w[j].pv_strike = numeric::exp(-x[j].expiry * ln_q[j]) * x[j].strike;
    }
    // No dividend when either its amount or its time is zero (NaN counts as zero). Its
    // time is not compared with expiry, and a negative time compounds it forward.
    for (std::size_t j = 0; j < L; ++j) {
        if (numeric::is_zero(x[j].dividend) || numeric::is_zero(x[j].dividend_time)) {
            w[j].pv_dividend = 0.0;
        } else {
            w[j].pv_dividend = numeric::exp(-x[j].dividend_time * ln_q[j]) * x[j].dividend;
        }
    }
    // An underlying worth no more than its dividend has no lognormal model: the
    // logarithm is NaN there, and so is everything built on d1 and d2. A discounted
    // strike that underflows to zero is a division by zero and gives NaN too.
    for (std::size_t j = 0; j < L; ++j) {
        log_moneyness[j] =
            numeric::ln(numeric::quotient(x[j].spot - w[j].pv_dividend, w[j].pv_strike));
    }
}

// The step at the volatility (see at_volatility in option_kernel.hpp) for L prepared
// options. For the lower tails N(−|d1|) and N(−|d2|), each power k^n of the tail
// variable is exp(n · ln k) and the terms of the polynomial are added from the first to
// the last. The tails of d1 and d2 share nothing either, so within a lane
// their steps alternate too. The factors exp(−d²/2) need only d, so they are asked for
// first, while k and its logarithm, on which the powers wait, are still being formed.
template <std::size_t L>
void at_volatility_lanes(OptionWork* w, const double* log_moneyness, const double* volatility) {
    double bell1[L]{};
    double bell2[L]{};
    double k1[L]{};
    double k2[L]{};
    double ln_k1[L]{};
    double ln_k2[L]{};
    double k1_2[L]{};
    double k2_2[L]{};
    double k1_3[L]{};
    double k2_3[L]{};
    double k1_4[L]{};
    double k2_4[L]{};
    double k1_5[L]{};
    double k2_5[L]{};
    for (std::size_t j = 0; j < L; ++j) {
        const DistributionArguments d =
            distribution_arguments(log_moneyness[j], w[j].sqrt_expiry, volatility[j]);
        w[j].d1 = d.d1;
        w[j].d2 = d.d2;
    }
    for (std::size_t j = 0; j < L; ++j) {
        bell1[j] = normal_bell(w[j].d1);
        bell2[j] = normal_bell(w[j].d2);
    }
    for (std::size_t j = 0; j < L; ++j) {
        k1[j] = tail_variable(w[j].d1);
        k2[j] = tail_variable(w[j].d2);
    }
    for (std::size_t j = 0; j < L; ++j) {
        ln_k1[j] = numeric::ln(k1[j]);
        ln_k2[j] = numeric::ln(k2[j]);
    }
    for (std::size_t j = 0; j < L; ++j) {
        k1_2[j] = numeric::exp(2.0 * ln_k1[j]);
        k2_2[j] = numeric::exp(2.0 * ln_k2[j]);
    }
    for (std::size_t j = 0; j < L; ++j) {
        k1_3[j] = numeric::exp(3.0 * ln_k1[j]);
        k2_3[j] = numeric::exp(3.0 * ln_k2[j]);
    }
    for (std::size_t j = 0; j < L; ++j) {
        k1_4[j] = numeric::exp(4.0 * ln_k1[j]);
        k2_4[j] = numeric::exp(4.0 * ln_k2[j]);
    }
    for (std::size_t j = 0; j < L; ++j) {
        k1_5[j] = numeric::exp(5.0 * ln_k1[j]);
        k2_5[j] = numeric::exp(5.0 * ln_k2[j]);
    }
    for (std::size_t j = 0; j < L; ++j) {
        const double poly1 =
            b1 * k1[j] + b2 * k1_2[j] + b3 * k1_3[j] + b4 * k1_4[j] + b5 * k1_5[j];
        const double poly2 =
            b1 * k2[j] + b2 * k2_2[j] + b3 * k2_3[j] + b4 * k2_4[j] + b5 * k2_5[j];
        w[j].n_d1 = distribution_from_tail(w[j].d1, lower_tail(bell1[j], poly1));
        w[j].n_d2 = distribution_from_tail(w[j].d2, lower_tail(bell2[j], poly2));
    }
}

}  // namespace talpiren::options
