// Benchmarks of the library: every export per call over varied inputs, its floor (the
// mathematical library calls it makes, timed as independent calls on the same
// arguments), the reentrant functions and the batch entry on one and two threads, and
// the heap allocations per call. QuantLib's equivalents are registered from
// quantlib_bench.cpp, so that one run of this program gives every ratio.
//
// Run it from the build tree (bin/talpiren_bench); the recording of the floors needs the
// recorder library beside it. See BENCHMARKS.md.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <map>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "functions.hpp"
#include "recorded_call.hpp"
#include "support/reference_bisection.hpp"
#include "talpiren.h"
#include "talpiren.hpp"

extern char** environ;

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

Sets build_sets() {
    Sets s;
    s.bonds = bond_inputs(set_size);
    s.options = option_inputs(set_size);
    for (auto& b : s.bonds) {
        b.kurs_aibd = *AIBD_KURS(b.rendite, b.kupon, b.laufzeit, b.rueckzahlung);
        b.kurs_moos = *MOOS_KURS(b.rendite, b.kupon, b.laufzeit, b.rueckzahlung);
    }
    for (auto& o : s.options) {
        o.call_price = *CALLVALUE(o.spot, o.strike, o.expiry, o.rate, o.volatility, o.dividend,
                                  o.dividend_time);
        o.put_price = *PUTVALUE(o.spot, o.strike, o.expiry, o.rate, o.volatility, o.dividend,
                                o.dividend_time);
        if (has_implied_volatility(o) && s.implied.size() < set_size) {
            s.implied.push_back(o);
        }
    }
    // Top the implied-volatility set up from further draws.
    for (std::uint64_t seed = 1; s.implied.size() < set_size; ++seed) {
        for (auto o : option_inputs(512, 20261217 + seed)) {
            o.call_price = *CALLVALUE(o.spot, o.strike, o.expiry, o.rate, o.volatility,
                                      o.dividend, o.dividend_time);
            o.put_price = *PUTVALUE(o.spot, o.strike, o.expiry, o.rate, o.volatility, o.dividend,
                                    o.dividend_time);
            if (has_implied_volatility(o) && s.implied.size() < set_size) {
                s.implied.push_back(o);
            }
        }
    }
    return s;
}

Sets& mutable_sets() {
    static Sets s = build_sets();
    return s;
}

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

// ---- Recording the floors ------------------------------------------------------------
//
// A separate run of this program with the recorder preloaded calls every export once on
// each of its inputs and writes, per call, the exp, log, expm1 and log1p calls it made
// with their arguments to a pipe. Square roots compile to an instruction, not a call, so
// they cannot be recorded; the option kernel takes one of the normalized expiry per run,
// and each run is recognised by its one exponential for the discounted strike.

using StartRecording = void (*)();
using StopRecording = std::size_t (*)(const RecordedCall**);

struct RecordHeader {
    char name[40];
    std::uint32_t index;
    std::uint32_t count;
};

template <typename Input>
void record_set(std::FILE* out, const std::string& name, const std::vector<Input>& inputs,
                double (*call)(const Input&), StartRecording start, StopRecording stop) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        start();
        benchmark::DoNotOptimize(call(inputs[i]));
        const RecordedCall* calls = nullptr;
        const std::size_t n = stop(&calls);
        RecordHeader h{};
        std::snprintf(h.name, sizeof h.name, "%s", name.c_str());
        h.index = static_cast<std::uint32_t>(i);
        h.count = static_cast<std::uint32_t>(n);
        std::fwrite(&h, sizeof h, 1, out);
        std::fwrite(calls, sizeof(RecordedCall), n, out);
    }
}

