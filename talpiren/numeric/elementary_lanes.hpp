// The four-lane paths of exp and ln in 256-bit registers, for the translation units
// compiled for x86-64 processors with AVX2 and FMA (elementary_fma.cpp, and the option
// kernel's twin for such processors, which inlines them).
//
// The four-lane paths take, lane by lane, the same steps as the fused scalar path, so
// each lane's approximation stays within the same proven bound and the same rounding
// test decides it; a lane the test cannot decide, or whose argument lies outside the
// fast path's range, takes the scalar function given as the template argument, which
// must be the correctly rounded one. Every lane therefore answers the correctly rounded
// double, the scalar answer, bit for bit.
#pragma once

#if !defined(TALPIREN_FMA_UNIT)
#error "only for translation units compiled for AVX2 and FMA"
#endif

#include <immintrin.h>

#include "numeric/elementary_paths.hpp"

// NOLINTBEGIN(misc-definitions-in-headers): definitions with internal linkage, as in
// elementary_paths.hpp
namespace talpiren::numeric {
namespace {  // NOLINT(cert-dcl59-cpp, google-build-namespaces): internal, see above
namespace lanes {

inline __m256d broadcast(double x) { return _mm256_set1_pd(x); }
inline __m256d fma(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }
inline __m256d absolute(__m256d x) { return _mm256_andnot_pd(broadcast(-0.0), x); }

// Lanes whose mask bit is clear are answered by the scalar function.
template <double (*scalar)(double) noexcept>
inline void finish(const double* in, double* out, __m256d result, int decided_lanes) {
    if (decided_lanes == 15) {
        _mm256_storeu_pd(out, result);
        return;
    }
    double r[4];
    _mm256_storeu_pd(r, result);
    for (int i = 0; i < 4; ++i) {
        out[i] = (decided_lanes >> i) & 1 ? r[i] : scalar(in[i]);
    }
}

// The steps of exp_quick_approximation<Fused>, four lanes at a time (see
// elementary_paths.hpp for the error analysis).
template <double (*scalar)(double) noexcept>
inline void exp4(const double* in, double* out) {
    const __m256d x = _mm256_loadu_pd(in);
    const __m256d in_range = _mm256_cmp_pd(absolute(x), broadcast(708.0), _CMP_LT_OQ);
    const __m256d shifter = broadcast(integer_shifter);
    const __m256d shifted = fma(x, broadcast(tables::exp_quick_inv_step), shifter);
    const __m256d kd = _mm256_sub_pd(shifted, shifter);
    const __m256i k = _mm256_sub_epi64(_mm256_castpd_si256(shifted), _mm256_castpd_si256(shifter));
    const __m256d t = _mm256_fnmadd_pd(kd, broadcast(tables::exp_quick_step_hi), x);
    const __m256d r = _mm256_fnmadd_pd(kd, broadcast(tables::exp_quick_step_lo), t);
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d a = fma(r, broadcast(1.0 / 6.0), broadcast(0.5));
    const __m256d b = fma(r, broadcast(1.0 / 120.0), broadcast(1.0 / 24.0));
    const __m256d q = fma(r2, fma(r2, b, a), r);

    // The entries {hi, lo} of lanes 0 and 2, and of lanes 1 and 3, as two 256-bit rows;
    // unpacking them gives the four hi and the four lo.
    alignas(32) std::int64_t j[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(j), _mm256_and_si256(k, _mm256_set1_epi64x(255)));
    const double* table = &tables::exp_quick_table[0].hi;
    const __m256d even = _mm256_insertf128_pd(
        _mm256_castpd128_pd256(_mm_loadu_pd(table + 2 * j[0])), _mm_loadu_pd(table + 2 * j[2]), 1);
    const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(table + 2 * j[1])),
                                             _mm_loadu_pd(table + 2 * j[3]), 1);
    const __m256d th = _mm256_unpacklo_pd(even, odd);
    const __m256d tl = _mm256_unpackhi_pd(even, odd);
    const __m256d lo = fma(th, q, fma(tl, q, tl));

    const __m256d err = _mm256_mul_pd(broadcast(exp_quick_error<Fused>), th);
    const __m256d below = _mm256_add_pd(th, _mm256_sub_pd(lo, err));
    const __m256d above = _mm256_add_pd(th, _mm256_add_pd(lo, err));
    const __m256d ok = _mm256_and_pd(in_range, _mm256_cmp_pd(below, above, _CMP_EQ_OQ));

