/*
 * Defines the one cell that answer() overwrites on each call.
 */
#include "frame/result_cell.hpp"

namespace talpiren::frame {

double result_cell = 0.0;

}  // namespace talpiren::frame
