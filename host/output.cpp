/*
 * Collects the host's output in one buffer and writes it to the descriptor when the buffer fills
 * or flush is called. Both put paths and flush end in write_out, which alone calls write(2). The
 * first error stays in error_ and stops all later writing, so callers may ignore single answers
 * and ask once at the end.
 */
#include "output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace talpiren::host {

bool Output::write_out(const char* data, std::size_t length) {
    while (length > 0 && error_ == 0) {
        const ssize_t written = ::write(fd_, data, length);
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Output left non-blocking by whoever opened it: wait as a blocking
                // write would.
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, -1);
            } else if (errno != EINTR) {
                error_ = errno;
            }
            continue;
        }
        if (written == 0) {
            error_ = EIO;  // a write that takes nothing would never finish
            continue;
        }
        // write may take only part of the data; the loop goes on with the rest.
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return error_ == 0;
}

bool Output::flush() {
    const std::size_t length = used_;
    // Emptied before writing, so bytes of a failed write are not sent a second time.
    used_ = 0;
    return write_out(buffer_, length);
}

bool Output::put(const char* data, std::size_t length) {
    if (error_ != 0) {
        return false;
    }
    if (length > capacity - used_ && !flush()) {
        return false;
    }
    // The flush above has emptied the buffer by now, so writing directly keeps the order.
    if (length > capacity) {
        return write_out(data, length);
    }
    std::memcpy(buffer_ + used_, data, length);
    used_ += length;
    return true;
}

bool Output::put(const char* text) { return put(text, std::strlen(text)); }

bool Output::put_result(double value) {
    if (std::isnan(value)) {
        return put("nan\n", 4);
    }
    // to_chars with a precision writes what printf's %.17g writes, without its costs.
    char text[40];
    char* end = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, 17).ptr;
    *end++ = '\n';
    return put(text, static_cast<std::size_t>(end - text));
}

bool Output::reader_present() {
    if (error_ != 0) {
        return false;
    }
    pollfd p{fd_, 0, 0};
    // With no events requested poll still reports these three, and the timeout of 0 keeps it from
    // waiting.
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        error_ = (p.revents & POLLNVAL) != 0 ? EBADF : EPIPE;
        return false;
    }
    return true;
}

}  // namespace talpiren::host
