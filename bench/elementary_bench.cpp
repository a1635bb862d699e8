// The library's correctly rounded exp and ln against the C library's (glibc's) exp and
// log, in one run: throughput (independent calls over 4096 arguments), latency (each call
// waiting for the one before), the plain paths of processors without FMA, and four lanes
// at once against four scalar calls. Each benchmark reports the time per argument.
//
// Arguments per class: exp on [-50, 50] (the model's discount factors and densities) and on
// [-1, 1]; ln on [0.5, 2] (moneyness, tail variables) and log-uniform on [e^-30, e^30].
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "numeric/elementary.hpp"

namespace {

using namespace talpiren::numeric;

enum Class { exp_wide, exp_narrow, log_near_one, log_wide };

std::vector<double> arguments(int kind) {
    std::mt19937_64 g(1);
    std::vector<double> v(4096);
    for (double& x : v) {
        switch (kind) {
            case exp_wide: x = std::uniform_real_distribution<double>(-50.0, 50.0)(g); break;
            case exp_narrow: x = std::uniform_real_distribution<double>(-1.0, 1.0)(g); break;
            case log_near_one: x = std::uniform_real_distribution<double>(0.5, 2.0)(g); break;
            default: x = std::exp(std::uniform_real_distribution<double>(-30.0, 30.0)(g)); break;
        }
    }
    return v;
}

double c_exp(double x) { return std::exp(x); }
double c_log(double x) { return std::log(x); }
double own_exp(double x) { return exp_correctly_rounded(x); }
double own_log(double x) { return log_correctly_rounded(x); }
double plain_exp(double x) { return exp_plain(x); }
double plain_log(double x) { return log_plain(x); }

template <double (*f)(double)>
void throughput(benchmark::State& state) {
    const std::vector<double> v = arguments(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double sum = 0.0;
        for (const double x : v) {
            sum += f(x);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

// Each argument depends on the previous result (by a term too small to change it).
template <double (*f)(double)>
void latency(benchmark::State& state) {
    const std::vector<double> v = arguments(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double r = 0.0;
        for (const double x : v) {
            r = f(x + r * 1e-300);
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

template <void (*f4)(const double*, double*) noexcept>
void four_lanes(benchmark::State& state) {
    const std::vector<double> v = arguments(static_cast<int>(state.range(0)));
    std::vector<double> out(v.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < v.size(); i += 4) {
            f4(&v[i], &out[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

BENCHMARK(throughput<c_exp>)->Name("exp/glibc")->Arg(exp_wide)->Arg(exp_narrow);
BENCHMARK(throughput<own_exp>)->Name("exp/own")->Arg(exp_wide)->Arg(exp_narrow);
BENCHMARK(throughput<plain_exp>)->Name("exp/own_plain")->Arg(exp_wide)->Arg(exp_narrow);
BENCHMARK(four_lanes<exp4>)->Name("exp/own_four_lanes")->Arg(exp_wide)->Arg(exp_narrow);
BENCHMARK(latency<c_exp>)->Name("exp_latency/glibc")->Arg(exp_wide);
BENCHMARK(latency<own_exp>)->Name("exp_latency/own")->Arg(exp_wide);
BENCHMARK(throughput<c_log>)->Name("log/glibc")->Arg(log_near_one)->Arg(log_wide);
BENCHMARK(throughput<own_log>)->Name("log/own")->Arg(log_near_one)->Arg(log_wide);
BENCHMARK(throughput<plain_log>)->Name("log/own_plain")->Arg(log_near_one)->Arg(log_wide);
BENCHMARK(four_lanes<log4>)->Name("log/own_four_lanes")->Arg(log_near_one)->Arg(log_wide);
BENCHMARK(latency<c_log>)->Name("log_latency/glibc")->Arg(log_wide);
BENCHMARK(latency<own_log>)->Name("log_latency/own")->Arg(log_wide);

}  // namespace

BENCHMARK_MAIN();
