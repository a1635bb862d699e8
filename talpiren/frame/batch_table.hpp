// The table behind BATCH_CALL: every calculation function under its exported name, with
// its number of parameters and an adapter that calls its reentrant routine on one row of
// doubles. The table is constant and the routines keep their work on the stack, so a
// batch shares nothing with the single exports or with another batch.
#pragma once

#include <cstddef>
#include <utility>

namespace talpiren::frame {

struct BatchEntry {
    const char* name;      // the export's name, exactly as exported
    std::size_t arity;     // its number of parameters, the doubles of one row
    double (*row)(const double* row) noexcept;  // the reentrant routine on one row
    // Where the function has one, a routine that answers many rows at once, each bit
    // for bit as the reentrant routine; null otherwise.
    void (*rows)(const double* args, std::size_t rows, double* results) noexcept;
};

namespace batch_detail {

template <typename F>
struct Parameters;
template <typename... Args>
struct Parameters<double (*)(Args...) noexcept> {
    static constexpr std::size_t count = sizeof...(Args);
};

template <auto F, std::size_t... I>
double apply_row(const double* row, std::index_sequence<I...>) noexcept {
    return F(row[I]...);
}

template <auto F>
double row_call(const double* row) noexcept {
    return apply_row<F>(row, std::make_index_sequence<Parameters<decltype(F)>::count>{});
}

}  // namespace batch_detail

// One row of the table: the export's name and the reentrant routine that computes it.
template <auto F>
constexpr BatchEntry batch_entry(
    const char* name,
    void (*rows)(const double* args, std::size_t rows, double* results) noexcept = nullptr) {
    return {name, batch_detail::Parameters<decltype(F)>::count, &batch_detail::row_call<F>, rows};
}

// The entry exported as name, or null when no calculation function has that name.
const BatchEntry* find_batch_entry(const char* name) noexcept;

}  // namespace talpiren::frame
