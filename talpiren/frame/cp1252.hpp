// The one conversion of the warning texts out of code page 1252, used wherever they are
// shown: the terminal and standard error (UTF-8), the Windows message box (UTF-16) and
// the command-line host. Header-only, allocation-free and exception-free, so that any of
// them can include it.
//
// Code page 1252 agrees with Unicode (Latin-1) everywhere except in 0x80-0x9F, where it
// places typographic characters; the table below gives their code points as the code
// page's published mapping does. Five bytes there (0x81, 0x8D, 0x8F, 0x90, 0x9D) are
// unassigned: they are no character, so they become U+FFFD, the replacement character,
// rather than a C1 control character that a terminal might act on. The warning texts
// use none of them.
#pragma once

#include <cstddef>

namespace talpiren::cp1252 {

inline constexpr char32_t replacement = 0xFFFD;

inline constexpr char32_t high[32] = {
    0x20AC, replacement, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030,      0x0160, 0x2039, 0x0152, replacement, 0x017D, replacement,
    replacement, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122,      0x0161, 0x203A, 0x0153, replacement, 0x017E, 0x0178};

// The Unicode code point of one byte of code page 1252.
constexpr char32_t code_point(unsigned char byte) noexcept {
    return byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : static_cast<char32_t>(byte);
}

// One code point below U+10000 as UTF-8: one to three bytes.
struct Utf8 {
    char bytes[3];
    std::size_t size;
};
constexpr Utf8 utf8(char32_t code) noexcept {
    if (code < 0x80) {
        return {{static_cast<char>(code), 0, 0}, 1};
    }
    if (code < 0x800) {
        return {{static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F)),
                 0},
                2};
    }
    return {{static_cast<char>(0xE0 | (code >> 12)),
             static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
             static_cast<char>(0x80 | (code & 0x3F))},
            3};
}

// Appends the zero-terminated text to out[length, capacity) as UTF-8 and returns the new
// length; out is not zero-terminated. Each carriage return, the byte that joins a
// warning's two lines, becomes line_break (zero-terminated, already UTF-8). A character
// or line break that does not fit ends the text there, so no character is cut in half.
inline std::size_t append_utf8(char* out, std::size_t length, std::size_t capacity,
                               const char* text, const char* line_break) noexcept {
    for (const char* p = text; *p != 0; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        const Utf8 encoded = utf8(code_point(byte));
        const char* piece = encoded.bytes;
        std::size_t size = encoded.size;
        if (byte == '\r') {
            piece = line_break;
            size = 0;
            while (line_break[size] != 0) {
                ++size;
            }
        }
        if (length > capacity || size > capacity - length) {
            break;
        }
        for (std::size_t i = 0; i < size; ++i) {
            out[length++] = piece[i];
        }
    }
    return length;
}

// As append_utf8, into wide characters (UTF-16 on Windows: every code point of the code
// page lies in the basic plane, so each byte is one wide character).
inline std::size_t append_wide(wchar_t* out, std::size_t length, std::size_t capacity,
                               const char* text, const wchar_t* line_break) noexcept {
    for (const char* p = text; *p != 0; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == '\r') {
            std::size_t size = 0;
            while (line_break[size] != 0) {
                ++size;
            }
            if (length > capacity || size > capacity - length) {
                break;
            }
            for (std::size_t i = 0; i < size; ++i) {
                out[length++] = line_break[i];
            }
        } else {
            if (length >= capacity) {
                break;
            }
            out[length++] = static_cast<wchar_t>(code_point(byte));
        }
    }
    return length;
}

}  // namespace talpiren::cp1252
