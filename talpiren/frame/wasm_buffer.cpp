// The WebAssembly build's exchange area for BATCH_CALL: JavaScript copies the rows of an
// array call into it chunk by chunk, so the module never allocates or grows its memory
// and nothing has to be freed by the caller. Static, like the result cell; one caller
// at a time, as the JavaScript module serves one call at a time.
#include <cstddef>

#include "frame/function_table.hpp"
#include "talpiren.h"

namespace {

// Rows per chunk: large enough that the crossing into the module is a small part of a
// chunk's time, small enough to keep the module's memory small.
constexpr std::size_t chunk_rows = 4096;
constexpr std::size_t name_bytes = 64;

double chunk_args[chunk_rows * talpiren::frame::max_arity];
double chunk_results[chunk_rows];
char chunk_name[name_bytes];

}  // namespace

extern "C" {

// The argument area: BATCH_BUFFER_ROWS() rows of up to seven doubles.
TALPIREN_API double* BATCH_BUFFER_ARGS(void) noexcept { return chunk_args; }
// The results area: one double per row.
TALPIREN_API double* BATCH_BUFFER_RESULTS(void) noexcept { return chunk_results; }
// A function's name, zero-terminated, at most BATCH_BUFFER_NAME_BYTES() bytes with the zero.
TALPIREN_API char* BATCH_BUFFER_NAME(void) noexcept { return chunk_name; }
TALPIREN_API int BATCH_BUFFER_ROWS(void) noexcept { return static_cast<int>(chunk_rows); }
TALPIREN_API int BATCH_BUFFER_NAME_BYTES(void) noexcept { return static_cast<int>(name_bytes); }

}  // extern "C"
