// Values of European calls and puts.
#pragma once

#include "option_kernel.hpp"
#include "option_work.hpp"

namespace talpiren::options {

// Each runs the kernel on its own copies of the inputs and answers 0 for rejected
// inputs, NaN where spot less the dividend's present value is not positive.
double call_value(OptionWork& work, double spot, double strike, double expiry, double rate,
                  double volatility, double dividend, double dividend_time);
double put_value(OptionWork& work, double spot, double strike, double expiry, double rate,
                 double volatility, double dividend, double dividend_time);

// The answers from a filled record, for the kernel run over several options at once.
inline double call_value_answer(const OptionWork& w, const OptionInputs& x) {
    return call_value_of(w, x.spot);
}
inline double put_value_answer(const OptionWork& w, const OptionInputs& x) {
    return put_value_of(w, x.spot);
}

}  // namespace talpiren::options
