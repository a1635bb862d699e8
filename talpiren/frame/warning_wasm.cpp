// The warning presentation of the WebAssembly build: the module has no terminal and no
// message box, so the warning goes to the JavaScript that loaded it, which hands it to
// the handler its caller set (and never to a blocking dialog of the browser), with the
// row of BATCH_CALL that raised it.
#include <cstddef>

#include "frame/warning.hpp"
#include "talpiren.h"

// Supplied by the loading JavaScript as env.talpiren_warning: text and caption as
// zero-terminated code page 1252 strings in the module's memory, read before it returns,
// and the row of BATCH_CALL that raised the warning, or -1 for a single call.
extern "C" __attribute__((import_module("env"), import_name("talpiren_warning"))) void
talpiren_warning(const char* text, const char* caption, int row);

namespace talpiren::frame {

void platform_warning(const char* text, const char* caption) noexcept {
    talpiren_warning(text, caption, -1);
}

namespace {

// The module's one thread's handler, which knows the row. A row fits an int: the
// JavaScript passes at most its exchange area's rows to BATCH_CALL at a time.
void TALPIREN_CALL warning_with_row(const char* text, const char* caption, std::size_t row,
                                    void* /*user*/) {
    talpiren_warning(text, caption, row == TALPIREN_NO_ROW ? -1 : static_cast<int>(row));
}

// Installed as the module starts (its constructors run when the JavaScript initializes it).
[[maybe_unused]] const bool row_handler_installed = [] {
    SET_THREAD_WARNING_HANDLER(warning_with_row, nullptr, nullptr, nullptr);
    return true;
}();

}  // namespace
}  // namespace talpiren::frame
