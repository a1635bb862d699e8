// The fast paths compiled for x86-64 processors with AVX2 and FMA: the scalar functions
// with fused multiply-adds, and four lanes at once in 256-bit registers. The library
// stays baseline x86-64: elementary.cpp calls in here only after available() has found
// both extensions on the processor it runs on.
//
// The four-lane paths take, lane by lane, the same steps as the fused scalar path, so
// each lane's approximation stays within the same proven bound and the same rounding
// test decides it; a lane the test cannot decide, or whose argument lies outside the
// fast path's range, takes the scalar function. Every lane therefore answers the
// correctly rounded double, the scalar answer, bit for bit.
#define TALPIREN_FMA_UNIT 1

#include <immintrin.h>

#include "numeric/elementary_paths.hpp"

namespace talpiren::numeric::fused {

bool available() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

double exp(double x) noexcept { return exp_fast_or_accurate<Fused>(x); }
double log(double x) noexcept { return log_fast_or_accurate<Fused>(x); }

namespace {

__m256d broadcast(double x) { return _mm256_set1_pd(x); }
__m256d fma(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }
__m256d absolute(__m256d x) { return _mm256_andnot_pd(broadcast(-0.0), x); }

// Lanes whose mask bit is clear are answered by the scalar function.
template <double (*scalar)(double) noexcept>
void finish(const double* in, double* out, __m256d result, int decided_lanes) {
    double r[4];
    _mm256_storeu_pd(r, result);
    for (int i = 0; i < 4; ++i) {
        out[i] = (decided_lanes >> i) & 1 ? r[i] : scalar(in[i]);
    }
}

}  // namespace

// The steps of exp_approximation<Fused>, four lanes at a time (see elementary_paths.hpp
// for the error analysis; z + shifter is formed with one rounding here, which changes
// nothing in it: k is still an integer nearest x·128/ln2 within the stated margin).
void exp4(const double* in, double* out) noexcept {
    const __m256d x = _mm256_loadu_pd(in);
    const __m256d in_range = _mm256_and_pd(_mm256_cmp_pd(x, broadcast(708.0), _CMP_LT_OQ),
                                           _mm256_cmp_pd(x, broadcast(-708.0), _CMP_GT_OQ));
    const __m256d shifter = broadcast(integer_shifter);
    const __m256d shifted = fma(x, broadcast(tables::exp_inv_step), shifter);
    const __m256d kd = _mm256_sub_pd(shifted, shifter);
    const __m256i k = _mm256_sub_epi64(_mm256_castpd_si256(shifted), _mm256_castpd_si256(shifter));
    const __m256d t = _mm256_sub_pd(x, _mm256_mul_pd(kd, broadcast(tables::exp_step_hi)));
    const __m256d rl = _mm256_xor_pd(_mm256_mul_pd(kd, broadcast(tables::exp_step_lo)), broadcast(-0.0));
    const __m256d rh = _mm256_add_pd(t, rl);
    const __m256d rb = _mm256_sub_pd(rh, t);
    const __m256d rlo =
        _mm256_add_pd(_mm256_sub_pd(t, _mm256_sub_pd(rh, rb)), _mm256_sub_pd(rl, rb));

    const __m256d rr = _mm256_mul_pd(rh, rh);
    __m256d h = fma(rh, broadcast(1.0 / 720.0), broadcast(1.0 / 120.0));
    h = fma(rh, h, broadcast(1.0 / 24.0));
    h = fma(rh, h, broadcast(1.0 / 6.0));
    h = fma(rh, h, broadcast(0.5));
    const __m256d p = _mm256_mul_pd(rr, h);
    const __m256d w = _mm256_add_pd(p, fma(rlo, rh, rlo));

    // The table's entries are pairs {hi, lo}: entry j's hi is double 2j of the array.
    const __m256i j2 = _mm256_slli_epi64(_mm256_and_si256(k, _mm256_set1_epi64x(127)), 1);
    const double* table = &tables::exp_table[0].hi;
    const __m256d th = _mm256_i64gather_pd(table, j2, 8);
    const __m256d tl = _mm256_i64gather_pd(table + 1, j2, 8);

    const __m256d ph = _mm256_mul_pd(th, rh);
    const __m256d pl = _mm256_fmsub_pd(th, rh, ph);
    const __m256d sh = _mm256_add_pd(th, ph);
    const __m256d sl = _mm256_sub_pd(ph, _mm256_sub_pd(sh, th));
    const __m256d q1 = _mm256_add_pd(rh, w);
    const __m256d lo = fma(th, w, _mm256_add_pd(tl, _mm256_add_pd(fma(tl, q1, pl), sl)));

    const __m256d err = _mm256_mul_pd(broadcast(exp_error), sh);
    const __m256d below = _mm256_add_pd(sh, _mm256_sub_pd(lo, err));
    const __m256d above = _mm256_add_pd(sh, _mm256_add_pd(lo, err));
    const __m256d ok = _mm256_and_pd(in_range, _mm256_cmp_pd(below, above, _CMP_EQ_OQ));

    // 2^floor(k/128): k + 1023·128 is positive for |x| < 708, so a logical shift serves.
    const __m256i biased = _mm256_add_epi64(k, _mm256_set1_epi64x(std::int64_t{1023} * 128));
    const __m256d scale = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_srli_epi64(biased, 7), 52));
    finish<exp>(in, out, _mm256_mul_pd(below, scale), _mm256_movemask_pd(ok));
}

