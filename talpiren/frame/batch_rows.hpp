// The functions whose rows BATCH_CALL answers several at a time: each has a routine for
// many rows that answers every row bit for bit as the function's reentrant routine
// (see options/option_rows.hpp). The others are answered row by row.
#pragma once

#include <cstddef>

#include "options/option_rows.hpp"
#include "talpiren.hpp"

namespace talpiren::frame {

using RowsRoutine = void (*)(const double* args, std::size_t rows, double* results) noexcept;

// The routine for many rows of the function whose reentrant routine is twin, or null.
template <auto twin>
inline constexpr RowsRoutine batch_rows = nullptr;
template <>
inline constexpr RowsRoutine batch_rows<&callvalue> = &options::call_value_rows;
template <>
inline constexpr RowsRoutine batch_rows<&putvalue> = &options::put_value_rows;
template <>
inline constexpr RowsRoutine batch_rows<&calldelta> = &options::call_delta_rows;
template <>
inline constexpr RowsRoutine batch_rows<&putdelta> = &options::put_delta_rows;
template <>
inline constexpr RowsRoutine batch_rows<&gamma> = &options::gamma_rows;
template <>
inline constexpr RowsRoutine batch_rows<&vega> = &options::vega_rows;
template <>
inline constexpr RowsRoutine batch_rows<&calltheta> = &options::call_theta_rows;
template <>
inline constexpr RowsRoutine batch_rows<&puttheta> = &options::put_theta_rows;

}  // namespace talpiren::frame
