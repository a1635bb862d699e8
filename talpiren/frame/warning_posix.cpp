// The warning presentation where there is no message box: the controlling terminal,
// or, where the process has none, one line on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "frame/cp1252.hpp"
#include "frame/warning.hpp"

namespace talpiren::frame {
namespace {

using cp1252::append_utf8;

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
        // Nobody can acknowledge it: record it as one line and go on. One byte stays
        // free for the line's end.
        const std::size_t line = capacity - 1;
        length = append_utf8(buffer, length, line, "talpiren: ", "");
        length = append_utf8(buffer, length, line, caption, "");
        length = append_utf8(buffer, length, line, ": ", "");
        length = append_utf8(buffer, length, line, text, " ");
        buffer[length++] = '\n';
        write_all(STDERR_FILENO, buffer, length);
    }
    errno = saved_errno;
}

}  // namespace talpiren::frame
