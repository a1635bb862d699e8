// Standard output of the command-line host: one buffer, written with write(2), whose
// first failure is kept so that no mode can lose its output silently.
#pragma once

#include <cstddef>

namespace talpiren::host {

class Output {
public:
    explicit Output(int fd) noexcept : fd_(fd) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Appends bytes; a full buffer is written first. Answers false once any write has
    // failed (nothing more is written then).
    bool put(const char* data, std::size_t length);
    bool put(const char* text);
    // A result as the host prints it: 17 significant digits, enough to give back the
    // exact double, and "nan" for every NaN whatever its sign or payload.
    bool put_result(double value);
    // Writes what is buffered. Answers false once any write has failed.
    bool flush();
    // Whether what was written can still reach a reader: false once a write has failed
    // or when the descriptor reports that its reader is gone (a pipe whose reading end
    // was closed), which a program that has nothing to write can only learn this way.
    bool reader_present();

    bool failed() const { return error_ != 0; }
    int error() const { return error_; }  // errno of the first failed write

private:
    static constexpr std::size_t capacity = std::size_t{1} << 16;
    bool write_out(const char* data, std::size_t length);

    int fd_;
    int error_ = 0;
    std::size_t used_ = 0;
    char buffer_[capacity] = {};
};

}  // namespace talpiren::host
