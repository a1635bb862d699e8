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
#include <string>

#include "functions.hpp"

namespace {

using talpiren::host::FunctionInfo;

constexpr const char* library_file = "libtalpiren.so.1";

const char* const usage =
    "usage: talpiren NAME ARG...    call one library function and print its result\n"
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
    "Exit status: 0 on success, 2 for a usage error, 3 if the library cannot be loaded.\n";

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
    std::string tried;
    void* library = load_library(tried);
    if (library == nullptr) {
        std::fprintf(stderr, "talpiren: cannot load the library %s; tried\n%s", library_file,
                     tried.c_str());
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
