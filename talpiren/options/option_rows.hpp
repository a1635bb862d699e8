// The option functions over many rows at once, for BATCH_CALL: each row answers exactly
// what the function's single call answers for it, bit for bit.
//
// A single option function sits on one dependent chain of library calls (the rate's
// logarithm, the discounted strike, the moneyness's logarithm, the tail variables and
// their logarithms, then the powers), each call waiting for the one before. Options of
// different rows share nothing, so the rows are taken a few at a time through the
// kernel's steps written for several lanes: the processor overlaps the chains of the
// lanes, while every lane forms each quantity exactly as the single call does.
#pragma once

#include <cstddef>
#if defined(TALPIREN_POISON_LANES)
#include <cstdlib>
#endif

#include "options/kernel_lanes.hpp"
#include "options/option_kernel.hpp"
#include "options/option_work.hpp"

namespace talpiren::options {

namespace rows_detail {

// Options in flight together: enough to cover the latency of a library call, few enough
// that their work stays in registers and the first level of cache.
constexpr std::size_t lanes = row_lanes;
constexpr std::size_t columns = 7;

// A lane the padding missed would compute on whatever it held before: uninitialised
// inputs, or a row of an earlier group. No answer reads it, so only a memory checker
// would see it. The sanitizer builds (TALPIREN_POISON_LANES) make it visible: every lane
// is poisoned with NaN inputs, which no accepted option holds, before a group is
// gathered, and the kernel stops the program unless every lane holds an accepted option.
inline void poison_lanes([[maybe_unused]] OptionInputs (&x)[lanes]) {
#if defined(TALPIREN_POISON_LANES)
    const double poison = numeric::not_a_number;
    for (OptionInputs& lane : x) {
        lane = {poison, poison, poison, poison, poison, poison, poison};
    }
#endif
}
inline void check_lanes([[maybe_unused]] const OptionInputs (&x)[lanes]) {
#if defined(TALPIREN_POISON_LANES)
    for (const OptionInputs& lane : x) {
        if (!accepted(lane.spot, lane.strike, lane.expiry, lane.rate, lane.volatility)) {
            std::abort();
        }
    }
#endif
}

// Runs the kernel's two steps on the first `used` of the lanes (the rest repeat the
// first, so that every lane holds an accepted option) and writes each used lane's
// answer to its row.
template <OptionAnswer answer>
void run_lanes(OptionInputs (&x)[lanes], const std::size_t (&row)[lanes], std::size_t used,
               double* results) {
    for (std::size_t j = used; j < lanes; ++j) {
        x[j] = x[0];
    }
    check_lanes(x);
    OptionWork w[lanes];
    double log_moneyness[lanes];
    double volatility[lanes];
    prepare_rows(w, x, log_moneyness);
    for (std::size_t j = 0; j < lanes; ++j) {
        volatility[j] = x[j].volatility;
    }
    at_volatility_rows(w, log_moneyness, volatility);
    for (std::size_t j = 0; j < used; ++j) {
        results[row[j]] = one_nan(answer(w[j], x[j]));
    }
}

}  // namespace rows_detail

// args holds rows rows of the seven option parameters, row after row; results receives
// one answer per row, answer's as with_kernel<answer> forms it. Rejected rows answer 0 at
// once, as the single call does; accepted ones are normalized and gathered into lanes. A
// few rows are read before the first of their answers is written, so results must not
// share memory with args (BATCH_CALL refuses such calls).
template <OptionAnswer answer>
void rows_in_lanes(const double* args, std::size_t rows, double* results) noexcept {
    using rows_detail::columns;
    using rows_detail::lanes;
    OptionInputs x[lanes];
    rows_detail::poison_lanes(x);
    std::size_t row[lanes];
    std::size_t used = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const double* a = args + i * columns;
        OptionInputs in{a[0], a[1], a[2], a[3], a[4], a[5], a[6]};
        if (!accepted(in.spot, in.strike, in.expiry, in.rate, in.volatility)) {
            results[i] = 0.0;
            continue;
        }
        normalize(in.expiry, in.rate, in.volatility, in.dividend_time);
        x[used] = in;
        row[used] = i;
        if (++used == lanes) {
            rows_detail::run_lanes<answer>(x, row, used, results);
            rows_detail::poison_lanes(x);
            used = 0;
        }
    }
    if (used > 0) {
        rows_detail::run_lanes<answer>(x, row, used, results);
    }
}

}  // namespace talpiren::options
