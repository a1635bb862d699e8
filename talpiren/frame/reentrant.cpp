// The reentrant C++ functions, one for each row of the function list: the same
// calculations as the C exports, each on a work record of its own on the stack.
#include "frame/calculate.hpp"
#include "frame/function_list.h"
#include "talpiren.hpp"

// Each expansion is a function definition, which no parentheses can enclose.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TALPIREN_TWIN(ordinal, NAME, twin, calculation, description, ...)                     \
    TALPIREN_API double twin(                                                                \
        TALPIREN_EACH(TALPIREN_PARAMETER_DECLARATION, __VA_ARGS__)) noexcept {               \
        return frame::calculate<&::talpiren::calculation, frame::Record::own>(               \
            TALPIREN_EACH(TALPIREN_PARAMETER_VALUE, __VA_ARGS__));                           \
    }
// NOLINTEND(bugprone-macro-parentheses)

namespace talpiren {
TALPIREN_FUNCTION_LIST(TALPIREN_TWIN)
}  // namespace talpiren

#undef TALPIREN_TWIN
