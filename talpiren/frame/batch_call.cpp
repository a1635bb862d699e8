// BATCH_CALL: many rows of one calculation function in a single crossing of the C
// boundary, each row answered as the function's reentrant routine answers it: row by row
// through that routine, or, for the functions that have one, through a routine that takes
// several rows at a time.
#include <cstddef>
#include <cstdint>

#include "frame/calculate.hpp"
#include "frame/function_table.hpp"
#include "frame/warning.hpp"
#include "talpiren.h"

namespace talpiren::frame {
namespace {

// Beside each row of the function table, its routine for many rows at once, if any.
#define TALPIREN_ROWS_ROUTINE(ordinal, NAME, twin, calculation, ...) \
    rows_routine<&::talpiren::calculation>(),
constexpr RowsRoutine rows_routines[] = {TALPIREN_FUNCTION_LIST(TALPIREN_ROWS_ROUTINE)};
#undef TALPIREN_ROWS_ROUTINE
static_assert(sizeof rows_routines / sizeof rows_routines[0] == function_count);

// Whether count doubles from address p lie within the address space, without wrapping
// past its end. count · sizeof(double) is known not to overflow.
bool addressable(const double* p, std::size_t count) noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    return count * sizeof(double) <= UINTPTR_MAX - start;
}

// Whether the two ranges of doubles share any byte. Compared as addresses, since the
// two arrays need not belong to one object.
bool overlap(const double* a, std::size_t a_count, const double* b, std::size_t b_count) noexcept {
    const auto a_start = reinterpret_cast<std::uintptr_t>(a);
    const auto b_start = reinterpret_cast<std::uintptr_t>(b);
    return a_start < b_start + b_count * sizeof(double) &&
           b_start < a_start + a_count * sizeof(double);
}

}  // namespace
}  // namespace talpiren::frame

extern "C" TALPIREN_API int TALPIREN_CALL BATCH_CALL(const char* name, size_t rows,
                                                     size_t columns, const double* args,
                                                     double* results) noexcept {
    using talpiren::frame::FunctionRow;
    // A null pointer is a documented input with a documented answer (and args and results
    // may be null for no rows), so no declaration of BATCH_CALL carries a nonnull
    // attribute: GCC and Clang would take it as leave to delete these tests, and a
    // host's undefined-behaviour sanitizer would stop calls the contract allows.
    if (name == nullptr) {
        return TALPIREN_BATCH_NULL_POINTER;
    }
    const FunctionRow* entry = talpiren::frame::find_function(name);
    if (entry == nullptr) {
        return TALPIREN_BATCH_UNKNOWN_NAME;
    }
    // Every function takes at least two parameters, so columns is not zero past this test
    // and the quotient is defined: the rows × columns doubles of args, counted in bytes,
    // must fit in a size_t (results, one double a row, is then smaller still).
    if (columns != static_cast<size_t>(entry->info.arity) ||
        rows > SIZE_MAX / sizeof(double) / columns) {
        return TALPIREN_BATCH_WRONG_COUNT;
    }
    if (rows == 0) {
        return TALPIREN_BATCH_OK;
    }
    if (args == nullptr || results == nullptr) {
        return TALPIREN_BATCH_NULL_POINTER;
    }
    const size_t arg_count = rows * columns;
    if (!talpiren::frame::addressable(args, arg_count) ||
        !talpiren::frame::addressable(results, rows)) {
        return TALPIREN_BATCH_WRONG_COUNT;
    }
    // An answer written over arguments not yet read would change later rows; refused, so
    // that no overlap ever gives a wrong answer.
    if (talpiren::frame::overlap(args, arg_count, results, rows)) {
        return TALPIREN_BATCH_OVERLAP;
    }
    if (const auto many = talpiren::frame::rows_routines[entry - talpiren::frame::function_table]) {
        many(args, rows, results);
        return TALPIREN_BATCH_OK;
    }
    // Each row's warnings carry its index to the thread's own handler. (The routines for
    // many rows at once above are those of the option functions, which never warn.)
    talpiren::frame::WarningRows warning_rows;
    for (size_t i = 0; i < rows; ++i) {
        warning_rows.at(i);
        results[i] = entry->call_twin(args + i * columns);
    }
    return TALPIREN_BATCH_OK;
}
