// The yield of a bond from its clean price.
#pragma once

#include "bond_work.hpp"

namespace talpiren::bonds {

// Tolerance on the price gap at which the false-position iteration accepts a trial.
inline constexpr double price_gap_tolerance = 0.00001;

// Finds the yield in percent at which the price model reproduces the clean price kurs
// under the given convention and leaves it in work.rendite (NaN where no yield above
// −100 % reproduces the price, and for a life of exactly 0, whose price is the same at
// every yield). Never raises a notice.
void YIELD_ITERATION(BondWork& work, Convention convention, double kurs, double kupon,
                     double laufzeit, double rueckzahlung);

// YIELD_ITERATION's answer.
double bond_yield(BondWork& work, Convention convention, double kurs, double kupon,
                  double laufzeit, double rueckzahlung);

// The yield under each convention (AIBD_RENDITE, MOOS_RENDITE).
inline double aibd_yield(BondWork& work, double kurs, double kupon, double laufzeit,
                         double rueckzahlung) {
    return bond_yield(work, Convention::aibd, kurs, kupon, laufzeit, rueckzahlung);
}
inline double moos_yield(BondWork& work, double kurs, double kupon, double laufzeit,
                         double rueckzahlung) {
    return bond_yield(work, Convention::moos, kurs, kupon, laufzeit, rueckzahlung);
}

}  // namespace talpiren::bonds