int record_calls() {
    auto start = reinterpret_cast<StartRecording>(dlsym(RTLD_DEFAULT, "talpiren_bench_start_recording"));
    auto stop = reinterpret_cast<StopRecording>(dlsym(RTLD_DEFAULT, "talpiren_bench_stop_recording"));
    if (start == nullptr || stop == nullptr) {
        std::fprintf(stderr, "talpiren_bench: the call recorder is not loaded\n");
        return 1;
    }
    const Sets& s = mutable_sets();
    const std::vector<BondInput> candidates = bracketed_candidates();
    for (const auto& e : bond_exports) {
        record_set(stdout, e.name, s.bonds, e.call, start, stop);
    }
    for (const auto& e : bracketed_exports) {
        record_set(stdout, std::string(e.name) + "/candidates", candidates, e.call, start, stop);
    }
    for (const auto& e : option_exports) {
        record_set(stdout, e.name, is_implied(e.name) ? s.implied : s.options, e.call, start, stop);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The recorded calls of one export, per input, split by function so that the floor
// runs each kind in a tight loop.
struct Floor {
    std::vector<double> exps, logs, expm1s, log1ps, sqrts;
    std::vector<std::uint32_t> exp_end, log_end, expm1_end, log1p_end, sqrt_end;  // per input
    void add(const std::vector<RecordedCall>& calls, double sqrt_argument, int sqrt_count) {
        for (const auto& c : calls) {
            switch (c.function) {
                case MathFunction::exp: exps.push_back(c.argument); break;
                case MathFunction::log: logs.push_back(c.argument); break;
                case MathFunction::expm1: expm1s.push_back(c.argument); break;
                case MathFunction::log1p: log1ps.push_back(c.argument); break;
                case MathFunction::sqrt: sqrts.push_back(c.argument); break;
            }
        }
        for (int k = 0; k < sqrt_count; ++k) {
            sqrts.push_back(sqrt_argument);
        }
        exp_end.push_back(static_cast<std::uint32_t>(exps.size()));
        log_end.push_back(static_cast<std::uint32_t>(logs.size()));
        expm1_end.push_back(static_cast<std::uint32_t>(expm1s.size()));
        log1p_end.push_back(static_cast<std::uint32_t>(log1ps.size()));
        sqrt_end.push_back(static_cast<std::uint32_t>(sqrts.size()));
    }
    std::size_t inputs() const { return exp_end.size(); }
    double calls_per_input() const {
        return static_cast<double>(exps.size() + logs.size() + expm1s.size() + log1ps.size() +
                                   sqrts.size()) / static_cast<double>(inputs());
    }
};

using Recording = std::map<std::string, std::vector<std::vector<RecordedCall>>>;

bool read_recording(Recording& out) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return false;
    }
    self[n] = '\0';
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('/'));
    const std::string recorder = dir + "/libtalpiren_bench_recorder.so";
    if (access(recorder.c_str(), R_OK) != 0) {
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) {
            env_strings.emplace_back(*e);
        }
    }
    env_strings.push_back("LD_PRELOAD=" + recorder);
    std::vector<char*> env;
    for (auto& s : env_strings) {
        env.push_back(s.data());
    }
    env.push_back(nullptr);
    std::string flag = "--record-calls";
    char* args[] = {self, flag.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, args, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    std::FILE* in = fdopen(fds[0], "rb");
    RecordHeader h{};
    bool ok = true;
    while (std::fread(&h, sizeof h, 1, in) == 1) {
        std::vector<RecordedCall> calls(h.count);
        if (h.count > 0 && std::fread(calls.data(), sizeof(RecordedCall), h.count, in) != h.count) {
            ok = false;
            break;
        }
        auto& lists = out[h.name];
        if (lists.size() <= h.index) {
            lists.resize(h.index + 1);
        }
        lists[h.index] = std::move(calls);
    }
    std::fclose(in);
    int status = 0;
    waitpid(child, &status, 0);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool uses(const std::vector<RecordedCall>& calls, MathFunction f) {
    for (const auto& c : calls) {
        if (c.function == f) {
            return true;
        }
    }
    return false;
}

// The normalized expiry and the argument of the discounted strike's exponential, as the
// option kernel forms them.
void kernel_keys(const OptionInput& o, double& years, double& strike_exponent) {
    years = o.expiry >= 1.0 ? o.expiry / 365.0 : o.expiry;
    const double rate = o.rate > 1.0 ? o.rate / 100.0 : o.rate;
    strike_exponent = -years * std::log(1.0 + rate);
}

std::map<std::string, Floor> floors;

void build_floors(const Recording& rec) {
    Sets& s = mutable_sets();
    for (const auto& e : bond_exports) {
        Floor f;
        for (const auto& calls : rec.at(e.name)) {
            f.add(calls, 0.0, 0);
        }
        floors[e.name] = std::move(f);
    }
    const std::vector<BondInput> candidates = bracketed_candidates();
    // A search fell back where it made the bracketed search's expm1 calls (its probes).
    const auto& aibd = rec.at("AIBD_RENDITE/candidates");
    const auto& moos = rec.at("MOOS_RENDITE/candidates");
    std::vector<std::size_t> aibd_index, moos_index;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (uses(aibd[i], MathFunction::expm1)) {
            aibd_index.push_back(i);
            s.aibd_bracketed.push_back(candidates[i]);
        }
        if (uses(moos[i], MathFunction::expm1)) {
            moos_index.push_back(i);
            s.moos_bracketed.push_back(candidates[i]);
        }
    }
    for (const auto& e : bracketed_exports) {
        Floor f;
        const auto& lists = rec.at(std::string(e.name) + "/candidates");
        for (std::size_t i : is_aibd(e.name) ? aibd_index : moos_index) {
            f.add(lists[i], 0.0, 0);
        }
        floors[std::string(e.name) + "/bracketed"] = std::move(f);
    }
    for (const auto& e : option_exports) {
        Floor f;
        const auto& lists = rec.at(e.name);
        const auto& inputs = is_implied(e.name) ? s.implied : s.options;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            double years, key;
            kernel_keys(inputs[i], years, key);
            int kernel_runs = 0;
            for (const auto& c : lists[i]) {
                if (c.function == MathFunction::exp && c.argument == key) {
                    ++kernel_runs;
                }
            }
            f.add(lists[i], years, kernel_runs);
        }
        floors[e.name] = std::move(f);
    }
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