// The steps of log_approximation<Fused>, four lanes at a time.
void log4(const double* in, double* out) noexcept {
    const __m256d x = _mm256_loadu_pd(in);
    const __m256i b = _mm256_castpd_si256(x);
    // Positive normal numbers: bits in [2^52, 0x7ff·2^52), as signed integers.
    const __m256i normal =
        _mm256_and_si256(_mm256_cmpgt_epi64(b, _mm256_set1_epi64x((std::int64_t{1} << 52) - 1)),
                         _mm256_cmpgt_epi64(_mm256_set1_epi64x(std::int64_t{0x7ff} << 52), b));
    const __m256i i4 = _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(b, 45), _mm256_set1_epi64x(127)), 2);
    const double* table = &tables::ln_table[0].c;
    const __m256d c = _mm256_i64gather_pd(table, i4, 8);
    const __m256d lhi = _mm256_i64gather_pd(table + 1, i4, 8);
    const __m256d llo = _mm256_i64gather_pd(table + 2, i4, 8);
    const __m256d shift = _mm256_i64gather_pd(table + 3, i4, 8);
    const __m256d m = _mm256_castsi256_pd(
        _mm256_or_si256(_mm256_and_si256(b, _mm256_set1_epi64x((std::int64_t{1} << 52) - 1)),
                        _mm256_set1_epi64x(std::int64_t{1023} << 52)));
    const __m256d u = _mm256_fmsub_pd(m, c, broadcast(1.0));
    // The biased exponent (11 bits) as a double: its bits placed under 2^52, less 2^52.
    const __m256d two52 = broadcast(0x1p52);
    const __m256d biased_exponent = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(b, 52), _mm256_castpd_si256(two52))), two52);
    const __m256d es = _mm256_add_pd(_mm256_sub_pd(biased_exponent, broadcast(1023.0)), shift);
    const __m256d hi = fma(es, broadcast(tables::ln2_hi), lhi);
    const __m256d sh = _mm256_add_pd(hi, u);
    const __m256d sl = _mm256_sub_pd(u, _mm256_sub_pd(sh, hi));
    const __m256d q = _mm256_mul_pd(u, u);
    const __m256d qe = _mm256_fmsub_pd(u, u, q);
    const __m256d half_q = _mm256_mul_pd(broadcast(0.5), q);
    const __m256d h2 = _mm256_sub_pd(sh, half_q);
    const __m256d l2 = _mm256_sub_pd(_mm256_xor_pd(half_q, broadcast(-0.0)), _mm256_sub_pd(h2, sh));
    const __m256d u3 = _mm256_mul_pd(q, u);
    __m256d poly = fma(u, broadcast(-0.1), broadcast(1.0 / 9.0));
    poly = fma(u, poly, broadcast(-0.125));
    poly = fma(u, poly, broadcast(1.0 / 7.0));
    poly = fma(u, poly, broadcast(-1.0 / 6.0));
    poly = fma(u, poly, broadcast(0.2));
    poly = fma(u, poly, broadcast(-0.25));
    poly = fma(u, poly, broadcast(1.0 / 3.0));
    const __m256d tail = _mm256_add_pd(fma(es, broadcast(tables::ln2_lo), llo), _mm256_mul_pd(u3, poly));
    const __m256d lo = _mm256_add_pd(
        l2, _mm256_add_pd(sl, _mm256_add_pd(_mm256_mul_pd(broadcast(-0.5), qe), tail)));
    const __m256d err = _mm256_add_pd(_mm256_mul_pd(broadcast(ln_error_u), absolute(u)),
                                      _mm256_mul_pd(broadcast(ln_error_result), absolute(h2)));
    const __m256d below = _mm256_add_pd(h2, _mm256_sub_pd(lo, err));
    const __m256d above = _mm256_add_pd(h2, _mm256_add_pd(lo, err));
    const __m256d ok = _mm256_and_pd(_mm256_castsi256_pd(normal), _mm256_cmp_pd(below, above, _CMP_EQ_OQ));
    finish<log>(in, out, below, _mm256_movemask_pd(ok));
}

}  // namespace talpiren::numeric::fused
