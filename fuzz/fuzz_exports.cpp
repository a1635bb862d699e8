// libFuzzer target: every exported function with arbitrary bit patterns as its doubles.
//
// For each call decoded from the input (see fuzz_functions.hpp) it checks what the
// library promises a host for any input:
//   - the export returns the address of the one result cell, the same on every call;
//   - the reentrant C++ twin answers the cell's value bit for bit (two NaNs count as
//     equal) and raises the same warnings in the same order, although the export runs
//     on the library-wide work record that earlier calls of this input have dirtied: no
//     answer may depend on state left behind by another call;
//   - the reentrant twin leaves the result cell alone;
//   - every warning reaches the installed handler with the caption "Achtung" and a
//     two-line text, and never blocks (the handler here only counts);
//   - WEP answers 1 and leaves the cell alone;
//   - BATCH_CALL, whole or spoiled (unknown or missing name, wrong column count, missing
//     arrays, more rows than memory can hold), answers the status its contract gives,
//     each row as the reentrant twin, writes nothing it must not and leaves the cell;
//   - the four-lane exp and ln answer every lane as the scalar functions do, on the
//     call's first four doubles;
//   - the implied volatilities, whose search screens most trials with a cheaper form of
//     the model, answer bit for bit as the plain bisection that prices every trial with
//     the exact kernel;
//   - with AddressSanitizer, no call allocates: its allocator reports every malloc and
//     free to a hook, and none may come while the library runs;
//   - with TALPIREN_FUZZ_TIMING (an optimized build without sanitizers), no call takes
//     longer than a millisecond. A wall-clock reading above the limit is re-timed on
//     the thread's CPU clock, which does not run while the thread is preempted, so only
//     a call that really computes that long is reported.
// Crashes, hangs and undefined behaviour are the sanitizers' and libFuzzer's to report.
// A broken promise prints the call and aborts, which libFuzzer records as a finding.
#include <time.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_functions.hpp"
#include "numeric/elementary.hpp"
#include "support/reference_bisection.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define TALPIREN_FUZZ_COUNT_ALLOCATIONS 1
#endif
#endif

