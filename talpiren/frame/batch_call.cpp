// BATCH_CALL: many rows of one calculation function in a single crossing of the C
// boundary, each row answered as the function's reentrant routine answers it: row by row
// through that routine, or, for the functions that have one, through a routine that takes
// several rows at a time.
#include <cstdint>

#include "frame/batch_rows.hpp"
#include "frame/function_table.hpp"
#include "talpiren.h"

namespace talpiren::frame {
namespace {

// Beside each row of the function table, its routine for many rows at once, if any.
#define TALPIREN_ROWS_ROUTINE(ordinal, NAME, twin, answer, ...) batch_rows<&::talpiren::twin>,
constexpr RowsRoutine rows_routines[] = {TALPIREN_FUNCTION_LIST(TALPIREN_ROWS_ROUTINE)};
#undef TALPIREN_ROWS_ROUTINE
static_assert(sizeof rows_routines / sizeof rows_routines[0] == function_count);

}  // namespace
}  // namespace talpiren::frame

extern "C" TALPIREN_API int TALPIREN_CALL BATCH_CALL(const char* name, size_t rows,
                                                     size_t columns, const double* args,
                                                     double* results) noexcept {
    using talpiren::frame::FunctionRow;
    if (name == nullptr) {
        return TALPIREN_BATCH_NULL_POINTER;
    }
    const FunctionRow* entry = talpiren::frame::find_function(name);
    if (entry == nullptr) {
        return TALPIREN_BATCH_UNKNOWN_NAME;
    }
    // Every function takes at least two parameters, so columns is not zero past this test
    // and the quotient is defined: a table of rows × columns doubles must be addressable.
    if (columns != static_cast<size_t>(entry->info.arity) || rows > SIZE_MAX / columns) {
        return TALPIREN_BATCH_WRONG_COUNT;
    }
    if (rows == 0) {
        return TALPIREN_BATCH_OK;
    }
    if (args == nullptr || results == nullptr) {
        return TALPIREN_BATCH_NULL_POINTER;
    }
    if (const auto many = talpiren::frame::rows_routines[entry - talpiren::frame::function_table]) {
        many(args, rows, results);
        return TALPIREN_BATCH_OK;
    }
    for (size_t i = 0; i < rows; ++i) {
        results[i] = entry->call_twin(args + i * columns);
    }
    return TALPIREN_BATCH_OK;
}
