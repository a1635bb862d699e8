// Batch mode: rows NAME,ARG,... streamed through the library, one output line per input
// line.
#pragma once

#include "library.hpp"
#include "output.hpp"

namespace talpiren::host {

// The longest row, in characters without its line ending (LF or CR LF).
constexpr std::size_t longest_row = 4095;
// Messages on standard error about single rows (bad rows, warnings), each kind, before
// the rest are only counted.
constexpr std::size_t messages_per_kind = 100;

// Streams the rows of path (standard input for "-") through the library into out, and
// stops at the first write to out that fails (left for the caller to report). Answers
// the exit status: 0, 1 for bad rows, a read that failed or output that could not be
// written, 2 when path cannot be read at all. With strict, each row the strict check
// notes (strict_notes) gets a line on standard error; its answer does not change.
int run_batch(const char* path, const Library& library, Output& out, bool strict = false);

}  // namespace talpiren::host
