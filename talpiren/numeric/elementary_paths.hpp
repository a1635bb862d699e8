// The fast paths of the correctly rounded exp and ln, written once for two kinds of
// arithmetic: Plain, IEEE double operations alone, which every processor has; and Fused,
// where a product that must be exact, or a step of a polynomial, uses a fused
// multiply-add. Both give exact values wherever exactness is claimed and stay within the
// same proven bounds, so the rounding test decides the same correctly rounded double;
// only their speed differs.
//
// The rounding test: with hi + lo the approximation and err a proven bound on its error,
// the exact value lies in [hi + lo − err, hi + lo + err]; rounding to nearest is monotone,
// so if both ends round to the same double, so does the exact value. The two ends are
// formed as fl(lo ∓ err) added to hi; err carries a margin for the rounding of lo ∓ err
// itself. When the ends differ, the accurate path (accurate.cpp) decides.
//
// Only elementary.cpp, elementary_fma.cpp (compiled for processors with FMA) and
// elementary_simd128.cpp (compiled for WebAssembly's 128-bit vectors) include this file,
// and the option kernel's builds that inline the paths (through elementary_lanes.hpp and
// elementary_simd128.hpp), and in the WebAssembly build every file through numeric.hpp;
// everything here has internal linkage, so no function compiled for one of them can stand
// in for another's.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "numeric/elementary.hpp"
#include "numeric/elementary_tables.hpp"

