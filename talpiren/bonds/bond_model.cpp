/*
 * Prices a bond from its yield by valuing the later flows at the next coupon date, then
 * discounting over the broken period.
 */
#include "bonds/bond_model.hpp"

namespace talpiren::bonds {

double clean_price(Convention convention, double rendite, double kupon, double laufzeit,
                   double rueckzahlung) {
    const LifeSplit life = split_life(kupon, laufzeit);
    const double q = rendite / numeric::percent + 1.0;
    const double ln_q = numeric::ln(q);
    const double value = bond_value(q, ln_q, life.whole_years, kupon, rueckzahlung);
    if (numeric::is_zero(life.fraction)) {
        return value;  // on a coupon date both conventions agree
    }
    const double discount = broken_period_discount(convention, rendite, ln_q, life.fraction);
    // MOOS, yield and coupon 5, life 1.5, repayment 100: (100 + 5) / 1.025 − 2.5 ≈ 99.939.
    return numeric::quotient(value + kupon, discount) - life.accrued;
}

double accrued_interest(double kupon, double laufzeit) {
    return split_life(kupon, laufzeit).accrued;
}

}  // namespace talpiren::bonds
