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

#include "frame/warning.hpp"

namespace talpiren::frame {
namespace {

// The texts are in code page 1252, which agrees with Unicode everywhere except in
// 0x80–0x9F. These are its code points there, as Windows' own table gives them; the five
// bytes the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map, as there, to
// the control characters of the same value. The wide message box then shows every letter
// as written (0xFC is ü) whatever code page the host program runs under.
constexpr wchar_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Converts the zero-terminated code page 1252 text into out (capacity wide characters,
// always zero-terminated; a longer text is cut short). The carriage return that joins
// the two lines becomes carriage return + line feed, the line break every Windows text
// control honours.
void to_wide(const char* text, wchar_t* out, std::size_t capacity) {
    std::size_t length = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        const unsigned int byte = *p;
        const bool line_break = byte == '\r';
        const std::size_t needed = line_break ? 2 : 1;
        if (length + needed >= capacity) {
            break;
        }
        if (line_break) {
            out[length++] = L'\r';
            out[length++] = L'\n';
        } else if (byte >= 0x80 && byte < 0xA0) {
            out[length++] = cp1252_high[byte - 0x80];
        } else {
            out[length++] = static_cast<wchar_t>(byte);
        }
    }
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
