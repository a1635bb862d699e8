// talpiren: calls the functions of the bond and option library from the command line,
// one call from the arguments or row after row from a file.
//
// The library is loaded at run time, as any host would load it, and asked for its list
// of functions, so this program knows no function of its own.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "arguments.hpp"
#include "batch.hpp"
#include "frame/cp1252.hpp"
#include "library.hpp"
#include "output.hpp"

namespace {

using namespace talpiren::host;

const char* const usage =
    "usage: talpiren NAME ARG...    call one library function and print its result\n"
    "       talpiren --batch FILE   call functions row by row from FILE (- for stdin)\n"
    "       talpiren --strict NAME ARG...  or  talpiren --strict --batch FILE\n"
    "                               the same, with a note on standard error for each\n"
    "                               argument of a doubtful magnitude\n"
    "       talpiren --list         list the functions, their parameters and units\n"
    "       talpiren --version      show the library's version\n"
    "       talpiren --help         show this help\n"
    "\n"
    "Each ARG is a decimal number (nan and inf are accepted as such); spaces around it\n"
    "are ignored. Where --list marks a parameter as a date, an ISO date (2031-07-04)\n"
    "is accepted too, or a number: the spreadsheet serial day (days since 1899-12-30).\n"
    "The strict check notes a yield or rate above 0 and at most 1, an expiry or\n"
    "dividend time from 1 to below 2 (days), a laufzeit over 100 and an option input\n"
    "that is rejected (answer 0); the answers are the same without it. The result is printed with 17 significant digits, enough to give back\n"
    "the exact double; a value that does not exist prints as nan. Warnings are shown on\n"
    "the terminal and wait for Enter; without a terminal they are written to standard\n"
    "error.\n"
    "\n"
    "The library is loaded from the file named by TALPIREN_LIBRARY (and from nowhere\n"
    "else when that is set), else from beside this program, else from the system's\n"
    "library path.\n"
    "\n"
    "Batch mode reads rows NAME,ARG,... (comma-separated, no quoting, spaces around a\n"
    "field ignored, numbers as above), for example\n"
    "    AIBD_RENDITE,98.5,7,3.25,100\n"
    "and prints exactly one line per input line, in order: the result, or an empty line\n"
    "for a bad row (unknown name, wrong number of arguments, an argument that is not a\n"
    "number, an empty line, a control character other than the CR of a CR LF line end,\n"
    "or more than 4095 characters), which also gets a message naming its line on\n"
    "standard error; the run goes on and ends with exit status 1. Warnings never wait:\n"
    "each is written to standard error with its line number, and the row still answers.\n"
    "After 100 messages of either kind the rest are counted. A byte-order mark before\n"
    "the first row is skipped. Rows are streamed, so memory use does not grow with the\n"
    "input, and each answer is written before the program waits for more input.\n"
    "\n"
    "Exit status: 0 on success; 1 if a batch had bad rows or could not be read to the\n"
    "end, or the output, a warning or a message could not be written; 2 for a usage\n"
    "error; 3 if the library cannot be loaded or is not one this program can use.\n";

// Output the program itself writes; buffered, and every failed write is reported.
Output standard_output(STDOUT_FILENO);

// A descriptor among 0, 1 and 2 that is closed at the start would be reused by the next
// file opened, and output meant for the user would land in it. Each is opened on
// /dev/null the wrong way round (open takes the lowest free descriptor, which is this
// one), so that using it fails as it would have failed closed.
void keep_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        }
    }
}

// Writes what is left of the output; answers status, or 1 after a message if any of
// the output could not be written. A warning or message lost on standard error (closed,
// full) also turns success into 1: a warning is the only sign that the 0 printed for a
// rejected input is no answer, and the status is then the only place left to say so.
int finish(int status) {
    if (!standard_output.flush()) {
        std::fprintf(stderr, "talpiren: cannot write to standard output: %s\n",
                     std::strerror(standard_output.error()));
        return status == 0 ? 1 : status;
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) {
        return status == 0 ? 1 : status;
    }
    return status;
}

