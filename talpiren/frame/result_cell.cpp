#include "frame/result_cell.hpp"

namespace talpiren::frame {

double RESULT_CELL = 0.0;

}  // namespace talpiren::frame
