// talpiren.hpp: reentrant C++ interface.
//
// The same calculations as the C functions of talpiren.h, with the same answers bit for
// bit, but each returns its result directly and keeps its working record on the stack:
// any number of threads may call them at once. Warnings go to the calling thread's own
// handler (SET_THREAD_WARNING_HANDLER in talpiren.h, with the row TALPIREN_NO_ROW), else
// to the shared one (SET_WARNING_HANDLER), which may then be called from several threads
// at once. Parameter names, units and answers are those of talpiren.h.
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
TALPIREN_API double laufzeit(double settlement, double maturity) noexcept;

}  // namespace talpiren

// Options: the seven parameters and their units as for CALLVALUE in talpiren.h; the
// implied volatilities take the option's market price in the fifth place.
namespace talpiren {

TALPIREN_API double callvalue(double spot, double strike, double expiry, double rate,
                              double volatility, double dividend, double dividend_time) noexcept;
TALPIREN_API double putvalue(double spot, double strike, double expiry, double rate,
                             double volatility, double dividend, double dividend_time) noexcept;
TALPIREN_API double calldelta(double spot, double strike, double expiry, double rate,
                              double volatility, double dividend, double dividend_time) noexcept;
TALPIREN_API double putdelta(double spot, double strike, double expiry, double rate,
                             double volatility, double dividend, double dividend_time) noexcept;
TALPIREN_API double gamma(double spot, double strike, double expiry, double rate,
                          double volatility, double dividend, double dividend_time) noexcept;
TALPIREN_API double vega(double spot, double strike, double expiry, double rate,
                         double volatility, double dividend, double dividend_time) noexcept;
TALPIREN_API double calltheta(double spot, double strike, double expiry, double rate,
                              double volatility, double dividend, double dividend_time) noexcept;
TALPIREN_API double puttheta(double spot, double strike, double expiry, double rate,
                             double volatility, double dividend, double dividend_time) noexcept;
TALPIREN_API double implvolacall(double spot, double strike, double expiry, double rate,
                                 double option_price, double dividend,
                                 double dividend_time) noexcept;
TALPIREN_API double implvolaput(double spot, double strike, double expiry, double rate,
                                double option_price, double dividend,
                                double dividend_time) noexcept;

}  // namespace talpiren
