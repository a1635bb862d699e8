// The pre-tax equivalent yield of a bond.
#pragma once

#include "bond_work.hpp"

namespace talpiren::bonds {

// The yield a fully taxed investment must offer to match the bond after tax, where only
// the running yield (coupon over price) is taxed income and the rest of the yield (the
// pull to redemption) is not: r − cy grossed up by 1 / (1 − steuersatz/100), plus cy.
// A tax rate outside 0 to under 100 raises Notice::steuersatz and is still used (at
// exactly 100 the gross-up has no finite value: NaN). A price of zero (or NaN) raises
// Notice::kurs_null and answers 0 without running the yield search. Where the search
// finds no yield, a life of exactly 0 included, the answer is NaN (after the tax
// rate's notice, if any).
double pre_tax_yield(BondWork& work, Convention convention, double kurs, double kupon,
                     double laufzeit, double rueckzahlung, double steuersatz,
                     NoticeSink notify);

// The pre-tax yield under each convention (AIBD_VOR_STEUERN, MOOS_VOR_STEUERN).
inline double aibd_pre_tax_yield(BondWork& work, double kurs, double kupon, double laufzeit,
                                 double rueckzahlung, double steuersatz, NoticeSink notify) {
    return pre_tax_yield(work, Convention::aibd, kurs, kupon, laufzeit, rueckzahlung,
                         steuersatz, notify);
}
inline double moos_pre_tax_yield(BondWork& work, double kurs, double kupon, double laufzeit,
                                 double rueckzahlung, double steuersatz, NoticeSink notify) {
    return pre_tax_yield(work, Convention::moos, kurs, kupon, laufzeit, rueckzahlung,
                         steuersatz, notify);
}

}  // namespace talpiren::bonds
