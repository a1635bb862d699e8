// The bond exports: thin adapters from the C boundary to the bond calculations. Each
// runs its calculation on the library-wide work record, stores the answer in the
// result cell and returns the cell's address.
#include "bonds/bond_model.hpp"
#include "bonds/bond_work.hpp"
#include "bonds/duration.hpp"
#include "bonds/pre_tax_yield.hpp"
#include "bonds/yield_iteration.hpp"
#include "frame/result_cell.hpp"
#include "talpiren.h"
#include "frame/warning.hpp"

namespace talpiren::frame {
// The library-wide work record of the bond exports; zero at load.
bonds::BondWork BOND_WORK{};
}  // namespace talpiren::frame

using talpiren::bonds::Convention;
using talpiren::frame::answer;
using talpiren::frame::BOND_WORK;
using talpiren::frame::show_bond_notice;
namespace bonds = talpiren::bonds;

extern "C" {

// Takes the clean price, without accrued interest, and answers a yield in percent, so 6 means 6 %.
// The address returned is that of the result cell, so a host reads the value before a later export
// stores its own answer there.
TALPIREN_API double* TALPIREN_CALL AIBD_RENDITE(double kurs, double kupon, double laufzeit,
                                                double rueckzahlung) noexcept {
    // The record is shared by the exports that pass BOND_WORK, so two such calls must not overlap
    // in time. No notice sink is passed here, unlike in the pre-tax and duration exports.
    return answer(bonds::bond_yield(BOND_WORK, Convention::aibd, kurs, kupon, laufzeit,
                                    rueckzahlung));
}

TALPIREN_API double* TALPIREN_CALL AIBD_KURS(double rendite, double kupon, double laufzeit,
                                             double rueckzahlung) noexcept {
    // The price follows from the parameters alone: no work record is passed, so this call leaves
    // BOND_WORK untouched.
    return answer(bonds::clean_price(Convention::aibd, rendite, kupon, laufzeit, rueckzahlung));
}

// steuersatz is in percent: 30 means 30 %.
TALPIREN_API double* TALPIREN_CALL AIBD_VOR_STEUERN(double kurs, double kupon,
                                                    double laufzeit, double rueckzahlung,
                                                    double steuersatz) noexcept {
    // show_bond_notice is handed down as a callback, so the calculation decides when a notice is
    // raised and this adapter only says where it goes.
    return answer(bonds::pre_tax_yield(BOND_WORK, Convention::aibd, kurs, kupon, laufzeit,
                                       rueckzahlung, steuersatz, show_bond_notice));
}

TALPIREN_API double* TALPIREN_CALL MOOS_RENDITE(double kurs, double kupon, double laufzeit,
                                                double rueckzahlung) noexcept {
    // The convention is the only difference from AIBD_RENDITE. It settles how the broken period is
    // discounted: for a quarter year at 6 %, simple discounting divides by 1 + 0.06 · 0.25 =
    // 1.015, compound by 1.06^0.25, about 1.0147.
    return answer(bonds::bond_yield(BOND_WORK, Convention::moos, kurs, kupon, laufzeit,
                                    rueckzahlung));
}

TALPIREN_API double* TALPIREN_CALL MOOS_KURS(double rendite, double kupon, double laufzeit,
                                             double rueckzahlung) noexcept {
    return answer(bonds::clean_price(Convention::moos, rendite, kupon, laufzeit, rueckzahlung));
}

TALPIREN_API double* TALPIREN_CALL MOOS_VOR_STEUERN(double kurs, double kupon,
                                                    double laufzeit, double rueckzahlung,
                                                    double steuersatz) noexcept {
    return answer(bonds::pre_tax_yield(BOND_WORK, Convention::moos, kurs, kupon, laufzeit,
                                       rueckzahlung, steuersatz, show_bond_notice));
}

// Here kupon comes before rendite, the reverse of the KURS exports. All parameters are doubles, so
// a swapped pair compiles without complaint.
TALPIREN_API double* TALPIREN_CALL DURATION(double kupon, double rendite, double laufzeit,
                                            double rueckzahlung) noexcept {
    return answer(bonds::macaulay_duration(BOND_WORK, kupon, rendite, laufzeit, rueckzahlung,
                                           show_bond_notice));
}

TALPIREN_API double* TALPIREN_CALL MOD_DURATION(double kupon, double rendite,
                                                double laufzeit,
                                                double rueckzahlung) noexcept {
    return answer(bonds::modified_duration(BOND_WORK, kupon, rendite, laufzeit, rueckzahlung,
                                           show_bond_notice));
}

// The fraction of laufzeit is the time left to the next coupon: 3.25 means a quarter year to go,
// three quarters already accrued.
TALPIREN_API double* TALPIREN_CALL STUECKZINS(double kupon, double laufzeit) noexcept {
    return answer(bonds::accrued_interest(kupon, laufzeit));
}

// The platform calls this when it unloads the library; nothing is held, so it succeeds.
TALPIREN_API int TALPIREN_CALL WEP(int /*exit_code*/) noexcept { return 1; }

}  // extern "C"