namespace {

using talpiren::fuzz::Call;
using talpiren::fuzz::Function;

// The warnings of one call, as the handler saw them.
struct WarningLog {
    static constexpr int capacity = 8;
    const char* texts[capacity];
    int count;
};

WarningLog warning_log{};

void TALPIREN_CALL count_warning(const char* text, const char* caption) {
    if (caption == nullptr || std::strcmp(caption, "Achtung") != 0 || text == nullptr ||
        std::strchr(text, '\r') == nullptr) {
        std::fprintf(stderr, "fuzz: malformed warning (caption %s)\n",
                     caption == nullptr ? "NULL" : caption);
        std::abort();
    }
    if (warning_log.count < WarningLog::capacity) {
        warning_log.texts[warning_log.count] = text;
    }
    ++warning_log.count;
}

bool same_warnings(const WarningLog& a, const WarningLog& b) {
    if (a.count != b.count) {
        return false;
    }
    for (int i = 0; i < a.count && i < WarningLog::capacity; ++i) {
        if (std::strcmp(a.texts[i], b.texts[i]) != 0) {
            return false;
        }
    }
    return true;
}

bool same_answer(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) {
        return true;
    }
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double from_bits(std::uint64_t bits) {
    double x = 0.0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::uint64_t bits_of(double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

double* result_cell = nullptr;

// Allocations and releases made by anyone in the process; the harness itself makes
// none while a library call runs.
std::uint64_t heap_events = 0;

#ifdef TALPIREN_FUZZ_COUNT_ALLOCATIONS
void on_malloc(const volatile void*, std::size_t) { ++heap_events; }
void on_free(const volatile void*) { ++heap_events; }
#endif

// Calls made per function, printed when the run ends.
std::uint64_t calls_made[talpiren::fuzz::function_count] = {};

void print_calls() {
    std::fprintf(stderr, "fuzz: calls:");
    for (std::size_t i = 0; i < talpiren::fuzz::function_count; ++i) {
        std::fprintf(stderr, " %s=%" PRIu64, talpiren::fuzz::functions[i].name, calls_made[i]);
    }
    std::fprintf(stderr, "\n");
}

[[noreturn]] void finding(const Call& call, const char* what) {
    std::size_t count = call.function->arity;
    std::fprintf(stderr, "fuzz: %s: %s(", what, call.function->name);
    if (call.batched != nullptr) {
        count = call.rows * call.batched->arity;
        std::fprintf(stderr, "%s, %zu rows, spoiled %d; ", call.batched->name, call.rows,
                     static_cast<int>(call.spoil));
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::fprintf(stderr, "%s%.17g [0x%016" PRIx64 "]", i == 0 ? "" : ", ", call.args[i],
                     bits_of(call.args[i]));
    }
    std::fprintf(stderr, ")\n");
    std::abort();
}

#ifdef TALPIREN_FUZZ_TIMING
// One millisecond. TALPIREN_FUZZ_LIMIT_NS in the environment sets another limit, so that
// a run with a limit of 0 can show that the timing check reports.
std::int64_t limit_ns = 1000000;

std::int64_t now_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Runs f, timed on the monotonic clock. Above the limit it is re-timed on the thread's
// CPU clock, which stands still while the thread is preempted, three times; only if even
// the fastest of them is over the limit is the call reported. (A single re-timing is not
// enough on a busy machine: an interrupt served while the call runs is charged to the
// thread, and a virtual machine's CPU clock runs on while the host preempts it. A call
// that really computes that long is slow every time.)
template <typename F>
void within_limit(const Call& call, const char* what, std::int64_t calculations, F&& f) {
    const std::int64_t limit = limit_ns * (calculations > 1 ? calculations : 1);
    const std::int64_t start = now_ns(CLOCK_MONOTONIC);
    f();
    if (now_ns(CLOCK_MONOTONIC) - start <= limit) {
        return;
    }
    std::int64_t fastest = INT64_MAX;
    for (int retry = 0; retry < 3 && fastest > limit; ++retry) {
        const std::int64_t cpu_start = now_ns(CLOCK_THREAD_CPUTIME_ID);
        f();
        const std::int64_t cpu = now_ns(CLOCK_THREAD_CPUTIME_ID) - cpu_start;
        fastest = cpu < fastest ? cpu : fastest;
    }
    if (fastest > limit) {
        std::fprintf(stderr, "fuzz: %s took at least %.3f ms of CPU time in three runs\n", what,
                     static_cast<double>(fastest) / 1e6);
        finding(call, "slow call");
    }
}
#else
template <typename F>
void within_limit(const Call&, const char*, std::int64_t, F&& f) {
    f();
}
#endif

// One call into the library, making the given number of calculations: timed where
// timing is on (a millisecond for each), and it must not allocate.
template <typename F>
void library_call(const Call& call, const char* what, F&& f, std::int64_t calculations = 1) {
    const std::uint64_t before = heap_events;
    within_limit(call, what, calculations, f);
    if (heap_events != before) {
        std::fprintf(stderr, "fuzz: %s allocated or released memory\n", what);
        finding(call, "allocation");
    }
}

// The plain bisection behind IMPLVOLACALL and IMPLVOLAPUT, every trial priced by the
// whole kernel (from the library's internal routines, linked in separately); false for
// the other functions.
bool plain_bisection(const Function& fn, const double* a, double& answer) {
    namespace options = talpiren::options;
    options::OptionKind kind = options::OptionKind::call;
    if (std::strcmp(fn.name, "IMPLVOLAPUT") == 0) {
        kind = options::OptionKind::put;
    } else if (std::strcmp(fn.name, "IMPLVOLACALL") != 0) {
        return false;
    }
    answer = talpiren::testing::reference_bisection(kind, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    return true;
}

// BATCH_CALL: the status its contract gives for the call as spoiled; with OK, every row
// bit for bit as the reentrant twin answers it, with the same warnings in row order, and
// nothing written past the rows; otherwise nothing written at all. The result cell is
// never touched.
void check_batch(const Call& call) {
    using talpiren::fuzz::BatchSpoil;
    const Function& fn = *call.batched;
    const BatchSpoil spoil = call.spoil;
    const std::size_t columns =
        spoil == talpiren::fuzz::batch_wrong_columns ? fn.arity + 1 : fn.arity;
    const std::size_t rows = spoil == talpiren::fuzz::batch_too_many_rows
                                 ? SIZE_MAX / sizeof(double) / columns + 1
                                 : call.rows;
    char shortened[32] = {};
    std::strncpy(shortened, fn.name, sizeof shortened - 1);
    shortened[std::strlen(shortened) - 1] = 0;
    const char* name = spoil == talpiren::fuzz::batch_null_name      ? nullptr
                       : spoil == talpiren::fuzz::batch_unknown_name ? shortened
                                                                     : fn.name;

    int expected_status = TALPIREN_BATCH_OK;
    if (spoil == talpiren::fuzz::batch_null_name) {
        expected_status = TALPIREN_BATCH_NULL_POINTER;
    } else if (spoil == talpiren::fuzz::batch_unknown_name) {
        expected_status = TALPIREN_BATCH_UNKNOWN_NAME;
    } else if (spoil == talpiren::fuzz::batch_wrong_columns ||
               spoil == talpiren::fuzz::batch_too_many_rows) {
        expected_status = TALPIREN_BATCH_WRONG_COUNT;
    } else if (rows > 0 && (spoil == talpiren::fuzz::batch_null_args ||
                            spoil == talpiren::fuzz::batch_null_results)) {
        expected_status = TALPIREN_BATCH_NULL_POINTER;
    } else if (rows > 0 && spoil == talpiren::fuzz::batch_overlap) {
        expected_status = TALPIREN_BATCH_OVERLAP;
    }

    double expected[talpiren::fuzz::max_batch_rows] = {};
    WarningLog expected_warnings{};
    if (expected_status == TALPIREN_BATCH_OK) {
        for (std::size_t r = 0; r < rows; ++r) {
            warning_log = WarningLog{};
            expected[r] = fn.call_reentrant(call.args + r * fn.arity);
            for (int i = 0; i < warning_log.count; ++i) {
                if (expected_warnings.count < WarningLog::capacity && i < WarningLog::capacity) {
                    expected_warnings.texts[expected_warnings.count] = warning_log.texts[i];
                }
                ++expected_warnings.count;
            }
        }
    }

    // A signalling-NaN pattern no calculation produces marks the places not to be written.
    const double unwritten = from_bits(0x7FF4000000BADBADu);
    double results[talpiren::fuzz::max_batch_rows + 1];
    for (double& r : results) {
        r = unwritten;
    }
    // For the overlap, a copy of the arguments with results one double into it, which
    // must stay as it was.
    double shared[talpiren::fuzz::max_args + 1];
    std::memcpy(shared, call.args, sizeof call.args);
    shared[talpiren::fuzz::max_args] = unwritten;
    const bool overlapping = spoil == talpiren::fuzz::batch_overlap;
    const std::uint64_t cell_before = bits_of(*result_cell);
    int status = -1;
    library_call(
        call, "BATCH_CALL",
        [&] {
            warning_log = WarningLog{};
            status = BATCH_CALL(name, rows, columns,
                                spoil == talpiren::fuzz::batch_null_args ? nullptr
                                : overlapping                            ? shared
                                                                         : call.args,
                                spoil == talpiren::fuzz::batch_null_results ? nullptr
                                : overlapping                               ? shared + 1
                                                                            : results);
        },
        static_cast<std::int64_t>(call.rows));
    if (status != expected_status) {
        std::fprintf(stderr, "fuzz: BATCH_CALL answered status %d, not %d\n", status,
                     expected_status);
        finding(call, "wrong batch status");
    }
    const std::size_t written = status == TALPIREN_BATCH_OK ? rows : 0;
    for (std::size_t r = 0; r < written; ++r) {
        if (!same_answer(results[r], expected[r])) {
            std::fprintf(stderr, "fuzz: row %zu: batch %.17g, reentrant %.17g\n", r, results[r],
                         expected[r]);
            finding(call, "a batch row answered differently");
        }
    }
    for (std::size_t r = written; r < talpiren::fuzz::max_batch_rows + 1; ++r) {
        if (bits_of(results[r]) != bits_of(unwritten)) {
            finding(call, "BATCH_CALL wrote where it must not");
        }
    }
    if (overlapping && (std::memcmp(shared, call.args, sizeof call.args) != 0 ||
                        bits_of(shared[talpiren::fuzz::max_args]) != bits_of(unwritten))) {
        finding(call, "BATCH_CALL wrote over the arguments it shares memory with");
    }
    if (status == TALPIREN_BATCH_OK && !same_warnings(expected_warnings, warning_log)) {
        finding(call, "BATCH_CALL warned differently from its rows");
    }
    if (bits_of(*result_cell) != cell_before) {
        finding(call, "BATCH_CALL touched the result cell");
    }
}

// The four-lane exp and ln, on the call's first four doubles as they are: every lane
// answers the scalar function's bits.
void check_four_lanes(const Call& call) {
    double e[4];
    double l[4];
    talpiren::numeric::exp4(call.args, e);
    talpiren::numeric::log4(call.args, l);
    for (int i = 0; i < 4; ++i) {
        if (!same_answer(e[i], talpiren::numeric::exp_correctly_rounded(call.args[i]))) {
            finding(call, "a lane of exp4 differs from exp (arguments 1 to 4)");
        }
        if (!same_answer(l[i], talpiren::numeric::log_correctly_rounded(call.args[i]))) {
            finding(call, "a lane of log4 differs from log (arguments 1 to 4)");
        }
    }
}

void check(const Call& call) {
    const Function& fn = *call.function;
    ++calls_made[call.function - talpiren::fuzz::functions];
    check_four_lanes(call);
    if (fn.kind == talpiren::fuzz::Kind::batch) {
        check_batch(call);
        return;
    }
    if (fn.kind == talpiren::fuzz::Kind::wep) {
        const double before = *result_cell;
        std::int32_t code = 0;
        std::memcpy(&code, &call.args[0], sizeof code);
        int answer = 0;
        library_call(call, "WEP", [&] { answer = WEP(code); });
        if (answer != 1) {
            finding(call, "WEP did not answer 1");
        }
        if (bits_of(*result_cell) != bits_of(before)) {
            finding(call, "WEP touched the result cell");
        }
        return;
    }

    double* address = nullptr;
    warning_log = WarningLog{};
    library_call(call, "export", [&] {
        warning_log = WarningLog{};
        address = fn.call_export(call.args);
    });
    if (address != result_cell) {
        finding(call, "the export did not return the result cell");
    }
    const double from_export = *address;
    const WarningLog export_warnings = warning_log;

    double from_twin = 0.0;
    library_call(call, "reentrant twin", [&] {
        warning_log = WarningLog{};
        from_twin = fn.call_reentrant(call.args);
    });
    if (!same_answer(from_export, from_twin)) {
        std::fprintf(stderr, "fuzz: export %.17g [0x%016" PRIx64 "], reentrant %.17g [0x%016" PRIx64
                             "]\n",
                     from_export, bits_of(from_export), from_twin, bits_of(from_twin));
        finding(call, "the reentrant twin answered differently");
    }
    if (!same_warnings(export_warnings, warning_log)) {
        finding(call, "the reentrant twin warned differently");
    }
    if (bits_of(*result_cell) != bits_of(from_export)) {
        finding(call, "the reentrant twin touched the result cell");
    }
    double plain = 0.0;
    if (plain_bisection(fn, call.args, plain) && !same_answer(plain, from_export)) {
        std::fprintf(stderr, "fuzz: screened %.17g, plain bisection %.17g\n", from_export, plain);
        finding(call, "the screened search answered differently from the plain bisection");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef TALPIREN_FUZZ_TIMING
    if (const char* limit = std::getenv("TALPIREN_FUZZ_LIMIT_NS")) {
        limit_ns = std::strtoll(limit, nullptr, 10);
    }
#endif
    SET_WARNING_HANDLER(count_warning);
    result_cell = STUECKZINS(0.0, 0.0);
    std::atexit(print_calls);
#ifdef TALPIREN_FUZZ_COUNT_ALLOCATIONS
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (SET_WARNING_HANDLER(count_warning) != count_warning) {
        std::fprintf(stderr, "fuzz: the warning handler was replaced\n");
        std::abort();
    }
    const std::uint8_t* end = data + size;
    Call call{};
    for (std::size_t n = 0; n < talpiren::fuzz::max_calls_per_input && next_call(data, end, call);
         ++n) {
        check(call);
    }
    return 0;
}
