// Records the mathematical library calls of the benchmarked functions, so that their
// floor (the same calls on the same arguments, made independently) can be timed.
//
// Loaded only into a separate recording run of the benchmark program (ahead of the C
// library, through LD_PRELOAD), never into the timed run: it takes the place of exp,
// log, expm1 and log1p, notes each argument while recording is on, and forwards to the
// C library's own functions.
#include <dlfcn.h>

#include <cstddef>

#include "recorded_call.hpp"

namespace {

using Function = double (*)(double);

Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool recording = false;
talpiren::bench::RecordedCall calls[talpiren::bench::max_recorded_calls];
std::size_t count = 0;

double note(talpiren::bench::MathFunction f, double x, Function& real, const char* name) {
    if (real == nullptr) {
        real = next(name);
    }
    if (recording && count < talpiren::bench::max_recorded_calls) {
        calls[count++] = {f, x};
    }
    return real(x);
}

Function real_exp = nullptr, real_log = nullptr, real_expm1 = nullptr, real_log1p = nullptr;

}  // namespace

extern "C" {

double exp(double x) { return note(talpiren::bench::MathFunction::exp, x, real_exp, "exp"); }
double log(double x) { return note(talpiren::bench::MathFunction::log, x, real_log, "log"); }
double expm1(double x) {
    return note(talpiren::bench::MathFunction::expm1, x, real_expm1, "expm1");
}
double log1p(double x) {
    return note(talpiren::bench::MathFunction::log1p, x, real_log1p, "log1p");
}

// Starts a fresh recording.
__attribute__((visibility("default"))) void talpiren_bench_start_recording() {
    count = 0;
    recording = true;
}

// Ends the recording and hands out what it holds.
__attribute__((visibility("default"))) std::size_t
talpiren_bench_stop_recording(const talpiren::bench::RecordedCall** out) {
    recording = false;
    *out = calls;
    return count;
}

}  // extern "C"
