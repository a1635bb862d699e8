#include "options/option_kernel.hpp"

#include "options/kernel_lanes.hpp"
#if defined(__EMSCRIPTEN__)
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

#include "numeric/elementary_simd128.hpp"
#endif

namespace talpiren::options {

#if defined(__EMSCRIPTEN__)
namespace {
// The WebAssembly build's exp and ln, inlined into the steps: the two-lane quick paths in
// 128-bit vectors and the scalar quick paths, all in plain arithmetic, as the library's
// own exp4, log4, exp and ln take them in this build. The lanes the quick test leaves
// open, and the arguments outside the quick paths, go out of line to the scalar functions'
// further steps, so every answer is the same correctly rounded double.
struct Simd128Elementary {
    [[gnu::always_inline]] static void exp4(const double* in, double* out) noexcept {
        numeric::simd128::four<numeric::simd128::exp_pair, numeric::simd128::exp_after_quick_lane>(
            in, out);
    }
    [[gnu::always_inline]] static void log4(const double* in, double* out) noexcept {
        numeric::simd128::four<numeric::simd128::log_pair, numeric::simd128::log_after_quick_lane>(
            in, out);
    }
    static double exp(double x) { return numeric::exp_fast_or_accurate<numeric::Plain>(x); }
    static double ln(double x) {
        return x > 0.0 ? numeric::log_fast_or_accurate<numeric::Plain>(x) : numeric::not_a_number;
    }
};
}  // namespace
using KernelElementary = Simd128Elementary;
#else
using KernelElementary = LibraryElementary;
#endif

#if defined(__EMSCRIPTEN__)
// The two steps for the rows, written on WebAssembly's 128-bit vectors: two options to a
// vector, two vectors for the four lanes, each step a vector instruction on both options.
// Every quantity of every lane is formed by the operations prepare_lanes and
// at_volatility_lanes take for it, in the same order, each rounded on its own (no fused
// operation exists here to contract into), and the choices are made by comparison masks,
// so each record holds the same bits; the exp and ln of the vectors go straight into the
// two-lane paths, with no round trip through arrays between the steps.
namespace simd128_rows {
namespace {

namespace simd = numeric::simd128;
using simd::add;
using simd::bits;
using simd::constant;
using simd::mul;
using simd::sub;

// The lanes of a vector pair's exp or ln the quick test did not decide, answered by the
// scalar function's further steps (see numeric::simd128::four). Called, not inlined, so
// that the common path keeps nothing across a call.
[[gnu::noinline]] void settle(const v128_t (&in)[2], v128_t (&out)[2], int decided,
                              double (*scalar)(double) noexcept) {
    double x[4];
    double r[4];
    wasm_v128_store(x, in[0]);
    wasm_v128_store(x + 2, in[1]);
    wasm_v128_store(r, out[0]);
    wasm_v128_store(r + 2, out[1]);
    for (int n = 0; n < 4; ++n) {
        if (((decided >> n) & 1) == 0) {
            r[n] = scalar(x[n]);
        }
    }
    out[0] = wasm_v128_load(r);
    out[1] = wasm_v128_load(r + 2);
}

// exp or ln of the four lanes of two vectors, each the correctly rounded double.
template <v128_t (*pair)(v128_t, int*), double (*scalar)(double) noexcept>
[[gnu::always_inline]] inline void four(v128_t& x0, v128_t& x1) {
    int decided0 = 0;
    int decided1 = 0;
    v128_t out[2] = {pair(x0, &decided0), pair(x1, &decided1)};
    const int decided = decided0 | decided1 << 2;
    if (__builtin_expect(decided != 15, 0)) {
        const v128_t in[2] = {x0, x1};
        settle(in, out, decided, scalar);
    }
    x0 = out[0];
    x1 = out[1];
}
[[gnu::always_inline]] inline void exp_four(v128_t& x0, v128_t& x1) {
    four<simd::exp_pair, simd::exp_after_quick_lane>(x0, x1);
}
[[gnu::always_inline]] inline void ln_four(v128_t& x0, v128_t& x1) {
    four<simd::log_pair, simd::log_after_quick_lane>(x0, x1);
}

// a where the mask's lane is set, else b.
inline v128_t choose(v128_t mask, v128_t a, v128_t b) { return wasm_v128_bitselect(a, b, mask); }
inline v128_t not_a_number() { return constant<bits(numeric::not_a_number)>(); }
inline v128_t zero() { return wasm_f64x2_const(0.0, 0.0); }
// x < 0 or x > 0: false for zero and for NaN, as !numeric::is_zero(x).
inline v128_t nonzero(v128_t x) {
    return wasm_v128_or(wasm_f64x2_lt(x, zero()), wasm_f64x2_gt(x, zero()));
}
// numeric::quotient: NaN for a zero divisor.
inline v128_t quotient(v128_t a, v128_t b) {
    return choose(wasm_f64x2_eq(b, zero()), not_a_number(), wasm_f64x2_div(a, b));
}

// One field of options i and i + 1 as a vector, and a vector's lanes back to them.
template <class T>
[[gnu::always_inline]] inline v128_t gather(const T* p, std::size_t i, double T::*field) {
    return wasm_f64x2_make(p[i].*field, p[i + 1].*field);
}
[[gnu::always_inline]] inline void scatter(OptionWork* w, std::size_t i, double OptionWork::*field,
                                           v128_t v) {
    w[i].*field = wasm_f64x2_extract_lane(v, 0);
    w[i + 1].*field = wasm_f64x2_extract_lane(v, 1);
}

// The polynomials' next term b · k^n, k^n as exp(n · ln k), added to each of two.
template <std::uint64_t n, std::uint64_t b>
[[gnu::always_inline]] inline void add_term(v128_t (&poly)[2], const v128_t (&ln_k)[2]) {
    v128_t power0 = mul(constant<n>(), ln_k[0]);
    v128_t power1 = mul(constant<n>(), ln_k[1]);
    exp_four(power0, power1);
    poly[0] = add(poly[0], mul(constant<b>(), power0));
    poly[1] = add(poly[1], mul(constant<b>(), power1));
}

// N(d) at the four arguments of two vectors, as normal_bell_argument, tail_variable,
// the powers, lower_tail and distribution_from_tail form it; the bells exp(−d²/2) too.
struct Distribution {
    v128_t n[2];
    v128_t bell[2];
};
[[gnu::always_inline]] inline Distribution distribution(const v128_t (&d)[2]) {
    const v128_t one = constant<bits(1.0)>();
    v128_t k[2];
    v128_t ln_k[2];
    for (std::size_t i = 0; i < 2; ++i) {
        k[i] = wasm_f64x2_div(one, add(one, mul(constant<bits(tail_p)>(), wasm_f64x2_abs(d[i]))));
        ln_k[i] = k[i];
    }
    ln_four(ln_k[0], ln_k[1]);
    v128_t poly[2];
    for (std::size_t i = 0; i < 2; ++i) {
        // As numeric::ln: no logarithm of a k that is not positive (0 where |d| is infinite).
        ln_k[i] = choose(wasm_f64x2_gt(k[i], zero()), ln_k[i], not_a_number());
        poly[i] = mul(constant<bits(b1)>(), k[i]);
    }
    // The terms b_n · k^n, each power exp(n · ln k), added from the first to the last.
    add_term<bits(2.0), bits(b2)>(poly, ln_k);
    add_term<bits(3.0), bits(b3)>(poly, ln_k);
    add_term<bits(4.0), bits(b4)>(poly, ln_k);
    add_term<bits(5.0), bits(b5)>(poly, ln_k);
    Distribution out;
    for (std::size_t i = 0; i < 2; ++i) {
        out.bell[i] = wasm_f64x2_div(wasm_f64x2_neg(mul(d[i], d[i])), constant<bits(2.0)>());
    }
    exp_four(out.bell[0], out.bell[1]);
    for (std::size_t i = 0; i < 2; ++i) {
        const v128_t tail = mul(mul(out.bell[i], constant<bits(inv_sqrt_two_pi)>()), poly[i]);
        out.n[i] = choose(wasm_f64x2_gt(d[i], zero()), sub(one, tail), tail);
    }
    return out;
}

static_assert(row_lanes == 4, "two vectors of two options");

}  // namespace

void prepare(OptionWork (&w)[row_lanes], const OptionInputs (&x)[row_lanes],
             double (&log_moneyness)[row_lanes]) {
    const v128_t expiry[2] = {gather(x, 0, &OptionInputs::expiry),
                              gather(x, 2, &OptionInputs::expiry)};
    // sqrt and 1 + rate; the base is above 1, since a rate of 0 or less was rejected.
    for (std::size_t h = 0; h < 2; ++h) {
        scatter(w, 2 * h, &OptionWork::sqrt_expiry, wasm_f64x2_sqrt(expiry[h]));
    }
    const v128_t one = constant<bits(1.0)>();
    v128_t ln_q0 = add(one, gather(x, 0, &OptionInputs::rate));
    v128_t ln_q1 = add(one, gather(x, 2, &OptionInputs::rate));
    ln_four(ln_q0, ln_q1);
    const v128_t ln_q[2] = {ln_q0, ln_q1};
    // The dividend is paid where neither its amount nor its time is zero or NaN; its
    // exponent is otherwise +0 (all bits clear), and its present value too.
    v128_t paid[2];
    v128_t dividend[2];
    v128_t discount[2];
    v128_t dividend_discount[2];
    for (std::size_t h = 0; h < 2; ++h) {
        dividend[h] = gather(x, 2 * h, &OptionInputs::dividend);
        const v128_t dividend_time = gather(x, 2 * h, &OptionInputs::dividend_time);
        paid[h] = wasm_v128_and(nonzero(dividend[h]), nonzero(dividend_time));
        discount[h] = mul(wasm_f64x2_neg(expiry[h]), ln_q[h]);
        dividend_discount[h] = wasm_v128_and(mul(wasm_f64x2_neg(dividend_time), ln_q[h]), paid[h]);
    }
    exp_four(discount[0], discount[1]);
    // The dividends' discount factors only where one is paid: without, every lane's is
    // exp(+0) and unused.
    if (wasm_v128_any_true(wasm_v128_or(paid[0], paid[1]))) {
        exp_four(dividend_discount[0], dividend_discount[1]);
    }
    v128_t ratio[2];
    for (std::size_t h = 0; h < 2; ++h) {
        const v128_t pv_strike = mul(discount[h], gather(x, 2 * h, &OptionInputs::strike));
        const v128_t pv_dividend = wasm_v128_and(mul(dividend_discount[h], dividend[h]), paid[h]);
        scatter(w, 2 * h, &OptionWork::ln_q, ln_q[h]);
        scatter(w, 2 * h, &OptionWork::pv_strike, pv_strike);
        scatter(w, 2 * h, &OptionWork::pv_dividend, pv_dividend);
        ratio[h] = quotient(sub(gather(x, 2 * h, &OptionInputs::spot), pv_dividend), pv_strike);
    }
    v128_t ln_ratio0 = ratio[0];
    v128_t ln_ratio1 = ratio[1];
    ln_four(ln_ratio0, ln_ratio1);
    const v128_t ln_ratio[2] = {ln_ratio0, ln_ratio1};
    for (std::size_t h = 0; h < 2; ++h) {
        const v128_t m = choose(wasm_f64x2_gt(ratio[h], zero()), ln_ratio[h], not_a_number());
        wasm_v128_store(log_moneyness + 2 * h, m);
    }
}

void at_volatility(OptionWork (&w)[row_lanes], const double (&log_moneyness)[row_lanes],
                   const double (&volatility)[row_lanes]) {
    // Vectors 0 and 1 hold d1 of options 0, 1 and 2, 3; vectors 2 and 3 their d2.
    v128_t d[4];
    for (std::size_t h = 0; h < 2; ++h) {
        const v128_t sigma = wasm_v128_load(volatility + 2 * h);
        const v128_t sqrt_expiry = gather(w, 2 * h, &OptionWork::sqrt_expiry);
        const v128_t total_volatility = mul(sigma, sqrt_expiry);
        d[h] = add(quotient(wasm_v128_load(log_moneyness + 2 * h), total_volatility),
                   mul(mul(constant<bits(0.5)>(), sigma), sqrt_expiry));
        d[h + 2] = sub(d[h], total_volatility);
        scatter(w, 2 * h, &OptionWork::d1, d[h]);
        scatter(w, 2 * h, &OptionWork::d2, d[h + 2]);
    }
    // The d1 of the four options, then their d2, each to its end before the other.
    const Distribution n1 = distribution({d[0], d[1]});
    for (std::size_t h = 0; h < 2; ++h) {
        scatter(w, 2 * h, &OptionWork::bell_d1, n1.bell[h]);
        scatter(w, 2 * h, &OptionWork::n_d1, n1.n[h]);
    }
    const Distribution n2 = distribution({d[2], d[3]});
    for (std::size_t h = 0; h < 2; ++h) {
        scatter(w, 2 * h, &OptionWork::n_d2, n2.n[h]);
    }
}

}  // namespace simd128_rows
#endif

#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
// From kernel_fma.cpp: the same steps compiled for processors with AVX2 and FMA, with
// the library's exp and ln inlined, taken where the library takes its fused exp and ln.
namespace fused_kernel {
void prepare_one(OptionWork& w, const OptionInputs& x, double& log_moneyness);
void at_volatility_one(OptionWork& w, double log_moneyness, double volatility);
void prepare_rows(OptionWork (&w)[row_lanes], const OptionInputs (&x)[row_lanes],
                  double (&log_moneyness)[row_lanes]);
void at_volatility_rows(OptionWork (&w)[row_lanes], const double (&log_moneyness)[row_lanes],
                        const double (&volatility)[row_lanes]);
DistributionValues kernel_of(OptionWork& w, OptionInputs& normalized, double spot, double strike,
                             double expiry, double rate, double volatility, double dividend,
                             double dividend_time);
}  // namespace fused_kernel
namespace {
const bool use_fused_kernel = numeric::fused_paths_available();
}  // namespace
#endif

double prepare(OptionWork& w, double spot, double strike, double expiry, double rate,
               double dividend, double dividend_time) {
    const OptionInputs x{spot, strike, expiry, rate, 0.0, dividend, dividend_time};
    double log_moneyness = 0.0;
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused_kernel) {
        fused_kernel::prepare_one(w, x, log_moneyness);
        return log_moneyness;
    }
#endif
    prepare_lanes<1, KernelElementary>(&w, &x, &log_moneyness);
    return log_moneyness;
}

