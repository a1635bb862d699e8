// BATCH_CALL: many rows of one calculation function in a single crossing of the C
// boundary, each row through the function's reentrant routine.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "frame/batch_table.hpp"
#include "frame/talpiren.h"
#include "frame/talpiren.hpp"
#include "options/option_rows.hpp"

namespace talpiren::frame {
namespace {

// Every calculation function, in the order of the export table.
constexpr BatchEntry batch_table[] = {
    batch_entry<&aibd_rendite>("AIBD_RENDITE"),
    batch_entry<&aibd_kurs>("AIBD_KURS"),
    batch_entry<&aibd_vor_steuern>("AIBD_VOR_STEUERN"),
    batch_entry<&moos_rendite>("MOOS_RENDITE"),
    batch_entry<&moos_kurs>("MOOS_KURS"),
    batch_entry<&moos_vor_steuern>("MOOS_VOR_STEUERN"),
    batch_entry<&duration>("DURATION"),
    batch_entry<&mod_duration>("MOD_DURATION"),
    batch_entry<&stueckzins>("STUECKZINS"),
    batch_entry<&callvalue>("CALLVALUE", options::call_value_rows),
    batch_entry<&putvalue>("PUTVALUE", options::put_value_rows),
    batch_entry<&calldelta>("CALLDELTA", options::call_delta_rows),
    batch_entry<&putdelta>("PUTDELTA", options::put_delta_rows),
    batch_entry<&gamma>("GAMMA", options::gamma_rows),
    batch_entry<&vega>("VEGA", options::vega_rows),
    batch_entry<&calltheta>("CALLTHETA", options::call_theta_rows),
    batch_entry<&puttheta>("PUTTHETA", options::put_theta_rows),
    batch_entry<&implvolacall>("IMPLVOLACALL"),
    batch_entry<&implvolaput>("IMPLVOLAPUT"),
};

bool same_name(const char* a, const char* b) noexcept {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

const BatchEntry* find_batch_entry(const char* name) noexcept {
    const BatchEntry* const end = std::end(batch_table);
    const BatchEntry* const found = std::find_if(
        std::begin(batch_table), end,
        [name](const BatchEntry& entry) { return same_name(entry.name, name); });
    return found == end ? nullptr : found;
}

}  // namespace talpiren::frame

extern "C" TALPIREN_API int TALPIREN_CALL BATCH_CALL(const char* name, size_t rows,
                                                     size_t columns, const double* args,
                                                     double* results) noexcept {
    using talpiren::frame::BatchEntry;
    if (name == nullptr) {
        return TALPIREN_BATCH_NULL_POINTER;
    }
    const BatchEntry* entry = talpiren::frame::find_batch_entry(name);
    if (entry == nullptr) {
        return TALPIREN_BATCH_UNKNOWN_NAME;
    }
    // Every function takes at least two parameters, so columns is not zero past this test
    // and the quotient is defined: a table of rows × columns doubles must be addressable.
    if (columns != entry->arity || rows > SIZE_MAX / columns) {
        return TALPIREN_BATCH_WRONG_COUNT;
    }
    if (rows == 0) {
        return TALPIREN_BATCH_OK;
    }
    if (args == nullptr || results == nullptr) {
        return TALPIREN_BATCH_NULL_POINTER;
    }
    if (entry->rows != nullptr) {
        entry->rows(args, rows, results);
        return TALPIREN_BATCH_OK;
    }
    for (size_t i = 0; i < rows; ++i) {
        results[i] = entry->row(args + i * columns);
    }
    return TALPIREN_BATCH_OK;
}
