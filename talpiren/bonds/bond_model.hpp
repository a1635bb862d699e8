// The price model of a fixed-coupon bond with one coupon a year.
//
// A life of L years splits into N = trunc(L) whole years and the fraction F = L − N
// up to the next coupon date (negative for a negative life). With F ≠ 0 the coupons
// fall at F, F+1, …, F+N years and the repayment with the last of them. The value of
// the bond at the next coupon date, without the coupon due then, is
//
//     bond_value(q) = R / q^N + C · (1 − q^−N) / (q − 1),        q = 1 + yield/100,
//
// the repayment R discounted over N years plus an annuity of N coupons C. The dirty
// price is that value plus the coupon due at the next date, discounted over the broken
// period F; the clean price takes the accrued interest C − F·C off again.
#pragma once

#include "bond_work.hpp"
#include "numeric/numeric.hpp"

namespace talpiren::bonds {

// N, F and the accrued interest of a life. With F = 0 nothing has accrued (not a
// whole coupon). A life that is not finite has a NaN fraction, which counts as zero:
// the whole-year branch.
struct LifeSplit {
    double whole_years;
    double fraction;
    double accrued;
};

inline LifeSplit split_life(double kupon, double laufzeit) {
    LifeSplit s{};
    s.whole_years = numeric::whole_part(laufzeit);
    s.fraction = numeric::fractional_part(laufzeit);
    s.accrued = numeric::is_zero(s.fraction) ? 0.0 : kupon - s.fraction * kupon;
    return s;
}

// bond_value at yield factor q with ln_q = ln q, both powers formed as exp(±N·ln q).
// At a yield of exactly 0 % (q = 1) the annuity factor (1 − q^−N)/(q − 1) is 0/0; its
// limit is N, the coupons undiscounted, and that is what is answered: a zero yield is
// a real market yield. A yield at or below −100 % has no logarithm and gives NaN.
inline double bond_value(double q, double ln_q, double whole_years, double kupon,
                         double rueckzahlung) {
    const double redemption = rueckzahlung / numeric::exp(whole_years * ln_q);
    const double q_minus_1 = q - 1.0;
    if (numeric::is_zero(q_minus_1)) {
        return redemption + kupon * whole_years;
    }
    return redemption + kupon * ((1.0 - numeric::exp(-whole_years * ln_q)) / q_minus_1);
}

// Discount factor over the broken period F: compound q^F = exp(F·ln q) under AIBD,
// simple 1 + (yield/100)·F under MOOS. For 0 < F < 1 and a positive yield the compound
// factor is the smaller, so the AIBD price comes out the higher one.
inline double broken_period_discount(Convention convention, double rendite, double ln_q,
                                     double fraction) {
    return convention == Convention::aibd ? numeric::exp(fraction * ln_q)
                                          : (rendite / numeric::percent) * fraction + 1.0;
}

// Clean price at a yield of rendite percent. A broken-period discount of zero (MOOS
// with a negative life and a yield of −100/F) gives NaN, not an infinite price.
double clean_price(Convention convention, double rendite, double kupon, double laufzeit,
                   double rueckzahlung);

// The clean price under each convention (AIBD_KURS, MOOS_KURS).
inline double aibd_price(double rendite, double kupon, double laufzeit, double rueckzahlung) {
    return clean_price(Convention::aibd, rendite, kupon, laufzeit, rueckzahlung);
}
inline double moos_price(double rendite, double kupon, double laufzeit, double rueckzahlung) {
    return clean_price(Convention::moos, rendite, kupon, laufzeit, rueckzahlung);
}

// Accrued interest C − F·C, 0 for a whole number of years.
double accrued_interest(double kupon, double laufzeit);

}  // namespace talpiren::bonds
