/*
 * Opens the calculation library at run time and fills a Library with what the host needs to call
 * it. load_library picks the file, records the path the loader reports and hands over to
 * check_and_list, which resolves the fixed exports, compares major versions and copies the list
 * into the functions array. Function::call then turns an entry's arity into a call of the matching
 * signature. The name and description pointers kept lead into the loaded library, so its handle
 * must stay open as long as a Function is used.
 */
#include "library.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>


namespace talpiren::host {
namespace {

// Two steps are needed because # does not expand its argument: used directly it would give the
// text "TALPIREN_VERSION_MAJOR", while going through TALPIREN_TEXT gives "1" and so
// "libtalpiren.so.1".
#define TALPIREN_STRINGIFY(x) #x
#define TALPIREN_TEXT(x) TALPIREN_STRINGIFY(x)
// The file name a library of this program's major version has (its SONAME).
constexpr const char* library_file = "libtalpiren.so." TALPIREN_TEXT(TALPIREN_VERSION_MAJOR);

// Ignores its index and is always double, so expanding it over I... yields one double parameter
// per index: indices 0 and 1 give the signature (double, double).
template <std::size_t>
using Double = double;

// The export's own type for arity doubles, so the arguments are passed as the library
// expects them.
template <std::size_t... I>
double call_with(void* entry, const double* a, std::index_sequence<I...>) {
    using Entry = double*(TALPIREN_CALL*)(Double<I>...);
    const auto function = reinterpret_cast<Entry>(entry);
    return *function(a[I]...);
}

std::string program_directory() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return {};
    }
    // readlink does not terminate what it writes; the buffer size passed to it was one short to
    // leave room for this zero.
    path[n] = 0;
    std::string dir(path);
    const auto slash = dir.rfind('/');
    return slash == std::string::npos ? std::string() : dir.substr(0, slash);
}

// dlerror hands out a pending error once and then forgets it, so this has to run right after the
// loader call that failed.
std::string loader_error() {
    const char* why = ::dlerror();
    return why != nullptr ? why : "unknown reason";
}

void* open_library(const char* file, std::string& why) {
    // RTLD_NOW resolves every function symbol here, so an unresolved one fails the load with a
    // reason instead of ending a later call. RTLD_LOCAL keeps the exports out of the global scope;
    // they are reached through the handle.
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        why = loader_error();
    }
    return handle;
}

// The loader's own name shows which file a search ended at. Where it gives none or an empty one,
// the name that was asked for stands in.
std::string loaded_path(void* handle, const std::string& fallback) {
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        *map->l_name != 0) {
        return map->l_name;
    }
    return fallback;
}

void* symbol(void* handle, const char* name) {
    ::dlerror();
    return ::dlsym(handle, name);
}

// The major version of a version string "MAJOR.MINOR.PATCH", or -1 if it has none.
long major_version(const char* version) {
    // strtol would also take leading spaces or a sign, so the first character has to be a digit.
    // "1.1.0" gives 1 and "1" gives 1, but "1x" gives -1.
    if (version == nullptr || *version < '0' || *version > '9') {
        return -1;
    }
    char* end = nullptr;
    const long major = std::strtol(version, &end, 10);
    return *end == '.' || *end == 0 ? major : -1;
}

