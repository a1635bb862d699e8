#include "batch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "arguments.hpp"
#include "frame/cp1252.hpp"

namespace talpiren::host {
namespace {

// With --strict: the rows whose arguments got a note, each note a line naming its row.
bool strict_rows = false;
std::size_t strict_noted = 0;

bool blank(std::string_view field) { return field.find_first_not_of(' ') == std::string_view::npos; }

// Input is read in blocks this large; a row longer than longest_row never has to fit.
constexpr std::size_t input_capacity = std::size_t{1} << 16;
char input_buffer[input_capacity];

class Batch {
public:
    Batch(const Library& library, Output& out, int fd, bool reads_may_block)
        : library_(library), out_(out), fd_(fd), reads_may_block_(reads_may_block) {}

    // Reads to the end of the input, or to the first write that fails.
    void run();

    std::size_t lines() const { return line_; }
    std::size_t bad_rows() const { return bad_rows_; }
    std::size_t warnings() const { return warnings_; }
    int read_error() const { return read_error_; }

    // The warning presentation of batch mode: one line naming the row, and go on at
    // once. After the first messages_per_kind warnings the rest are only counted.
    static void TALPIREN_CALL warning(const char* text, const char* caption, std::size_t row,
                                      void* batch);

private:
    void row(char* text, std::size_t length, bool ended_by_newline);
    void bad(std::string_view why);

    const Library& library_;
    Output& out_;
    int fd_;
    bool reads_may_block_;
    std::size_t line_ = 0;
    std::size_t bad_rows_ = 0;
    std::size_t warnings_ = 0;
    int read_error_ = 0;
    std::string why_;
    char* input_ = input_buffer;
};

void TALPIREN_CALL Batch::warning(const char* text, const char* caption, std::size_t,
                                  void* batch) {
    // Every row is a single call, so the library's row index is always TALPIREN_NO_ROW;
    // the row is the line being computed.
    Batch& self = *static_cast<Batch*>(batch);
    if (++self.warnings_ > messages_per_kind) {
        return;
    }
    char line[1024];
    std::size_t length = static_cast<std::size_t>(
        std::snprintf(line, sizeof line, "talpiren: line %zu: ", self.line_));
    // The texts are in code page 1252, their two lines joined by a carriage return.
    const std::size_t capacity = sizeof line - 1;
    length = cp1252::append_utf8(line, length, capacity, caption, "");
    length = cp1252::append_utf8(line, length, capacity, ": ", "");
    length = cp1252::append_utf8(line, length, capacity, text, "; ");
    line[length++] = '\n';
    std::fwrite(line, 1, length, stderr);
}

void Batch::bad(std::string_view why) {
    ++bad_rows_;
    out_.put("\n", 1);
    if (bad_rows_ <= messages_per_kind) {
        std::fprintf(stderr, "talpiren: line %zu: %.*s\n", line_, static_cast<int>(why.size()),
                     why.data());
    }
}

// One line of input, without its LF: exactly one line of output, a result or an empty
// line for a bad row.
void Batch::row(char* text, std::size_t length, bool ended_by_newline) {
    ++line_;
    // A spreadsheet's CSV export may begin with the UTF-8 byte-order mark.
    if (line_ == 1 && length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
    }
    if (ended_by_newline && length > 0 && text[length - 1] == '\r') {
        --length;
    }
    if (length > longest_row) {
        bad("longer than " + std::to_string(longest_row) + " characters");
        return;
    }
    // One pass over the row: refuse control characters, cut the fields at the commas.
    std::string_view fields[1 + Library::most_parameters];
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c > ',' && c != 0x7F) {
            continue;  // digits, letters, '.', '-': nearly every byte
        }
        if (c < 0x20 || c == 0x7F) {
            char why[64];
            std::snprintf(why, sizeof why, "control character 0x%02X at column %zu", c, i + 1);
            bad(why);
            return;
        }
        if (c == ',') {
            if (count < std::size(fields)) {
                fields[count] = std::string_view(text + start, i - start);
            }
            ++count;
            start = i + 1;
        }
    }
    if (count < std::size(fields)) {
        fields[count] = std::string_view(text + start, length - start);
    }
    ++count;
    if (count == 1 && blank(fields[0])) {
        bad("empty row");
        return;
    }
    double values[Library::most_parameters];
    const Function* f = check_call(library_, fields[0], fields + 1, count - 1, values, why_);
    if (f == nullptr) {
        bad(why_);
        return;
    }
    if (strict_rows) {
        const std::string notes = strict_notes(*f, values);
        if (!notes.empty() && ++strict_noted <= messages_per_kind) {
            std::fprintf(stderr, "talpiren: line %zu: strict: %s\n", line_, notes.c_str());
        }
    }
    out_.put_result(f->call(values));
}