// The warning presentation of a single call where nobody can acknowledge a prompt: the
// built-in presentation's one line on standard error, written here so that a failed
// write is seen (it sets the error indicator that finish() reads).
void TALPIREN_CALL single_call_warning(const char* text, const char* caption, std::size_t,
                                       void*) {
    char line[1024];
    const std::size_t capacity = sizeof line - 1;  // one byte for the line's end
    using talpiren::cp1252::append_utf8;
    std::size_t length = append_utf8(line, 0, capacity, "talpiren: ", "");
    length = append_utf8(line, length, capacity, caption, "");
    length = append_utf8(line, length, capacity, ": ", "");
    length = append_utf8(line, length, capacity, text, " ");
    line[length++] = '\n';
    std::fwrite(line, 1, length, stderr);
}

void print_list(const Library& library) {
    for (int i = 0; i < library.count; ++i) {
        const Function& f = library.functions[i];
        std::string entry(f.name);
        entry.resize(entry.size() < 17 ? 17 : entry.size(), ' ');
        entry += " (" + f.parameters + ")\n" + std::string(17, ' ') + "  -> " + f.description + "\n";
        for (int p = 0; p < f.arity; ++p) {
            entry += std::string(21, ' ') + f.parameter_names[p] + ": " +
                     f.parameter_descriptions[p] + "\n";
        }
        standard_output.put(entry.data(), entry.size());
    }
}

void print_version(const Library& library) {
    std::string text = "talpiren " + library.version;
    if (library.version != TALPIREN_VERSION_STRING) {
        text += " (this program was built with " TALPIREN_VERSION_STRING ")";
    }
    text += "\nlibrary: " + library.path + "\n";
    standard_output.put(text.data(), text.size());
}

// With --strict: the notes on a checked call's arguments, on standard error.
bool strict = false;

void show_notes(const Function& f, const double* values) {
    if (strict) {
        const std::string notes = strict_notes(f, values);
        if (!notes.empty()) {
            std::fprintf(stderr, "talpiren: strict: %s: %s\n", std::string(f.name).c_str(),
                         notes.c_str());
        }
    }
}

int call_one(const Library& library, int argc, char** argv) {
    std::string_view arguments[Library::most_parameters];
    const std::size_t given = static_cast<std::size_t>(argc - 2);
    for (std::size_t i = 0; i < given && i < std::size(arguments); ++i) {
        arguments[i] = argv[2 + i];
    }
    double values[Library::most_parameters];
    std::string why;
    const Function* f = check_call(library, argv[1], arguments, given, values, why);
    if (f == nullptr) {
        const bool unknown = why.rfind("unknown function", 0) == 0;
        std::fprintf(stderr, "talpiren: %s%s\n", why.c_str(),
                     unknown ? " (talpiren --list shows the functions)" : "");
        return 2;
    }
    // The built-in presentation prompts on the terminal where standard input is the
    // controlling terminal and this process its foreground; everywhere else it would
    // write one line to standard error without checking it, so the host writes that line.
    if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) {
        library.set_thread_warning_handler(single_call_warning, nullptr, nullptr, nullptr);
    }
    show_notes(*f, values);
    standard_output.put_result(f->call(values));
    return 0;
}

int usage_error(const char* message) {
    std::fprintf(stderr, "talpiren: %s (talpiren --help shows the usage)\n", message);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    keep_standard_descriptors();
    if (argc >= 2 && std::string_view(argv[1]) == "--strict") {
        // The rest is a call or a batch, as without it.
        strict = true;
        --argc;
        ++argv;
        if (argc >= 2 && argv[1][0] == '-' && std::string_view(argv[1]) != "--batch") {
            return usage_error("--strict goes with a call or --batch");
        }
    }
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string_view first = argv[1];
    const bool option = first.size() > 1 && first[0] == '-';
    if (option && first != "--help" && first != "-h" && first != "--list" &&
        first != "--version" && first != "--batch") {
        return usage_error(("unknown option " + quoted(first)).c_str());
    }
    if (first == "--batch" && argc != 3) {
        return usage_error("--batch takes one FILE (- for standard input)");
    }
    if (option && first != "--batch" && argc != 2) {
        return usage_error((std::string(first) + " takes no arguments").c_str());
    }
    if (first == "--help" || first == "-h") {
        standard_output.put(usage);
        return finish(0);
    }
    static Library library;
    if (!load_library(library)) {
        return 3;
    }
    if (first == "--list") {
        print_list(library);
        return finish(0);
    }
    if (first == "--version") {
        print_version(library);
        return finish(0);
    }
    if (first == "--batch") {
        return finish(run_batch(argv[2], library, standard_output, strict));
    }
    return finish(call_one(library, argc, argv));
}
