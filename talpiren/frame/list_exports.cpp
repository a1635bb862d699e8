// The library's description of itself: its list of calculation functions and its
// version, both static and constant.
#include "frame/function_table.hpp"
#include "talpiren.h"

using talpiren::frame::function_count;
using talpiren::frame::function_table;

extern "C" {

TALPIREN_API const TALPIREN_FUNCTION_INFO* TALPIREN_CALL TALPIREN_FUNCTION(int index) noexcept {
    if (index < 0 || static_cast<std::size_t>(index) >= function_count) {
        return nullptr;
    }
    return &function_table[index].info;
}

TALPIREN_API const char* TALPIREN_CALL TALPIREN_VERSION(void) noexcept {
    return TALPIREN_VERSION_STRING;
}

}  // extern "C"