void Batch::run() {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool skipping = false;  // inside an over-long row, already answered
    while (!out_.failed()) {
        if (const auto* newline = static_cast<const char*>(std::memchr(input_ + begin, '\n', end - begin))) {
            const auto stop = static_cast<std::size_t>(newline - input_);
            if (skipping) {
                skipping = false;
            } else {
                row(input_ + begin, stop - begin, true);
            }
            begin = stop + 1;
            continue;
        }
        // No complete line is buffered. A row that can no longer fit, even with a CR
        // before its LF (and the byte-order mark before the first row), is answered now
        // and the rest of it skipped as it comes, so memory stays bounded.
        if (skipping) {
            begin = end;
        } else if (end - begin > longest_row + 1 + (line_ == 0 ? 3 : 0)) {
            ++line_;
            bad("longer than " + std::to_string(longest_row) + " characters");
            skipping = true;
            begin = end;
        }
        // The next read may wait for a writer that waits for our answers.
        if (reads_may_block_ && !out_.flush()) {
            break;
        }
        // Skipping writes nothing, so a reader that has gone would go unnoticed.
        if (skipping && !out_.reader_present()) {
            break;
        }
        std::memmove(input_, input_ + begin, end - begin);
        end -= begin;
        begin = 0;
        ssize_t got = ::read(fd_, input_ + end, input_capacity - end);
        while (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (errno != EINTR) {
                // Input left non-blocking by whoever opened it: wait as a blocking read
                // would.
                pollfd p{fd_, POLLIN, 0};
                ::poll(&p, 1, -1);
            }
            got = ::read(fd_, input_ + end, input_capacity - end);
        }
        if (got < 0) {
            read_error_ = errno;
            return;
        }
        if (got == 0) {
            if (end > 0) {
                row(input_, end, false);  // the last line, without a line ending
            }
            return;
        }
        end += static_cast<std::size_t>(got);
    }
}

}  // namespace

int run_batch(const char* path, const Library& library, Output& out, bool strict) {
    strict_rows = strict;
    const bool from_stdin = std::strcmp(path, "-") == 0;
    const int fd = from_stdin ? STDIN_FILENO : ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "talpiren: cannot read %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    struct stat status {};
    const bool known = ::fstat(fd, &status) == 0;
    if (known && S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "talpiren: cannot read %s: %s\n", path, std::strerror(EISDIR));
        if (!from_stdin) {
            ::close(fd);
        }
        return 2;
    }
    // Reading a regular file never waits, so output stays fully buffered; anything else
    // (a pipe, a terminal) may be a program waiting for each answer.
    const bool reads_may_block = !(known && S_ISREG(status.st_mode));

    Batch batch(library, out, fd, reads_may_block);
    talpiren_thread_warning_handler previous = nullptr;
    void* previous_user = nullptr;
    library.set_thread_warning_handler(Batch::warning, &batch, &previous, &previous_user);
    batch.run();
    library.set_thread_warning_handler(previous, previous_user, nullptr, nullptr);
    if (!from_stdin) {
        ::close(fd);
    }

    int status_code = 0;
    if (batch.read_error() != 0) {
        std::fprintf(stderr, "talpiren: reading %s failed after line %zu: %s\n", path,
                     batch.lines(), std::strerror(batch.read_error()));
        status_code = 1;
    }
    if (out.failed()) {
        status_code = 1;  // reported where the program ends, as for every mode
    }
    if (const std::size_t bad = batch.bad_rows(); bad > 0) {
        char more[64] = "";
        if (bad > messages_per_kind) {
            std::snprintf(more, sizeof more, " (named above: the first %zu)", messages_per_kind);
        }
        std::fprintf(stderr, "talpiren: %zu bad row%s%s\n", bad, bad == 1 ? "" : "s", more);
        status_code = 1;
    }
    if (strict_noted > messages_per_kind) {
        std::fprintf(stderr, "talpiren: %zu rows noted by the strict check (shown above: the "
                     "first %zu)\n", strict_noted, messages_per_kind);
    }
    if (const std::size_t warnings = batch.warnings(); warnings > messages_per_kind) {
        std::fprintf(stderr, "talpiren: %zu warnings (shown above: the first %zu)\n", warnings,
                     messages_per_kind);
    }
    return status_code;
}

}  // namespace talpiren::host
