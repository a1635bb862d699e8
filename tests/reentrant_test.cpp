// The reentrant C++ functions: the exports' answers, from many threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "talpiren.hpp"
#include "warning_recorder.hpp"

namespace {

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Inputs {
    double a, b, c, d, e;
};

std::vector<Inputs> sample() {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> price(20.0, 160.0), coupon(0.0, 12.0),
        life(0.1, 40.0), yield(-2.0, 35.0), tax(-10.0, 110.0);
    std::vector<Inputs> v;
    for (int i = 0; i < 400; ++i) {
        v.push_back({price(rng), coupon(rng), life(rng), yield(rng), tax(rng)});
    }
    v.push_back({0.0, 6.0, 5.0, 0.0, 120.0});
    return v;
}

TEST(Reentrant, AnswersBitForBitAsTheExportsFromManyThreads) {
    talpiren::testing::WarningRecorder recorder;
    const std::vector<Inputs> inputs = sample();
    std::vector<std::vector<double>> expected;
    for (const auto& x : inputs) {
        expected.push_back({*AIBD_RENDITE(x.a, x.b, x.c, 100.0), *MOOS_RENDITE(x.a, x.b, x.c, 100.0),
                            *AIBD_KURS(x.d, x.b, x.c, 100.0), *MOOS_KURS(x.d, x.b, x.c, 100.0),
                            *AIBD_VOR_STEUERN(x.a, x.b, x.c, 100.0, x.e),
                            *MOOS_VOR_STEUERN(x.a, x.b, x.c, 100.0, x.e),
                            *DURATION(x.b, x.d, x.c, 100.0), *MOD_DURATION(x.b, x.d, x.c, 100.0),
                            *STUECKZINS(x.b, x.c)});
    }
    auto work = [&](int& mismatches) {
        for (int round = 0; round < 5; ++round) {
            for (size_t i = 0; i < inputs.size(); ++i) {
                const auto& x = inputs[i];
                const double got[] = {talpiren::aibd_rendite(x.a, x.b, x.c, 100.0),
                                      talpiren::moos_rendite(x.a, x.b, x.c, 100.0),
                                      talpiren::aibd_kurs(x.d, x.b, x.c, 100.0),
                                      talpiren::moos_kurs(x.d, x.b, x.c, 100.0),
                                      talpiren::aibd_vor_steuern(x.a, x.b, x.c, 100.0, x.e),
                                      talpiren::moos_vor_steuern(x.a, x.b, x.c, 100.0, x.e),
                                      talpiren::duration(x.b, x.d, x.c, 100.0),
                                      talpiren::mod_duration(x.b, x.d, x.c, 100.0),
                                      talpiren::stueckzins(x.b, x.c)};
                for (size_t k = 0; k < 9; ++k) {
                    mismatches += same(got[k], expected[i][k]) ? 0 : 1;
                }
            }
        }
    };
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int& m : mismatches) {
        threads.emplace_back(work, std::ref(m));
    }
    for (auto& t : threads) {
        t.join();
    }
    for (int m : mismatches) {
        EXPECT_EQ(m, 0);
    }
}

}  // namespace
