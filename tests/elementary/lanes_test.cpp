// The four-at-a-time exp and ln, and the two-at-a-time ones, against the scalar functions
// in plain arithmetic, bit for bit, lane by lane. Built natively (where the lanes are the AVX2
// paths with fused multiply-adds, if the processor has them) and in the WebAssembly build (where
// they are the plain quick paths in 128-bit vectors, and the test runs in node). It needs nothing
// but the standard library, so it runs wherever the library is compiled.
//
// Every lane is checked with arguments of every kind in every lane position, next to
// lanes of other kinds: special values, the ends of the quick paths' ranges, subnormal and
// overflowing results, arguments whose quick rounding test does not decide (and some
// whose fast path does not either), and random arguments. A failure prints the four
// arguments and the lane, in hex.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "numeric/elementary.hpp"
#include "support/bits.hpp"

namespace {

namespace numeric = talpiren::numeric;

using talpiren::test::bits_of;
using talpiren::test::from_bits;

bool undecided(const numeric::Approximation& a) {
    return a.valid && a.hi + (a.lo - a.err) != a.hi + (a.lo + a.err);
}

// A double drawn from g: every bit pattern, or uniform in [lo, hi).
double any_bits(std::mt19937_64& g) { return from_bits(g()); }
double uniform(std::mt19937_64& g, double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(g() >> 11) * 0x1p-53;
}

// Arguments that stand for themselves, for both functions.
std::vector<double> special_arguments() {
    const double inf = std::numeric_limits<double>::infinity();
    const double max = std::numeric_limits<double>::max();
    const double min_normal = std::numeric_limits<double>::min();
    const double min_subnormal = std::numeric_limits<double>::denorm_min();
    std::vector<double> v = {
        0.0,
        -0.0,
        inf,
        -inf,
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        from_bits(0x7ff0000000000001),  // signalling
        from_bits(0x7ff8dead00000001),  // a payload
        min_subnormal,
        -min_subnormal,
        from_bits(0x000fffffffffffff),
        min_normal,
        -min_normal,
        max,
        -max,
        1.0,
        -1.0,
        std::nextafter(1.0, 0.0),
        std::nextafter(1.0, 2.0),
        2.0,
        0.5,
        0x1p-54,
        -0x1p-54,
        0x1p-60,
        0x1p-1000,
        0x1p1000,
        // exp: the quick path's range ends at |x| = 708; e^x overflows from about
        // 709.78, is subnormal below about −708.40 and rounds to 0 below about −745.13.
        708.0,
        -708.0,
        std::nextafter(708.0, 0.0),
        std::nextafter(-708.0, 0.0),
        std::nextafter(708.0, inf),
        std::nextafter(-708.0, -inf),
        709.78,
        709.79,
        710.0,
        -708.39,
        -708.4,
        -720.0,
        -745.1,
        -745.14,
        -746.0,
        0x1.62e42fefa39efp+9,
        std::nextafter(0x1.62e42fefa39efp+9, inf),
        -0x1.74910d52d3051p+9,
        -0x1.74910d52d3052p+9,
        // ln: the edges of the region nearest 1, where the quick path is least sure, and
        // arguments far from 1.
        1.0 + 0x1p-7,
        1.0 - 0x1p-8,
        std::nextafter(1.0 + 0x1p-7, 0.0),
        3.0,
        0.75,
        1e-300,
        1e300,
    };
    return v;
}

// Arguments whose quick path's rounding test does not decide (they take the scalar
// function), and among them some whose fast path does not decide either (the accurate
// path): found by search, from a fixed seed.
struct Hard {
    std::vector<double> quick;
    std::vector<double> fast;
};
template <numeric::Approximation (*quick)(double) noexcept,
          numeric::Approximation (*fast)(double) noexcept>
Hard hard_arguments(double (*draw)(std::mt19937_64&), std::uint64_t seed) {
    std::mt19937_64 g(seed);
    Hard h;
    for (long i = 0; i < 4000000 && (h.quick.size() < 400 || h.fast.size() < 4); ++i) {
        const double x = draw(g);
        if (undecided(quick(x))) {
            if (h.quick.size() < 400) {
                h.quick.push_back(x);
            }
            if (undecided(fast(x)) && h.fast.size() < 8) {
                h.fast.push_back(x);
            }
        }
    }
    return h;
}

int failures = 0;

void print_lanes(const char* name, const double (&in)[4], int lane, double got, double want) {
    std::printf("FAIL %s lane %d of {%a, %a, %a, %a} (bits %016" PRIx64 " %016" PRIx64
                " %016" PRIx64 " %016" PRIx64 "): got %a (%016" PRIx64 "), scalar %a (%016" PRIx64
                ")\n",
                name, lane, in[0], in[1], in[2], in[3], bits_of(in[0]), bits_of(in[1]),
                bits_of(in[2]), bits_of(in[3]), got, bits_of(got), want, bits_of(want));
}

// One call of four, checked against the scalar function lane by lane, and once more in
// place (out the same array as in).
template <void (*four)(const double*, double*) noexcept, double (*scalar)(double) noexcept>
void check(const char* name, const double (&in)[4]) {
    double out[4];
    four(in, out);
    double in_place[4] = {in[0], in[1], in[2], in[3]};
    four(in_place, in_place);
    for (int lane = 0; lane < 4; ++lane) {
        const double want = scalar(in[lane]);
        for (const double got : {out[lane], in_place[lane]}) {
            if (bits_of(got) != bits_of(want)) {
                if (++failures <= 20) {
                    print_lanes(name, in, lane, got, want);
                }
            }
        }
    }
}

// The arguments of one function, by kind.
struct Pools {
    std::vector<double> special, quick_undecided, fast_undecided, random;
};

// Every argument of every pool in every lane position, the other lanes drawn at random;
// then count calls of four lanes drawn at random. A lane is drawn from the random
// arguments 10 times in 16, from the undecided ones of the quick test 4 times, and from
// the special ones and those of the accurate path once each (most of those take the slow
// accurate path, and each of them has its turn in every position anyway).
template <void (*four)(const double*, double*) noexcept, double (*scalar)(double) noexcept>
void check_function(const char* name, const Pools& p, long count, std::uint64_t seed) {
    std::mt19937_64 g(seed);
    auto any = [&]() {
        const unsigned kind = g() % 16;
        const auto& pool = kind == 0   ? p.special
                           : kind == 1 ? p.fast_undecided
                           : kind < 6  ? p.quick_undecided
                                       : p.random;
        return pool[g() % pool.size()];
    };
    for (const auto* pool : {&p.special, &p.quick_undecided, &p.fast_undecided, &p.random}) {
        for (const double x : *pool) {
            for (int lane = 0; lane < 4; ++lane) {
                double in[4] = {any(), any(), any(), any()};
                in[lane] = x;
                check<four, scalar>(name, in);
            }
        }
    }
    for (long i = 0; i < count; ++i) {
        const double in[4] = {any(), any(), any(), any()};
        check<four, scalar>(name, in);
    }
}

// The two-lane paths, as four lanes in two pairs.
void exp_pairs(const double* in, double* out) noexcept {
    numeric::exp2_lanes(in, out);
    numeric::exp2_lanes(in + 2, out + 2);
}
void log_pairs(const double* in, double* out) noexcept {
    numeric::log2_lanes(in, out);
    numeric::log2_lanes(in + 2, out + 2);
}

}  // namespace

