// Prints a fingerprint of every answer of the option exports over a large seeded sample,
// for a before-and-after comparison of a change meant to keep every answer bit for bit:
// build both, run both (LD_LIBRARY_PATH selects the library), compare the lines.
//
//     talpiren_fingerprint [count]
//
// The sample mixes realistic options with days and years, percent and fractions, with
// and without a dividend, and edge inputs: zeros, negatives, NaN, tiny and huge sizes,
// dividends worth more than the spot. The implied volatilities get the value at a drawn
// volatility, perturbed, or an unrelated price. Every row is answered again through
// BATCH_CALL, which must answer each as its single call.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "inputs.hpp"
#include "talpiren.h"

namespace {

using Export = double* (*)(double, double, double, double, double, double, double);

struct Named {
    const char* name;
    Export call;
};

const Named exports[] = {
    {"CALLVALUE", CALLVALUE}, {"PUTVALUE", PUTVALUE},   {"CALLDELTA", CALLDELTA},
    {"PUTDELTA", PUTDELTA},   {"GAMMA", GAMMA},         {"VEGA", VEGA},
    {"CALLTHETA", CALLTHETA}, {"PUTTHETA", PUTTHETA},   {"IMPLVOLACALL", IMPLVOLACALL},
    {"IMPLVOLAPUT", IMPLVOLAPUT},
};

// FNV-1a over the bits of each answer; every NaN counts as one value.
struct Fingerprint {
    std::uint64_t hash = 14695981039346656037ull;
    void add(double x) {
        std::uint64_t bits;
        if (std::isnan(x)) {
            bits = 0x7ff8000000000000ull;
        } else {
            std::memcpy(&bits, &x, sizeof bits);
        }
        for (int i = 0; i < 8; ++i) {
            hash ^= (bits >> (8 * i)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
};

// The rows of each export since the last check, with the single calls' answers, for
// BATCH_CALL to answer again: every row must come out as its single call, bit for bit.
struct BatchCheck {
    std::vector<double> args, single;
    long differing = 0;
    void add(const double* x, double answer) {
        args.insert(args.end(), x, x + 7);
        single.push_back(answer);
    }
    void check(const char* name) {
        std::vector<double> rows(single.size());
        if (BATCH_CALL(name, single.size(), 7, args.data(), rows.data()) != TALPIREN_BATCH_OK) {
            differing += static_cast<long>(single.size());
        }
        for (std::size_t i = 0; i < single.size(); ++i) {
            if (std::memcmp(&rows[i], &single[i], sizeof rows[i]) != 0) {
                ++differing;
            }
        }
        args.clear();
        single.clear();
    }
};

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    talpiren::bench::Draw draw(20261220);
    constexpr std::size_t export_count = sizeof exports / sizeof exports[0];
    Fingerprint prints[export_count];
    BatchCheck batches[export_count];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double odd[] = {0.0, -1.0, nan, 1e-300, 1e300, 1.0};
    for (long n = 0; n < count; ++n) {
        double x[7];
        x[0] = draw.between(1.0, 300.0);
        x[1] = x[0] / std::exp(draw.between(std::log(0.3), std::log(3.0)));
        x[2] = draw.chance(0.5) ? std::floor(draw.between(1.0, 2000.0)) : draw.between(0.001, 0.999);
        x[3] = draw.chance(0.5) ? draw.between(0.01, 20.0) : draw.between(0.0001, 0.3);
        x[4] = draw.chance(0.5) ? draw.between(1.01, 150.0) : draw.between(0.001, 1.0);
        x[5] = draw.chance(0.3) ? x[0] * draw.between(0.0, 0.1) : 0.0;
        x[6] = x[5] != 0.0 ? (draw.chance(0.5) ? std::floor(draw.between(1.0, 400.0)) : draw.between(-0.2, 0.99)) : 0.0;
        if (draw.chance(0.02)) {
            x[draw.whole(0, 6)] = odd[draw.whole(0, 5)];
        }
        if (draw.chance(0.01)) {
            x[5] = x[0] * draw.between(0.9, 1.5);  // a dividend worth about the spot or more
            x[6] = draw.between(0.01, 0.5);
        }
        for (std::size_t e = 0; e < 8; ++e) {
            const double answer = *exports[e].call(x[0], x[1], x[2], x[3], x[4], x[5], x[6]);
            prints[e].add(answer);
            batches[e].add(x, answer);
        }
        const double call = *CALLVALUE(x[0], x[1], x[2], x[3], x[4], x[5], x[6]);
        const double put = *PUTVALUE(x[0], x[1], x[2], x[3], x[4], x[5], x[6]);
        const double mode = draw.unit();
        const double shift = mode < 0.6 ? 0.0 : mode < 0.8 ? draw.between(-1e-4, 1e-4) : draw.between(-5.0, 5.0);
        const double v = x[4];
        x[4] = call + shift;
        const double implied_call = *IMPLVOLACALL(x[0], x[1], x[2], x[3], x[4], x[5], x[6]);
        prints[8].add(implied_call);
        batches[8].add(x, implied_call);
        x[4] = put + shift;
        const double implied_put = *IMPLVOLAPUT(x[0], x[1], x[2], x[3], x[4], x[5], x[6]);
        prints[9].add(implied_put);
        batches[9].add(x, implied_put);
        x[4] = v;
        if (batches[0].single.size() == 4096 || n + 1 == count) {
            for (std::size_t e = 0; e < export_count; ++e) {
                batches[e].check(exports[e].name);
            }
        }
    }
    for (std::size_t e = 0; e < sizeof exports / sizeof exports[0]; ++e) {
        std::printf("%-13s %016" PRIx64 "\n", exports[e].name, prints[e].hash);
    }
    long differing = 0;
    for (const BatchCheck& b : batches) {
        differing += b.differing;
    }
    std::printf("BATCH_CALL rows answering otherwise than their single call: %ld\n", differing);
    return 0;
}
