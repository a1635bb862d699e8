// The C exports of the calculation functions, one for each row of the function list:
// each runs its calculation on the library-wide work record (on its own copies of the
// parameters, so the host's values are never touched), stores the answer in the result
// cell and returns the cell's address. No arithmetic and no checks here: the calculation
// decides what it rejects and which notices it raises.
#include "frame/calculate.hpp"
#include "frame/function_list.h"
#include "frame/result_cell.hpp"
#include "talpiren.h"

namespace talpiren::frame {

bonds::BondWork bond_work{};
options::OptionWork option_work{};

}  // namespace talpiren::frame

// Each expansion is a function definition, which no parentheses can enclose.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TALPIREN_EXPORT(ordinal, NAME, twin, calculation, description, ...)                   \
    extern "C" TALPIREN_API double* TALPIREN_CALL NAME(                                      \
        TALPIREN_EACH(TALPIREN_PARAMETER_DECLARATION, __VA_ARGS__)) noexcept {               \
        return ::talpiren::frame::answer(                                                    \
            ::talpiren::frame::calculate<&::talpiren::calculation,                           \
                                         ::talpiren::frame::Record::shared>(                 \
                TALPIREN_EACH(TALPIREN_PARAMETER_VALUE, __VA_ARGS__)));                      \
    }
// NOLINTEND(bugprone-macro-parentheses)
TALPIREN_FUNCTION_LIST(TALPIREN_EXPORT)
#undef TALPIREN_EXPORT

// The platform calls this when it unloads the library; nothing is held, so it succeeds.
extern "C" TALPIREN_API int TALPIREN_CALL WEP(int /*exit_code*/) noexcept { return 1; }
