// The four-at-a-time exp and ln of elementary.hpp for the WebAssembly build: the two-lane
// quick paths of elementary_simd128.hpp, twice, with the scalar functions (the Plain
// paths, which this build takes everywhere) for the lanes they leave open.
#include "numeric/elementary_simd128.hpp"

namespace talpiren::numeric {

void exp4(const double* in, double* out) noexcept {
    simd128::four<simd128::exp_pair, simd128::exp_after_quick_lane>(in, out);
}
void log4(const double* in, double* out) noexcept {
    simd128::four<simd128::log_pair, simd128::log_after_quick_lane>(in, out);
}

}  // namespace talpiren::numeric
