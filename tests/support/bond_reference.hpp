// An independent reference for the bond model: every flow discounted on its own in long
// double, instead of the library's closed-form annuity in double.
#pragma once

#include <cmath>

namespace talpiren::testing {

// Clean price of a bond with N = trunc(life) later coupons after the next one, the
// next coupon F = life − N years away, at a yield y in percent.
inline long double reference_clean_price(bool aibd, long double y, long double coupon,
                                         long double life, long double redemption) {
    const long double n = std::trunc(life);
    const long double f = life - n;
    const long double v = 1.0L / (1.0L + y / 100.0L);
    long double at_next_coupon = coupon;  // the coupon due at the next date
    for (long double j = 1; j <= n; j += 1) {
        at_next_coupon += coupon * std::pow(v, j);
    }
    at_next_coupon += redemption * std::pow(v, n);
    if (f == 0) {
        return at_next_coupon - coupon;  // on a coupon date that coupon has just been paid
    }
    const long double discount = aibd ? std::pow(1.0L + y / 100.0L, f) : 1.0L + y / 100.0L * f;
    return at_next_coupon / discount - (coupon - f * coupon);
}

}  // namespace talpiren::testing
