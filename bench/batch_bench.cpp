// One crossing of the C boundary per row against one crossing per batch: the same rows
// through the single export (reading the result cell after each call) and through
// BATCH_CALL, for a cheap function (a price) and an iterating one (a yield). From C a
// call costs next to nothing, so both run at the speed of the calculation itself; the
// batch entry pays off for hosts whose every call is dear (an interpreter going through
// ctypes), and for threads, since it shares no result cell.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "talpiren.h"

namespace {

constexpr std::size_t columns = 4;

// Bonds as traded: yields or prices around par, coupons of 1 to 9, lives up to 30 years.
std::vector<double> bond_rows(std::size_t rows, double first_low, double first_high) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> first(first_low, first_high), coupon(1.0, 9.0),
        life(0.5, 30.0);
    std::vector<double> v;
    for (std::size_t i = 0; i < rows; ++i) {
        v.insert(v.end(), {first(rng), coupon(rng), life(rng), 100.0});
    }
    return v;
}

using Export = double* (*)(double, double, double, double) noexcept;

void single_exports(benchmark::State& state, Export single, double low, double high) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const std::vector<double> args = bond_rows(rows, low, high);
    std::vector<double> results(rows);
    for (auto _ : state) {
        for (std::size_t i = 0; i < rows; ++i) {
            const double* a = &args[i * columns];
            results[i] = *single(a[0], a[1], a[2], a[3]);
        }
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
}

void batch_call(benchmark::State& state, const char* name, double low, double high) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const std::vector<double> args = bond_rows(rows, low, high);
    std::vector<double> results(rows);
    for (auto _ : state) {
        if (BATCH_CALL(name, rows, columns, args.data(), results.data()) != TALPIREN_BATCH_OK) {
            state.SkipWithError("BATCH_CALL refused the rows");
            break;
        }
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
}

BENCHMARK_CAPTURE(single_exports, price, &AIBD_KURS, 1.0, 12.0)->Arg(10000);
BENCHMARK_CAPTURE(batch_call, price, "AIBD_KURS", 1.0, 12.0)->Arg(10000);
BENCHMARK_CAPTURE(single_exports, yield, &AIBD_RENDITE, 80.0, 120.0)->Arg(10000);
BENCHMARK_CAPTURE(batch_call, yield, "AIBD_RENDITE", 80.0, 120.0)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