// The recorded calls of input i, each made on its own argument. The results are added
// up and the sum handed out once per input: the calls stay independent of each other
// (only the cheap additions form a chain), and nothing forces the loop to reload its
// state between them.
inline double floor_calls(const Floor& f, std::size_t i) {
    const std::uint32_t e0 = i == 0 ? 0 : f.exp_end[i - 1];
    const std::uint32_t l0 = i == 0 ? 0 : f.log_end[i - 1];
    const std::uint32_t m0 = i == 0 ? 0 : f.expm1_end[i - 1];
    const std::uint32_t p0 = i == 0 ? 0 : f.log1p_end[i - 1];
    const std::uint32_t s0 = i == 0 ? 0 : f.sqrt_end[i - 1];
    double sum = 0.0;
    for (std::uint32_t k = e0; k < f.exp_end[i]; ++k) {
        sum += std::exp(f.exps[k]);
    }
    for (std::uint32_t k = l0; k < f.log_end[i]; ++k) {
        sum += std::log(f.logs[k]);
    }
    for (std::uint32_t k = m0; k < f.expm1_end[i]; ++k) {
        sum += std::expm1(f.expm1s[k]);
    }
    for (std::uint32_t k = p0; k < f.log1p_end[i]; ++k) {
        sum += std::log1p(f.log1ps[k]);
    }
    for (std::uint32_t k = s0; k < f.sqrt_end[i]; ++k) {
        sum += std::sqrt(f.sqrts[k]);
    }
    return sum;
}

