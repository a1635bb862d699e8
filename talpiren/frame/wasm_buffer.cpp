// The WebAssembly build's exchange area for BATCH_CALL: JavaScript copies the rows of an
// array call into it chunk by chunk, so the module never allocates or grows its memory
// and nothing has to be freed by the caller. Static, like the result cell; one caller
// at a time, as the JavaScript module serves one call at a time. The array forms pass
// their parameters column by column, each column one bulk copy, and the module lays
// them out as rows.
#include <wasm_simd128.h>

#include <cstddef>

#include "frame/function_table.hpp"
#include "talpiren.h"

namespace {

// Rows per chunk: large enough that the crossing into the module is a small part of a
// chunk's time, small enough that a chunk's columns, its rows and its results (about
// 120 kB) stay in the processor's nearer caches while the chunk is copied in, laid out,
// answered and copied out. Chunks of 4,096 rows (about 490 kB) made the rows of a bond
// array 19 to 24 % slower, and those of an option array 5 to 14 %, on the machine the
// benchmark ran on.
constexpr std::size_t chunk_rows = 1024;
constexpr std::size_t name_bytes = 64;

double chunk_args[chunk_rows * talpiren::frame::max_arity];
double chunk_columns[chunk_rows * talpiren::frame::max_arity];
double chunk_results[chunk_rows];
char chunk_name[name_bytes];

// The first rows of the column area laid out as rows of columns doubles in the argument
// area: two columns and two rows at a time in 128-bit vectors ({a_i, a_i+1} and
// {b_i, b_i+1} give {a_i, b_i} and {a_i+1, b_i+1}), the last odd column and row one by
// one. Only copies: every double keeps its bits.
void lay_out_rows(std::size_t rows, std::size_t columns) {
    std::size_t j = 0;
    for (; j + 2 <= columns; j += 2) {
        const double* a = chunk_columns + j * chunk_rows;
        const double* b = a + chunk_rows;
        std::size_t i = 0;
        for (; i + 2 <= rows; i += 2) {
            const v128_t two_a = wasm_v128_load(a + i);
            const v128_t two_b = wasm_v128_load(b + i);
            wasm_v128_store(chunk_args + i * columns + j, wasm_i64x2_shuffle(two_a, two_b, 0, 2));
            wasm_v128_store(chunk_args + (i + 1) * columns + j,
                            wasm_i64x2_shuffle(two_a, two_b, 1, 3));
        }
        for (; i < rows; ++i) {
            chunk_args[i * columns + j] = a[i];
            chunk_args[i * columns + j + 1] = b[i];
        }
    }
    for (; j < columns; ++j) {
        const double* column = chunk_columns + j * chunk_rows;
        for (std::size_t i = 0; i < rows; ++i) {
            chunk_args[i * columns + j] = column[i];
        }
    }
}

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
// The column area: column j of a chunk starts BATCH_BUFFER_ROWS() doubles after column j − 1.
TALPIREN_API double* BATCH_BUFFER_COLUMNS(void) noexcept { return chunk_columns; }

// BATCH_CALL on the rows held column by column in the column area, answered into the
// results area: its statuses, and TALPIREN_BATCH_WRONG_COUNT for more rows than a chunk
// or more columns than any function takes.
TALPIREN_API int BATCH_CALL_COLUMNS(const char* name, size_t rows, size_t columns) noexcept {
    if (rows > chunk_rows || columns > talpiren::frame::max_arity) {
        return TALPIREN_BATCH_WRONG_COUNT;
    }
    lay_out_rows(rows, columns);
    return BATCH_CALL(name, rows, columns, chunk_args, chunk_results);
}

}  // extern "C"
