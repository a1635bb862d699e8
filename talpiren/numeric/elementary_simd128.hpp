// The quick paths of exp and ln in plain double arithmetic, two lanes at a time in
// WebAssembly's 128-bit vectors (f64x2), for the translation units of the WebAssembly build
// that take them: elementary_simd128.cpp, whose exp4 and log4 the library exports, and the
// option kernel (option_kernel.cpp), which inlines them into its steps. WebAssembly has no
// fused multiply-add outside its relaxed instructions, whose results may differ between
// engines, so these are the steps of the Plain scalar paths: every product and every sum
// rounded on its own, in the same order, lane by lane, as exp_quick_approximation<Plain>
// and log_quick_approximation<Plain> take them. Each lane's approximation is therefore
// the scalar one, bit for bit, under the same proven bound, and the same rounding test
// decides it; a lane the test cannot decide, or whose argument lies outside the quick
// path's range (NaN, infinities, zero, subnormals, negative numbers, |x| >= 708), takes
// the scalar function. Every lane answers the correctly rounded double, the scalar answer.
//
// Nothing here may be contracted into a fused operation: the library is compiled with
// -ffp-contract=off, and WebAssembly's f64x2 has no fused instruction to contract into.
#pragma once

#if !defined(__wasm_simd128__)
#error "only for translation units compiled for WebAssembly's 128-bit vectors (-msimd128)"
#endif

#include <wasm_simd128.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "numeric/elementary_paths.hpp"

namespace talpiren::numeric::simd128_constants {

// Every constant of the paths below is read from memory into both lanes, one load each.
// Written as a vector constant in the code, each would be built anew on every call from
// an immediate (three instructions in V8 on x86-64, for each constant). The variables are
// writable, and shared by every file that includes this one (external linkage), only so
// that the compiler keeps the loads rather than folding them back into constants: with
// internal linkage it would see that nothing writes them. Nothing does.
template <std::uint64_t bits>
inline std::uint64_t stored_constant = bits;

}  // namespace talpiren::numeric::simd128_constants

