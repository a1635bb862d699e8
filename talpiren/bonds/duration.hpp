// Macaulay and modified duration of a fixed-coupon bond.
#pragma once

#include "bond_work.hpp"

namespace talpiren::bonds {

// The two sums of the Macaulay duration at the yield factor work.q: pv_sum, the flows
// each discounted with compound interest at its own time, and weighted_sum, those
// discounted flows times their times. The flows fall at laufzeit (coupon and
// repayment), laufzeit − 1, … down to the last time in (0, 1] (coupon only).
void DURATION_SUMS(BondWork& work, double kupon, double laufzeit, double rueckzahlung);

// Macaulay duration in years at a yield of rendite percent. A life that is not finite
// (±inf or NaN) answers NaN, with no notice, whatever the yield. A life of at most one
// year answers the life itself (no notice). Otherwise a yield of 0 or less (or NaN)
// raises Notice::rendite_null and answers 0.
double macaulay_duration(BondWork& work, double kupon, double rendite, double laufzeit,
                         double rueckzahlung, NoticeSink notify);

// Modified duration: the Macaulay duration divided by q = 1 + rendite/100, also for a
// life of at most one year (NaN there where q is not positive).
double modified_duration(BondWork& work, double kupon, double rendite, double laufzeit,
                         double rueckzahlung, NoticeSink notify);

}  // namespace talpiren::bonds