// The export and its floor timed side by side: each iteration takes a block of inputs
// through the export and through its floor (in turn first), clocking each block, so that
// whatever else the shared machine is doing at that moment weighs on both alike. The
// ratio of the two sums is the export's time per call over its floor's.
template <typename Input>
void paired_benchmark(benchmark::State& state, const std::vector<Input>* inputs,
                      double (*call)(const Input&), const Floor* f, std::size_t* position) {
    using clock = std::chrono::steady_clock;
    constexpr std::size_t block = 128;
    const std::size_t n = std::min(inputs->size(), f->inputs());
    const Input* data = inputs->data();
    std::size_t& start = *position;
    clock::duration library{}, floor{};
    std::int64_t calls = 0;
    bool library_first = true;
    for (auto _ : state) {
        const std::size_t end = std::min(start + block, n);
        for (int pass = 0; pass < 2; ++pass) {
            const bool library_pass = (pass == 0) == library_first;
            const clock::time_point t0 = clock::now();
            if (library_pass) {
                for (std::size_t i = start; i < end; ++i) {
                    benchmark::DoNotOptimize(call(data[i]));
                }
            } else {
                for (std::size_t i = start; i < end; ++i) {
                    benchmark::DoNotOptimize(floor_calls(*f, i));
                }
            }
            (library_pass ? library : floor) += clock::now() - t0;
        }
        calls += static_cast<std::int64_t>(end - start);
        library_first = !library_first;
        start = end == n ? 0 : end;
    }
    const double library_ns = std::chrono::duration<double, std::nano>(library).count() / calls;
    const double floor_ns = std::chrono::duration<double, std::nano>(floor).count() / calls;
    state.counters["library_ns"] = library_ns;
    state.counters["floor_ns"] = floor_ns;
    state.counters["ratio"] = library_ns / floor_ns;
    state.counters["calls_per_call"] = f->calls_per_input();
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
    for (const auto& e : option_exports) {
        const auto call = e.call;
        const auto& set = is_implied(e.name) ? s.implied : s.options;
        const std::string set_name = is_implied(e.name) ? "implied" : "options";
        const OptionInput* data = set.data();
        add(e.name, set_name, set.size(), [call, data](std::size_t i) { return call(data[i]); }, 64);
        // The implied volatilities against QuantLib's other search too, LiRS.
        if (is_implied(e.name)) {
            pair("versus_quantlib/" + std::string(e.name) + "/LiRS",
                 each([call, data](std::size_t i) { return call(data[i]); }),
                 each(quantlib_equivalent(std::string(e.name) + "/LiRS", set_name)), set.size(), 64);
        }
        // The same rows through BATCH_CALL, a block at a time, against each of QuantLib's.
        tables.push_back(option_rows(e.name, set));
        const double* rows = tables.back().data();
        results.emplace_back(set.size());
        double* out = results.back().data();
        const char* name = e.name;
        const BlockCall batch = [name, rows, out](std::size_t start, std::size_t end) {
            BATCH_CALL(name, end - start, 7, rows + 7 * start, out + start);
            benchmark::DoNotOptimize(out[start]);
        };
        pair("rows_versus_quantlib/" + std::string(e.name), batch,
             each(quantlib_equivalent(e.name, set_name)), set.size(), 64);
        if (is_implied(e.name)) {
            pair("rows_versus_quantlib/" + std::string(e.name) + "/LiRS", batch,
                 each(quantlib_equivalent(std::string(e.name) + "/LiRS", set_name)), set.size(), 64);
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

// What bounds a chain of dependent calls: the latency of exp, of log and of a division,
// each waiting for the one before (the floors time the throughput of independent calls).
void exp_latency(benchmark::State& state) {
    double x = 0.3;
    for (auto _ : state) {
        x = std::exp(x * 1e-3 - 0.2997);
    }
    benchmark::DoNotOptimize(x);
}
void log_latency(benchmark::State& state) {
    double x = 1.3;
    for (auto _ : state) {
        x = std::log(x) + 1.04;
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
    const auto floor_of = [](const std::string& name) -> const Floor* {
        const auto found = floors.find(name);
        return found == floors.end() || found->second.calls_per_input() == 0.0 ? nullptr : &found->second;
    };
    for (const auto& e : bond_exports) {
        if (const Floor* f = floor_of(e.name)) {
            benchmark::RegisterBenchmark((std::string("paired/") + e.name).c_str(),
                                         paired_benchmark<BondInput>, &s.bonds, e.call, f, new_position());
        }
    }
    for (const auto& e : bracketed_exports) {
        const auto* set = is_aibd(e.name) ? &s.aibd_bracketed : &s.moos_bracketed;
        if (const Floor* f = floor_of(std::string(e.name) + "/bracketed")) {
            benchmark::RegisterBenchmark((std::string("paired/") + e.name + "/bracketed").c_str(),
                                         paired_benchmark<BondInput>, set, e.call, f, new_position());
        }
    }
    for (const auto& e : option_exports) {
        if (const Floor* f = floor_of(e.name)) {
            benchmark::RegisterBenchmark((std::string("paired/") + e.name).c_str(),
                                         paired_benchmark<OptionInput>,
                                         is_implied(e.name) ? &s.implied : &s.options, e.call, f,
                                         new_position());
        }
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
    if (argc == 2 && std::strcmp(argv[1], "--record-calls") == 0) {
        return tb::record_calls();
    }
    tb::Recording recording;
    if (tb::read_recording(recording)) {
        tb::build_floors(recording);
    } else {
        std::fprintf(stderr, "talpiren_bench: could not record the library calls; no floors\n");
    }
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
