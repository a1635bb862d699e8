// The one result cell through which every exported calculation answers.
#pragma once

namespace talpiren::frame {

// Zero at load; written by every calculation export on every path. Its address is the
// answer of every such export and never changes while the library is loaded.
extern double result_cell;

// Stores value in the cell and returns the cell's address.
inline double* answer(double value) noexcept {
    result_cell = value;
    return &result_cell;
}

}  // namespace talpiren::frame
