/*
 * Runs the yield search, then splits its result into running yield and remainder and grosses up
 * the remainder alone.
 */
#include "bonds/pre_tax_yield.hpp"

#include "bonds/yield_iteration.hpp"
#include "numeric/numeric.hpp"

namespace talpiren::bonds {

double pre_tax_yield(BondWork& work, Convention convention, double kurs, double kupon,
                     double laufzeit, double rueckzahlung, double steuersatz,
                     NoticeSink notify) {
    // Negating the in-range test makes a NaN rate raise the notice too.
    if (!(steuersatz >= 0.0 && steuersatz < numeric::percent)) {
        notify(Notice::steuersatz);
    }
    if (numeric::is_zero(kurs)) {
        notify(Notice::kurs_null);
        return 0.0;
    }
    YIELD_ITERATION(work, convention, kurs, kupon, laufzeit, rueckzahlung);
    const double r = work.rendite;
    const double running_yield = kupon / kurs * numeric::percent;
    // With r = 7, a running yield of 5 and a tax rate of 50, this gives 2 / 0.5 + 5 = 9.
    return numeric::quotient(r - running_yield, 1.0 - steuersatz / numeric::percent) + running_yield;
}

}  // namespace talpiren::bonds
