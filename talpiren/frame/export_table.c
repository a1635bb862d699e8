/*
 * The Windows export table as the preprocessor expands it from the function list: one
 * "talpiren_export NAME ordinal argument_bytes" per export, for export_table.cmake to
 * write as talpiren.def. A calculation's argument bytes are 8 per double parameter, here
 * the parameter count times the 8 of talpiren_doubles.
 */
#include "frame/function_list.h"

#define TALPIREN_CALCULATION_EXPORT(ordinal, NAME, twin, calculation, answer, ...) \
    talpiren_export NAME ordinal talpiren_doubles TALPIREN_COUNT(__VA_ARGS__) talpiren_end
#define TALPIREN_EXTRA_EXPORT(ordinal, NAME, argument_bytes) \
    talpiren_export NAME ordinal argument_bytes talpiren_end

TALPIREN_FUNCTION_LIST(TALPIREN_CALCULATION_EXPORT)
TALPIREN_EXTRA_EXPORTS(TALPIREN_EXTRA_EXPORT)
