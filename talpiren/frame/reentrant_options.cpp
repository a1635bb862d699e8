// The reentrant option functions: the same calculations as the exports, each on a work
// record of its own on the stack.
#include "talpiren.hpp"
#include "options/greeks.hpp"
#include "options/implied_volatility.hpp"
#include "options/option_values.hpp"

namespace talpiren {

using options::OptionKind;
using options::OptionWork;

// The value is returned directly, so results of several calls can be kept side by side, which the
// shared cell behind CALLVALUE does not allow.
double callvalue(double spot, double strike, double expiry, double rate, double volatility,
                 double dividend, double dividend_time) noexcept {
    // A fresh record for each call, value-initialised by the braces, gives the calculation the
    // same starting state every time. It ends with the call, so no pointer into it may be kept.
    OptionWork work{};
    return options::call_value(work, spot, strike, expiry, rate, volatility, dividend,
                               dividend_time);
}

double putvalue(double spot, double strike, double expiry, double rate, double volatility,
                double dividend, double dividend_time) noexcept {
    OptionWork work{};
    // The arguments must stay in the order PUTVALUE passes them, or the two interfaces would stop
    // agreeing on their answers.
    return options::put_value(work, spot, strike, expiry, rate, volatility, dividend,
                              dividend_time);
}

double calldelta(double spot, double strike, double expiry, double rate, double volatility,
                 double dividend, double dividend_time) noexcept {
    OptionWork work{};
    return options::call_delta(work, spot, strike, expiry, rate, volatility, dividend,
                               dividend_time);
}

double putdelta(double spot, double strike, double expiry, double rate, double volatility,
                double dividend, double dividend_time) noexcept {
    OptionWork work{};
    return options::put_delta(work, spot, strike, expiry, rate, volatility, dividend,
                              dividend_time);
}

double gamma(double spot, double strike, double expiry, double rate, double volatility,
             double dividend, double dividend_time) noexcept {
    OptionWork work{};
    // The options:: qualifier names the calculation that takes a work record, not the enclosing
    // wrapper of the same name.
    return options::gamma(work, spot, strike, expiry, rate, volatility, dividend,
                          dividend_time);
}

double vega(double spot, double strike, double expiry, double rate, double volatility,
            double dividend, double dividend_time) noexcept {
    OptionWork work{};
    // No side is passed: one function answers for calls and puts, as gamma does.
    return options::vega(work, spot, strike, expiry, rate, volatility, dividend,
                         dividend_time);
}

// The side is chosen by the function called, call_theta here and put_theta in puttheta, not by an
// OptionKind argument.
double calltheta(double spot, double strike, double expiry, double rate, double volatility,
                 double dividend, double dividend_time) noexcept {
    OptionWork work{};
    return options::call_theta(work, spot, strike, expiry, rate, volatility, dividend,
                               dividend_time);
}

double puttheta(double spot, double strike, double expiry, double rate, double volatility,
                double dividend, double dividend_time) noexcept {
    OptionWork work{};
    return options::put_theta(work, spot, strike, expiry, rate, volatility, dividend,
                              dividend_time);
}

// Takes the option's price in fifth place, where callvalue takes the volatility, and returns the
// volatility. A round trip therefore feeds callvalue's result in as option_price and leaves the
// other six arguments as they were.
double implvolacall(double spot, double strike, double expiry, double rate,
                    double option_price, double dividend, double dividend_time) noexcept {
    OptionWork work{};
    return options::implied_volatility(work, OptionKind::call, spot, strike, expiry, rate,
                                       option_price, dividend, dividend_time);
}

double implvolaput(double spot, double strike, double expiry, double rate,
                   double option_price, double dividend, double dividend_time) noexcept {
    OptionWork work{};
    // OptionKind::put is all that separates this from implvolacall; a change to the shared routine
    // affects both.
    return options::implied_volatility(work, OptionKind::put, spot, strike, expiry, rate,
                                       option_price, dividend, dividend_time);
}

}  // namespace talpiren
