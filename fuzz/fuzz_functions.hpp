// The functions the fuzz target calls, each through its C export and through its
// reentrant C++ twin, and the layout of a fuzz input.
//
// A fuzz input is a sequence of calls. Each call is one selector byte (the function is
// entry selector % function_count of the table below) followed by the function's
// parameters, eight bytes each: the raw little-endian bit pattern of the double, so that
// every NaN payload, both zeros, the infinities and the subnormals can be reached.
// A BATCH_CALL reads three control bytes first (the calculation, the number of rows and
// how the call is to be spoiled, see batch_control), then its rows of parameters.
// Bytes missing at the end of the input read as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/function_table.hpp"
#include "talpiren.h"

namespace talpiren::fuzz {

constexpr std::size_t max_arity = frame::max_arity;
constexpr std::size_t max_calls_per_input = 16;
constexpr std::size_t max_batch_rows = 4;
constexpr std::size_t max_args = max_arity * max_batch_rows;

enum class Kind : std::uint8_t { calculation, wep, batch };

struct Function {
    const char* name;
    std::size_t arity;
    double* (*call_export)(const double* a);
    double (*call_reentrant)(const double* a);
    Kind kind = Kind::calculation;
    const char* const* parameters = nullptr;  // the names, for a calculation
};

// The calculations of the library's list, in its order, then the two exports that are
// not calculations.
#define TALPIREN_FUZZ_ROW(ordinal) frame::function_table[frame::index_of_ordinal(ordinal)]
#define TALPIREN_FUZZ_FUNCTION(ordinal, NAME, ...)                                           \
    {#NAME, static_cast<std::size_t>(TALPIREN_FUZZ_ROW(ordinal).info.arity),                 \
     TALPIREN_FUZZ_ROW(ordinal).call_export, TALPIREN_FUZZ_ROW(ordinal).call_twin,           \
     Kind::calculation, TALPIREN_FUZZ_ROW(ordinal).info.parameters},
inline constexpr Function functions[] = {
    TALPIREN_FUNCTION_LIST(TALPIREN_FUZZ_FUNCTION)
    // The unload procedure: its one parameter is the low 32 bits of the pattern.
    {"WEP", 1, nullptr, nullptr, Kind::wep},
    // Rows of one calculation in one call; arity is that of the chosen calculation.
    {"BATCH_CALL", 0, nullptr, nullptr, Kind::batch},
};
#undef TALPIREN_FUZZ_FUNCTION
#undef TALPIREN_FUZZ_ROW

constexpr std::size_t function_count = sizeof functions / sizeof functions[0];
constexpr std::size_t calculation_count = function_count - 2;  // all but WEP and BATCH_CALL

// How a BATCH_CALL is spoiled, from the low bits of its third control byte (mostly not:
// values 0 to 7 of the byte leave it whole).
enum BatchSpoil : std::uint8_t {
    batch_whole = 0,
    batch_unknown_name = 8,    // the name less its last letter
    batch_wrong_columns = 9,   // one column more than the calculation takes
    batch_null_args = 10,      // args is NULL
    batch_null_results = 11,   // results is NULL
    batch_null_name = 12,      // name is NULL
    batch_too_many_rows = 13,  // the bytes of rows · columns doubles overflow a size_t
    batch_overlap = 14,        // results one double into the arguments
};

inline BatchSpoil batch_spoil(std::uint8_t control) {
    const unsigned v = control % 16u;
    return v >= batch_unknown_name && v <= batch_overlap ? static_cast<BatchSpoil>(v)
                                                           : batch_whole;
}

// One decoded call: which function and its parameters (unused places are zero). For a
// BATCH_CALL: the calculation, the rows (0 to max_batch_rows) and how it is spoiled,
// with rows · arity parameters, row after row.
struct Call {
    const Function* function;
    const Function* batched;
    std::size_t rows;
    BatchSpoil spoil;
    double args[max_args];
};

// Reads the next call from data (advancing it); false once the input is used up.
inline bool next_call(const std::uint8_t*& data, const std::uint8_t* end, Call& call) {
    if (data >= end) {
        return false;
    }
    auto next_byte = [&]() -> std::uint8_t { return data < end ? *data++ : 0u; };
    call.function = &functions[next_byte() % function_count];
    call.batched = nullptr;
    call.rows = 1;
    call.spoil = batch_whole;
    std::size_t count = call.function->arity;
    if (call.function->kind == Kind::batch) {
        call.batched = &functions[next_byte() % calculation_count];
        call.rows = next_byte() % (max_batch_rows + 1);
        call.spoil = batch_spoil(next_byte());
        count = call.rows * call.batched->arity;
    }
    for (std::size_t i = 0; i < max_args; ++i) {
        std::uint64_t bits = 0;
        if (i < count) {
            for (int byte = 0; byte < 8; ++byte) {
                bits |= static_cast<std::uint64_t>(next_byte()) << (8 * byte);
            }
        }
        std::memcpy(&call.args[i], &bits, sizeof bits);
    }
    return true;
}

// Appends the eight bytes of each of count doubles to out and returns the new end.
inline std::uint8_t* encode_doubles(std::uint8_t* out, const double* args, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &args[i], sizeof bits);
        for (int byte = 0; byte < 8; ++byte) {
            *out++ = static_cast<std::uint8_t>(bits >> (8 * byte));
        }
    }
    return out;
}

// Appends the encoding of one call of a calculation or WEP to out (which must have room
// for 1 + 8·arity bytes) and returns the new end.
inline std::uint8_t* encode_call(std::uint8_t* out, std::size_t function_index,
                                 const double* args) {
    *out++ = static_cast<std::uint8_t>(function_index);
    return encode_doubles(out, args, functions[function_index].arity);
}

// Appends a BATCH_CALL of rows rows of the calculation calculation_index (room for
// 4 + 8·rows·arity bytes) and returns the new end.
inline std::uint8_t* encode_batch(std::uint8_t* out, std::size_t calculation_index,
                                  std::size_t rows, BatchSpoil spoil, const double* args) {
    *out++ = static_cast<std::uint8_t>(function_count - 1);
    *out++ = static_cast<std::uint8_t>(calculation_index);
    *out++ = static_cast<std::uint8_t>(rows);
    *out++ = static_cast<std::uint8_t>(spoil);
    return encode_doubles(out, args, rows * functions[calculation_index].arity);
}

}  // namespace talpiren::fuzz
