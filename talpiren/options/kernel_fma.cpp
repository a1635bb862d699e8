// The option kernel's two steps compiled once more for x86-64 processors with AVX2 and
// FMA, with the library's exp and ln inlined, and the implied-volatility replay with them: the
// scalar fast paths in fused arithmetic and the four-lane paths in 256-bit registers, as
// elementary_fma.cpp has them. The kernel's own arithmetic is compiled as everywhere, without
// contraction into fused multiply-adds, and every exp and ln is correctly rounded, so each record
// holds the same bits as the baseline kernel's; what the processor gains is the calls, and the
// lanes' loops in wider registers. A single option's model is here once more, written on
// the registers themselves (see below). option_kernel.cpp and implied_volatility_replay.cpp
// call in here only where numeric::fused_paths_available() has found both extensions.
#define TALPIREN_FMA_UNIT 1

#include <cstddef>

#include "numeric/elementary_lanes.hpp"
#include "options/implied_volatility_replay_steps.hpp"
#include "options/kernel_lanes.hpp"

namespace talpiren::options::fused_kernel {
namespace {

// The library's exp and ln, inlined; the lanes and arguments the quick test leaves open,
// and those outside the quick paths, go on out of line through the library's further
// paths, which answer the same correctly rounded doubles.
struct FusedElementary {
    static void exp4(const double* in, double* out) noexcept { numeric::lanes::exp4(in, out); }
    static void log4(const double* in, double* out) noexcept { numeric::lanes::log4(in, out); }
    static double exp(double x) { return numeric::exp_fast_or_accurate<numeric::Fused>(x); }
    static double ln(double x) {
        return x > 0.0 ? numeric::log_fast_or_accurate<numeric::Fused>(x) : numeric::not_a_number;
    }
};

}  // namespace

// One option's steps with its pairs and quadruples of exp and ln in registers: the
// discount factors of the strike and the dividend as one pair, the two bells and the two
// ln k as pairs, the powers k², k³, k⁴, k⁵ of both tails as two groups of four lanes.
// Every quantity is formed by the operations prepare_lanes and at_volatility_lanes take
// for one lane, in the same order, so the record holds the same bits.
namespace {

using numeric::lanes::exp_after_lane;
using numeric::lanes::exp_lanes;
using numeric::lanes::exp_quick_lanes;
using numeric::lanes::finish_pair;
using numeric::lanes::log_after_lane;
using numeric::lanes::log_quick_lanes;
using numeric::lanes::Quick;

double low(__m128d x) { return _mm_cvtsd_f64(x); }
double high(__m128d x) { return _mm_cvtsd_f64(_mm_unpackhi_pd(x, x)); }

// The preparation of one option (prepare_lanes for one lane): the record's fields, and
// the log-moneyness and √T also as values, so that the next step takes them from
// registers.
struct Prepared {
    double log_moneyness, sqrt_expiry;
};
[[gnu::always_inline]] inline Prepared prepared(OptionWork& w, const OptionInputs& x) {
    const double sqrt_expiry = numeric::sqrt(x.expiry);
    w.sqrt_expiry = sqrt_expiry;
    const double ln_q = FusedElementary::ln(1.0 + x.rate);
    w.ln_q = ln_q;
    // A dividend is paid where neither its amount nor its time is zero or NaN: an ordered
    // comparison with zero fails for NaN. Without one its exponent is +0 (all bits clear).
    const __m128d zero = _mm_setzero_pd();
    const __m128d terms = _mm_set_pd(x.dividend_time, x.dividend);
    const __m128d paid = _mm_andnot_pd(_mm_cmpeq_pd(terms, zero), _mm_cmpord_pd(terms, terms));
    const __m128d paid_both = _mm_and_pd(paid, _mm_unpackhi_pd(paid, paid));
    const __m128d exponent =
        _mm_and_pd(_mm_mul_pd(_mm_set_pd(-x.dividend_time, -x.expiry), _mm_set1_pd(ln_q)),
                   _mm_unpacklo_pd(_mm_castsi128_pd(_mm_set1_epi64x(-1)), paid_both));
    const __m128d discount = exp_lanes<2>(exponent);
    const __m128d present =
        _mm_and_pd(_mm_mul_pd(discount, _mm_set_pd(x.dividend, x.strike)),
                   _mm_unpacklo_pd(_mm_castsi128_pd(_mm_set1_epi64x(-1)), paid_both));
    const double pv_strike = low(present);
    const double pv_dividend = high(present);
    w.pv_strike = pv_strike;
    w.pv_dividend = pv_dividend;
    const double ratio = numeric::quotient(x.spot - pv_dividend, pv_strike);
    const double ln_ratio = FusedElementary::ln(ratio);
    return {ratio > 0.0 ? ln_ratio : numeric::not_a_number, sqrt_expiry};
}

// The step at the volatility of one option (at_volatility_lanes for one lane).
[[gnu::always_inline]] inline DistributionValues at_volatility_of_one(OptionWork& w, Prepared p,
                                                                      double volatility) {
    const DistributionArguments d =
        distribution_arguments(p.log_moneyness, p.sqrt_expiry, volatility);
    w.d1 = d.d1;
    w.d2 = d.d2;
    const __m128d dd = _mm_set_pd(d.d2, d.d1);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d one = _mm_set1_pd(1.0);
    // −(d·d)/2 and 1/(1 + p·|d|), as normal_bell_argument and tail_variable form them.
    const __m128d bell_argument =
        _mm_div_pd(_mm_xor_pd(_mm_mul_pd(dd, dd), sign), _mm_set1_pd(2.0));
    const __m128d k =
        _mm_div_pd(one, _mm_add_pd(one, _mm_mul_pd(_mm_set1_pd(tail_p), _mm_andnot_pd(sign, dd))));
    // The two ln k first, on the chain, then the two bells beside it, their undecided
    // lanes settled together; then the four powers of each tail.
    Quick<2> ln_k_quick = log_quick_lanes<2>(k);
    Quick<2> bell_quick = exp_quick_lanes<2>(bell_argument);
    finish_pair<log_after_lane, 2, exp_after_lane, 2>(ln_k_quick, bell_quick);
    const __m128d bell = bell_quick.result;
    // As numeric::ln: no logarithm of a k that is not positive (0 where |d| is infinite).
    const __m128d ln_k = _mm_blendv_pd(_mm_set1_pd(numeric::not_a_number), ln_k_quick.result,
                                       _mm_cmp_pd(k, _mm_setzero_pd(), _CMP_GT_OQ));
    // The powers of both tails side by side: {k1², k2², k1³, k2³} and {k1⁴, k2⁴, k1⁵, k2⁵},
    // each lane's argument n·ln k formed as for one tail alone.
    const __m256d ln_k_twice = _mm256_insertf128_pd(_mm256_castpd128_pd256(ln_k), ln_k, 1);
    Quick<4> low_powers =
        exp_quick_lanes<4>(_mm256_mul_pd(_mm256_set_pd(3.0, 3.0, 2.0, 2.0), ln_k_twice));
    Quick<4> high_powers =
        exp_quick_lanes<4>(_mm256_mul_pd(_mm256_set_pd(5.0, 5.0, 4.0, 4.0), ln_k_twice));
    finish_pair<exp_after_lane, 4, exp_after_lane, 4>(low_powers, high_powers);
    const __m128d square = _mm256_castpd256_pd128(low_powers.result);
    const __m128d cube = _mm256_extractf128_pd(low_powers.result, 1);
    const __m128d fourth = _mm256_castpd256_pd128(high_powers.result);
    const __m128d fifth = _mm256_extractf128_pd(high_powers.result, 1);
    __m128d poly = _mm_mul_pd(_mm_set1_pd(b1), k);
    poly = _mm_add_pd(poly, _mm_mul_pd(_mm_set1_pd(b2), square));
    poly = _mm_add_pd(poly, _mm_mul_pd(_mm_set1_pd(b3), cube));
    poly = _mm_add_pd(poly, _mm_mul_pd(_mm_set1_pd(b4), fourth));
    poly = _mm_add_pd(poly, _mm_mul_pd(_mm_set1_pd(b5), fifth));
    // lower_tail and distribution_from_tail for both.
    const __m128d tail = _mm_mul_pd(_mm_mul_pd(bell, _mm_set1_pd(inv_sqrt_two_pi)), poly);
    const __m128d n_d =
        _mm_blendv_pd(tail, _mm_sub_pd(one, tail), _mm_cmp_pd(dd, _mm_setzero_pd(), _CMP_GT_OQ));
    w.bell_d1 = low(bell);
    // n_d1 and n_d2 lie next to each other in the record: one store.
    static_assert(offsetof(OptionWork, n_d2) == offsetof(OptionWork, n_d1) + sizeof(double),
                  "N(d1) and N(d2) side by side");
    _mm_storeu_pd(&w.n_d1, n_d);
    // Returned as two registers: an empty statement on them keeps the compiler from
    // pairing them again and passing the pair through memory.
    double n_d1 = low(n_d);
    double n_d2 = high(n_d);
    asm("" : "+x"(n_d1), "+x"(n_d2));
    return {n_d1, n_d2};
}

}  // namespace

void prepare_one(OptionWork& w, const OptionInputs& x, double& log_moneyness) {
    log_moneyness = prepared(w, x).log_moneyness;
}

void at_volatility_one(OptionWork& w, double log_moneyness, double volatility) {
    at_volatility_of_one(w, {log_moneyness, w.sqrt_expiry}, volatility);
}

// The whole kernel for one accepted option (option_kernel_of). Each of normalize's
// quotients and choices is the same correctly rounded quotient and the same choice,
// taken by a compare and a blend, the rate's and the volatility's as one pair (the chain
// of the preparation starts from the rate), the two times as another.
DistributionValues kernel_of(OptionWork& w, OptionInputs& normalized, double spot, double strike,
                             double expiry, double rate, double volatility, double dividend,
                             double dividend_time) {
    const __m128d one = _mm_set1_pd(1.0);
    // Rate and volatility above 1 are percent.
    const __m128d rate_volatility = _mm_set_pd(volatility, rate);
    const __m128d fractions =
        _mm_blendv_pd(rate_volatility, _mm_div_pd(rate_volatility, _mm_set1_pd(percent)),
                      _mm_cmp_pd(rate_volatility, one, _CMP_GT_OQ));
    // Times of 1 or more are days.
    const __m128d times = _mm_set_pd(dividend_time, expiry);
    const __m128d years = _mm_blendv_pd(times, _mm_div_pd(times, _mm_set1_pd(days_per_year)),
                                        _mm_cmp_pd(times, one, _CMP_GE_OQ));
    const OptionInputs x{spot,     strike,     low(years), low(fractions), high(fractions),
                         dividend, high(years)};
    const DistributionValues n = at_volatility_of_one(w, prepared(w, x), x.volatility);
    normalized = x;
    return n;
}

void prepare_rows(OptionWork (&w)[row_lanes], const OptionInputs (&x)[row_lanes],
                  double (&log_moneyness)[row_lanes]) {
    prepare_lanes<row_lanes, FusedElementary>(w, x, log_moneyness);
}

void at_volatility_rows(OptionWork (&w)[row_lanes], const double (&log_moneyness)[row_lanes],
                        const double (&volatility)[row_lanes]) {
    at_volatility_lanes<row_lanes, FusedElementary>(w, log_moneyness, volatility);
}

}  // namespace talpiren::options::fused_kernel

namespace talpiren::options::implied::fused {

bool replayed(const Search& s, double& answer) {
    return replayed_with<fused_kernel::FusedElementary>(s, answer);
}

}  // namespace talpiren::options::implied::fused
