// The library's exp and ln against MPFR, which rounds the exact value correctly: every
// answer must be that double, bit for bit. The sample size per class defaults to a size
// for every test run; the long check sets TALPIREN_ELEMENTARY_SAMPLES (10^7 and more).
#include <gmp.h>
#include <mpfr.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numeric/elementary.hpp"
#include "support/bits.hpp"

namespace {

using talpiren::numeric::Approximation;

using talpiren::test::bits_of;
using talpiren::test::from_bits;

std::string hex(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a (%.17g, bits %016" PRIx64 ")", x, x, bits_of(x));
    return buf;
}

// MPFR with the exponent range of doubles, subnormals included: the correctly rounded
// double of f(x).
template <int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)>
double mpfr_rounded(double x) {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t t;
    mpfr_init2(t, 53);
    mpfr_set_d(t, x, MPFR_RNDN);
    int inexact = f(t, t, MPFR_RNDN);
    inexact = mpfr_check_range(t, inexact, MPFR_RNDN);
    mpfr_subnormalize(t, inexact, MPFR_RNDN);
    const double r = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    return r;
}
double exact_exp(double x) { return mpfr_rounded<mpfr_exp>(x); }
double exact_log(double x) { return mpfr_rounded<mpfr_log>(x); }

bool same(double a, double b) { return bits_of(a) == bits_of(b) || (std::isnan(a) && std::isnan(b)); }

std::size_t samples(std::size_t fallback) {
    const char* s = std::getenv("TALPIREN_ELEMENTARY_SAMPLES");
    return s != nullptr ? static_cast<std::size_t>(std::strtoull(s, nullptr, 10)) : fallback;
}

// One class of arguments: a generator and how many of them.
struct ArgumentClass {
    const char* name;
    double (*draw)(std::mt19937_64&);
};

double uniform(std::mt19937_64& g, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(g);
}
double any_bits(std::mt19937_64& g) { return from_bits(g()); }
// |x| log-uniform in [2^lo, 2^hi], either sign.
double log_uniform(std::mt19937_64& g, double lo, double hi) {
    const double x = std::ldexp(1.0, 0) * std::exp2(uniform(g, lo, hi));
    return (g() & 1) ? -x : x;
}

const ArgumentClass exp_classes[] = {
    {"uniform on [-745, 710]", [](std::mt19937_64& g) { return uniform(g, -745.2, 709.8); }},
    {"every bit pattern", any_bits},
    {"|x| log-uniform in [2^-60, 2^4]", [](std::mt19937_64& g) { return log_uniform(g, -60, 4); }},
    {"the model's range [-50, 50]", [](std::mt19937_64& g) { return uniform(g, -50.0, 50.0); }},
    {"subnormal and underflowing results", [](std::mt19937_64& g) { return uniform(g, -746.0, -707.0); }},
};

const ArgumentClass log_classes[] = {
    {"every positive bit pattern", [](std::mt19937_64& g) { return from_bits(g() >> 1); }},
    {"[0.5, 2]", [](std::mt19937_64& g) { return uniform(g, 0.5, 2.0); }},
    {"1 + d, |d| log-uniform in [2^-53, 2^-4]",
     [](std::mt19937_64& g) { return 1.0 + log_uniform(g, -53, -4); }},
    {"subnormals", [](std::mt19937_64& g) { return from_bits(g() >> 12); }},
    {"log-uniform over all positive doubles",
     [](std::mt19937_64& g) { return std::exp2(uniform(g, -1074.0, 1024.0)); }},
};

