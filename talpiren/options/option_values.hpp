// Values of European calls and puts.
#pragma once

#include "option_kernel.hpp"
#include "option_work.hpp"

namespace talpiren::options {

// The values from the record w the kernel filled and the normalized inputs x (an
// OptionAnswer each). Run through with_kernel, rejected inputs answer 0; where spot less
// the dividend's present value is not positive the answer is NaN.
inline double call_value(const OptionWork& w, const OptionInputs& x) {
    return call_value_of(w, x.spot);
}
inline double put_value(const OptionWork& w, const OptionInputs& x) {
    return put_value_of(w, x.spot);
}

}  // namespace talpiren::options
