/*
 * Run through the C preprocessor only, never compiled: it expands the one list of
 * functions into the JSON list of the WebAssembly module's exports (emcc's
 * EXPORTED_FUNCTIONS, each name with the leading underscore of a C symbol). A function
 * added to the list is exported, and so reaches JavaScript, without a change here.
 */
#include "frame/function_list.h"

#define TALPIREN_EXPORT_STRING(symbol) #symbol
#define TALPIREN_EXPORT_SYMBOL(symbol) TALPIREN_EXPORT_STRING(symbol)
#define TALPIREN_EXPORT(ordinal, NAME, twin, answer, ...) TALPIREN_EXPORT_SYMBOL(_##NAME),

[TALPIREN_FUNCTION_LIST(TALPIREN_EXPORT)
 "_BATCH_CALL", "_SET_WARNING_HANDLER", "_TALPIREN_FUNCTION", "_TALPIREN_VERSION", "_WEP",
 "_BATCH_BUFFER_ARGS", "_BATCH_BUFFER_RESULTS", "_BATCH_BUFFER_NAME", "_BATCH_BUFFER_ROWS",
 "_BATCH_BUFFER_NAME_BYTES", "_BATCH_BUFFER_COLUMNS", "_BATCH_CALL_COLUMNS"]