template <double (*ours)(double) noexcept, double (*reference)(double)>
void check_class(const ArgumentClass& c, std::size_t count, std::uint64_t seed) {
    std::mt19937_64 g(seed);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = c.draw(g);
        const double got = ours(x);
        const double want = reference(x);
        if (!same(got, want)) {
            if (++wrong <= 10) {
                ADD_FAILURE() << c.name << ": x = " << hex(x) << "\n  got  " << hex(got)
                              << "\n  want " << hex(want);
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << c.name << ", " << count << " arguments, seed " << seed;
}

// The functions as the library calls them (on this processor perhaps the fused paths),
// and the plain paths that processors without FMA take.
TEST(CorrectlyRoundedExp, AgreesWithMpfrOnEveryClass) {
    const std::size_t n = samples(200000);
    std::uint64_t seed = 17;
    for (const auto& c : exp_classes) {
        check_class<talpiren::numeric::exp_correctly_rounded, exact_exp>(c, n, seed++);
        check_class<talpiren::numeric::exp_plain, exact_exp>(c, n / 4, seed++);
    }
}

TEST(CorrectlyRoundedLog, AgreesWithMpfrOnEveryClass) {
    const std::size_t n = samples(200000);
    std::uint64_t seed = 71;
    for (const auto& c : log_classes) {
        check_class<talpiren::numeric::log_correctly_rounded, exact_log>(c, n, seed++);
        check_class<talpiren::numeric::log_plain, exact_log>(c, n / 4, seed++);
    }
}

// Special values as C defines them, and the edges of the ranges (MPFR gives the expected
// finite answers; the classes are spelled out).
TEST(CorrectlyRounded, SpecialValuesAndThresholds) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double big = std::numeric_limits<double>::max();
    struct Case { double x, want; const char* why; };
    const Case exp_cases[] = {
        {0.0, 1.0, "exp(+0) = 1"},
        {-0.0, 1.0, "exp(-0) = 1"},
        {inf, inf, "exp(+inf) = +inf"},
        {-inf, 0.0, "exp(-inf) = +0"},
        {709.782712893384, exact_exp(709.782712893384), "the largest argument with a finite result"},
        {std::nextafter(709.782712893384, inf), inf, "the next one overflows"},
        {-745.1332191019411, tiny, "the smallest subnormal"},
        {std::nextafter(-745.1332191019411, -inf), 0.0, "below half of it: +0"},
        {-708.3964185322641, exact_exp(-708.3964185322641), "near the smallest normal"},
        {-720.0, exact_exp(-720.0), "a subnormal result"},
        {tiny, 1.0, "the smallest subnormal argument"},
        {-0x1p-54, exact_exp(-0x1p-54), "at the edge of the shortcut to 1"},
        {0x1p-54, 1.0, "a quarter unit above 1 rounds down"},
        {1.0, exact_exp(1.0), "e"},
        {7.5417527749959590085206221e-10, exact_exp(7.5417527749959590085206221e-10),
         "a published hardest case: rounding bit followed by 57 zeros"},
    };
    for (const auto& c : exp_cases) {
        const double got = talpiren::numeric::exp_correctly_rounded(c.x);
        EXPECT_TRUE(same(got, c.want)) << c.why << ": exp(" << hex(c.x) << ") = " << hex(got)
                                       << ", want " << hex(c.want);
    }
    EXPECT_TRUE(std::isnan(talpiren::numeric::exp_correctly_rounded(nan)));
    const Case log_cases[] = {
        {0.0, -inf, "log(+0) = -inf"},
        {-0.0, -inf, "log(-0) = -inf"},
        {1.0, 0.0, "log(1) = +0"},
        {inf, inf, "log(+inf) = +inf"},
        {tiny, exact_log(tiny), "the smallest subnormal"},
        {big, exact_log(big), "the largest double"},
        {2.0, exact_log(2.0), "ln 2"},
        {std::nextafter(1.0, 0.0), exact_log(std::nextafter(1.0, 0.0)), "just below 1"},
        {std::nextafter(1.0, 2.0), exact_log(std::nextafter(1.0, 2.0)), "just above 1"},
    };
    for (const auto& c : log_cases) {
        const double got = talpiren::numeric::log_correctly_rounded(c.x);
        EXPECT_TRUE(same(got, c.want)) << c.why << ": log(" << hex(c.x) << ") = " << hex(got)
                                       << ", want " << hex(c.want);
    }
    for (const double x : {-1.0, -tiny, -inf, nan}) {
        EXPECT_TRUE(std::isnan(talpiren::numeric::log_correctly_rounded(x))) << hex(x);
    }
}

// Arguments whose exact results lie extremely close to a rounding boundary, built rather
// than searched: e^x = 1 + x + x²/2 + … for x = 2^-k·(1 + j·2^-52) and ln(1 ± 2^-k·(…))
// leave long runs of equal bits after the rounding bit, up to 50 and more. The fast path
// cannot decide these; the accurate path must.
TEST(CorrectlyRounded, ConstructedHardCases) {
    std::size_t checked = 0;
    for (int k = 20; k <= 54; ++k) {
        for (int j = -40; j <= 40; ++j) {
            const double d = std::ldexp(1.0 + j * 0x1p-52, -k);
            for (const double x : {d, -d}) {
                const double e = talpiren::numeric::exp_correctly_rounded(x);
                EXPECT_TRUE(same(e, exact_exp(x))) << "exp(" << hex(x) << ") = " << hex(e);
                for (const double y : {1.0 + x, 2.0 * (1.0 + x), 0.5 * (1.0 + x)}) {
                    const double l = talpiren::numeric::log_correctly_rounded(y);
                    EXPECT_TRUE(same(l, exact_log(y))) << "log(" << hex(y) << ") = " << hex(l);
                }
                checked += 4;
            }
        }
    }
    RecordProperty("checked", static_cast<int>(checked));
}

// The fast paths' proven bounds, measured: for every sampled argument the approximation
// lies within the err its rounding test assumes. The largest ratio error/err seen is
// printed; a bound that were too small would show here before any answer changed.
template <Approximation (*fast)(double) noexcept, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)>
double largest_error_ratio(const ArgumentClass* classes, std::size_t n_classes, std::size_t count,
                           std::uint64_t seed) {
    mpfr_t exact, approx, diff;
    mpfr_inits2(320, exact, approx, diff, static_cast<mpfr_ptr>(nullptr));
    double worst = 0.0;
    for (std::size_t c = 0; c < n_classes; ++c) {
        std::mt19937_64 g(seed + c);
        for (std::size_t i = 0; i < count; ++i) {
            const double x = classes[c].draw(g);
            const Approximation a = fast(x);
            if (!a.valid) {
                continue;
            }
            mpfr_set_d(exact, x, MPFR_RNDN);
            f(exact, exact, MPFR_RNDN);
            mpfr_mul_2si(exact, exact, -a.scale, MPFR_RNDN);
            mpfr_set_d(approx, a.hi, MPFR_RNDN);
            mpfr_add_d(approx, approx, a.lo, MPFR_RNDN);  // exact at 320 bits
            mpfr_sub(diff, approx, exact, MPFR_RNDN);
            mpfr_abs(diff, diff, MPFR_RNDN);
            mpfr_div_d(diff, diff, a.err, MPFR_RNDN);
            const double ratio = mpfr_get_d(diff, MPFR_RNDU);
            if (ratio > worst) {
                worst = ratio;
            }
            if (!(ratio <= 1.0)) {
                ADD_FAILURE() << classes[c].name << ": the fast path errs by " << ratio
                              << " times its bound at x = " << hex(x);
                break;
            }
        }
    }
    mpfr_clears(exact, approx, diff, static_cast<mpfr_ptr>(nullptr));
    return worst;
}

