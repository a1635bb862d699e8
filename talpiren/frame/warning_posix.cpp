// The warning presentation where there is no message box: a prompt on the controlling
// terminal where the user can answer it, otherwise one line on standard error.
#include <fcntl.h>
#include <termios.h>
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

// Whether someone at the terminal can acknowledge a prompt: standard input is the
// process's controlling terminal (so the user's keystrokes reach this process; with
// input redirected from a file or a pipe nobody would type the Enter), and the process
// is in the terminal's foreground process group (a background job that read from the
// terminal would be stopped by it until brought to the foreground, perhaps for good).
// tcgetpgrp answers both: it fails (ENOTTY) unless the descriptor is the caller's
// controlling terminal, and otherwise names the foreground process group.
bool someone_can_answer() {
    return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

}  // namespace

void platform_warning(const char* text, const char* caption) noexcept {
    char buffer[1024];
    const std::size_t capacity = sizeof buffer;
    std::size_t length = 0;
    const int saved_errno = errno;
    // The dialogue goes through the terminal's own device, opened for reading and
    // writing (standard input may be open for reading only).
    const int tty =
        someone_can_answer() ? ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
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