void at_volatility(OptionWork& w, double log_moneyness, double volatility) {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused_kernel) {
        fused_kernel::at_volatility_one(w, log_moneyness, volatility);
        return;
    }
#endif
    at_volatility_lanes<1, KernelElementary>(&w, &log_moneyness, &volatility);
}

void prepare_rows(OptionWork (&w)[row_lanes], const OptionInputs (&x)[row_lanes],
                  double (&log_moneyness)[row_lanes]) {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused_kernel) {
        fused_kernel::prepare_rows(w, x, log_moneyness);
        return;
    }
#endif
#if defined(__EMSCRIPTEN__)
    simd128_rows::prepare(w, x, log_moneyness);
#else
    prepare_lanes<row_lanes, KernelElementary>(w, x, log_moneyness);
#endif
}

void at_volatility_rows(OptionWork (&w)[row_lanes], const double (&log_moneyness)[row_lanes],
                        const double (&volatility)[row_lanes]) {
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused_kernel) {
        fused_kernel::at_volatility_rows(w, log_moneyness, volatility);
        return;
    }
#endif
#if defined(__EMSCRIPTEN__)
    simd128_rows::at_volatility(w, log_moneyness, volatility);
#else
    at_volatility_lanes<row_lanes, KernelElementary>(w, log_moneyness, volatility);