// Finds the exports every talpiren library has, checks that its major version is this
// program's, and reads its list of functions with each function's export. Answers false
// after saying what is wrong.
bool check_and_list(Library& library) {
    const char* path = library.path.c_str();
    using VersionQuery = decltype(&TALPIREN_VERSION);
    using ListQuery = decltype(&TALPIREN_FUNCTION);
    void* version_query = symbol(library.handle, "TALPIREN_VERSION");
    void* list_query = symbol(library.handle, "TALPIREN_FUNCTION");
    void* setter = symbol(library.handle, "SET_THREAD_WARNING_HANDLER");
    for (auto [found, name] : {std::pair{version_query, "TALPIREN_VERSION"},
                               std::pair{list_query, "TALPIREN_FUNCTION"},
                               std::pair{setter, "SET_THREAD_WARNING_HANDLER"}}) {
        if (found == nullptr) {
            std::fprintf(stderr, "talpiren: the library %s lacks the export %s\n", path, name);
            return false;
        }
    }
    library.set_thread_warning_handler =
        reinterpret_cast<decltype(library.set_thread_warning_handler)>(setter);

    const char* version = reinterpret_cast<VersionQuery>(version_query)();
    library.version = version != nullptr ? version : "";
    // A null version counts as -1 here and is refused like any other major version.
    if (major_version(version) != TALPIREN_VERSION_MAJOR) {
        std::fprintf(stderr,
                     "talpiren: the library %s is version %s; this program needs a library of "
                     "major version %d (it was built with %s)\n",
                     path, version != nullptr ? version : "(none)", TALPIREN_VERSION_MAJOR,
                     TALPIREN_VERSION_STRING);
        return false;
    }

    const auto list = reinterpret_cast<ListQuery>(list_query);
    for (int index = 0;; ++index) {
        const TALPIREN_FUNCTION_INFO* info = list(index);
        if (info == nullptr) {
            break;
        }
        // Comes after the null test and before anything is stored: a list of exactly 64 entries
        // passes, and a 65th is refused before it could be written past the array.
        if (index == Library::most_functions) {
            std::fprintf(stderr, "talpiren: the library %s lists more than %d functions\n", path,
                         Library::most_functions);
            return false;
        }
        // The arity limits are those of the switch in Function::call, and the upper one also keeps
        // the loops below inside the seven-element arrays of Function.
        const bool callable = info->name != nullptr && *info->name != 0 && info->arity >= 2 &&
                              info->arity <= Library::most_parameters && info->parameters != nullptr;
        bool named = callable;
        // Starts from callable, so a null parameters pointer or an arity out of range is never
        // used for indexing.
        for (int i = 0; named && i < info->arity; ++i) {
            named = info->parameters[i] != nullptr;
        }
        if (!named) {
            std::fprintf(stderr,
                         "talpiren: the library %s lists a function this program cannot call "
                         "(entry %d of its list)\n",
                         path, index);
            return false;
        }
        // The limit above was tested on index, not on count, so the Library must arrive with count
        // 0 for the two to stay equal.
        Function& f = library.functions[library.count++];
        f.name = info->name;
        f.arity = info->arity;
        f.parameters.clear();
        for (int i = 0; i < info->arity; ++i) {
            f.parameters += (i == 0 ? "" : ", ") + std::string(info->parameters[i]);
            // A missing description becomes "", which lets print_list append it without a null
            // test and makes the date test below answer false.
            const char* text = info->parameter_descriptions != nullptr &&
                                       info->parameter_descriptions[i] != nullptr
                                   ? info->parameter_descriptions[i]
                                   : "";
            f.parameter_names[i] = info->parameters[i];
            f.parameter_descriptions[i] = text;
            f.is_date[i] = std::strncmp(text, "date:", 5) == 0;
        }
        f.description = info->description != nullptr ? info->description : "";
        f.entry = symbol(library.handle, info->name);
        if (f.entry == nullptr) {
            std::fprintf(stderr, "talpiren: the library %s lacks the export %s\n", path, info->name);
            return false;
        }
    }
    return true;
}

}  // namespace

// The number of arguments in a C call is fixed at compile time, so each arity gets its own
// instantiation. A wider range needs new cases here as well as new limits in Library. a must hold
// at least arity values.
double Function::call(const double* a) const {
    switch (arity) {
        case 2: return call_with(entry, a, std::make_index_sequence<2>{});
        case 3: return call_with(entry, a, std::make_index_sequence<3>{});
        case 4: return call_with(entry, a, std::make_index_sequence<4>{});
        case 5: return call_with(entry, a, std::make_index_sequence<5>{});
        case 6: return call_with(entry, a, std::make_index_sequence<6>{});
        case 7: return call_with(entry, a, std::make_index_sequence<7>{});
        default: return std::nan("");  // never listed: the list is checked on loading
    }
}

// The pointer leads into this Library's own array and is valid only as long as the Library is.
const Function* Library::find(std::string_view name) const {
    for (int i = 0; i < count; ++i) {
        if (functions[i].name == name) {
            return &functions[i];
        }
    }
    return nullptr;
}

bool load_library(Library& library) {
    std::string why;
    // A variable that is set but empty counts as not set.
    if (const char* named = std::getenv("TALPIREN_LIBRARY"); named != nullptr && *named != 0) {
        // The user named this library: no other is tried in its place.
        library.handle = open_library(named, why);
        if (library.handle == nullptr) {
            std::fprintf(stderr, "talpiren: cannot load the library TALPIREN_LIBRARY=%s: %s\n", named,
                         why.c_str());
            return false;
        }
        library.path = loaded_path(library.handle, named);
    } else {
        std::string tried = "  TALPIREN_LIBRARY: not set\n";
        // The slash makes dlopen open exactly this file; the bare library_file used further down
        // makes it search the system's path instead.
        const std::string beside = program_directory() + "/" + library_file;
        library.handle = open_library(beside.c_str(), why);
        if (library.handle == nullptr) {
            // Keeps the first reason now, because the next attempt overwrites why when it fails
            // too.
            tried += "  beside the program: " + why + "\n";
            library.handle = open_library(library_file, why);
        }
        if (library.handle == nullptr) {
            tried += "  system library path: " + why + "\n";
            std::fprintf(stderr, "talpiren: cannot load the library %s; tried\n%s", library_file,
                         tried.c_str());
            return false;
        }
        library.path = loaded_path(library.handle, library_file);
    }
    return check_and_list(library);
}

}  // namespace talpiren::host
