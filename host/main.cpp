// talpiren: calls one function of the bond and option library from the command line.
//
// The library is loaded at run time, as any host would load it, from the file named by
// TALPIREN_LIBRARY, else from beside this program, else from the system's library path.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "functions.hpp"

namespace {

using talpiren::host::FunctionInfo;

constexpr const char* library_file = "libtalpiren.so.1";

const char* const usage =
    "usage: talpiren NAME ARG...    call one library function and print its result\n"
    "       talpiren --batch FILE   call functions row by row from FILE (- for stdin)\n"
    "       talpiren --list         list the functions and their parameters\n"
    "       talpiren --help         show this help\n"
    "\n"
    "Each ARG is a decimal number (nan and inf are accepted as such). The result is\n"
    "printed with 17 significant digits, enough to give back the exact double; a value\n"
    "that does not exist prints as nan. Warnings are shown on the terminal and wait for\n"
    "Enter; without a terminal they are written to standard error.\n"
    "\n"
    "The library is loaded from the file named by TALPIREN_LIBRARY, else from beside\n"
    "this program, else from the system's library path.\n"
    "\n"
    "Batch mode reads rows NAME,ARG,... (comma-separated, no quoting, no spaces,\n"
    "numbers as above), for example\n"
    "    AIBD_RENDITE,98.5,7,3.25,100\n"
    "and prints one result per row, in the order of the rows. A bad row (unknown name,\n"
    "wrong number of arguments, an argument that is not a number, an empty line or one\n"
    "longer than 4095 characters) prints an empty line in its place and a message\n"
    "naming its line on standard error; the run goes on and ends with exit status 1.\n"
    "In batch mode warnings never wait: each is written to standard error with its line\n"
    "number, and the row still prints its result. Rows are streamed, so memory use does\n"
    "not grow with the input.\n"
    "\n"
    "Exit status: 0 on success, 1 if a batch had bad rows or could not be read to the\n"
    "end, 2 for a usage error, 3 if the library cannot be loaded.\n";

std::string program_directory() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return {};
    }
    path[n] = 0;
    std::string dir(path);
    const auto slash = dir.rfind('/');
    return slash == std::string::npos ? std::string() : dir.substr(0, slash);
}

void* load_library(std::string& tried) {
    if (const char* named = std::getenv("TALPIREN_LIBRARY"); named != nullptr && *named != 0) {
        if (void* h = ::dlopen(named, RTLD_NOW | RTLD_LOCAL)) {
            return h;
        }
        tried += std::string("  TALPIREN_LIBRARY=") + named + ": " + ::dlerror() + "\n";
    } else {
        tried += "  TALPIREN_LIBRARY: not set\n";
    }
    const std::string beside = program_directory() + "/" + library_file;
    if (void* h = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        return h;
    }
    tried += "  beside the program: " + std::string(::dlerror()) + "\n";
    if (void* h = ::dlopen(library_file, RTLD_NOW | RTLD_LOCAL)) {
        return h;
    }
    tried += "  system library path: " + std::string(::dlerror()) + "\n";
    return nullptr;
}

// The library, or null after telling the user every place that was tried.
void* load_library_or_report() {
    std::string tried;
    void* library = load_library(tried);
    if (library == nullptr) {
        std::fprintf(stderr, "talpiren: cannot load the library %s; tried\n%s", library_file,
                     tried.c_str());
    }
    return library;
}

bool parse_number(const char* text, double& value) {
    if (*text == 0) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    // Overflow to ±inf is reported as ERANGE; an underflow to a subnormal or zero is a
    // correct reading of a tiny number and is accepted.
    return *end == 0 && !(errno == ERANGE && std::isinf(value));
}

