// Sensitivities of European calls and puts: delta, gamma, vega and theta.
#pragma once

#include "option_kernel.hpp"
#include "option_work.hpp"

namespace talpiren::options {

// Each runs the kernel once on its own copies of the inputs and forms its answer from
// the record and the normalized rate and volatility. Rejected inputs answer 0; where
// spot less the dividend's present value is not positive the answer is NaN.
double call_delta(OptionWork& work, double spot, double strike, double expiry, double rate,
                  double volatility, double dividend, double dividend_time);
double put_delta(OptionWork& work, double spot, double strike, double expiry, double rate,
                 double volatility, double dividend, double dividend_time);
double gamma(OptionWork& work, double spot, double strike, double expiry, double rate,
             double volatility, double dividend, double dividend_time);
double vega(OptionWork& work, double spot, double strike, double expiry, double rate,
            double volatility, double dividend, double dividend_time);
double call_theta(OptionWork& work, double spot, double strike, double expiry, double rate,
                  double volatility, double dividend, double dividend_time);
double put_theta(OptionWork& work, double spot, double strike, double expiry, double rate,
                 double volatility, double dividend, double dividend_time);

// The answers from a filled record w and the inputs x as the kernel normalized them, for
// the kernel run over several options at once.
double call_delta_answer(const OptionWork& w, const OptionInputs& x);
double put_delta_answer(const OptionWork& w, const OptionInputs& x);
double gamma_answer(const OptionWork& w, const OptionInputs& x);
double vega_answer(const OptionWork& w, const OptionInputs& x);
double call_theta_answer(const OptionWork& w, const OptionInputs& x);
double put_theta_answer(const OptionWork& w, const OptionInputs& x);

}  // namespace talpiren::options