TEST(FastPaths, StayWithinTheirProvenBounds) {
    const std::size_t n = samples(200000) / 4;
    const double e = largest_error_ratio<talpiren::numeric::exp_fast_path, mpfr_exp>(
        exp_classes, std::size(exp_classes), n, 5);
    const double l = largest_error_ratio<talpiren::numeric::log_fast_path, mpfr_log>(
        log_classes, std::size(log_classes), n, 9);
    std::printf("largest error / bound: exp %.3f, log %.3f\n", e, l);
    EXPECT_LE(e, 1.0);
    EXPECT_LE(l, 1.0);
}

// The quick paths likewise, in both kinds of arithmetic (the fused ones where this
// processor has FMA), with the share of arguments their rounding test decides.
TEST(QuickPaths, StayWithinTheirProvenBounds) {
    using namespace talpiren::numeric;
    const std::size_t n = samples(200000) / 4;
    const double e = largest_error_ratio<exp_quick_path, mpfr_exp>(exp_classes, std::size(exp_classes), n, 15);
    const double l = largest_error_ratio<log_quick_path, mpfr_log>(log_classes, std::size(log_classes), n, 19);
    const double ef = largest_error_ratio<exp_quick_path_fused, mpfr_exp>(exp_classes, std::size(exp_classes), n, 25);
    const double lf = largest_error_ratio<log_quick_path_fused, mpfr_log>(log_classes, std::size(log_classes), n, 29);
    std::printf("largest error / bound: exp %.3f (fused %.3f), log %.3f (fused %.3f)\n", e, ef, l, lf);
    auto decided_share = [](Approximation (*quick)(double) noexcept, const ArgumentClass& c) {
        std::mt19937_64 g(31);
        std::size_t valid = 0, decided = 0;
        for (int i = 0; i < 100000; ++i) {
            const Approximation a = quick(c.draw(g));
            if (a.valid) {
                ++valid;
                decided += (a.hi + (a.lo - a.err)) == (a.hi + (a.lo + a.err));
            }
        }
        return valid == 0 ? 1.0 : static_cast<double>(decided) / static_cast<double>(valid);
    };
    for (const ArgumentClass& c : exp_classes) {
        std::printf("exp quick path decides %.4f of %s\n", decided_share(exp_quick_path, c), c.name);
    }
    for (const ArgumentClass& c : log_classes) {
        std::printf("log quick path decides %.4f of %s\n", decided_share(log_quick_path, c), c.name);
    }
}

