// The option functions over many rows at once, for BATCH_CALL: each row answers exactly
// what the function's single call answers for it, bit for bit.
#pragma once

#include <cstddef>

namespace talpiren::options {

// args holds rows rows of the seven parameters of the option functions, row after row;
// results receives one answer per row. A few rows are read before the first of their
// answers is written, so results must not share memory with args (BATCH_CALL refuses
// such calls).
using OptionRows = void (*)(const double* args, std::size_t rows, double* results) noexcept;

void call_value_rows(const double* args, std::size_t rows, double* results) noexcept;
void put_value_rows(const double* args, std::size_t rows, double* results) noexcept;
void call_delta_rows(const double* args, std::size_t rows, double* results) noexcept;
void put_delta_rows(const double* args, std::size_t rows, double* results) noexcept;
void gamma_rows(const double* args, std::size_t rows, double* results) noexcept;
void vega_rows(const double* args, std::size_t rows, double* results) noexcept;
void call_theta_rows(const double* args, std::size_t rows, double* results) noexcept;
void put_theta_rows(const double* args, std::size_t rows, double* results) noexcept;

}  // namespace talpiren::options
