// The one conversion of the warning texts out of code page 1252, against the C library's
// own converter (iconv) for every byte, and its handling of line breaks and short
// buffers.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdio>
#include <string>

#include "frame/cp1252.hpp"

namespace {

using talpiren::cp1252::append_utf8;
using talpiren::cp1252::append_wide;

// Spells each byte as two hex digits and a space, so "\xC3\xBC" becomes "C3 BC " and a failed
// comparison stays readable even when the bytes are not valid text. The loop variable is unsigned
// because a negative char would be widened to an int with leading FF digits.
std::string hex(const std::string& bytes) {
    std::string out;
    // Two digits, the space and the terminating null fill it exactly.
    char two[4];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02X ", c);
        out += two;
    }
    return out;
}

// iconv's UTF-8 for one byte of code page 1252, or "" where it knows no character.
std::string iconv_utf8(unsigned char byte) {
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    // iconv_open reports failure as -1. The answer differs from "" so that a missing converter
    // stops the test instead of counting as an unassigned byte.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return "(no converter)";
    }
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    const std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
    iconv_close(cd);
    // iconv has moved out_at past the last byte written, so the range from out to out_at is the
    // result without a terminator.
    return done == static_cast<std::size_t>(-1) ? "" : std::string(out, out_at);
}

// The capacity must not exceed 64, the size of the local buffer.
std::string utf8_of(const std::string& text, std::size_t capacity = 64,
                    const char* line_break = "\n") {
    char out[64];
    const std::size_t length = append_utf8(out, 0, capacity, text.c_str(), line_break);
    return std::string(out, length);
}

TEST(Cp1252, EveryByteAsTheCLibrarysConverterHasIt) {
    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
    int unassigned = 0;
    // Starts at 1 because a zero byte would end the C string. The carriage return is skipped since
    // it turns into the line break, not into its own character.
    for (int b = 1; b < 256; ++b) {
        if (b == '\r') {
            continue;
        }
        const auto byte = static_cast<unsigned char>(b);
        std::string expected = iconv_utf8(byte);
        ASSERT_NE(expected, "(no converter)");
        if (expected.empty()) {
            expected = replacement;  // a byte the code page leaves unassigned
            ++unassigned;
        }
        const std::string got = utf8_of(std::string(1, static_cast<char>(byte)));
        EXPECT_EQ(hex(got), hex(expected)) << "byte 0x" << std::hex << b;

        wchar_t wide[2] = {};
        // Stops the test on any other length, as wide[0] is only worth comparing once exactly one
        // unit was written.
        ASSERT_EQ(append_wide(wide, 0, 2, std::string(1, static_cast<char>(byte)).c_str(), L"\n"),
                  1u);
        EXPECT_EQ(static_cast<char32_t>(wide[0]), talpiren::cp1252::code_point(byte))
            << "byte 0x" << std::hex << b;
    }
    EXPECT_EQ(unassigned, 5) << "0x81, 0x8D, 0x8F, 0x90, 0x9D";
}

TEST(Cp1252, LineBreaksAndShortBuffers) {
    struct Case {
        const char* text;
        std::size_t capacity;
        const char* line_break;
        std::string expected;
        const char* why;
    };
    // The literals are split after \xFC because a hex escape takes in every hex digit that
    // follows, and the b of "berpr" is one.
    const Case cases[] = {
        {"Bitte \xFC" "berpr\xFC" "fen", 64, "\n", "Bitte \xC3\xBC" "berpr\xC3\xBC" "fen",
         "the u-umlaut of the warning texts"},
        {"a\rb", 64, "\n", "a\nb", "the carriage return becomes the line break given"},
        {"a\rb", 64, " ", "a b", "one line on standard error"},
        {"a\rb", 64, "", "ab", "an empty line break"},
        {"ab\xFC", 3, "\n", "ab", "the two bytes of the u-umlaut do not fit: not cut in half"},
        {"\x80x", 2, "\n", "", "the euro sign takes three bytes"},
        {"a\rb", 2, "\r\n", "a", "a two-byte line break that does not fit ends the text"},
        {"abc", 0, "\n", "", "no room at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.why) + ": text " + hex(c.text) + ", capacity " +
                     std::to_string(c.capacity) + ", line break " + hex(c.line_break));
        EXPECT_EQ(hex(utf8_of(c.text, c.capacity, c.line_break)), hex(c.expected));
    }

    // Appending goes on from the length given; wide text with CR LF as on Windows.
    char out[16];
    std::size_t length = append_utf8(out, 0, sizeof out, "x:", "");
    // Passing the returned length 2 back in puts the two bytes of the u-umlaut behind "x:", for a
    // total of 4.
    length = append_utf8(out, length, sizeof out, "\xFC", "");
    EXPECT_EQ(hex(std::string(out, length)), hex("x:\xC3\xBC"));
    wchar_t wide[8];
    // The capacity counts wide characters, not bytes, so it is 8 and not sizeof wide.
    length = append_wide(wide, 0, 8, "a\r\xFC\x80", L"\r\n");
    EXPECT_EQ(std::wstring(wide, length), std::wstring(L"a\r\n\u00FC\u20AC"));
    // After the a one place is left and CR LF needs two, so the text ends at length 1 and the b is
    // dropped too, though it would fit.
    EXPECT_EQ(append_wide(wide, 0, 2, "a\rb", L"\r\n"), 1u) << "CR LF kept whole";
}

}  // namespace