// The path for subnormal results, −746 <= x < −708, in both kinds of arithmetic: where it
// decides, MPFR's answer, on random arguments and on the arguments nearest the points
// where e^x lies halfway between two subnormals (the hardest to round); and it decides
// nearly all random ones, so that the accurate path is rarely needed there.
TEST(UnderflowPath, RoundsToTheNearestSubnormal) {
    using namespace talpiren::numeric;
    std::mt19937_64 g(41);
    mpfr_t t;
    mpfr_init2(t, 200);
    std::size_t random_decided = 0, random = 0, hard_decided = 0;
    const std::size_t n = samples(200000) / 4;
    for (std::size_t i = 0; i < 2 * n; ++i) {
        double x = 0.0;
        const bool hard = i % 2 == 1;
        if (hard) {
            // ln((j + 1/2)·2^-1074) for a whole j drawn log-uniformly below 2^52.6.
            const double j = std::floor(std::exp2(uniform(g, -1.0, 52.6)));
            mpfr_set_d(t, j + 0.5, MPFR_RNDN);
            mpfr_mul_2si(t, t, -1074, MPFR_RNDN);
            mpfr_log(t, t, MPFR_RNDN);
            x = mpfr_get_d(t, MPFR_RNDN);
        } else {
            x = uniform(g, -746.0, -708.0);
        }
        if (!(x >= -746.0 && x < -708.0)) {
            continue;
        }
        const double want = exact_exp(x);
        for (double (*path)(double) noexcept : {exp_underflow_path, exp_underflow_path_fused}) {
            const double got = path(x);
            if (got != got) {
                continue;
            }
            hard_decided += hard;
            random_decided += !hard;
            EXPECT_EQ(bits_of(got), bits_of(want)) << "x = " << hex(x) << (hard ? " (near a halfway point)" : "")
                                             << "\n  got  " << hex(got) << "\n  want " << hex(want);
        }
        random += !hard;
    }
    mpfr_clear(t);
    const double paths = exp_underflow_path_fused(-720.0) == exp_underflow_path_fused(-720.0) ? 2.0 : 1.0;
    const double share = static_cast<double>(random_decided) / (paths * static_cast<double>(random));
    std::printf("the underflow path decides %.4f of random arguments, %zu near halfway points\n", share,
                hard_decided);
    EXPECT_GT(share, 0.95);
}

