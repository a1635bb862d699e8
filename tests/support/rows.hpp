// Rows of arguments for any function of the library's list, for the tests that run
// every function alike (batch calls, the reentrant twins).
#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace talpiren::testing {

// Rows of plausible and awkward inputs for any function: prices, coupons, lives, yields
// and tax rates drawn over wide ranges, plus zeros, a NaN and an infinity. Every function
// reads the first arity columns of a row. The option functions (seven parameters) also
// get options as traded: spot and strike around 100, 1 to 400 days, rates of 0.5 to 10 %,
// a volatility or market price of 1 to 60, a dividend of up to 3 within 300 days.
inline std::vector<double> sample_rows(std::size_t arity, std::size_t count) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> wide(-20.0, 160.0);
    std::vector<double> rows;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < arity; ++k) {
            rows.push_back(wide(rng));
        }
    }
    if (arity == 7) {
        std::uniform_real_distribution<double> money(60.0, 140.0), days(1.0, 400.0),
            rate(0.5, 10.0), fifth(1.0, 60.0), dividend(0.0, 3.0), when(0.0, 300.0);
        for (std::size_t i = 0; i < count; ++i) {
            for (double x : {money(rng), money(rng), days(rng), rate(rng), fifth(rng),
                             dividend(rng), when(rng)}) {
                rows.push_back(x);
            }
        }
    }
    const double awkward[] = {0.0, std::nan(""), INFINITY, 100.0, 6.0, 5.0, 120.0};
    for (double x : awkward) {
        for (std::size_t k = 0; k < arity; ++k) {
            rows.push_back(k % 2 == 0 ? x : 6.0);
        }
    }
    return rows;
}

}  // namespace talpiren::testing
