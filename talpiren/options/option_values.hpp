// Values of European calls and puts.
#pragma once

#include "option_work.hpp"

namespace talpiren::options {

// Each runs the kernel on its own copies of the inputs and answers 0 for rejected
// inputs, NaN where spot less the dividend's present value is not positive.
double call_value(OptionWork& work, double spot, double strike, double expiry, double rate,
                  double volatility, double dividend, double dividend_time);
double put_value(OptionWork& work, double spot, double strike, double expiry, double rate,
                 double volatility, double dividend, double dividend_time);

}  // namespace talpiren::options
