// The working record of the bond calculations and the two broken-period conventions.
#pragma once

#include <cstdint>

namespace talpiren::bonds {

// How the broken period up to the next coupon date is discounted: with compound
// interest q^F under the AIBD convention, with simple interest 1 + r·F under MOOS
// (Moosmüller). Whole-year lives price the same under both.
enum class Convention { aibd, moos };

// The record the bond routines leave their intermediate results in. The C exports use
// one library-wide instance (zero at load); the reentrant functions keep one on the
// stack. No answer depends on what an earlier call left here: every routine writes a
// field before it reads it.
struct BondWork {
    double bond_value;   // value at the next coupon date of the later coupons and repayment
    double q;            // yield factor 1 + yield/100 of the current trial
    double ln_q;         // ln q
    double rendite;      // current trial yield in percent; the answer when the search ends
    double accrued;      // accrued interest of the bond
    double whole_years;  // N, whole part of the life, truncated toward zero
    double fraction;     // F, life − N, with the sign of the life
    double dirty_price;  // clean price + accrued interest
    double gap;          // price gap at the current trial yield
    double gap_at_1;     // price gap at the fixed trial yield of 1 %
    std::uint8_t steps;  // false-position passes made
    bool bracketed;      // the false-position iteration gave up; the bracketed search answered
    double pv_sum;       // duration: sum of discounted flows
    double weighted_sum; // duration: sum of discounted flows times their times
    double flow_pv;      // duration: discounted flow at hand
};

// Warnings a bond calculation can raise; the frame turns them into the texts a user sees.
enum class Notice { steuersatz, kurs_null, rendite_null };

// Called for each warning, in order, before the calculation goes on; returns once the
// user has acknowledged it.
using NoticeSink = void (*)(Notice);

}  // namespace talpiren::bonds
