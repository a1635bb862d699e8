// Sensitivities of European calls and puts: delta, gamma, vega and theta.
#pragma once

#include "option_kernel.hpp"
#include "option_work.hpp"

namespace talpiren::options {

// The answers from the record w the kernel filled and the inputs x as it normalized
// them (an OptionAnswer each). Run through with_kernel, rejected inputs answer 0; where
// spot less the dividend's present value is not positive the answer is NaN.
double call_delta(const OptionWork& w, const OptionInputs& x);
double put_delta(const OptionWork& w, const OptionInputs& x);
double gamma(const OptionWork& w, const OptionInputs& x);
double vega(const OptionWork& w, const OptionInputs& x);
double call_theta(const OptionWork& w, const OptionInputs& x);
double put_theta(const OptionWork& w, const OptionInputs& x);

}  // namespace talpiren::options
