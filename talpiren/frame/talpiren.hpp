// talpiren.hpp: reentrant C++ interface.
//
// The same calculations as the C functions of talpiren.h, with the same answers bit for
// bit, but each returns its result directly and keeps its working record on the stack:
// any number of threads may call them at once. Warnings go to the installed warning
// handler (SET_WARNING_HANDLER in talpiren.h), which may then be called from several
// threads at once. Parameter names, units and answers are those of talpiren.h.
#pragma once

#include "talpiren.h"

namespace talpiren {

// Bonds.
TALPIREN_API double aibd_rendite(double kurs, double kupon, double laufzeit,
                                     double rueckzahlung) noexcept;
TALPIREN_API double aibd_kurs(double rendite, double kupon, double laufzeit,
                                  double rueckzahlung) noexcept;
TALPIREN_API double aibd_vor_steuern(double kurs, double kupon, double laufzeit,
                                         double rueckzahlung, double steuersatz) noexcept;
TALPIREN_API double moos_rendite(double kurs, double kupon, double laufzeit,
                                     double rueckzahlung) noexcept;
TALPIREN_API double moos_kurs(double rendite, double kupon, double laufzeit,
                                  double rueckzahlung) noexcept;
TALPIREN_API double moos_vor_steuern(double kurs, double kupon, double laufzeit,
                                         double rueckzahlung, double steuersatz) noexcept;
TALPIREN_API double duration(double kupon, double rendite, double laufzeit,
                                 double rueckzahlung) noexcept;
TALPIREN_API double mod_duration(double kupon, double rendite, double laufzeit,
                                     double rueckzahlung) noexcept;
TALPIREN_API double stueckzins(double kupon, double laufzeit) noexcept;

}  // namespace talpiren