// NOLINTBEGIN(misc-definitions-in-headers): definitions with internal linkage, as in
// elementary_paths.hpp
namespace talpiren::numeric {
namespace {  // NOLINT(cert-dcl59-cpp, google-build-namespaces): internal, see above
namespace simd128 {

// The bits of a double constant, and of an integer one.
constexpr std::uint64_t bits(double x) { return __builtin_bit_cast(std::uint64_t, x); }
constexpr std::uint64_t pattern(std::int64_t x) { return static_cast<std::uint64_t>(x); }
// The constant whose bits are b, in both lanes.
template <std::uint64_t b>
inline v128_t constant() {
    return wasm_v128_load64_splat(&simd128_constants::stored_constant<b>);
}

inline v128_t add(v128_t a, v128_t b) { return wasm_f64x2_add(a, b); }
inline v128_t sub(v128_t a, v128_t b) { return wasm_f64x2_sub(a, b); }
inline v128_t mul(v128_t a, v128_t b) { return wasm_f64x2_mul(a, b); }
// Plain::mul_add: the product rounded, then the sum rounded.
inline v128_t mul_add(v128_t a, v128_t b, v128_t c) { return add(mul(a, b), c); }
// |x|: the sign bit cleared.
inline v128_t absolute(v128_t x) {
    return wasm_v128_and(x, constant<pattern(std::numeric_limits<std::int64_t>::max())>());
}

// The low and the high double of each of two 128-bit rows: {a0, b0} and {a1, b1} from
// {a0, a1} and {b0, b1}.
inline v128_t lows(v128_t row0, v128_t row1) { return wasm_i64x2_shuffle(row0, row1, 0, 2); }
inline v128_t highs(v128_t row0, v128_t row1) { return wasm_i64x2_shuffle(row0, row1, 1, 3); }

// A table entry's first two doubles (from its first byte) as one 128-bit row.
inline v128_t row_at(const double* p) { return wasm_v128_load(p); }

// The quick exp of two lanes, as exp_quick_approximation<Plain> and then the rounding
// test and the scaling of exp_fast_or_accurate<Plain>: the result in each lane whose
// bit of *decided is set.
[[gnu::always_inline]] inline v128_t exp_pair(v128_t x, int* decided) {
    const v128_t in_range = wasm_f64x2_lt(absolute(x), constant<bits(708.0)>());
    const v128_t shifter = constant<bits(integer_shifter)>();
    const v128_t shifted = mul_add(x, constant<bits(tables::exp_quick_inv_step)>(), shifter);
    const v128_t kd = sub(shifted, shifter);
    const v128_t k = wasm_i64x2_sub(shifted, shifter);
    const v128_t minus_kd = wasm_f64x2_neg(kd);
    const v128_t t = mul_add(minus_kd, constant<bits(tables::exp_quick_step_hi)>(), x);
    const v128_t r = mul_add(minus_kd, constant<bits(tables::exp_quick_step_lo)>(), t);
    const v128_t r2 = mul(r, r);
    const v128_t a = mul_add(r, constant<bits(1.0 / 6.0)>(), constant<bits(0.5)>());
    const v128_t b = mul_add(r, constant<bits(1.0 / 120.0)>(), constant<bits(1.0 / 24.0)>());
    const v128_t q = mul_add(r2, mul_add(r2, b, a), r);

    // Each lane's entry {hi, lo}: the entries of the two lanes as two rows, whose lows are
    // the two hi and whose highs the two lo. For a lane out of range the index is still
    // within the table (k & 255), and its result is not used.
    const double* table = &tables::exp_quick_table[0].hi;
    const v128_t j = wasm_v128_and(k, constant<pattern(255)>());
    const v128_t entry0 = row_at(table + 2 * wasm_i64x2_extract_lane(j, 0));
    const v128_t entry1 = row_at(table + 2 * wasm_i64x2_extract_lane(j, 1));
    const v128_t th = lows(entry0, entry1);
    const v128_t tl = highs(entry0, entry1);
    const v128_t lo = mul_add(th, q, mul_add(tl, q, tl));

    const v128_t err = mul(constant<bits(exp_quick_error<Plain>)>(), th);
    const v128_t below = add(th, sub(lo, err));
    const v128_t above = add(th, add(lo, err));
    *decided = wasm_i64x2_bitmask(wasm_v128_and(in_range, wasm_f64x2_eq(below, above)));

    // 2^floor(k/256), as scaled() forms it: k + 1023·256 is positive for |x| < 708, so a
    // logical shift serves.
    const v128_t biased = wasm_i64x2_add(k, constant<pattern(std::int64_t{1023} * 256)>());
    const v128_t scale = wasm_i64x2_shl(wasm_u64x2_shr(biased, 8), 52);
    return mul(below, scale);
}

// The quick ln of two lanes, as log_quick_approximation<Plain> and then the rounding
// test of log_fast_or_accurate<Plain>.
[[gnu::always_inline]] inline v128_t log_pair(v128_t x, int* decided) {
    const v128_t b = x;
    // Positive normal numbers: bits in [2^52, 0x7ff·2^52), as signed integers (negative
    // numbers, with the sign bit set, are negative integers).
    const v128_t normal =
        wasm_v128_and(wasm_i64x2_gt(b, constant<pattern((std::int64_t{1} << 52) - 1)>()),
                      wasm_i64x2_lt(b, constant<pattern(std::int64_t{0x7ff} << 52)>()));
    // Each entry {c, hi, lo, unused} is four doubles: two rows of two per lane.
    const double* table = &tables::ln_table[0].c;
    const v128_t i = wasm_v128_and(wasm_u64x2_shr(b, 45), constant<pattern(127)>());
    const double* entry0 = table + 4 * wasm_i64x2_extract_lane(i, 0);
    const double* entry1 = table + 4 * wasm_i64x2_extract_lane(i, 1);
    const v128_t front0 = row_at(entry0);
    const v128_t front1 = row_at(entry1);
    const v128_t back0 = row_at(entry0 + 2);
    const v128_t back1 = row_at(entry1 + 2);
    const v128_t c = lows(front0, front1);
    const v128_t lhi = highs(front0, front1);
    const v128_t llo = lows(back0, back1);

    const v128_t m =
        wasm_v128_or(wasm_v128_and(b, constant<pattern((std::int64_t{1} << 52) - 1)>()),
                     constant<pattern(std::int64_t{1023} << 52)>());
    // Plain::reduce: m = mh + ml, mh the top 44 bits of m.
    const v128_t mh = wasm_v128_and(m, constant<pattern(~std::int64_t{0x1ff})>());
    const v128_t ml = sub(m, mh);
    const v128_t u = add(sub(mul(mh, c), constant<bits(1.0)>()), mul(ml, c));
    // The exponent as a double: the biased exponent's bits placed under 2^52, less
    // 2^52 + 1023 (exact: both are integers below 2^53). For a normal x it equals the
    // scalar path's conversion of the integer exponent.
    const v128_t es = sub(wasm_v128_or(wasm_u64x2_shr(b, 52), constant<bits(0x1p52)>()),
                          constant<bits(0x1p52 + 1023.0)>());
    const v128_t hi = mul_add(es, constant<bits(tables::ln2_hi)>(), lhi);
    const v128_t sh = add(hi, u);
    const v128_t sl = add(sub(hi, sh), u);
    const v128_t q = mul(u, u);
    const v128_t q2 = mul(q, q);
    const v128_t r0 = mul_add(u, constant<bits(-0.25)>(), constant<bits(1.0 / 3.0)>());
    const v128_t r1 = mul_add(u, constant<bits(-1.0 / 6.0)>(), constant<bits(0.2)>());
    const v128_t r2 = mul_add(u, constant<bits(-0.125)>(), constant<bits(1.0 / 7.0)>());
    const v128_t r = mul_add(q2, mul_add(q, constant<bits(1.0 / 9.0)>(), r2), mul_add(q, r1, r0));
    const v128_t tail = mul_add(es, constant<bits(tables::ln2_lo)>(), llo);
    const v128_t half_q_and_tail = mul_add(q, constant<bits(-0.5)>(), add(tail, sl));
    const v128_t lo = mul_add(mul(q, u), r, half_q_and_tail);
    const v128_t err = mul_add(constant<bits(ln_quick_error_u)>(), absolute(u),
                               mul(constant<bits(ln_quick_error_result)>(), absolute(sh)));
    const v128_t below = add(sh, sub(lo, err));
    const v128_t above = add(sh, add(lo, err));
    *decided = wasm_i64x2_bitmask(wasm_v128_and(normal, wasm_f64x2_eq(below, above)));
    return below;
}

// The lanes whose bit of decided is clear answered by the scalar function, the others
// from the vectors. One function for exp and ln, called, not inlined, so that the common
// path (every lane decided) keeps nothing across a call: the engine then need not save
// the vectors on every call for the rare one that calls the scalar function.
[[gnu::noinline]] inline void finish(const double* in, double* out, v128_t low, v128_t high,
                                     int decided, double (*scalar)(double) noexcept) {
    const double r[4] = {wasm_f64x2_extract_lane(low, 0), wasm_f64x2_extract_lane(low, 1),
                         wasm_f64x2_extract_lane(high, 0), wasm_f64x2_extract_lane(high, 1)};
    for (int n = 0; n < 4; ++n) {
        out[n] = (decided >> n) & 1 ? r[n] : scalar(in[n]);
    }
}

// The scalar functions' steps after their quick paths, for the lanes whose quick test
// did not decide: the lane has just taken the quick path's steps with the scalar path's
// result, so the scalar function would take them again only to reach the same point. A
// lane outside the quick path's range goes where the scalar function sends it.
inline double exp_after_quick_lane(double x) noexcept {
    return exp_after_quick<Plain>(x, std::fabs(x) < 708.0);
}
inline double log_after_quick_lane(double x) noexcept {
    return log_after_quick<Plain>(
        x, bits_of(x) - (std::uint64_t{1} << 52) < (std::uint64_t{0x7fe} << 52));
}

// Four lanes as two pairs, each pair's steps independent of the other's.
template <v128_t (*pair)(v128_t, int*), double (*scalar)(double) noexcept>
[[gnu::always_inline]] inline void four(const double* in, double* out) {
    int decided_low = 0;
    int decided_high = 0;
    const v128_t low = pair(wasm_v128_load(in), &decided_low);
    const v128_t high = pair(wasm_v128_load(in + 2), &decided_high);
    const int decided = decided_low | decided_high << 2;
    if (decided == 15) {
        wasm_v128_store(out, low);
        wasm_v128_store(out + 2, high);
        return;
    }
    finish(in, out, low, high, decided, scalar);
}

}  // namespace simd128
}  // namespace
}  // namespace talpiren::numeric
// NOLINTEND(misc-definitions-in-headers)