#endif
}

DistributionValues option_kernel_of(OptionWork& w, OptionInputs& normalized, double spot,
                                    double strike, double expiry, double rate, double volatility,
                                    double dividend, double dividend_time) {
    w.error_flag = false;
    if (!accepted(spot, strike, expiry, rate, volatility)) {
        w.error_flag = true;
        return {0.0, 0.0};
    }
#if defined(TALPIREN_FMA_UNIT_AVAILABLE)
    if (use_fused_kernel) {
        return fused_kernel::kernel_of(w, normalized, spot, strike, expiry, rate, volatility,
                                       dividend, dividend_time);
    }
#endif
    normalize(expiry, rate, volatility, dividend_time);
    normalized = {spot, strike, expiry, rate, volatility, dividend, dividend_time};
    const double log_moneyness = prepare(w, spot, strike, expiry, rate, dividend, dividend_time);
    at_volatility(w, log_moneyness, volatility);
    return {w.n_d1, w.n_d2};
}

void option_kernel(OptionWork& w, double spot, double strike, double& expiry, double& rate,
                   double& volatility, double dividend, double& dividend_time) {
    OptionInputs x{};
    option_kernel_of(w, x, spot, strike, expiry, rate, volatility, dividend, dividend_time);
    if (w.error_flag) {
        return;
    }
    expiry = x.expiry;
    rate = x.rate;
    volatility = x.volatility;
    dividend_time = x.dividend_time;
}

}  // namespace talpiren::options
