// The lane paths of exp and ln in 128-bit and 256-bit registers (two and four lanes), for
// the translation units compiled for x86-64 processors with AVX2 and FMA
// (elementary_fma.cpp, and the option kernel's twin for such processors, which inlines
// them and keeps its pairs and quadruples in registers).
//
// The lane paths take, lane by lane, the same steps as the fused scalar path, so each
// lane's approximation stays within the same proven bound and the same rounding test
// decides it; a lane the test cannot decide, or whose argument lies outside the fast
// path's range, continues as the scalar function does after its own quick path (the
// double-double path, then the exact one). Every lane therefore answers the correctly
// rounded double, the scalar answer, bit for bit.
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

// One name for each operation on either width, so that each path is written once.
template <int n>
struct Width;
template <>
struct Width<2> {
    using V = __m128d;
    using Int = __m128i;
    static constexpr int all = 3;
    static __m128d splat(double x) { return _mm_set1_pd(x); }
    static __m128i splat_int(std::int64_t x) { return _mm_set1_epi64x(x); }
    static __m128d load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, __m128d x) { _mm_storeu_pd(p, x); }
};
template <>
struct Width<4> {
    using V = __m256d;
    using Int = __m256i;
    static constexpr int all = 15;
    static __m256d splat(double x) { return _mm256_set1_pd(x); }
    static __m256i splat_int(std::int64_t x) { return _mm256_set1_epi64x(x); }
    static __m256d load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, __m256d x) { _mm256_storeu_pd(p, x); }
};

