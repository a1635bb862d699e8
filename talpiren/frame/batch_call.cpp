// BATCH_CALL: many rows of one calculation function in a single crossing of the C
// boundary, each row through the function's reentrant routine.
#include <cstdint>

#include "frame/function_table.hpp"
#include "talpiren.h"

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
    for (size_t i = 0; i < rows; ++i) {
        results[i] = entry->call_twin(args + i * columns);
    }
    return TALPIREN_BATCH_OK;
}
