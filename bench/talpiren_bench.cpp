// Benchmarks of the library: every export per call over varied inputs, the option
// functions per class of option side by side with QuantLib's equivalents (single calls
// and BATCH_CALL rows), the reentrant functions and the batch entry on one and two
// threads, and the heap allocations per call. QuantLib's equivalents are registered from
// quantlib_bench.cpp, so that one run of this program gives every ratio. See
// BENCHMARKS.md.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bonds/yield_iteration.hpp"
#include "functions.hpp"
#include "numeric/elementary.hpp"
#include "support/reference_bisection.hpp"
#include "talpiren.h"
#include "talpiren.hpp"

// ---- Heap allocations ----------------------------------------------------------------
//
// Every allocation of the process goes through these (operator new included, which
// calls malloc), so the count over a timed loop is the number of allocations the calls
// in it made. The library must make none.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<std::uint64_t> allocation_count{0};
void count_allocation() { allocation_count.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
    count_allocation();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    count_allocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    count_allocation();
    return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    count_allocation();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    count_allocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    count_allocation();
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) {
        return 12;  // ENOMEM
    }
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}

namespace talpiren::bench {

std::uint64_t allocations() { return allocation_count.load(std::memory_order_relaxed); }

namespace {

// Bonds from which the bracketed subsets are drawn: the same kinds of bond priced at the
// yields of distressed debt, 30 % to 200 %, where the first chord from 110 % often
// overshoots past 100 % or the chord with its end fixed at 1 % converges too slowly, so
// that the bracketed search answers a share of them.
std::vector<BondInput> bracketed_candidates() {
    std::vector<BondInput> c = bond_inputs(8192, 20261218);
    Draw draw(20261219);
    for (auto& b : c) {
        b.rendite = draw.between(30.0, 200.0);
        b.kurs_aibd = *AIBD_KURS(b.rendite, b.kupon, b.laufzeit, b.rueckzahlung);
        b.kurs_moos = *MOOS_KURS(b.rendite, b.kupon, b.laufzeit, b.rueckzahlung);
    }
    return c;
}

void quiet(const char*, const char*) {}

// ---- The exports, each with the inputs it is given -----------------------------------

// Every export of the library's list, with the inputs of its kind.
const std::vector<Export<BondInput>>& bond_exports = exports().bonds;
const std::vector<Export<OptionInput>>& option_exports = exports().options;

// The yield exports again (those that take a price), on the bonds where the bracketed
// search answers.
std::vector<Export<BondInput>> yield_exports() {
    std::vector<Export<BondInput>> out;
    for (const auto& e : bond_exports) {
        if (std::strcmp(talpiren::frame::find_function(e.name)->info.parameters[0], "kurs") == 0) {
            out.push_back(e);
        }
    }
    return out;
}
const std::vector<Export<BondInput>> bracketed_exports = yield_exports();

bool is_aibd(const char* name) { return std::strncmp(name, "AIBD", 4) == 0; }
bool is_implied(const char* name) {
    return std::strncmp(name, "IMPLVOLA", 8) == 0 || std::strncmp(name, "implvola", 8) == 0;
}

// ---- The bonds the bracketed search answers -------------------------------------------

// The candidates on which the false-position iteration gives up under the convention,
// so that the bracketed search answers them (the library's yield search, run once each).
std::vector<BondInput> bracketed_subset(const std::vector<BondInput>& candidates,
                                        talpiren::bonds::Convention convention) {
    std::vector<BondInput> out;
    for (const auto& b : candidates) {
        talpiren::bonds::BondWork w{};
        const double kurs = convention == talpiren::bonds::Convention::aibd ? b.kurs_aibd : b.kurs_moos;
        talpiren::bonds::YIELD_ITERATION(w, convention, kurs, b.kupon, b.laufzeit, b.rueckzahlung);
        if (w.bracketed) {
            out.push_back(b);
        }
    }
    return out;
}

// The options of one class with the library's prices at their volatilities, and those of
// them (drawn further where needed) that have an implied volatility to find.
ClassSets class_sets(const OptionClass& kind) {
    ClassSets c{&kind, class_inputs(kind, set_size), {}};
    const auto price = [](OptionInput& o) {
        o.call_price = *CALLVALUE(o.spot, o.strike, o.expiry, o.rate, o.volatility, o.dividend,
                                  o.dividend_time);
        o.put_price = *PUTVALUE(o.spot, o.strike, o.expiry, o.rate, o.volatility, o.dividend,
                                o.dividend_time);
    };
    for (auto& o : c.options) {
        price(o);
    }
    for (std::size_t drawn = set_size; c.implied.size() < set_size; drawn *= 2) {
        c.implied.clear();
        for (auto o : class_inputs(kind, drawn)) {
            price(o);
            if (c.implied.size() < set_size && has_implied_volatility(o)) {
                c.implied.push_back(o);
            }
        }
    }
    return c;
}

Sets build_sets() {
    Sets s;
    s.bonds = bond_inputs(set_size);
    for (auto& b : s.bonds) {
        b.kurs_aibd = *AIBD_KURS(b.rendite, b.kupon, b.laufzeit, b.rueckzahlung);
        b.kurs_moos = *MOOS_KURS(b.rendite, b.kupon, b.laufzeit, b.rueckzahlung);
    }
    for (const auto& kind : option_classes) {
        s.classes.push_back(class_sets(kind));
    }
    s.options = s.classes.front().options;
    s.implied = s.classes.front().implied;
    const std::vector<BondInput> candidates = bracketed_candidates();
    s.aibd_bracketed = bracketed_subset(candidates, talpiren::bonds::Convention::aibd);
    s.moos_bracketed = bracketed_subset(candidates, talpiren::bonds::Convention::moos);
    return s;
}

Sets& mutable_sets() {
    static Sets s = build_sets();
    return s;
}

// ---- The benchmarks ------------------------------------------------------------------

template <typename Input>
void export_benchmark(benchmark::State& state, const std::vector<Input>* inputs,
                      double (*call)(const Input&), std::size_t* position) {
    const std::size_t n = inputs->size();
    const Input* data = inputs->data();
    // The allocations of one pass over every input, counted apart from the timing
    // machinery.
    const std::uint64_t before = allocations();
    for (std::size_t k = 0; k < n; ++k) {
        benchmark::DoNotOptimize(call(data[k]));
    }
    const std::uint64_t allocated = allocations() - before;
    std::size_t& i = *position;
    for (auto _ : state) {
        benchmark::DoNotOptimize(call(data[i]));
        if (++i == n) {
            i = 0;
        }
    }
    state.counters["inputs"] = static_cast<double>(n);
    state.counters["allocs_per_call"] = static_cast<double>(allocated) / static_cast<double>(n);
}

// A block of inputs [start, end) through one contender.
using BlockCall = std::function<void(std::size_t start, std::size_t end)>;

BlockCall each(IndexedCall call) {
    return [call = std::move(call)](std::size_t start, std::size_t end) {
        for (std::size_t i = start; i < end; ++i) {
            benchmark::DoNotOptimize(call(i));
        }
    };
}

// The processor time this thread has used: unlike the wall clock it does not run while
// the shared machine gives the processor to someone else.
double thread_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// What one reading of that clock adds to the interval it closes (a system call, some
// hundreds of nanoseconds on a virtual machine, as much as a block of bond prices takes):
// the median of back-to-back readings, taken off every block timed.
double clock_cost() {
    static const double cost = [] {
        std::vector<double> gaps;
        for (int i = 0; i < 1001; ++i) {
            const double t0 = thread_ns();
            gaps.push_back(thread_ns() - t0);
        }
        std::nth_element(gaps.begin(), gaps.begin() + 500, gaps.end());
        return gaps[500];
    }();
    return cost;
}

// The library and another contender (QuantLib's equivalent, or the plain bisection)
// timed side by side: each iteration takes the same block of inputs through both, in
// turn first, clocking each block on the thread's processor time (less the clock's own
// cost), so that the load of the shared machine weighs on both alike. speedup is the
// other's time over the library's.
void side_by_side_benchmark(benchmark::State& state, std::size_t n, const BlockCall* library,
                            const BlockCall* other, std::size_t block, std::size_t* position) {
    std::size_t& start = *position;
    double ours = 0.0, theirs = 0.0;
    std::int64_t calls = 0;
    bool library_first = true;
    for (auto _ : state) {
        const std::size_t end = std::min(start + block, n);
        for (int pass = 0; pass < 2; ++pass) {
            const bool library_pass = (pass == 0) == library_first;
            const double t0 = thread_ns();
            (library_pass ? *library : *other)(start, end);
            (library_pass ? ours : theirs) += thread_ns() - t0 - clock_cost();
        }
        calls += static_cast<std::int64_t>(end - start);
        library_first = !library_first;
        start = end == n ? 0 : end;
    }
    const double library_ns = ours / static_cast<double>(calls);
    const double other_ns = theirs / static_cast<double>(calls);
    state.counters["library_ns"] = library_ns;
    state.counters["other_ns"] = other_ns;
    state.counters["speedup"] = other_ns / library_ns;
}

// The rows of an option function as a host hands them to BATCH_CALL: seven parameters
// per row, the fifth the volatility or, for the implied volatilities, the option's price.
std::vector<double> option_rows(const char* name, const std::vector<OptionInput>& set) {
    std::vector<double> rows;
    for (const auto& o : set) {
        const double fifth = !is_implied(name)                          ? o.volatility
                             : std::strcmp(name, "IMPLVOLAPUT") == 0 ? o.put_price
                                                                     : o.call_price;
        rows.insert(rows.end(), {o.spot, o.strike, o.expiry, o.rate, fifth, o.dividend, o.dividend_time});
    }
    return rows;
}

void register_paired_quantlib() {
    Sets& s = mutable_sets();
    static std::deque<BlockCall> calls;
    static std::deque<std::vector<double>> tables;
    static std::deque<std::vector<double>> results;
    const auto pair = [](const std::string& name, BlockCall library, BlockCall other,
                         std::size_t n, std::size_t block) {
        calls.push_back(std::move(library));
        const BlockCall* ours = &calls.back();
        calls.push_back(std::move(other));
        benchmark::RegisterBenchmark(name.c_str(), side_by_side_benchmark, n, ours,
                                     &calls.back(), block, new_position());
    };
    const auto add = [&](const std::string& name, const std::string& set_name, std::size_t n,
                         IndexedCall library, std::size_t block) {
        IndexedCall quantlib = quantlib_equivalent(name.substr(0, name.find('/')), set_name);
        if (!quantlib || n == 0) {
            return;
        }
        pair("versus_quantlib/" + name, each(std::move(library)), each(std::move(quantlib)), n, block);
    };
    for (const auto& e : bond_exports) {
        const auto call = e.call;
        const BondInput* data = s.bonds.data();
        add(e.name, "bonds", s.bonds.size(), [call, data](std::size_t i) { return call(data[i]); }, 8);
    }
    for (const auto& e : bracketed_exports) {
        const auto call = e.call;
        const auto& set = is_aibd(e.name) ? s.aibd_bracketed : s.moos_bracketed;
        const BondInput* data = set.data();
        add(std::string(e.name) + "/bracketed", is_aibd(e.name) ? "aibd_bracketed" : "moos_bracketed",
            set.size(), [call, data](std::size_t i) { return call(data[i]); }, 4);
    }
    // The option functions per class of option: each single export against QuantLib's
    // equivalent, the values and sensitivities also as rows through BATCH_CALL, a block
    // at a time, the implied volatilities against both of QuantLib's searches.
    for (const auto& c : s.classes) {
        const std::string kind = c.kind->name;
        for (const auto& e : option_exports) {
            const auto call = e.call;
            const bool search = is_implied(e.name);
            const auto& set = search ? c.implied : c.options;
            const std::string set_name = (search ? "implied/" : "options/") + kind;
            const OptionInput* data = set.data();
            const std::string name = "class/" + kind + "/" + e.name;
            const BlockCall single = each([call, data](std::size_t i) { return call(data[i]); });
            if (search) {
                pair(name + "/Newton", single, each(quantlib_equivalent(e.name, set_name)),
                     set.size(), 64);
                pair(name + "/LiRS", single,
                     each(quantlib_equivalent(std::string(e.name) + "/LiRS", set_name)),
                     set.size(), 64);
                continue;
            }
            pair(name, single, each(quantlib_equivalent(e.name, set_name)), set.size(), 64);
            tables.push_back(option_rows(e.name, set));
            const double* rows = tables.back().data();
            results.emplace_back(set.size());
            double* out = results.back().data();
            const char* function = e.name;
            const BlockCall batch = [function, rows, out](std::size_t start, std::size_t end) {
                BATCH_CALL(function, end - start, 7, rows + 7 * start, out + start);
                benchmark::DoNotOptimize(out[start]);
            };
            pair("class_rows/" + kind + "/" + e.name, batch,
                 each(quantlib_equivalent(e.name, set_name)), set.size(), 64);
        }
    }
    // The implied volatilities against the plain bisection that prices every trial with
    // the whole kernel, whose answers they give bit for bit.
    for (const auto& e : option_exports) {
        if (!is_implied(e.name)) {
            continue;
        }
        const auto call = e.call;
        const OptionInput* data = s.implied.data();
        const bool put = std::strcmp(e.name, "IMPLVOLAPUT") == 0;
        pair(std::string("versus_plain_bisection/") + e.name,
             each([call, data](std::size_t i) { return call(data[i]); }),
             each([put, data](std::size_t i) {
                 const OptionInput& o = data[i];
                 return talpiren::testing::reference_bisection(
                     put ? options::OptionKind::put : options::OptionKind::call, o.spot, o.strike,
                     o.expiry, o.rate, put ? o.put_price : o.call_price, o.dividend, o.dividend_time);
             }),
             s.implied.size(), 64);
    }
}

// The reentrant functions, and the batch entry, on one and two threads: each thread
// cycles through the inputs from its own starting point. items_per_second is the
// throughput of all threads together.
template <typename Input>
void threaded_benchmark(benchmark::State& state, const std::vector<Input>* inputs,
                        double (*call)(const Input&)) {
    const std::size_t n = inputs->size();
    const Input* data = inputs->data();
    std::size_t i = (static_cast<std::size_t>(state.thread_index()) * n) / 2;
    std::uint64_t allocated = 0;
    if (state.threads() == 1) {
        const std::uint64_t before = allocations();
        for (std::size_t k = 0; k < n; ++k) {
            benchmark::DoNotOptimize(call(data[k]));
        }
        allocated = allocations() - before;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(call(data[i]));
        if (++i == n) {
            i = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.threads() == 1) {
        state.counters["allocs_per_call"] = static_cast<double>(allocated) / static_cast<double>(n);
    }
}

struct ReentrantBond {
    const char* name;
    double (*call)(const BondInput&);
};
const ReentrantBond reentrant_bonds[] = {
    {"aibd_kurs", [](const BondInput& b) { return talpiren::aibd_kurs(b.rendite, b.kupon, b.laufzeit, b.rueckzahlung); }},
    {"aibd_rendite", [](const BondInput& b) { return talpiren::aibd_rendite(b.kurs_aibd, b.kupon, b.laufzeit, b.rueckzahlung); }},
    {"duration", [](const BondInput& b) { return talpiren::duration(b.kupon, b.rendite, b.laufzeit, b.rueckzahlung); }},
};
struct ReentrantOption {
    const char* name;
    double (*call)(const OptionInput&);
};
const ReentrantOption reentrant_options[] = {
    {"callvalue", [](const OptionInput& o) { return talpiren::callvalue(o.spot, o.strike, o.expiry, o.rate, o.volatility, o.dividend, o.dividend_time); }},
    {"gamma", [](const OptionInput& o) { return talpiren::gamma(o.spot, o.strike, o.expiry, o.rate, o.volatility, o.dividend, o.dividend_time); }},
    {"implvolacall", [](const OptionInput& o) { return talpiren::implvolacall(o.spot, o.strike, o.expiry, o.rate, o.call_price, o.dividend, o.dividend_time); }},
};

#ifdef TALPIREN_BATCH_OK
// The batch entry: rows of one function in one call. Each iteration hands it a block of
// 256 rows (the arguments laid out row by row beforehand) and counts 256 calls.
constexpr std::size_t batch_rows = 256;

struct BatchTable {
    const char* name;
    std::size_t columns;
    std::vector<double> args;
    std::size_t rows;
};

std::vector<BatchTable> batch_tables() {
    const Sets& s = mutable_sets();
    std::vector<BatchTable> out;
    BatchTable kurs{"AIBD_KURS", 4, {}, s.bonds.size()};
    BatchTable rendite{"AIBD_RENDITE", 4, {}, s.bonds.size()};
    for (const auto& b : s.bonds) {
        kurs.args.insert(kurs.args.end(), {b.rendite, b.kupon, b.laufzeit, b.rueckzahlung});
        rendite.args.insert(rendite.args.end(), {b.kurs_aibd, b.kupon, b.laufzeit, b.rueckzahlung});
    }
    BatchTable value{"CALLVALUE", 7, {}, s.options.size()};
    BatchTable implied{"IMPLVOLACALL", 7, {}, s.implied.size()};
    for (const auto& o : s.options) {
        value.args.insert(value.args.end(), {o.spot, o.strike, o.expiry, o.rate, o.volatility, o.dividend, o.dividend_time});
    }
    for (const auto& o : s.implied) {
        implied.args.insert(implied.args.end(), {o.spot, o.strike, o.expiry, o.rate, o.call_price, o.dividend, o.dividend_time});
    }
    out.push_back(std::move(kurs));
    out.push_back(std::move(rendite));
    out.push_back(std::move(value));
    out.push_back(std::move(implied));
    return out;
}

void batch_benchmark(benchmark::State& state, const BatchTable* t) {
    std::vector<double> results(batch_rows);
    const std::size_t blocks = t->rows / batch_rows;
    std::size_t block = (static_cast<std::size_t>(state.thread_index()) * blocks) / 2;
    // The allocations of one block, counted apart from the timing machinery (with one
    // thread, so that the other's cannot mix in).
    std::uint64_t allocated = 0;
    if (state.threads() == 1) {
        const std::uint64_t before = allocations();
        BATCH_CALL(t->name, batch_rows, t->columns, t->args.data(), results.data());
        allocated = allocations() - before;
    }
    for (auto _ : state) {
        const double* args = t->args.data() + block * batch_rows * t->columns;
        if (BATCH_CALL(t->name, batch_rows, t->columns, args, results.data()) != TALPIREN_BATCH_OK) {
            state.SkipWithError("BATCH_CALL refused the block");
            break;
        }
        benchmark::DoNotOptimize(results.data());
        if (++block == blocks) {
            block = 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(batch_rows));
    if (state.threads() == 1) {
        state.counters["allocs_per_row"] = static_cast<double>(allocated) / batch_rows;
    }
}
#endif

// What bounds a chain of dependent calls: the latency of the library's own exp and ln
// and of a division, each waiting for the one before.
void exp_latency(benchmark::State& state) {
    double x = 0.3;
    for (auto _ : state) {
        x = talpiren::numeric::exp_correctly_rounded(x * 1e-3 - 0.2997);
    }
    benchmark::DoNotOptimize(x);
}
void log_latency(benchmark::State& state) {
    double x = 1.3;
    for (auto _ : state) {
        x = talpiren::numeric::log_correctly_rounded(x) + 1.04;
    }
    benchmark::DoNotOptimize(x);
}
void division_latency(benchmark::State& state) {
    double x = 1.3;
    for (auto _ : state) {
        x = 1.3 / x;
    }
    benchmark::DoNotOptimize(x);
}

void register_library_benchmarks() {
    benchmark::RegisterBenchmark("latency/exp", exp_latency);
    benchmark::RegisterBenchmark("latency/log", log_latency);
    benchmark::RegisterBenchmark("latency/division", division_latency);
    Sets& s = mutable_sets();
    for (const auto& e : bond_exports) {
        benchmark::RegisterBenchmark((std::string("talpiren/") + e.name).c_str(),
                                     export_benchmark<BondInput>, &s.bonds, e.call, new_position());
    }
    for (const auto& e : bracketed_exports) {
        const auto* set = is_aibd(e.name) ? &s.aibd_bracketed : &s.moos_bracketed;
        if (!set->empty()) {
            benchmark::RegisterBenchmark((std::string("talpiren/") + e.name + "/bracketed").c_str(),
                                         export_benchmark<BondInput>, set, e.call, new_position());
        }
    }
    for (const auto& e : option_exports) {
        benchmark::RegisterBenchmark((std::string("talpiren/") + e.name).c_str(),
                                     export_benchmark<OptionInput>,
                                     is_implied(e.name) ? &s.implied : &s.options, e.call,
                                     new_position());
    }
    for (const auto& r : reentrant_bonds) {
        benchmark::RegisterBenchmark((std::string("reentrant/") + r.name).c_str(),
                                     threaded_benchmark<BondInput>, &s.bonds, r.call)
            ->Threads(1)->Threads(2)->UseRealTime();
    }
    for (const auto& r : reentrant_options) {
        benchmark::RegisterBenchmark((std::string("reentrant/") + r.name).c_str(),
                                     threaded_benchmark<OptionInput>,
                                     is_implied(r.name) ? &s.implied : &s.options, r.call)
            ->Threads(1)->Threads(2)->UseRealTime();
    }
#ifdef TALPIREN_BATCH_OK
    static const std::vector<BatchTable> tables = batch_tables();
    for (const auto& t : tables) {
        benchmark::RegisterBenchmark((std::string("batch/") + t.name).c_str(), batch_benchmark, &t)
            ->Threads(1)->Threads(2)->UseRealTime();
    }
#endif
}

}  // namespace

const Sets& sets() { return mutable_sets(); }

std::size_t* new_position() {
    static std::deque<std::size_t> positions;
    positions.push_back(0);
    return &positions.back();
}

}  // namespace talpiren::bench

int main(int argc, char** argv) {
    namespace tb = talpiren::bench;
    SET_WARNING_HANDLER(tb::quiet);
    tb::register_library_benchmarks();
    tb::register_quantlib_benchmarks();
    tb::register_paired_quantlib();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
