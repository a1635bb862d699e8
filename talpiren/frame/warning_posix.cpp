// The warning presentation where there is no message box: the controlling terminal,
// or, where the process has none, one line on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "frame/warning.hpp"

namespace talpiren::frame {
namespace {

// Code page 1252 differs from Latin-1 only in 0x80–0x9F; these are its code points
// there (0 for the five unassigned bytes, shown as '?').
constexpr unsigned short cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Appends text to out as UTF-8, each carriage return replaced by line_break; stops
// short of the end of the buffer. Returns the new length.
std::size_t append_utf8(char* out, std::size_t length, std::size_t capacity, const char* text,
                        const char* line_break) {
    auto put = [&](unsigned char byte) {
        if (length < capacity) {
            out[length++] = static_cast<char>(byte);
        }
    };
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        unsigned int code = *p;
        if (code == '\r') {
            for (const char* b = line_break; *b != 0; ++b) {
                put(static_cast<unsigned char>(*b));
            }
            continue;
        }
        if (code >= 0x80 && code < 0xA0) {
            code = cp1252_high[code - 0x80];
            if (code == 0) {
                code = '?';
            }
        }
        if (code < 0x80) {
            put(static_cast<unsigned char>(code));
        } else if (code < 0x800) {
            put(static_cast<unsigned char>(0xC0 | (code >> 6)));
            put(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        } else {
            put(static_cast<unsigned char>(0xE0 | (code >> 12)));
            put(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
            put(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        }
    }
    return length;
}

void write_all(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Blocks until a line ends (Enter), the terminal goes away or reading fails.
void wait_for_enter(int fd) {
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || c == '\n' || c == '\r') {
            return;
        }
    }
}

}  // namespace

void platform_warning(const char* text, const char* caption) noexcept {
    char buffer[1024];
    const std::size_t capacity = sizeof buffer;
    std::size_t length = 0;
    const int saved_errno = errno;
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
        // As a box would: caption, both lines, one acknowledgement.
        length = append_utf8(buffer, length, capacity, "\n", "");
        length = append_utf8(buffer, length, capacity, caption, "");
        length = append_utf8(buffer, length, capacity, "\n", "");
        length = append_utf8(buffer, length, capacity, text, "\n");
        length = append_utf8(buffer, length, capacity, "\n[ OK ] (Enter) ", "");
        write_all(tty, buffer, length);
        wait_for_enter(tty);
        ::close(tty);
    } else {
        // Nobody can acknowledge it: record it as one line and go on.
        length = append_utf8(buffer, length, capacity, "talpiren: ", "");
        length = append_utf8(buffer, length, capacity, caption, "");
        length = append_utf8(buffer, length, capacity, ": ", "");
        length = append_utf8(buffer, length, capacity, text, " ");
        if (length == capacity) {
            --length;
        }
        buffer[length++] = '\n';
        write_all(STDERR_FILENO, buffer, length);
    }
    errno = saved_errno;
}

}  // namespace talpiren::frame