inline __m128d add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
inline __m256d add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
inline __m128d sub(__m128d a, __m128d b) { return _mm_sub_pd(a, b); }
inline __m256d sub(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
inline __m128d mul(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }
inline __m256d mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
inline __m128d fma(__m128d a, __m128d b, __m128d c) { return _mm_fmadd_pd(a, b, c); }
inline __m256d fma(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }
inline __m128d fnma(__m128d a, __m128d b, __m128d c) { return _mm_fnmadd_pd(a, b, c); }
inline __m256d fnma(__m256d a, __m256d b, __m256d c) { return _mm256_fnmadd_pd(a, b, c); }
inline __m128d fms(__m128d a, __m128d b, __m128d c) { return _mm_fmsub_pd(a, b, c); }
inline __m256d fms(__m256d a, __m256d b, __m256d c) { return _mm256_fmsub_pd(a, b, c); }
inline __m128d both(__m128d a, __m128d b) { return _mm_and_pd(a, b); }
inline __m256d both(__m256d a, __m256d b) { return _mm256_and_pd(a, b); }
inline __m128d either(__m128d a, __m128d b) { return _mm_or_pd(a, b); }
inline __m256d either(__m256d a, __m256d b) { return _mm256_or_pd(a, b); }
inline __m128d and_not(__m128d a, __m128d b) { return _mm_andnot_pd(a, b); }
inline __m256d and_not(__m256d a, __m256d b) { return _mm256_andnot_pd(a, b); }
inline __m128d less(__m128d a, __m128d b) { return _mm_cmp_pd(a, b, _CMP_LT_OQ); }
inline __m256d less(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
inline __m128d equal(__m128d a, __m128d b) { return _mm_cmp_pd(a, b, _CMP_EQ_OQ); }
inline __m256d equal(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
inline int signs(__m128d x) { return _mm_movemask_pd(x); }
inline int signs(__m256d x) { return _mm256_movemask_pd(x); }
inline __m128i bits(__m128d x) { return _mm_castpd_si128(x); }
inline __m256i bits(__m256d x) { return _mm256_castpd_si256(x); }
inline __m128d from_bits(__m128i x) { return _mm_castsi128_pd(x); }
inline __m256d from_bits(__m256i x) { return _mm256_castsi256_pd(x); }
inline __m128i add_int(__m128i a, __m128i b) { return _mm_add_epi64(a, b); }
inline __m256i add_int(__m256i a, __m256i b) { return _mm256_add_epi64(a, b); }
inline __m128i sub_int(__m128i a, __m128i b) { return _mm_sub_epi64(a, b); }
inline __m256i sub_int(__m256i a, __m256i b) { return _mm256_sub_epi64(a, b); }
inline __m128i and_int(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m256i and_int(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m128i or_int(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
inline __m256i or_int(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
inline __m128i greater_int(__m128i a, __m128i b) { return _mm_cmpgt_epi64(a, b); }
inline __m256i greater_int(__m256i a, __m256i b) { return _mm256_cmpgt_epi64(a, b); }
template <int n>
__m128i shift_right(__m128i x) {
    return _mm_srli_epi64(x, n);
}
template <int n>
__m256i shift_right(__m256i x) {
    return _mm256_srli_epi64(x, n);
}
template <int n>
__m128i shift_left(__m128i x) {
    return _mm_slli_epi64(x, n);
}
template <int n>
__m256i shift_left(__m256i x) {
    return _mm256_slli_epi64(x, n);
}
inline void store_int(std::int64_t* p, __m128i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}
inline void store_int(std::int64_t* p, __m256i x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
}

template <int n>
typename Width<n>::V splat(double x) {
    return Width<n>::splat(x);
}
template <int n>
typename Width<n>::Int splat_int(std::int64_t x) {
    return Width<n>::splat_int(x);
}
inline __m128d absolute(__m128d x) { return and_not(splat<2>(-0.0), x); }
inline __m256d absolute(__m256d x) { return and_not(splat<4>(-0.0), x); }

// Two 128-bit table pieces per lane pair, gathered into registers of the lanes' width:
// first holds piece a of each lane, second piece b, where each lane's pieces {a, b}
// lie next to each other at its offset into the table.
inline void gather_pairs(const double* table, const std::int64_t* offset, __m128d& first,
                         __m128d& second) {
    const __m128d lane0 = _mm_loadu_pd(table + offset[0]);
    const __m128d lane1 = _mm_loadu_pd(table + offset[1]);
    first = _mm_unpacklo_pd(lane0, lane1);
    second = _mm_unpackhi_pd(lane0, lane1);
}
inline void gather_pairs(const double* table, const std::int64_t* offset, __m256d& first,
                         __m256d& second) {
    // Lanes 0 and 2, and lanes 1 and 3, as two 256-bit rows; unpacking them gives the four
    // first pieces and the four second ones.
    const __m256d even =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(table + offset[0])),
                             _mm_loadu_pd(table + offset[2]), 1);
    const __m256d odd =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(table + offset[1])),
                             _mm_loadu_pd(table + offset[3]), 1);
    first = _mm256_unpacklo_pd(even, odd);
    second = _mm256_unpackhi_pd(even, odd);
}

// An undecided lane goes on as the scalar function goes on after its quick path, which
// the lane has just taken: the quick path's range is the same.
inline double exp_after_lane(double x) noexcept {
    return exp_after_quick<Fused>(x, std::fabs(x) < 708.0);
}
inline double log_after_lane(double x) noexcept {
    return log_after_quick<Fused>(
        x, bits_of(x) - (std::uint64_t{1} << 52) < (std::uint64_t{0x7fe} << 52));
}

// A quick path's lanes before the undecided ones are settled: the arguments, the
// approximations, and a mask bit set for each lane the rounding test decided.
template <int n>
struct Quick {
    typename Width<n>::V x, result;
    int decided;
};
template <int n>
bool all_decided(const Quick<n>& q) {
    return q.decided == Width<n>::all;
}

// The lanes whose mask bit is clear, answered by after_quick. Out of line: it runs for a
// small share of calls, and the quick path is inlined.
template <double (*after_quick)(double) noexcept, int n>
[[gnu::noinline]] typename Width<n>::V settle(typename Width<n>::V x, typename Width<n>::V result,
                                              int decided_lanes) {
    double in[n];
    double out[n];
    Width<n>::store(in, x);
    Width<n>::store(out, result);
    for (int i = 0; i < n; ++i) {
        if (((decided_lanes >> i) & 1) == 0) {
            out[i] = after_quick(in[i]);
        }
    }
    return Width<n>::load(out);
}

template <double (*after_quick)(double) noexcept, int n>
inline typename Width<n>::V finish(typename Width<n>::V x, typename Width<n>::V result,
                                   int decided_lanes) {
    if (decided_lanes == Width<n>::all) {
        return result;
    }
    return settle<after_quick, n>(x, result, decided_lanes);
}

// The steps of exp_quick_approximation<Fused>, lane by lane (see elementary_paths.hpp for
// the error analysis).
template <int n>
inline Quick<n> exp_quick_lanes(typename Width<n>::V x) {
    using V = typename Width<n>::V;
    using Int = typename Width<n>::Int;
    const V in_range = less(absolute(x), splat<n>(708.0));
    const V shifter = splat<n>(integer_shifter);
    const V shifted = fma(x, splat<n>(tables::exp_quick_inv_step), shifter);
    const V kd = sub(shifted, shifter);
    const Int k = sub_int(bits(shifted), bits(shifter));
    const V t = fnma(kd, splat<n>(tables::exp_quick_step_hi), x);
    const V r = fnma(kd, splat<n>(tables::exp_quick_step_lo), t);
    const V r2 = mul(r, r);
    const V a = fma(r, splat<n>(1.0 / 6.0), splat<n>(0.5));
    const V b = fma(r, splat<n>(1.0 / 120.0), splat<n>(1.0 / 24.0));
    const V q = fma(r2, fma(r2, b, a), r);

    // Each entry {hi, lo} is two doubles: lane i's entry starts at double 2·(k_i mod 256).
    alignas(32) std::int64_t offset[n];
    store_int(offset, shift_left<1>(and_int(k, splat_int<n>(255))));
    V th;
    V tl;
    gather_pairs(&tables::exp_quick_table[0].hi, offset, th, tl);
    const V lo = fma(th, q, fma(tl, q, tl));

    const V err = mul(splat<n>(exp_quick_error<Fused>), th);
    const V below = add(th, sub(lo, err));
    const V above = add(th, add(lo, err));
    const V ok = both(in_range, equal(below, above));

    // 2^floor(k/256): k + 1023·256 is positive for |x| < 708, so a logical shift serves.
    const Int biased = add_int(k, splat_int<n>(std::int64_t{1023} * 256));
    const V scale = from_bits(shift_left<52>(shift_right<8>(biased)));
    // Below −746, e^x is less than half the smallest subnormal and rounds to +0: decided
    // here, since such lanes are common (the normal density far in its tails) and would
    // otherwise each leave the lanes for the scalar function.
    const V underflow = less(x, splat<n>(-746.0));
    // Where the test decides, th + lo is that double too (lo − err ≤ lo ≤ lo + err, and
    // rounding is monotonic), and it waits for neither bound.
    const V result = and_not(underflow, mul(add(th, lo), scale));
    return {x, result, signs(either(ok, underflow))};
}

// The steps of log_quick_approximation<Fused>, lane by lane.
template <int n>
inline Quick<n> log_quick_lanes(typename Width<n>::V x) {
    using V = typename Width<n>::V;
    using Int = typename Width<n>::Int;
    const Int b = bits(x);
    // Positive normal numbers: bits in [2^52, 0x7ff·2^52), as signed integers.
    const Int normal = and_int(greater_int(b, splat_int<n>((std::int64_t{1} << 52) - 1)),
                               greater_int(splat_int<n>(std::int64_t{0x7ff} << 52), b));
    // Each entry {c, hi, lo, unused} is four doubles: lane i's entry starts at double 4·i.
    alignas(32) std::int64_t offset[n];
    store_int(offset, shift_left<2>(and_int(shift_right<45>(b), splat_int<n>(127))));
    const double* table = &tables::ln_table[0].c;
    V c;
    V lhi;
    gather_pairs(table, offset, c, lhi);
    V llo;
    V unused;
    gather_pairs(table + 2, offset, llo, unused);
    static_cast<void>(unused);
    const V m = from_bits(or_int(and_int(b, splat_int<n>((std::int64_t{1} << 52) - 1)),
                                 splat_int<n>(std::int64_t{1023} << 52)));
    const V u = fms(m, c, splat<n>(1.0));
    // The exponent as a double: the biased exponent's bits placed under 2^52, less
    // 2^52 + 1023 (exact: both are integers below 2^53).
    const V exponent = sub(from_bits(or_int(shift_right<52>(b), bits(splat<n>(0x1p52)))),
                           splat<n>(0x1p52 + 1023.0));
    const V hi = fma(exponent, splat<n>(tables::ln2_hi), lhi);
    const V sh = add(hi, u);
    const V sl = add(sub(hi, sh), u);
    const V q = mul(u, u);
    const V q2 = mul(q, q);
    const V r0 = fma(u, splat<n>(-0.25), splat<n>(1.0 / 3.0));
    const V r1 = fma(u, splat<n>(-1.0 / 6.0), splat<n>(0.2));
    const V r2 = fma(u, splat<n>(-0.125), splat<n>(1.0 / 7.0));
    const V r = fma(q2, fma(q, splat<n>(1.0 / 9.0), r2), fma(q, r1, r0));
    const V tail = fma(exponent, splat<n>(tables::ln2_lo), llo);
    const V half_q_and_tail = fma(q, splat<n>(-0.5), add(tail, sl));
    const V lo = fma(mul(q, u), r, half_q_and_tail);
    const V err = fma(splat<n>(ln_quick_error_u), absolute(u),
                      mul(splat<n>(ln_quick_error_result), absolute(sh)));
    const V below = add(sh, sub(lo, err));
    const V above = add(sh, add(lo, err));
    const V ok = both(from_bits(normal), equal(below, above));
    return {x, add(sh, lo), signs(ok)};
}

// exp and ln of every lane, the undecided lanes settled at once.
template <int n>
inline typename Width<n>::V exp_lanes(typename Width<n>::V x) {
    const Quick<n> q = exp_quick_lanes<n>(x);
    return finish<exp_after_lane, n>(q.x, q.result, q.decided);
}
template <int n>
inline typename Width<n>::V log_lanes(typename Width<n>::V x) {
    const Quick<n> q = log_quick_lanes<n>(x);
    return finish<log_after_lane, n>(q.x, q.result, q.decided);
}

// Two quick paths' lanes settled with one test and, where a lane of either is undecided,
// one call: between two quick paths whose results the caller needs next, a call each
// would make the compiler keep the first result in memory across the second call.
template <double (*after_a)(double) noexcept, int na, double (*after_b)(double) noexcept, int nb>
struct SettledPair {
    typename Width<na>::V a;
    typename Width<nb>::V b;
};
template <double (*after_a)(double) noexcept, int na, double (*after_b)(double) noexcept, int nb>
[[gnu::noinline]] SettledPair<after_a, na, after_b, nb> settle_pair(Quick<na> a, Quick<nb> b) {
    return {settle<after_a, na>(a.x, a.result, a.decided),
            settle<after_b, nb>(b.x, b.result, b.decided)};
}
template <double (*after_a)(double) noexcept, int na, double (*after_b)(double) noexcept, int nb>
inline void finish_pair(Quick<na>& a, Quick<nb>& b) {
    if (all_decided(a) && all_decided(b)) {
        return;
    }
    const SettledPair<after_a, na, after_b, nb> s = settle_pair<after_a, na, after_b, nb>(a, b);
    a.result = s.a;
    b.result = s.b;
}

// Four lanes from memory to memory.
inline void exp4(const double* in, double* out) {
    _mm256_storeu_pd(out, exp_lanes<4>(_mm256_loadu_pd(in)));
}
inline void log4(const double* in, double* out) {
    _mm256_storeu_pd(out, log_lanes<4>(_mm256_loadu_pd(in)));
}

}  // namespace lanes
}  // namespace
}  // namespace talpiren::numeric
// NOLINTEND(misc-definitions-in-headers)
