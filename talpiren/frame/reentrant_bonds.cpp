// The reentrant bond functions: the same calculations as the exports, each on a work
// record of its own on the stack.
#include "bonds/bond_model.hpp"
#include "bonds/duration.hpp"
#include "bonds/pre_tax_yield.hpp"
#include "bonds/yield_iteration.hpp"
#include "talpiren.hpp"
#include "frame/warning.hpp"

namespace talpiren {

using bonds::BondWork;
using bonds::Convention;
using frame::show_bond_notice;

double aibd_rendite(double kurs, double kupon, double laufzeit, double rueckzahlung) noexcept {
    // Local to the call, so a handler or another thread may run a second bond calculation without
    // disturbing this one. The empty braces value-initialise it, so no earlier call's contents can
    // reach this one.
    BondWork work{};
    return bonds::bond_yield(work, Convention::aibd, kurs, kupon, laufzeit, rueckzahlung);
}

// The price comes straight from the yield without a BondWork, whereas aibd_rendite, the opposite
// direction, needs one.
double aibd_kurs(double rendite, double kupon, double laufzeit, double rueckzahlung) noexcept {
    return bonds::clean_price(Convention::aibd, rendite, kupon, laufzeit, rueckzahlung);
}

double aibd_vor_steuern(double kurs, double kupon, double laufzeit, double rueckzahlung,
                        double steuersatz) noexcept {
    BondWork work{};
    // The sink sends a notice through SHOW_WARNING on the calling thread, so this call does not
    // return before the handler or the platform's prompt has.
    return bonds::pre_tax_yield(work, Convention::aibd, kurs, kupon, laufzeit, rueckzahlung,
                                steuersatz, show_bond_notice);
}

// Differs from aibd_rendite only in the Convention passed.
double moos_rendite(double kurs, double kupon, double laufzeit, double rueckzahlung) noexcept {
    BondWork work{};
    return bonds::bond_yield(work, Convention::moos, kurs, kupon, laufzeit, rueckzahlung);
}

double moos_kurs(double rendite, double kupon, double laufzeit, double rueckzahlung) noexcept {
    return bonds::clean_price(Convention::moos, rendite, kupon, laufzeit, rueckzahlung);
}

double moos_vor_steuern(double kurs, double kupon, double laufzeit, double rueckzahlung,
                        double steuersatz) noexcept {
    BondWork work{};
    return bonds::pre_tax_yield(work, Convention::moos, kurs, kupon, laufzeit, rueckzahlung,
                                steuersatz, show_bond_notice);
}

// The coupon comes before the yield here, the reverse of aibd_kurs and moos_kurs; with doubles
// throughout, a swap goes unnoticed by the compiler. No Convention is passed either.
double duration(double kupon, double rendite, double laufzeit, double rueckzahlung) noexcept {
    BondWork work{};
    return bonds::macaulay_duration(work, kupon, rendite, laufzeit, rueckzahlung,
                                    show_bond_notice);
}

double mod_duration(double kupon, double rendite, double laufzeit,
                    double rueckzahlung) noexcept {
    BondWork work{};
    return bonds::modified_duration(work, kupon, rendite, laufzeit, rueckzahlung,
                                    show_bond_notice);
}

// Needs neither a work record, a Convention nor a notice sink: the result depends on the two
// arguments alone.
double stueckzins(double kupon, double laufzeit) noexcept {
    return bonds::accrued_interest(kupon, laufzeit);
}

}  // namespace talpiren