// exp_minus_one and log_one_plus: deterministic by construction; here within 2 units in
// the last place of the exact value near 0, where their forms matter, and beyond.
TEST(ExpMinusOneAndLogOnePlus, StayWithinTwoUnitsInTheLastPlace) {
    std::mt19937_64 g(3);
    mpfr_t t;
    mpfr_init2(t, 53);
    auto ulps = [](double got, double want) {
        if (got == want) return 0.0;
        return std::fabs(got - want) / std::ldexp(1.0, std::ilogb(want) - 52);
    };
    for (int i = 0; i < 100000; ++i) {
        const double x = i % 2 ? log_uniform(g, -60, 3) : uniform(g, -40.0, 40.0);
        const double em1 = talpiren::numeric::exp_minus_one(x);
        const double want_em1 = mpfr_rounded<mpfr_expm1>(x);
        EXPECT_LE(ulps(em1, want_em1), 2.0) << "expm1(" << hex(x) << ") = " << hex(em1);
        if (x > -1.0) {
            const double lp1 = talpiren::numeric::log_one_plus(x);
            const double want_lp1 = mpfr_rounded<mpfr_log1p>(x);
            EXPECT_LE(ulps(lp1, want_lp1), 2.0) << "log1p(" << hex(x) << ") = " << hex(lp1);
        }
    }
    mpfr_clear(t);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(talpiren::numeric::exp_minus_one(-inf), -1.0);
    EXPECT_EQ(talpiren::numeric::exp_minus_one(inf), inf);
    EXPECT_EQ(talpiren::numeric::log_one_plus(-1.0), -inf);
    EXPECT_TRUE(std::isnan(talpiren::numeric::log_one_plus(-2.0)));
    EXPECT_EQ(talpiren::numeric::log_one_plus(inf), inf);
    EXPECT_EQ(bits_of(talpiren::numeric::exp_minus_one(-0.0)), bits_of(-0.0));
    EXPECT_EQ(bits_of(talpiren::numeric::log_one_plus(-0.0)), bits_of(-0.0));
}

// Four at a time, bit for bit the scalar answers, in every lane.
TEST(FourLanes, GiveTheScalarBitsInEveryLane) {
    std::mt19937_64 g(11);
    for (int i = 0; i < 200000; ++i) {
        double in[4], out_e[4], out_l[4];
        for (double& v : in) {
            switch (g() % 4) {
                case 0: v = uniform(g, -745.2, 709.8); break;
                case 1: v = any_bits(g); break;
                case 2: v = 1.0 + log_uniform(g, -53, -4); break;
                default: v = uniform(g, 0.5, 2.0); break;
            }
        }
        talpiren::numeric::exp4(in, out_e);
        talpiren::numeric::log4(in, out_l);
        for (int j = 0; j < 4; ++j) {
            ASSERT_TRUE(same(out_e[j], talpiren::numeric::exp_correctly_rounded(in[j])))
                << "exp lane " << j << " of " << hex(in[0]) << ", " << hex(in[1]) << ", "
                << hex(in[2]) << ", " << hex(in[3]);
            ASSERT_TRUE(same(out_l[j], talpiren::numeric::log_correctly_rounded(in[j])))
                << "log lane " << j << " of " << hex(in[0]) << ", " << hex(in[1]) << ", "
                << hex(in[2]) << ", " << hex(in[3]);
        }
    }
}

// The accurate paths alone agree with MPFR too: they decide the cases the fast paths
// cannot, so they are checked on arguments the fast paths would have taken.
TEST(AccuratePaths, AgreeWithMpfr) {
    std::mt19937_64 g(23);
    for (int i = 0; i < 20000; ++i) {
        const double x = uniform(g, -745.0, 709.0);
        const double y = from_bits(g() >> 1);
        ASSERT_TRUE(same(talpiren::numeric::exp_accurate(x), exact_exp(x))) << hex(x);
        if (y > 0.0 && y < std::numeric_limits<double>::infinity()) {
            ASSERT_TRUE(same(talpiren::numeric::log_accurate(y), exact_log(y))) << hex(y);
        }
    }
}

}  // namespace