    // 2^floor(k/256): k + 1023·256 is positive for |x| < 708, so a logical shift serves.
    const __m256i biased = _mm256_add_epi64(k, _mm256_set1_epi64x(std::int64_t{1023} * 256));
    const __m256d scale = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_srli_epi64(biased, 8), 52));
    // Below −746, e^x is less than half the smallest subnormal and rounds to +0: decided
    // here, since such lanes are common (the normal density far in its tails) and would
    // otherwise each leave the lanes for the scalar function.
    const __m256d underflow = _mm256_cmp_pd(x, broadcast(-746.0), _CMP_LT_OQ);
    const __m256d result = _mm256_andnot_pd(underflow, _mm256_mul_pd(below, scale));
    finish<scalar>(in, out, result, _mm256_movemask_pd(_mm256_or_pd(ok, underflow)));
}

// Two 128-bit pieces of the table, of lanes 0 and 2 (or 1 and 3), as one 256-bit row.
inline __m256d rows(const double* lane_a, const double* lane_b) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lane_a)), _mm_loadu_pd(lane_b),
                                1);
}

// The steps of log_quick_approximation<Fused>, four lanes at a time.
template <double (*scalar)(double) noexcept>
inline void log4(const double* in, double* out) {
    const __m256d x = _mm256_loadu_pd(in);
    const __m256i b = _mm256_castpd_si256(x);
    // Positive normal numbers: bits in [2^52, 0x7ff·2^52), as signed integers.
    const __m256i normal =
        _mm256_and_si256(_mm256_cmpgt_epi64(b, _mm256_set1_epi64x((std::int64_t{1} << 52) - 1)),
                         _mm256_cmpgt_epi64(_mm256_set1_epi64x(std::int64_t{0x7ff} << 52), b));
    // Each entry {c, hi, lo, unused} is four doubles: lane k's entry starts at double 4·i_k.
    alignas(32) std::int64_t i4[4];
    _mm256_store_si256(
        reinterpret_cast<__m256i*>(i4),
        _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(b, 45), _mm256_set1_epi64x(127)), 2));
    const double* table = &tables::ln_table[0].c;
    const __m256d even_front = rows(table + i4[0], table + i4[2]);
    const __m256d odd_front = rows(table + i4[1], table + i4[3]);
    const __m256d even_back = rows(table + i4[0] + 2, table + i4[2] + 2);
    const __m256d odd_back = rows(table + i4[1] + 2, table + i4[3] + 2);
    const __m256d c = _mm256_unpacklo_pd(even_front, odd_front);
    const __m256d lhi = _mm256_unpackhi_pd(even_front, odd_front);
    const __m256d llo = _mm256_unpacklo_pd(even_back, odd_back);
    const __m256d m = _mm256_castsi256_pd(
        _mm256_or_si256(_mm256_and_si256(b, _mm256_set1_epi64x((std::int64_t{1} << 52) - 1)),
                        _mm256_set1_epi64x(std::int64_t{1023} << 52)));
    const __m256d u = _mm256_fmsub_pd(m, c, broadcast(1.0));
    // The exponent as a double: the biased exponent's bits placed under 2^52, less
    // 2^52 + 1023 (exact: both are integers below 2^53).
    const __m256d exponent =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(b, 52),
                                                          _mm256_castpd_si256(broadcast(0x1p52)))),
                      broadcast(0x1p52 + 1023.0));
    const __m256d hi = fma(exponent, broadcast(tables::ln2_hi), lhi);
    const __m256d sh = _mm256_add_pd(hi, u);
    const __m256d sl = _mm256_add_pd(_mm256_sub_pd(hi, sh), u);
    const __m256d q = _mm256_mul_pd(u, u);
    const __m256d q2 = _mm256_mul_pd(q, q);
    const __m256d r0 = fma(u, broadcast(-0.25), broadcast(1.0 / 3.0));
    const __m256d r1 = fma(u, broadcast(-1.0 / 6.0), broadcast(0.2));
    const __m256d r2 = fma(u, broadcast(-0.125), broadcast(1.0 / 7.0));
    const __m256d r = fma(q2, fma(q, broadcast(1.0 / 9.0), r2), fma(q, r1, r0));
    const __m256d tail = fma(exponent, broadcast(tables::ln2_lo), llo);
    const __m256d half_q_and_tail = fma(q, broadcast(-0.5), _mm256_add_pd(tail, sl));
    const __m256d lo = fma(_mm256_mul_pd(q, u), r, half_q_and_tail);
    const __m256d err = fma(broadcast(ln_quick_error_u), absolute(u),
                            _mm256_mul_pd(broadcast(ln_quick_error_result), absolute(sh)));
    const __m256d below = _mm256_add_pd(sh, _mm256_sub_pd(lo, err));
    const __m256d above = _mm256_add_pd(sh, _mm256_add_pd(lo, err));
    const __m256d ok =
        _mm256_and_pd(_mm256_castsi256_pd(normal), _mm256_cmp_pd(below, above, _CMP_EQ_OQ));
    finish<scalar>(in, out, below, _mm256_movemask_pd(ok));
}

}  // namespace lanes
}  // namespace
}  // namespace talpiren::numeric
// NOLINTEND(misc-definitions-in-headers)
