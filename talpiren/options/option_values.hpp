// Values of European calls and puts.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "branch_free.hpp"
#include "option_kernel.hpp"
#include "option_work.hpp"

namespace talpiren::options {

// An option is a right, not an obligation: its holder can let it lapse, so its value is
// never below zero. Where the true value is nearly zero, a far out-of-the-money option,
// the formula's two terms cancel and what is left is rounding, which may fall either
// side of zero: a deep in-the-money call less the spot plus the discounted strike (the
// put by put–call parity) can come out as −1.4e-14 for a worthless put. Such a value, and
// a zero of either sign, answers +0; every positive value and NaN is left as formed.
inline double value_not_below_zero(double value) {
#if defined(__SSE2__)
    // The same choice in one register: the comparison's mask clears the value's bits.
    const __m128d v = _mm_set_sd(value);
    return _mm_cvtsd_f64(_mm_andnot_pd(_mm_cmple_sd(v, _mm_setzero_pd()), v));
#else
    return choose(value <= 0.0, 0.0, value);
#endif
}

// The values from the record w the kernel filled and the normalized inputs x (an
// OptionAnswer each). Run through with_kernel, rejected inputs answer 0; where spot less
// the dividend's present value is not positive the answer is NaN, and it is never less
// than +0 otherwise.
inline double call_value(const OptionWork& w, const OptionInputs& x) {
    return value_not_below_zero(call_value_of(w, x.spot));
}
inline double put_value(const OptionWork& w, const OptionInputs& x) {
    return value_not_below_zero(put_value_of(w, x.spot));
}

}  // namespace talpiren::options
