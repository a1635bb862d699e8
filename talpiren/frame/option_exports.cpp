// The option exports: thin adapters from the C boundary to the option calculations.
// Each runs its calculation on the library-wide work record (the calculation works on
// its own copies of the parameters, so the host's values are never touched), stores the
// answer in the result cell and returns the cell's address.
#include "frame/result_cell.hpp"
#include "talpiren.h"
#include "options/greeks.hpp"
#include "options/implied_volatility.hpp"
#include "options/option_values.hpp"
#include "options/option_work.hpp"

namespace talpiren::frame {
// The library-wide work record of the option exports; zero at load.
options::OptionWork OPTION_WORK{};
}  // namespace talpiren::frame

using talpiren::frame::answer;
using talpiren::frame::OPTION_WORK;
using talpiren::options::OptionKind;
namespace options = talpiren::options;

extern "C" {

// The returned pointer is the same for every export, so the host must read the value before its
// next call. After p = CALLVALUE(...) and q = PUTVALUE(...), p == q and *p is the put's value; the
// call's value is gone unless it was copied in between.
TALPIREN_API double* TALPIREN_CALL CALLVALUE(double spot, double strike, double expiry,
                                             double rate, double volatility, double dividend,
                                             double dividend_time) noexcept {
    // The calculation is an argument of answer, so it finishes before the cell is written; until
    // then the cell still holds the previous export's answer.
    return answer(options::call_value(OPTION_WORK, spot, strike, expiry, rate, volatility,
                                      dividend, dividend_time));
}

// Nothing here locks OPTION_WORK or the cell. Two threads inside any of these exports at once
// would race on both, even when one asks for a call and the other for a put; putvalue and its
// siblings, which keep their record on the stack, are the ones for concurrent use.
TALPIREN_API double* TALPIREN_CALL PUTVALUE(double spot, double strike, double expiry,
                                            double rate, double volatility, double dividend,
                                            double dividend_time) noexcept {
    // All seven values are doubles, so exchanging two of them, say rate and volatility, would
    // compile without complaint and give a wrong answer. Keep the order of the parameter list.
    return answer(options::put_value(OPTION_WORK, spot, strike, expiry, rate, volatility,
                                     dividend, dividend_time));
}

TALPIREN_API double* TALPIREN_CALL CALLDELTA(double spot, double strike, double expiry,
                                             double rate, double volatility, double dividend,
                                             double dividend_time) noexcept {
    // OPTION_WORK still holds what the previous export left in it, while calldelta starts on a
    // fresh record. Both give the same answer only as long as the calculation's result does not
    // depend on those leftovers.
    return answer(options::call_delta(OPTION_WORK, spot, strike, expiry, rate, volatility,
                                      dividend, dividend_time));
}

// An exception cannot cross into the C caller: noexcept ends the process instead of unwinding
// through the host's frames.
TALPIREN_API double* TALPIREN_CALL PUTDELTA(double spot, double strike, double expiry,
                                            double rate, double volatility, double dividend,
                                            double dividend_time) noexcept {
    return answer(options::put_delta(OPTION_WORK, spot, strike, expiry, rate, volatility,
                                     dividend, dividend_time));
}

TALPIREN_API double* TALPIREN_CALL GAMMA(double spot, double strike, double expiry,
                                         double rate, double volatility, double dividend,
                                         double dividend_time) noexcept {
    // The options:: qualifier keeps this apart from the one-argument gamma that some C libraries
    // declare in math.h.
    return answer(options::gamma(OPTION_WORK, spot, strike, expiry, rate, volatility,
                                 dividend, dividend_time));
}

// As with GAMMA, one export serves calls and puts alike, so no OptionKind is passed on.
TALPIREN_API double* TALPIREN_CALL VEGA(double spot, double strike, double expiry,
                                        double rate, double volatility, double dividend,
                                        double dividend_time) noexcept {
    return answer(options::vega(OPTION_WORK, spot, strike, expiry, rate, volatility,
                                dividend, dividend_time));
}

// Theta is split by side, unlike gamma and vega: CALLTHETA and PUTTHETA take the same parameters
// and differ only in the calculation they name.
TALPIREN_API double* TALPIREN_CALL CALLTHETA(double spot, double strike, double expiry,
                                             double rate, double volatility, double dividend,
                                             double dividend_time) noexcept {
    return answer(options::call_theta(OPTION_WORK, spot, strike, expiry, rate, volatility,
                                      dividend, dividend_time));
}

TALPIREN_API double* TALPIREN_CALL PUTTHETA(double spot, double strike, double expiry,
                                            double rate, double volatility, double dividend,
                                            double dividend_time) noexcept {
    return answer(options::put_theta(OPTION_WORK, spot, strike, expiry, rate, volatility,
                                     dividend, dividend_time));
}

// The fifth parameter is the option's price, where the exports above take the volatility, and the
// answer is the volatility. Passing a volatility here by habit compiles, because both are doubles.
TALPIREN_API double* TALPIREN_CALL IMPLVOLACALL(double spot, double strike, double expiry,
                                                double rate, double option_price,
                                                double dividend,
                                                double dividend_time) noexcept {
    // The side is fixed here, since the C signature has no parameter for it; IMPLVOLAPUT calls the
    // same routine with OptionKind::put.
    return answer(options::implied_volatility(OPTION_WORK, OptionKind::call, spot, strike,
                                              expiry, rate, option_price, dividend,
                                              dividend_time));
}

TALPIREN_API double* TALPIREN_CALL IMPLVOLAPUT(double spot, double strike, double expiry,
                                               double rate, double option_price,
                                               double dividend,
                                               double dividend_time) noexcept {
    return answer(options::implied_volatility(OPTION_WORK, OptionKind::put, spot, strike,
                                              expiry, rate, option_price, dividend,
                                              dividend_time));
}

}  // extern "C"