// NOLINTBEGIN(misc-definitions-in-headers): definitions with internal linkage, see above
namespace talpiren::numeric {
namespace {  // NOLINT(cert-dcl59-cpp, google-build-namespaces): internal to two files, see above

namespace tables = elementary_tables;

inline std::uint64_t bits_of(double x) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double from_bits(std::uint64_t b) {
    double x = 0.0;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// 1.5·2^52: adding it to |z| < 2^51 rounds z to an integer (ties to even) and leaves that
// integer, in two's complement, in the low bits of the sum.
constexpr double integer_shifter = 0x1.8p52;

// Veltkamp's split of x into a high part of 26 significant bits and the rest, also of at
// most 26 bits: high + low = x exactly.
struct Split {
    double high, low;
};
inline Split split(double x) {
    const double c = 134217729.0 * x;  // 2^27 + 1
    const double high = c - (c - x);
    return {high, x - high};
}

// a·b = p + e exactly, p = fl(a·b).
struct Product {
    double p, e;
};

struct Plain {
    static constexpr bool fused = false;
    // Dekker's product, from the two splits.
    static Product product(double a, double b) {
        const Split sa = split(a);
        const Split sb = split(b);
        const double p = a * b;
        const double e =
            ((sa.high * sb.high - p) + sa.high * sb.low + sa.low * sb.high) + sa.low * sb.low;
        return {p, e};
    }
    // Th·r exactly for Th of 26 bits: Th·r1 + Th·r2.
    static Product product_26(double th, double r) {
        const Split s = split(r);
        return {th * s.high, th * s.low};
    }
    static double mul_add(double a, double b, double c) { return a * b + c; }
    // m·c − 1, exact for the ln table's c (multiples of 2^-8) and m in [1, 2).
    static double reduce(double m, double c) {
        const double mh = from_bits(bits_of(m) & ~std::uint64_t{0x1ff});
        const double ml = m - mh;
        return (mh * c - 1.0) + ml * c;
    }
};

#if defined(TALPIREN_FMA_UNIT)
struct Fused {
    static constexpr bool fused = true;
    static Product product(double a, double b) {
        const double p = a * b;
        return {p, __builtin_fma(a, b, -p)};
    }
    static Product product_26(double th, double r) { return product(th, r); }
    static double mul_add(double a, double b, double c) { return __builtin_fma(a, b, c); }
    static double reduce(double m, double c) { return __builtin_fma(m, c, -1.0); }
};
#endif

// The rounding test: the double that every value in [hi + lo − err, hi + lo + err]
// rounds to, or NaN where two of them round differently.
inline double decided(double hi, double lo, double err) {
    const double below = hi + (lo - err);
    const double above = hi + (lo + err);
    return below == above ? below : std::numeric_limits<double>::quiet_NaN();
}

// Relative error bound of the exp fast path with the margin of the test (see below).
constexpr double exp_error = 0x1p-67;

// ln's bound in two parts: one proportional to |u| (the polynomial's own rounding, which
// is what limits arguments near 1) and one to the result.
constexpr double ln_error_u = 0x1p-64;
constexpr double ln_error_result = 0x1p-68;

// exp fast path, for |x| < 708, where the result and every scale factor are normal.
//
// Reduction. k = round(x·128/ln2), computed as z = fl(x·128/ln2) plus the shifter, so k is
// the integer nearest z and |x − k·ln2/128| <= ln2/256·(1 + 2^-44). |k| < 2^17. With
// ln2/128 = c1 + c2 + c3 (c1 of 36 bits, c2 the next 53 bits, |c3| < 2^-97):
//   t = x − k·c1 is exact: k·c1 has at most 53 bits, and for k ≠ 0, x and k·c1 lie within
//   a factor 2 of each other (Sterbenz), for k = 0 it is x itself;
//   rl = fl(−k·c2), |rl| < 2^17·2^-46 = 2^-29, rounding error below 2^-82;
//   omitting k·c3 errs by below 2^-80.
// r = t + rl is held as rh + rlo (Knuth's two-sum, exact), |rh| <= 2^-8.53,
// |rlo| <= 2^-53·|rh|.
//
// e^r = 1 + rh + P(rh) + rlo·(1 + rh) + O(rlo²), P(r) = r²·(1/2 + r/6 + r²/24 + r³/120 +
// r⁴/720): Taylor to r⁶, first omitted term below 2^-71.9. P in double: the square, the
// Horner sum near 1/2 and the product each round once at the top (the inner steps of the
// Horner sum, with or without fused multiply-add, add below 2^-60 of it), |P| <= 2^-18.06,
// so its error is below 3.02·2^-53·2^-18.06 < 2^-69.4. w = P + (rlo + rlo·rh) rounds once more at the top:
// below 2^-71.06; the neglected rlo·P and rlo² are below 2^-79.
//
// Assembly. 2^(j/128) = Th + Tl with Th of 26 bits and |Tl| <= 2^-27·Th, error below 2^-79
// of Th. Th·rh = ph + pl exactly, with |ph| <= |Th|·2^-8.5 and |pl| <= |Th|·2^-35 (plain:
// rh = r1 + r2 by Veltkamp, 26 bits each, ph = Th·r1 and pl = Th·r2 are exact; fused:
// ph = fl(Th·rh), pl = fma(Th, rh, −ph)). sh + sl = Th + ph exactly (|ph| <= |Th|), and
//   lo = Th·w + (Tl + ((Tl·q1 + pl) + sl)),   q1 = fl(rh + w),
// collects the remaining terms of T·e^r = Th + Th·rh + Th·w + Tl·(1 + rh + w): the inner
// sums stay below 2^-26·Th and round by below 2^-79 each; Th·w rounds by below 2^-71.06;
// the last addition, of magnitude below 2^-17.9·Th, by below 2^-70.9 (fused with Th·w:
// one rounding for both); Tl's products by below 2^-86.
//
// Total, relative to Th: below 2^-69.4 + 2^-70.9 + 2^-71.06 + 2^-71.06 + 2^-71.9 + 2^-77
// < 2^-68.1, and the result is at least Th·(1 − 2^-8.5), so below 2^-68.09 of the result,
// and of sh + lo. The rounding of lo ∓ err (|lo ∓ err| < 2^-17.9·Th) adds 2^-70.9: the
// test uses err = 2^-67·sh, which covers both (2^-68.09 + 2^-70.9 < 2^-67·(1 − 2^-8.5)).
// The scale 2^e, e = floor(k/128), is exact since the result is normal.
template <class A>
inline Approximation exp_approximation(double x) {
    if (!(x < 708.0 && x > -708.0)) {
        return {0.0, 0.0, 0.0, 0, false};  // NaN, infinities, overflow, subnormal and zero results
    }
    const double shifted = x * tables::exp_inv_step + integer_shifter;
    const double kd = shifted - integer_shifter;
    const auto k = static_cast<std::int64_t>(bits_of(shifted) - bits_of(integer_shifter));
    const double t = x - kd * tables::exp_step_hi;
    const double rl = -(kd * tables::exp_step_lo);
    const double rh = t + rl;
    const double rb = rh - t;
    const double rlo = (t - (rh - rb)) + (rl - rb);

    const double rr = rh * rh;
    const double h = A::mul_add(
        rh,
        A::mul_add(rh, A::mul_add(rh, A::mul_add(rh, 1.0 / 720.0, 1.0 / 120.0), 1.0 / 24.0),
                   1.0 / 6.0),
        0.5);
    const double p = rr * h;
    const double w = p + A::mul_add(rlo, rh, rlo);

    const auto& entry = tables::exp_table[static_cast<std::size_t>(k & 127)];
    const Product ph = A::product_26(entry.hi, rh);
    const double sh = entry.hi + ph.p;
    const double sl = ph.p - (sh - entry.hi);
    const double q1 = rh + w;
    const double lo = A::mul_add(entry.hi, w, entry.lo + (A::mul_add(entry.lo, q1, ph.e) + sl));
    // The scale is floor(k / 128): the shift is arithmetic.
    return {sh, lo, exp_error * sh, static_cast<int>(k >> 7), true};
}

// The quick exp path, for |x| < 708: about half as many operations as the path above, an
// error bound 2^7 times wider, so the rounding test passes on all but about one argument
// in 150; those take the path above.
//
// Reduction. k = round(x·256/ln2) from z = x·256/ln2 (one or two roundings) plus the
// shifter, so |x·256/ln2 − k| <= 1/2 + 2^-34 and |k| < 2^18. With ln2/256 = c1 + c2 + c3
// (c1 of 35 bits, c2 the next 53, |c3| < 2^-96), t = x − k·c1 is exact: k·c1 has at most
// 53 bits and is a multiple of 2^-43; for k ≠ 0, |x| > 2^-10, so x is a multiple of 2^-62,
// and |t| < 2^-9 leaves at most 53 bits (for k = 0, t = x). r = fl(t − k·c2): one rounding
// of a value below 2^-9 (2^-63), plain arithmetic one more of k·c2 (|k·c2| < 2^-26, so
// below 2^-80), and the omitted k·c3 below 2^-78: |r − r*| <= 2^-62.9 for the exact
// reduced argument r* = x − k·ln2/256, |r*| <= 2^-9.52.
//
// q = r + r²·(1/2 + r/6 + r²·(1/24 + r/120)) for e^r − 1 (Estrin's scheme): the first
// omitted term r⁶/720 is below 2^-66.6; the last step rounds once (2^-63; plain: a second
// rounding of the product r²·(...) < 2^-20, below 2^-74), the inner steps and the
// coefficients below 2^-72 together. With e^r − e^r* <= 1.002·2^-62.9,
// |q − (e^r* − 1)| <= 2^-61.86.
//
// Assembly. 2^(j/256) = Th + Tl (53 + 53 bits, within 2^-106·Th), and
//   lo = Th·q + (Tl + Tl·q),  |lo| <= 2^-9.39·Th:
// fused, the outer product-sum rounds once (2^-62.39·Th), the inner one by 2^-105·Th;
// plain, the product Th·q and the sum round once each (2^-61.39·Th). Th·(q − q*) adds
// 2^-61.86·Th. Together |Th + lo − e^x·2^-e| <= 2^-60.61·Th plain and 2^-61.14·Th fused.
// The test's own rounding of lo ∓ err adds at most half an ulp of 2^-9.38·Th, 2^-62.38·Th:
// err = 2^-60·Th covers both plain (0.655 + 0.191 of it), err = 0x1.6p-61·Th fused
// (0.466 + 0.192 = 0.658 of 0.6875). The result exceeds Th·(1 − 2^-9.5), so Th sits in the
// binade of the result or just above it, and about 2^-7 of arguments fail the test plain,
// 2^-7.5 fused. The scale 2^e, e = floor(k/256), is exact since the result is normal.
template <class A>
constexpr double exp_quick_error = A::fused ? 0x1.6p-61 : 0x1p-60;

template <class A>
inline Approximation exp_quick_approximation(double x) {
    if (!(std::fabs(x) < 708.0)) {
        return {0.0, 0.0, 0.0, 0, false};
    }
    const double shifted = A::mul_add(x, tables::exp_quick_inv_step, integer_shifter);
    const double kd = shifted - integer_shifter;
    const auto k = static_cast<std::int64_t>(bits_of(shifted) - bits_of(integer_shifter));
    const double t = A::mul_add(-kd, tables::exp_quick_step_hi, x);
    const double r = A::mul_add(-kd, tables::exp_quick_step_lo, t);
    const double r2 = r * r;
    const double a = A::mul_add(r, 1.0 / 6.0, 0.5);
    const double b = A::mul_add(r, 1.0 / 120.0, 1.0 / 24.0);
    const double q = A::mul_add(r2, A::mul_add(r2, b, a), r);
    const auto& entry = tables::exp_quick_table[static_cast<std::size_t>(k & 255)];
    const double lo = A::mul_add(entry.hi, q, A::mul_add(entry.lo, q, entry.lo));
    return {entry.hi, lo, exp_quick_error<A> * entry.hi, static_cast<int>(k >> 8), true};
}

inline double scaled(double y, int e) {
    return y * from_bits(static_cast<std::uint64_t>(e + 1023) << 52);
}

// e^x for −746 <= x < −708, where the result is subnormal or in the lowest binade but one
// of the normal numbers, and the quick path's scale factor would underflow: as the
// square of e^(x/2), in units of the smallest subnormal 2^-1074, rounded to a whole
// number of them. Answers NaN where the rounding test cannot decide (the caller then
// takes the accurate path), otherwise e^x correctly rounded.
//
// x/2 is exact and lies in [−373, −354): the quick path gives e^(x/2) = (h + l)·2^s
// within 2^-60·h, h = Th in [1, 2), |l| <= 2^-9.39·h. Then
//   (h + l)² = h² + (2h·l + l²),  h² = p + e exactly (Dekker's product, or an FMA),
// with the square's own error below 2^-58.99·h² (|a² − A²| = |a − A|·|a + A|) and the
// roundings of 2h·l, l², their sum and the sum with e below 3·2^-61.3·h²: in all below
// 2^-58.39·h². Multiplied by 2^m, m = 2s + 1074 in [−4, 52], this is Y = e^x·2^1074
// (< 2^52.6) as big + small, scaled exactly. big + small = s1 + s2 exactly (fast two-sum,
// |small| < |big|), |s2| <= 1/2; with w = floor(s1), the fraction f = fl((s1 − w) + s2) of
// Y − w lies in [−1/2, 3/2). The whole number nearest Y is w plus the count of
// half-integers below f, if f − err and f + err count the same; err = 2^-58·big + 2^-50
// covers the error above and the roundings of f and of f ∓ err (2^-52 each). Y is never
// a half-integer (e^x is transcendental), so the count decides. The double N·2^-1074, for
// a whole N below 2^53, is the one whose bits read as the integer N: a subnormal below
// 2^52, in the lowest normal binade above; formed from its bits, it needs no arithmetic
// on subnormals.
template <class A>
inline double exp_near_underflow(double x) {
    const Approximation h = exp_quick_approximation<A>(0.5 * x);
    const Product square = A::product(h.hi, h.hi);
    const double rest = square.e + ((2.0 * h.hi) * h.lo + h.lo * h.lo);
    const double unit = from_bits(static_cast<std::uint64_t>(2 * h.scale + 1074 + 1023) << 52);
    const double big = square.p * unit;
    const double small = rest * unit;
    const double s1 = big + small;
    const double s2 = (big - s1) + small;
    const double whole = std::floor(s1);
    const double f = (s1 - whole) + s2;
    const double err = 0x1p-58 * big + 0x1p-50;
    auto half_integers_below = [](double v) {
        return static_cast<int>(v > 0.5) + static_cast<int>(v > 1.5) - static_cast<int>(v < -0.5);
    };
    const int below = half_integers_below(f - err);
    if (below != half_integers_below(f + err)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return from_bits(static_cast<std::uint64_t>(whole + below));
}

// What follows a quick path that did not decide: kept out of line, so that the quick
// path alone is inlined where exp and ln are called many times over.
#if defined(__GNUC__)
#define TALPIREN_OUT_OF_LINE __attribute__((noinline))
#else
#define TALPIREN_OUT_OF_LINE
#endif

template <class A>
TALPIREN_OUT_OF_LINE double exp_after_quick(double x, bool valid) {
    if (!valid) {
        if (x < -708.0 && x >= -746.0) {
            const double z = exp_near_underflow<A>(x);
            if (z == z) {
                return z;
            }
        }
        return exp_accurate(x);
    }
    const Approximation a = exp_approximation<A>(x);
    const double z = decided(a.hi, a.lo, a.err);
    if (z != z) {
        return exp_accurate(x);
    }
    return scaled(z, a.scale);
}

// Where the test decides, every value between its two ends rounds to one double, and
// hi + fl(lo) lies between them (rounding is monotone): that sum is the answer, one
// addition after lo instead of two.
template <class A>
inline double exp_fast_or_accurate(double x) {
    const Approximation quick = exp_quick_approximation<A>(x);
    if (quick.valid && quick.hi + (quick.lo - quick.err) == quick.hi + (quick.lo + quick.err)) {
        return scaled(quick.hi + quick.lo, quick.scale);
    }
    return exp_after_quick<A>(x, quick.valid);
}

// ln fast path, for positive normal x.
//
// Reduction. x = 2^e·m, m in [1, 2); the top 7 bits of m's fraction pick an entry i with c,
// a multiple of 2^-8 near 1/m: ln x = e·ln2 + L_i + ln(1 + u), u = m·c − 1, L_i = −ln c,
// |u| < 2^-7.
// u is exact, a multiple of 2^-60 below 2^-7 and so a double: fused, fma(m, c, −1) is it;
// plain, m = mh + ml with mh its top 44 bits, mh·c (52 bits) and ml·c (below 2^-43, 17
// // bits) are exact, mh·c − 1 is exact (Sterbenz), and their sum is u. hi = e·ln2_hi + L_hi
// is exact: both terms are multiples of 2^-42 below 2^11, the product exact. hi is 0, or
// larger than every |u| of its entry (the table's generator checks this for e = 0 and
// e = −1, where |hi| is smallest; it is 0 for x in [1, 1 + 2^-7) and, with c = 1/2 and
// L_i = ln2_hi + ln2_lo, for x in [1 − 2^-8, 1)).
//
// ln(1 + u) = u − u²/2 + u³·R(u), R = 1/3 − u/4 + … − u⁷/10: the first omitted term is
// below |u|·2^-73.4.
// sh + sl = hi + u and h2 + l2 = sh − q/2 (q + qe = u² exactly, Dekker) are exact (Dekker's
// fast two-sum: the larger term first, or hi = 0; Dekker's product plain, an FMA fused).
// The rest,
//   lo = l2 + (sl + (−qe/2 + (e·ln2_lo + L_lo + u3·R))),  u3 = fl(q·u),
// errs through u3·R (|u3·R| <= |u|·2^-15.5; u3, R and the product together by below
// 2^-50.4 of it: |u|·2^-65.9), through the three additions before l2 (below 2^-53 of
// partial sums under |u|·2^-15.4 + 2^-53·|h2|: |u|·2^-67 in all), and through the tables
// and e·ln2_lo (below 2^-85 absolute where |ln x| > 0.34; elsewhere e is 0 or −1, both
// terms are below 2^-43 and their sum rounds by below 2^-95, with |ln x| > 2^-8 wherever
// hi ≠ 0, and where hi = 0 the sum is exactly 0). So |error| < 2^-65.35·|u| + 2^-80·|h2|; with the test's own
// rounding (2^-53 of |lo| < 2^-52·|h2| + 2^-15.4·|u|), below 2^-65.2·|u| + 2^-79·|h2|:
// the test uses err = 2^-64·|u| + 2^-68·|h2|.
template <class A>
inline Approximation log_approximation(double x) {
    const std::uint64_t b = bits_of(x);
    // Positive normal numbers are those whose bits lie in [2^52, 0x7ff·2^52).
    if (b - (std::uint64_t{1} << 52) >= (std::uint64_t{0x7fe} << 52)) {
        return {0.0, 0.0, 0.0, 0, false};  // ±0, subnormals, negatives, infinities, NaN
    }
    const auto& entry = tables::ln_table[(b >> 45) & 127];
    const double m = from_bits((b & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52));
    const double u = A::reduce(m, entry.c);

    const double es = static_cast<double>(static_cast<int>(b >> 52) - 1023);
    const double hi = es * tables::ln2_hi + entry.hi;
    const double sh = hi + u;
    const double sl = u - (sh - hi);
    const Product q = A::product(u, u);
    const double half_q = 0.5 * q.p;
    const double h2 = sh - half_q;
    const double l2 = -half_q - (h2 - sh);
    const double u3 = q.p * u;
    double poly = A::mul_add(u, -0.1, 1.0 / 9.0);
    poly = A::mul_add(u, poly, -0.125);
    poly = A::mul_add(u, poly, 1.0 / 7.0);
    poly = A::mul_add(u, poly, -1.0 / 6.0);
    poly = A::mul_add(u, poly, 0.2);
    poly = A::mul_add(u, poly, -0.25);
    poly = A::mul_add(u, poly, 1.0 / 3.0);
    const double lo =
        l2 + (sl + (-0.5 * q.e + ((es * tables::ln2_lo + entry.lo) + u3 * poly)));

    const double err = ln_error_u * std::fabs(u) + ln_error_result * std::fabs(h2);
    return {h2, lo, err, 0, true};
}

// The quick ln path, for positive normal x: the reduction above, then u² and the sums
// with it in plain double arithmetic, under a bound about 2^5 times wider: the rounding
// test passes on all but a few arguments in a hundred within 2^-7 of 1 and on almost every
// other one.
//
// hi, u, e and sh + sl = hi + u (exact) as above. Then
//   lo = fl(fl(q·u)·R + c),  c = fl(−q/2 + fl(tail + sl)),  q = fl(u²),
//   tail = fl(e·ln2_lo + L_lo),  R = 1/3 − u/4 + u²/5 − u³/6 + u⁴/7 − u⁵/8 + u⁶/9,
// R in Estrin's scheme, so that sh + lo stands for hi + u + tail − u²/2 + u³·R. The term
// that matters, −u²/2, enters without a rounded product in either arithmetic (q/2 is
// exact), and u³ and R are formed side by side, so lo waits on four operations after u².
// Errors, with |u| < 2^-7, so u² < 2^-7·|u|, and |R| < 0.34:
//   the omitted terms of ln(1 + u), from u^10 on: below 2^-66.3·|u|;
//   R: its steps and coefficients round by below 2^-52 of it, fl(q·u) by 2^-52 of u³, the
//   product with R (in plain arithmetic) by 2^-53 more; with |u³·R| < 2^-15.5·|u| below
//   2^-66·|u| together;
//   q rounds once, by 2^-53·u², halved in c: 1.0·2^-61·|u|;
//   c rounds once, by half an ulp of at most u²/2 + |tail + sl|: 1.0·2^-61·|u| +
//   2^-53·|tail + sl|;
//   lo rounds once, by half an ulp of |c| + |u³·R| <= 0.503·u² + |tail + sl|:
//   1.006·2^-61·|u| + 2^-53·|tail + sl|; tail + sl rounds by 2^-53 of |tail| + |sl| (it is
//   below 2^-42);
//   tail: e·ln2_lo and L_lo, each rounded, and the product-sum rounded once, below 2^-85
//   where |ln x| > 0.34 and all terms in |tail| and |sl| come to below 2^-81.5·|sh|;
//   elsewhere e is 0 or −1, |tail| is below 2^-42, its rounding and the terms above
//   below 2^-95, and |ln x| > 2^-8.2 wherever hi ≠ 0, so below 2^-86·|sh|; where hi = 0,
//   tail = 0 exactly (L = 0 with e = 0, or L_lo = ln2_lo with e = −1).
// In all below 3.07·2^-61·|u| + 2^-81.4·|sh|, in plain arithmetic as fused. The test's
// rounding of lo ∓ err adds half an ulp of |lo| + err, below 1.01·2^-61·|u| + 2^-53·err +
// 2^-81.5·|sh|: err = 4.5·2^-61·|u| + 2^-78·|sh| covers both.
constexpr double ln_quick_error_u = 0x1.2p-59;
constexpr double ln_quick_error_result = 0x1p-78;

template <class A>
inline Approximation log_quick_approximation(double x) {
    const std::uint64_t b = bits_of(x);
    if (b - (std::uint64_t{1} << 52) >= (std::uint64_t{0x7fe} << 52)) {
        return {0.0, 0.0, 0.0, 0, false};
    }
    const auto& entry = tables::ln_table[(b >> 45) & 127];
    const double m = from_bits((b & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52));
    const double u = A::reduce(m, entry.c);
    const double es = static_cast<double>(static_cast<int>(b >> 52) - 1023);
    const double hi = A::mul_add(es, tables::ln2_hi, entry.hi);
    const double sh = hi + u;
    const double sl = (hi - sh) + u;
    const double q = u * u;
    const double q2 = q * q;
    const double r0 = A::mul_add(u, -0.25, 1.0 / 3.0);
    const double r1 = A::mul_add(u, -1.0 / 6.0, 0.2);
    const double r2 = A::mul_add(u, -0.125, 1.0 / 7.0);
    const double r = A::mul_add(q2, A::mul_add(q, 1.0 / 9.0, r2), A::mul_add(q, r1, r0));
    const double tail = A::mul_add(es, tables::ln2_lo, entry.lo);
    const double c = A::mul_add(q, -0.5, tail + sl);
    const double lo = A::mul_add(q * u, r, c);
    const double err = A::mul_add(ln_quick_error_u, std::fabs(u), ln_quick_error_result * std::fabs(sh));
    return {sh, lo, err, 0, true};
}

template <class A>
TALPIREN_OUT_OF_LINE double log_after_quick(double x, bool valid) {
    if (!valid) {
        return log_accurate(x);
    }
    const Approximation a = log_approximation<A>(x);
    const double z = decided(a.hi, a.lo, a.err);
    if (z != z) {
        return log_accurate(x);
    }
    return z;
}

// As for exp: where the test decides, hi + lo is the answer.
template <class A>
inline double log_fast_or_accurate(double x) {
    const Approximation quick = log_quick_approximation<A>(x);
    if (quick.valid && quick.hi + (quick.lo - quick.err) == quick.hi + (quick.lo + quick.err)) {
        return quick.hi + quick.lo;
    }
    return log_after_quick<A>(x, quick.valid);
}

#undef TALPIREN_OUT_OF_LINE

}  // namespace
}  // namespace talpiren::numeric
// NOLINTEND(misc-definitions-in-headers)
