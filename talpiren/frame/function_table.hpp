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
#define TALPIREN_PARAMETER_ARRAYS(ordinal, NAME, twin, answer, ...)                         \
    inline constexpr const char* const NAME##_parameters[] = {                              \
        TALPIREN_EACH(TALPIREN_PARAMETER_NAME, __VA_ARGS__)};                               \
    inline constexpr const char* const NAME##_descriptions[] = {                            \
        TALPIREN_EACH(TALPIREN_PARAMETER_DESCRIPTION, __VA_ARGS__)};
TALPIREN_FUNCTION_LIST(TALPIREN_PARAMETER_ARRAYS)
#undef TALPIREN_PARAMETER_ARRAYS
}  // namespace function_detail

// Each call passes exactly the listed parameters, so a row whose parameter count differs
// from the export's or the twin's declaration does not compile.
#define TALPIREN_FUNCTION_ROW(ordinal, NAME, twin, answer, ...)                             \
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

constexpr bool rows_in_ordinal_order() {
    for (std::size_t i = 0; i < function_count; ++i) {
        const TALPIREN_FUNCTION_INFO& info = function_table[i].info;
        if (info.ordinal != static_cast<int>(i) + 1 || info.arity < 2 ||
            info.arity > static_cast<int>(max_arity)) {
            return false;
        }
    }
    return true;
}
static_assert(rows_in_ordinal_order(),
              "the functions are listed at ordinals 1, 2, 3, ... with 2 to 7 parameters each");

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
