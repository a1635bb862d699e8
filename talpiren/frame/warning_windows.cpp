// The warning presentation on Windows: a message box owned by the calling program's
// active window, with the caption, one OK button and no icon, that holds the call until
// the user presses OK.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>

#include "frame/cp1252.hpp"
#include "frame/warning.hpp"

namespace talpiren::frame {
namespace {

// Converts the zero-terminated code page 1252 text into out (capacity wide characters,
// always zero-terminated; a longer text is cut short at a whole character). The carriage
// return that joins the two lines becomes carriage return + line feed, the line break
// every Windows text control honours. The wide message box then shows every letter as
// written (0xFC is the u-umlaut) whatever code page the host program runs under.
void to_wide(const char* text, wchar_t* out, std::size_t capacity) {
    const std::size_t length = cp1252::append_wide(out, 0, capacity - 1, text, L"\r\n");
    out[length] = 0;
}

}  // namespace

void platform_warning(const char* text, const char* caption) noexcept {
    // The warning texts are under a hundred characters; the buffers leave ample room, on
    // the stack, so that showing a warning allocates nothing.
    wchar_t wide_text[512];
    wchar_t wide_caption[64];
    to_wide(text, wide_text, sizeof wide_text / sizeof wide_text[0]);
    to_wide(caption, wide_caption, sizeof wide_caption / sizeof wide_caption[0]);
    // Owned by the calling thread's active window, if it has one, so the box is modal to
    // the host's window; MB_OK (0) is one OK button and no icon. MessageBoxW returns once
    // the box is dismissed; which button did it does not matter.
    const HWND owner = ::GetActiveWindow();
    (void)::MessageBoxW(owner, wide_text, wide_caption, MB_OK);
}

}  // namespace talpiren::frame
