// The accurate paths of the correctly rounded exp and ln, in exact integer arithmetic.
//
// Numbers are unsigned fixed point with six 32-bit limbs: limb 0 is the integer part and
// limbs 1 … 5 the fraction, 160 bits, so one unit of the last place is 2^-160. Addition
// and subtraction are exact; a product or a quotient by a small integer is truncated,
// an error below 2^-160 each. Only 32×32→64-bit products are used, so the arithmetic is
// the same on every platform, 32-bit ones included.
//
// How much accuracy is enough: the hardest double arguments known for exp (Lefèvre and
// Muller's search over all binary64 inputs) have the exact result within 2^-(53+1+57) of a
// rounding boundary, relative, so about 112 correct bits decide every exp; for ln the worst
// runs are about 61 bits past the rounding bit, about 115 correct bits. Both paths below
// keep their total error under 2^-140 of the result, far inside either need, and the
// result is then rounded from the approximation as if it were exact.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "numeric/elementary.hpp"

namespace talpiren::numeric {
namespace {

constexpr int limbs = 6;
constexpr int fraction_bits = 32 * (limbs - 1);

struct Fixed {
    std::uint32_t w[limbs];
};

Fixed zero() { return Fixed{{0, 0, 0, 0, 0, 0}}; }
Fixed one() { return Fixed{{1, 0, 0, 0, 0, 0}}; }

Fixed add(const Fixed& a, const Fixed& b) {
    Fixed r = zero();
    std::uint64_t carry = 0;
    for (int i = limbs - 1; i >= 0; --i) {
        const std::uint64_t s = std::uint64_t{a.w[i]} + b.w[i] + carry;
        r.w[i] = static_cast<std::uint32_t>(s);
        carry = s >> 32;
    }
    return r;
}

// a − b for a >= b.
Fixed sub(const Fixed& a, const Fixed& b) {
    Fixed r = zero();
    std::uint64_t borrow = 0;
    for (int i = limbs - 1; i >= 0; --i) {
        const std::uint64_t d = std::uint64_t{a.w[i]} - b.w[i] - borrow;
        r.w[i] = static_cast<std::uint32_t>(d);
        borrow = (d >> 32) & 1;
    }
    return r;
}

bool less(const Fixed& a, const Fixed& b) {
    for (int i = 0; i < limbs; ++i) {
        if (a.w[i] != b.w[i]) {
            return a.w[i] < b.w[i];
        }
    }
    return false;
}

// a·b truncated to 160 fractional bits (the product's integer part must be below 2^32).
// The whole product is formed exactly and its lower half dropped: each 32×32-bit partial
// product is split into its two halves, which are summed column by column (a column
// takes at most twelve halves, so its sum stays below 2^36), and the carries are then
// passed up from the lowest column. The partial products share no carry chain, so the
// processor forms them side by side.
Fixed mul(const Fixed& a, const Fixed& b) {
    std::uint64_t column[2 * limbs] = {};
    for (int i = 0; i < limbs; ++i) {
        for (int j = 0; j < limbs; ++j) {
            const std::uint64_t t = std::uint64_t{a.w[i]} * b.w[j];
            column[i + j + 1] += t & 0xffffffffU;
            column[i + j] += t >> 32;
        }
    }
    // column[k] carries weight 2^(32·(1 − k)); the result's limb i (weight 2^(−32·i)) is
    // column k = i + 1 once the carries from below are in.
    std::uint32_t p[2 * limbs] = {};
    std::uint64_t carry = 0;
    for (int k = 2 * limbs - 1; k >= 0; --k) {
        const std::uint64_t v = column[k] + carry;
        p[k] = static_cast<std::uint32_t>(v);
        carry = v >> 32;
    }
    Fixed r = zero();
    for (int i = 0; i < limbs; ++i) {
        r.w[i] = p[i + 1];
    }
    return r;
}

// a / d truncated, for 0 < d < 2^32. The divisor is a constant of each call site, so
// that the compiler divides by multiplying with its reciprocal: the same quotients and
// remainders, without a division instruction for each limb.
template <std::uint32_t d>
Fixed div_small(const Fixed& a) {
    static_assert(d > 0, "a positive divisor");
    Fixed r = zero();
    std::uint64_t rem = 0;
    for (int i = 0; i < limbs; ++i) {
        const std::uint64_t cur = (rem << 32) | a.w[i];
        r.w[i] = static_cast<std::uint32_t>(cur / d);
        rem = cur % d;
    }
    return r;
}

Fixed mul_small(const Fixed& a, std::uint32_t m) {
    Fixed r = zero();
    std::uint64_t carry = 0;
    for (int i = limbs - 1; i >= 0; --i) {
        const std::uint64_t t = std::uint64_t{a.w[i]} * m + carry;
        r.w[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    return r;
}

// a · 2^-n, truncated.
Fixed shift_right(const Fixed& a, int n) {
    Fixed r = zero();
    if (n >= 32 * limbs) {
        return r;
    }
    const int whole = n / 32;
    const int part = n % 32;
    for (int i = limbs - 1; i >= whole; --i) {
        std::uint64_t v = a.w[i - whole] >> part;
        if (part != 0 && i - whole - 1 >= 0) {
            v |= std::uint64_t{a.w[i - whole - 1]} << (32 - part);
        }
        r.w[i] = static_cast<std::uint32_t>(v);
    }
    return r;
}

// The bits of a non-negative integer value v·2^scale placed into fixed point, for
// v < 2^64 and a value below 2^32 whose lowest bit lies at or above 2^-160 (exact).
Fixed from_scaled(std::uint64_t v, int scale) {
    Fixed r = zero();
    // bit b of v has weight 2^(b + scale); in the fixed point it is bit (b + scale +
    // fraction_bits) counted from the lowest bit of limb 5.
    for (int b = 0; b < 64; ++b) {
        if ((v >> b) & 1) {
            const int pos = b + scale + fraction_bits;
            r.w[limbs - 1 - pos / 32] |= std::uint32_t{1} << (pos % 32);
        }
    }
    return r;
}

int bit(const Fixed& a, int pos) {  // pos counted from the lowest bit of limb 5
    return static_cast<int>((a.w[limbs - 1 - pos / 32] >> (pos % 32)) & 1);
}

// The double nearest a·2^scale (a > 0), rounded to nearest with ties to even, at the
// precision of the result: 53 bits for normal results, fewer for subnormal ones, +0 below
// half the smallest subnormal and +inf beyond the largest double.
double round_to_double(const Fixed& a, int scale) {
    int top = 32 * limbs - 1;
    while (top >= 0 && bit(a, top) == 0) {
        --top;
    }
    if (top < 0) {
        return 0.0;
    }
    const int exponent = top - fraction_bits + scale;  // value in [2^exponent, 2^(exponent+1))
    int precision = 53;
    if (exponent < -1022) {
        precision = 53 - (-1022 - exponent);
    }
    if (precision < 0) {
        return 0.0;
    }
    std::uint64_t kept = 0;
    for (int i = 0; i < precision; ++i) {
        kept = (kept << 1) | static_cast<std::uint64_t>(bit(a, top - i));
    }
    const int round_pos = top - precision;
    bool round_up = false;
    if (round_pos >= 0 && bit(a, round_pos) != 0) {
        bool sticky = false;
        for (int i = round_pos - 1; i >= 0 && !sticky; --i) {
            sticky = bit(a, i) != 0;
        }
        round_up = sticky || (kept & 1) != 0;
    }
    if (round_up) {
        ++kept;
    }
    // kept · 2^(exponent − precision + 1) is a double (or beyond the largest, +inf), so
    // the scaling is exact.
    return std::ldexp(static_cast<double>(kept), exponent - precision + 1);
}

std::uint64_t bits_of(double x) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The steps of exp's Horner sum from the i-th down to the first: t ← 1 ± |r|·t / i.
template <std::uint32_t i>
Fixed exp_horner(const Fixed& ar, bool r_negative, const Fixed& t) {
    const Fixed step = div_small<i>(mul(ar, t));
    const Fixed next = r_negative ? sub(one(), step) : add(one(), step);
    if constexpr (i == 1) {
        return next;
    } else {
        return exp_horner<i - 1>(ar, r_negative, next);
    }
}

// The steps of ln's Horner sum in s² from the i-th down to the zeroth:
// t ← 1/(2i + 1) + s²·t.
template <std::uint32_t i>
Fixed atanh_horner(const Fixed& s2, const Fixed& t) {
    const Fixed next = add(div_small<2 * i + 1>(one()), mul(s2, t));
    if constexpr (i == 0) {
        return next;
    } else {
        return atanh_horner<i - 1>(s2, next);
    }
}

// ln 2 to 192 bits: 0.b17217f7 d1cf79ab c9e3b398 03f2f6af 40f34326 7298b62d.
Fixed ln2_fixed() { return Fixed{{0, 0xb17217f7, 0xd1cf79ab, 0xc9e3b398, 0x03f2f6af, 0x40f34326}}; }

}  // namespace

// exp(x) = 2^k · e^r with k the integer nearest x/ln2 and r = x − k·ln2, |r| < 0.35.
// |x| is placed into fixed point exactly (its lowest bit lies at or above 2^-106), k·ln2
// with ln 2 truncated to 160 bits errs by below 1075·2^-160 < 2^-149, so r errs by less
// than 2^-149. e^r by Horner's rule on its Taylor series to the 30th power: the first
// omitted term is below 0.36^31/31! < 2^-158, each of the 30 steps truncates twice (2^-159
// together) and shrinks the errors before it by |r|/i < 0.36. The result E = e^r lies in
// [0.70, 1.42] with an absolute, hence relative, error below 2^-147, and 2^k·E is rounded.
double exp_accurate(double x) noexcept {
    if (!(x == x)) {
        return x + x;
    }
    if (x > 710.0) {
        return std::numeric_limits<double>::infinity();
    }
    if (x < -746.0) {
        return 0.0;
    }
    // Below 2^-54 in magnitude e^x lies within a quarter unit of 1 and rounds to it, as
    // 1 + x does.
    if (std::fabs(x) < 0x1p-54) {
        return 1.0 + x;
    }
    // |x| = mantissa · 2^(exponent − 52)
    const std::uint64_t b = bits_of(x);
    const int biased = static_cast<int>((b >> 52) & 0x7ff);
    const std::uint64_t mantissa = (b & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const Fixed ax = from_scaled(mantissa, biased - 1023 - 52);
    const bool negative = x < 0.0;
    const double kd = x * 1.4426950408889634 + (x < 0.0 ? -0.5 : 0.5);
    const int k = static_cast<int>(kd);  // truncation after ±0.5: the nearest integer or next to it
    const std::uint32_t ak = static_cast<std::uint32_t>(k < 0 ? -k : k);
    const Fixed kln2 = mul_small(ln2_fixed(), ak);
    // r = x − k·ln2 with x and k of one sign: |r| = ||x| − |k|·ln2|, and its sign.
    const bool flipped = less(ax, kln2);
    const bool r_negative = flipped ? !negative : negative;
    const Fixed ar = flipped ? sub(kln2, ax) : sub(ax, kln2);
    return round_to_double(exp_horner<30>(ar, r_negative, one()), k);
}

// ln x = e·ln2 + ln m with x = 2^e · m, m in [1/√2, √2], and ln m = 2·atanh(s),
// s = (m − 1)/(m + 1), |s| <= 0.1716: 2·s·(1 + s²/3 + s⁴/5 + …). With m = M·2^-52 for an
// integer M, s = (M − D)/(M + D) (D = 2^52, or 2^53 where m was halved), a quotient of two
// integers below 2^54: it is formed by long division, scaled by 2^sh so that its leading
// bit is at 2^0, to 160 fractional bits (relative error below 2^-159). The series runs to
// s^66/67: the first omitted term is below 0.02944^34/69 < 2^-178 relative; each of the 33
// Horner steps truncates twice. So ln m has a relative error below 2^-150. Where e = 0 that
// is the result. Otherwise |ln x| >= ln2 − 0.35 > 0.34 and e·ln2 (ln 2 truncated to 160
// bits, |e| <= 1074) and ln m are added with absolute errors below 2^-148: relative below
// 2^-146.
double log_accurate(double x) noexcept {
    if (!(x > 0.0) || x == std::numeric_limits<double>::infinity()) {
        if (x == 0.0) {
            return -std::numeric_limits<double>::infinity();
        }
        return x == x && x > 0.0 ? x : std::numeric_limits<double>::quiet_NaN();
    }
    std::uint64_t b = bits_of(x);
    int e = static_cast<int>((b >> 52) & 0x7ff);
    std::uint64_t mantissa = b & ((std::uint64_t{1} << 52) - 1);
    if (e == 0) {  // subnormal: normalize
        int shift = 0;
        while ((mantissa & (std::uint64_t{1} << 52)) == 0) {
            mantissa <<= 1;
            ++shift;
        }
        e = 1 - 1023 - shift;
    } else {
        mantissa |= std::uint64_t{1} << 52;
        e -= 1023;
    }
    // √2·2^52 = 6369051672525772.77…: above it, m is halved and e raised.
    std::uint64_t d = std::uint64_t{1} << 52;
    if (mantissa > 6369051672525772ULL) {
        d <<= 1;
        e += 1;
    }
    const bool s_negative = mantissa < d;
    const std::uint64_t num = s_negative ? d - mantissa : mantissa - d;
    const std::uint64_t den = mantissa + d;
    Fixed ln_m = zero();
    int sh = 0;
    if (num != 0) {
        std::uint64_t n = num;
        while ((n >> 53) == 0) {
            n <<= 1;
            ++sh;
        }
        // s' = n / den = |s| · 2^sh, in (0.83, 2.35): integer part, then 8 bits at a time.
        Fixed s = zero();
        s.w[0] = static_cast<std::uint32_t>(n / den);
        std::uint64_t rem = n % den;
        for (int byte = 0; byte < 4 * (limbs - 1); ++byte) {
            rem <<= 8;
            const std::uint64_t digit = rem / den;
            rem %= den;
            s.w[1 + byte / 4] |= static_cast<std::uint32_t>(digit) << (24 - 8 * (byte % 4));
        }
        const Fixed s2 = shift_right(mul(s, s), 2 * sh);  // s², below 0.0295
        const Fixed t = atanh_horner<32>(s2, div_small<67>(one()));
        ln_m = mul(s, t);  // |ln m| / 2 · 2^sh
    }
    if (e == 0) {
        const double r = round_to_double(ln_m, 1 - sh);
        return s_negative ? -r : r;
    }
    const std::uint32_t ae = static_cast<std::uint32_t>(e < 0 ? -e : e);
    const Fixed eln2 = mul_small(ln2_fixed(), ae);
    const Fixed part = sh >= 1 ? shift_right(ln_m, sh - 1) : add(ln_m, ln_m);
    // The sign is e's: |e·ln2| > |ln m|. ln m adds to it where its sign agrees with e's.
    const bool agree = (e < 0) == s_negative;
    const Fixed magnitude = agree ? add(eln2, part) : sub(eln2, part);
    const double r = round_to_double(magnitude, 0);
    return e < 0 ? -r : r;
}

}  // namespace talpiren::numeric