double call(void* symbol, const double* a, std::size_t arity) {
    using F2 = double* (*)(double, double);
    using F4 = double* (*)(double, double, double, double);
    using F5 = double* (*)(double, double, double, double, double);
    using F7 = double* (*)(double, double, double, double, double, double, double);
    switch (arity) {
        case 2: return *reinterpret_cast<F2>(symbol)(a[0], a[1]);
        case 4: return *reinterpret_cast<F4>(symbol)(a[0], a[1], a[2], a[3]);
        case 5: return *reinterpret_cast<F5>(symbol)(a[0], a[1], a[2], a[3], a[4]);
        case 7: return *reinterpret_cast<F7>(symbol)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        default: return std::nan("");
    }
}

void print_list() {
    for (const FunctionInfo& f : talpiren::host::functions) {
        std::printf("%-17s (%s)\n%17s  -> %s\n", f.name, f.parameters, "", f.answer);
    }
}

void print_result(double value) {
    if (std::isnan(value)) {
        std::printf("nan\n");
    } else {
        std::printf("%.17g\n", value);
    }
}

// ---- Batch mode ----------------------------------------------------------------------

// The line of the batch being computed, for the warnings the library raises meanwhile.
std::size_t batch_line = 0;

// Writes a warning text in code page 1252 to standard error as UTF-8, its line break
// as "; ". Only the Latin-1 letters of the texts (ü) need converting; the bytes
// 0x80-0x9F, which the texts never use, show as '?'.
void put_cp1252(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p == '\r') {
            std::fputs("; ", stderr);
        } else if (*p < 0x80) {
            std::fputc(*p, stderr);
        } else if (*p < 0xA0) {
            std::fputc('?', stderr);
        } else {
            std::fputc(0xC0 | (*p >> 6), stderr);
            std::fputc(0x80 | (*p & 0x3F), stderr);
        }
    }
}

// The warning presentation of batch mode: one line naming the row, and go on at once.
void batch_warning(const char* text, const char* caption) {
    std::fprintf(stderr, "talpiren: line %zu: ", batch_line);
    put_cp1252(caption);
    std::fputs(": ", stderr);
    put_cp1252(text);
    std::fputc('\n', stderr);
}

constexpr std::size_t batch_line_capacity = 4096;  // bytes of one row, newline and zero included
constexpr std::size_t max_fields = 9;              // a name and up to seven arguments, and one more to count

// Reads one line into line (without its line ending). Returns false at the end of the
// input; sets too_long, and skips the rest of the line, when it does not fit.
bool read_line(std::FILE* in, char* line, bool& too_long) {
    too_long = false;
    if (std::fgets(line, batch_line_capacity, in) == nullptr) {
        return false;
    }
    std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
        line[--length] = 0;
    } else if (length == batch_line_capacity - 1) {
        int c = std::getc(in);
        if (c != EOF && c != '\n') {
            too_long = true;
            while (c != EOF && c != '\n') {
                c = std::getc(in);
            }
        }
    }
    if (length > 0 && line[length - 1] == '\r') {
        line[--length] = 0;
    }
    return true;
}

// Computes one row; on a bad row writes the message (without the line prefix) to
// message and answers false.
bool batch_row(char* line, void* library, void** symbols, double& result, std::string& message) {
    char* fields[max_fields];
    std::size_t count = 0;
    for (char* p = line;;) {
        char* comma = std::strchr(p, ',');
        if (count < max_fields) {
            fields[count] = p;
        }
        ++count;
        if (comma == nullptr) {
            break;
        }
        *comma = 0;
        p = comma + 1;
    }
    if (*fields[0] == 0) {
        message = count == 1 ? "empty row" : "no function name";
        return false;
    }
    const FunctionInfo* f = talpiren::host::find_function(fields[0]);
    if (f == nullptr) {
        message = std::string("unknown function '") + fields[0] + "'";
        return false;
    }
    const std::size_t given = count - 1;
    if (given != f->arity) {
        message = std::string(f->name) + " takes " + std::to_string(f->arity) + " arguments (" +
                  f->parameters + "), " + std::to_string(given) + " given";
        return false;
    }
    double args[7] = {};
    for (std::size_t i = 0; i < given; ++i) {
        if (!parse_number(fields[1 + i], args[i])) {
            message = "argument " + std::to_string(i + 1) + " of " + f->name +
                      " is not a number: '" + fields[1 + i] + "'";
            return false;
        }
    }
    const std::size_t index = static_cast<std::size_t>(f - talpiren::host::functions);
    if (symbols[index] == nullptr) {
        symbols[index] = ::dlsym(library, f->name);
        if (symbols[index] == nullptr) {
            message = std::string("the library has no function ") + f->name;
            return false;
        }
    }
    result = call(symbols[index], args, f->arity);
    return true;
}

