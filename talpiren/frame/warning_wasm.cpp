// The warning presentation of the WebAssembly build: the module has no terminal and no
// message box, so the warning goes to the JavaScript that loaded it, which hands it to
// the handler its caller set (and never to a blocking dialog of the browser).
#include "frame/warning.hpp"

// Supplied by the loading JavaScript as env.talpiren_warning: text and caption as
// zero-terminated code page 1252 strings in the module's memory, read before it returns.
extern "C" __attribute__((import_module("env"), import_name("talpiren_warning"))) void
talpiren_warning(const char* text, const char* caption);

namespace talpiren::frame {

void platform_warning(const char* text, const char* caption) noexcept {
    talpiren_warning(text, caption);
}

}  // namespace talpiren::frame