int main() {
    const std::vector<double> special = special_arguments();

    // exp: the quick path decides all but about one argument in 150.
    const Hard exp_hard = hard_arguments<numeric::exp_quick_path, numeric::exp_fast_path>(
        [](std::mt19937_64& g) { return uniform(g, -50.0, 50.0); }, 5);
    std::mt19937_64 g(7);
    // Random arguments; few of them with subnormal results, which the slow accurate path
    // answers.
    std::vector<double> exp_random;
    for (int i = 0; i < 4000; ++i) {
        const int kind = i % 16;
        if (kind == 0) {
            exp_random.push_back(uniform(g, -746.0, -707.0));
        } else if (kind < 6) {
            exp_random.push_back(uniform(g, -745.2, 709.8));
        } else if (kind < 10) {
            exp_random.push_back(any_bits(g));
        } else {
            exp_random.push_back(std::ldexp(uniform(g, -1.0, 1.0), -static_cast<int>(g() % 60)));
        }
    }
    // ln: the quick path fails most often within 2^-7 of 1.
    const Hard log_hard = hard_arguments<numeric::log_quick_path, numeric::log_fast_path>(
        [](std::mt19937_64& r) {
            return 1.0 + std::ldexp(uniform(r, -1.0, 1.0), -static_cast<int>(7 + r() % 40));
        },
        9);
    std::vector<double> log_random;
    for (int i = 0; i < 4000; ++i) {
        const int kind = i % 16;
        if (kind == 0) {
            log_random.push_back(from_bits(g() >> 12));  // subnormal
        } else if (kind < 6) {
            log_random.push_back(from_bits(g() >> 1));
        } else if (kind < 10) {
            log_random.push_back(any_bits(g));
        } else {
            log_random.push_back(uniform(g, 0.5, 2.0));
        }
    }
    std::printf("exp: %zu arguments the quick test leaves undecided, %zu the fast one too\n",
                exp_hard.quick.size(), exp_hard.fast.size());
    std::printf("ln: %zu arguments the quick test leaves undecided, %zu the fast one too\n",
                log_hard.quick.size(), log_hard.fast.size());
    // The search must have found what the test is meant to exercise.
    if (exp_hard.quick.size() < 400 || exp_hard.fast.empty() || log_hard.quick.size() < 400 ||
        log_hard.fast.empty()) {
        std::printf("FAIL: too few undecided arguments found\n");
        return 1;
    }

    check_function<numeric::exp4, numeric::exp_plain>(
        "exp", {special, exp_hard.quick, exp_hard.fast, exp_random}, 100000, 11);
    check_function<numeric::log4, numeric::log_plain>(
        "ln", {special, log_hard.quick, log_hard.fast, log_random}, 100000, 13);
    check_function<exp_pairs, numeric::exp_plain>(
        "exp, two lanes", {special, exp_hard.quick, exp_hard.fast, exp_random}, 100000, 17);
    check_function<log_pairs, numeric::log_plain>(
        "ln, two lanes", {special, log_hard.quick, log_hard.fast, log_random}, 100000, 19);
    if (failures > 0) {
        std::printf("%d lanes differ from the scalar function\n", failures);
        return 1;
    }
    std::printf("every lane gives the scalar bits\n");
    return 0;
}