// Streams the rows of path (standard input for "-") through the library, one result
// line per row. Returns the exit status.
int run_batch(const char* path, void* library) {
    std::FILE* in = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "r");
    if (in == nullptr) {
        std::fprintf(stderr, "talpiren: cannot read %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    using WarningHandler = void (*)(const char*, const char*);
    using SetWarningHandler = WarningHandler (*)(WarningHandler);
    if (void* setter = ::dlsym(library, "SET_WARNING_HANDLER")) {
        reinterpret_cast<SetWarningHandler>(setter)(batch_warning);
    }
    void* symbols[std::size(talpiren::host::functions)] = {};
    char line[batch_line_capacity];
    std::string message;
    bool too_long = false;
    std::size_t bad_rows = 0;
    while (read_line(in, line, too_long)) {
        ++batch_line;
        double result = 0.0;
        if (too_long) {
            message = "longer than " + std::to_string(batch_line_capacity - 1) + " characters";
        } else if (batch_row(line, library, symbols, result, message)) {
            print_result(result);
            continue;
        }
        ++bad_rows;
        std::fputc('\n', stdout);
        std::fprintf(stderr, "talpiren: line %zu: %s\n", batch_line, message.c_str());
    }
    const bool read_failed = std::ferror(in) != 0;
    if (read_failed) {
        std::fprintf(stderr, "talpiren: reading %s failed after line %zu\n", path, batch_line);
    }
    if (in != stdin) {
        std::fclose(in);
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "talpiren: writing the results failed\n");
        return 1;
    }
    if (bad_rows > 0) {
        std::fprintf(stderr, "talpiren: %zu bad row%s\n", bad_rows, bad_rows == 1 ? "" : "s");
    }
    return read_failed || bad_rows > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (first == "--list") {
        print_list();
        return 0;
    }
    if (first == "--batch") {
        if (argc != 3) {
            std::fputs("talpiren: --batch takes one FILE (- for standard input)\n", stderr);
            return 2;
        }
        void* library = load_library_or_report();
        if (library == nullptr) {
            return 3;
        }
        return run_batch(argv[2], library);
    }
    const FunctionInfo* f = talpiren::host::find_function(argv[1]);
    if (f == nullptr) {
        std::fprintf(stderr, "talpiren: unknown function '%s' (talpiren --list shows them)\n", argv[1]);
        return 2;
    }
    const std::size_t given = static_cast<std::size_t>(argc - 2);
    if (given != f->arity) {
        std::fprintf(stderr, "talpiren: %s takes %zu arguments (%s), %zu given\n", f->name,
                     f->arity, f->parameters, given);
        return 2;
    }
    double args[7] = {};
    for (std::size_t i = 0; i < given; ++i) {
        if (!parse_number(argv[2 + i], args[i])) {
            std::fprintf(stderr, "talpiren: argument %zu of %s is not a number: '%s'\n", i + 1,
                         f->name, argv[2 + i]);
            return 2;
        }
    }
    void* library = load_library_or_report();
    if (library == nullptr) {
        return 3;
    }
    void* symbol = ::dlsym(library, f->name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "talpiren: the library has no function %s\n", f->name);
        return 3;
    }
    print_result(call(symbol, args, f->arity));
    return 0;
}
