// The library as the command-line host uses it: loaded at run time, as any host would
// load it, and asked for its list of calculation functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "talpiren.h"

namespace talpiren::host {

struct Function {
    std::string_view name;
    int arity = 0;               // number of double parameters, 2 to 7
    std::string parameters;      // their names in call order, joined by ", "
    const char* parameter_names[7] = {};         // each name, in call order
    const char* parameter_descriptions[7] = {};  // each one-line description with its unit
    bool is_date[7] = {};        // takes a date: its description begins with "date:"
    const char* description = "";
    void* entry = nullptr;       // the export

    // Calls the export with arity arguments and reads the result cell at once.
    double call(const double* arguments) const;
};

struct Library {
    static constexpr int most_functions = 64;
    static constexpr int most_parameters = 7;

    void* handle = nullptr;
    std::string path;            // the file it was loaded from, as the loader names it
    std::string version;         // as the library answers it
    decltype(&SET_THREAD_WARNING_HANDLER) set_thread_warning_handler = nullptr;
    Function functions[most_functions];
    int count = 0;

    // The function listed under exactly this name, or null.
    const Function* find(std::string_view name) const;
};

// Loads the library: from the file named by TALPIREN_LIBRARY when that is set, and then
// from nowhere else; otherwise from beside this program, else from the system's library
// path. Answers false after writing on standard error why the library cannot be used:
// every place tried with the loader's reason, an export it lacks, a major version other
// than this program's, or a list of functions it cannot call.
bool load_library(Library& library);

}  // namespace talpiren::host
