// The list of calculation functions as C++ uses it: one constant row per function with
// what TALPIREN_FUNCTION answers for it, and its C export and its reentrant twin each
// callable on one row of doubles. Expanded from TALPIREN_FUNCTION_LIST, so the library,
// the tests, the fuzz target and the benchmarks all see the same list.
#pragma once

#include <cstddef>

#include "frame/function_list.h"
#include "talpiren.h"
#include "talpiren.hpp"

namespace talpiren::frame {

struct FunctionRow {
    TALPIREN_FUNCTION_INFO info;                   // name, ordinal, arity, parameters, answer
    double* (*call_export)(const double* row) noexcept;  // the C export on one row
    double (*call_twin)(const double* row) noexcept;     // the reentrant function on one row
};

namespace function_detail {
// The parameter names and their descriptions of each function, in call order.
#define TALPIREN_PARAMETER_ARRAYS(ordinal, NAME, twin, calculation, answer, ...)             \
    inline constexpr const char* const NAME##_parameters[] = {                              \
        TALPIREN_EACH(TALPIREN_PARAMETER_NAME, __VA_ARGS__)};                               \
    inline constexpr const char* const NAME##_descriptions[] = {                            \
        TALPIREN_EACH(TALPIREN_PARAMETER_DESCRIPTION, __VA_ARGS__)};
TALPIREN_FUNCTION_LIST(TALPIREN_PARAMETER_ARRAYS)
#undef TALPIREN_PARAMETER_ARRAYS
}  // namespace function_detail

// Each call passes exactly the listed parameters, so a row whose parameter count differs
// from the export's or the twin's declaration does not compile.
#define TALPIREN_FUNCTION_ROW(ordinal, NAME, twin, calculation, answer, ...)                 \
    FunctionRow{{#NAME, ordinal,                                                            \
                 static_cast<int>(sizeof function_detail::NAME##_parameters /              \
                                  sizeof function_detail::NAME##_parameters[0]),           \
                 function_detail::NAME##_parameters, function_detail::NAME##_descriptions, \
                 answer},                                                                   \
                [](const double* row) noexcept {                                            \
                    return NAME(TALPIREN_EACH(TALPIREN_ROW_ELEMENT, __VA_ARGS__));          \
                },                                                                          \
                [](const double* row) noexcept {                                            \
                    return ::talpiren::twin(TALPIREN_EACH(TALPIREN_ROW_ELEMENT, __VA_ARGS__)); \
                }},
inline constexpr FunctionRow function_table[] = {TALPIREN_FUNCTION_LIST(TALPIREN_FUNCTION_ROW)};
#undef TALPIREN_FUNCTION_ROW

inline constexpr std::size_t function_count = sizeof function_table / sizeof function_table[0];

// The largest number of parameters of any function.
inline constexpr std::size_t max_arity = 7;

// Every ordinal of either list, calculations first.
#define TALPIREN_CALCULATION_ORDINAL(ordinal, NAME, ...) ordinal,
#define TALPIREN_EXTRA_ORDINAL(ordinal, NAME, argument_bytes) ordinal,
inline constexpr int export_ordinals[] = {TALPIREN_FUNCTION_LIST(TALPIREN_CALCULATION_ORDINAL)
                                              TALPIREN_EXTRA_EXPORTS(TALPIREN_EXTRA_ORDINAL)};
#undef TALPIREN_CALCULATION_ORDINAL
#undef TALPIREN_EXTRA_ORDINAL

constexpr bool rows_well_formed() {
    for (std::size_t i = 0; i < function_count; ++i) {
        const TALPIREN_FUNCTION_INFO& info = function_table[i].info;
        if (info.arity < 2 || info.arity > static_cast<int>(max_arity) ||
            (i > 0 && info.ordinal <= function_table[i - 1].info.ordinal)) {
            return false;
        }
    }
    return true;
}
static_assert(rows_well_formed(),
              "the functions are listed in increasing order of ordinal, with 2 to 7 "
              "parameters each");

constexpr bool ordinals_distinct() {
    constexpr std::size_t count = sizeof export_ordinals / sizeof export_ordinals[0];
    for (std::size_t i = 0; i < count; ++i) {
        if (export_ordinals[i] < 1) {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (export_ordinals[i] == export_ordinals[j]) {
                return false;
            }
        }
    }
    return true;
}
static_assert(ordinals_distinct(),
              "every export has an ordinal of its own, from 1 up, in the function list or "
              "the extra exports");

// The index in function_table of the row at ordinal, or function_count if none.
constexpr std::size_t index_of_ordinal(int ordinal) {
    for (std::size_t i = 0; i < function_count; ++i) {
        if (function_table[i].info.ordinal == ordinal) {
            return i;
        }
    }
    return function_count;
}

// The row of the function exported as name (compared byte for byte, so a name with
// anything after it is not found), or null.
inline const FunctionRow* find_function(const char* name) noexcept {
    for (const FunctionRow& row : function_table) {
        const char* a = row.info.name;
        const char* b = name;
        while (*a != 0 && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == *b) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace talpiren::frame
