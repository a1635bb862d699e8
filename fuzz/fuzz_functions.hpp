// The functions the fuzz target calls, each through its C export and through its
// reentrant C++ twin, and the layout of a fuzz input.
//
// A fuzz input is a sequence of calls. Each call is one selector byte (the function is
// entry selector % function_count of the table below) followed by the function's
// parameters, eight bytes each: the raw little-endian bit pattern of the double, so that
// every NaN payload, both zeros, the infinities and the subnormals can be reached.
// Bytes missing at the end of the input read as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "talpiren.h"
#include "talpiren.hpp"

namespace talpiren::fuzz {

constexpr std::size_t max_arity = 7;
constexpr std::size_t max_calls_per_input = 16;

struct Function {
    const char* name;
    std::size_t arity;
    double* (*call_export)(const double* a);  // nullptr for WEP, which answers directly
    double (*call_reentrant)(const double* a);
};

// clang-format off
#define TALPIREN_FUZZ_2(EXPORT, twin) \
    {#EXPORT, 2, [](const double* a) { return EXPORT(a[0], a[1]); }, \
     [](const double* a) { return talpiren::twin(a[0], a[1]); }}
#define TALPIREN_FUZZ_4(EXPORT, twin) \
    {#EXPORT, 4, [](const double* a) { return EXPORT(a[0], a[1], a[2], a[3]); }, \
     [](const double* a) { return talpiren::twin(a[0], a[1], a[2], a[3]); }}
#define TALPIREN_FUZZ_5(EXPORT, twin) \
    {#EXPORT, 5, [](const double* a) { return EXPORT(a[0], a[1], a[2], a[3], a[4]); }, \
     [](const double* a) { return talpiren::twin(a[0], a[1], a[2], a[3], a[4]); }}
#define TALPIREN_FUZZ_7(EXPORT, twin) \
    {#EXPORT, 7, [](const double* a) { return EXPORT(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); }, \
     [](const double* a) { return talpiren::twin(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); }}
// clang-format on

inline constexpr Function functions[] = {
    TALPIREN_FUZZ_4(AIBD_RENDITE, aibd_rendite),
    TALPIREN_FUZZ_4(AIBD_KURS, aibd_kurs),
    TALPIREN_FUZZ_5(AIBD_VOR_STEUERN, aibd_vor_steuern),
    TALPIREN_FUZZ_4(MOOS_RENDITE, moos_rendite),
    TALPIREN_FUZZ_4(MOOS_KURS, moos_kurs),
    TALPIREN_FUZZ_5(MOOS_VOR_STEUERN, moos_vor_steuern),
    TALPIREN_FUZZ_4(DURATION, duration),
    TALPIREN_FUZZ_4(MOD_DURATION, mod_duration),
    TALPIREN_FUZZ_2(STUECKZINS, stueckzins),
    TALPIREN_FUZZ_7(CALLVALUE, callvalue),
    TALPIREN_FUZZ_7(PUTVALUE, putvalue),
    TALPIREN_FUZZ_7(CALLDELTA, calldelta),
    TALPIREN_FUZZ_7(PUTDELTA, putdelta),
    TALPIREN_FUZZ_7(GAMMA, gamma),
    TALPIREN_FUZZ_7(VEGA, vega),
    TALPIREN_FUZZ_7(CALLTHETA, calltheta),
    TALPIREN_FUZZ_7(PUTTHETA, puttheta),
    TALPIREN_FUZZ_7(IMPLVOLACALL, implvolacall),
    TALPIREN_FUZZ_7(IMPLVOLAPUT, implvolaput),
    // The unload procedure: its one parameter is the low 32 bits of the pattern.
    {"WEP", 1, nullptr, nullptr},
};

#undef TALPIREN_FUZZ_2
#undef TALPIREN_FUZZ_4
#undef TALPIREN_FUZZ_5
#undef TALPIREN_FUZZ_7

constexpr std::size_t function_count = sizeof functions / sizeof functions[0];

// One decoded call: which function and its parameters (unused places are zero).
struct Call {
    const Function* function;
    double args[max_arity];
};

// Reads the next call from data (advancing it); false once the input is used up.
inline bool next_call(const std::uint8_t*& data, const std::uint8_t* end, Call& call) {
    if (data >= end) {
        return false;
    }
    call.function = &functions[*data % function_count];
    ++data;
    for (std::size_t i = 0; i < max_arity; ++i) {
        std::uint64_t bits = 0;
        if (i < call.function->arity) {
            for (int byte = 0; byte < 8; ++byte) {
                const std::uint64_t b = data < end ? *data++ : 0u;
                bits |= b << (8 * byte);
            }
        }
        std::memcpy(&call.args[i], &bits, sizeof bits);
    }
    return true;
}

// Appends the encoding of one call to out (which must have room for 1 + 8·arity bytes)
// and returns the new end.
inline std::uint8_t* encode_call(std::uint8_t* out, std::size_t function_index,
                                 const double* args) {
    *out++ = static_cast<std::uint8_t>(function_index);
    for (std::size_t i = 0; i < functions[function_index].arity; ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &args[i], sizeof bits);
        for (int byte = 0; byte < 8; ++byte) {
            *out++ = static_cast<std::uint8_t>(bits >> (8 * byte));
        }
    }
    return out;
}

}  // namespace talpiren::fuzz
