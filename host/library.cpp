#include "library.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "functions.hpp"

namespace talpiren::host {
namespace {

constexpr const char* library_file = "libtalpiren.so.1";

template <std::size_t>
using Double = double;

// The export's own type for arity doubles, so the arguments are passed as the library
// expects them.
template <std::size_t... I>
double call_with(void* entry, const double* a, std::index_sequence<I...>) {
    using Entry = double*(TALPIREN_CALL*)(Double<I>...);
    return *reinterpret_cast<Entry>(entry)(a[I]...);
}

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

std::string loader_error() {
    const char* why = ::dlerror();
    return why != nullptr ? why : "unknown reason";
}

void* open_library(const char* file, std::string& why) {
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        why = loader_error();
    }
    return handle;
}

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

// Reads the library's list of functions and finds each export. Answers false after
// saying what is missing.
bool read_list(Library& library) {
    for (const FunctionInfo& f : functions) {
        Function& g = library.functions[library.count++];
        g.name = f.name;
        g.arity = static_cast<int>(f.arity);
        g.parameters = f.parameters;
        g.description = f.answer;
        g.entry = symbol(library.handle, f.name);
        if (g.entry == nullptr) {
            std::fprintf(stderr, "talpiren: the library %s lacks the export %s\n",
                         library.path.c_str(), f.name);
            return false;
        }
    }
    return true;
}

}  // namespace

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

const Function* Library::find(std::string_view name) const {
    for (int i = 0; i < count; ++i) {
        if (functions[i].name == name) {
            return &functions[i];
        }
    }
    return nullptr;
}

const char* host_version() { return "1.0.0"; }

bool load_library(Library& library) {
    std::string why;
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
        const std::string beside = program_directory() + "/" + library_file;
        library.handle = open_library(beside.c_str(), why);
        if (library.handle == nullptr) {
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
    void* setter = symbol(library.handle, "SET_WARNING_HANDLER");
    if (setter == nullptr) {
        std::fprintf(stderr, "talpiren: the library %s lacks the export SET_WARNING_HANDLER\n",
                     library.path.c_str());
        return false;
    }
    library.set_warning_handler =
        reinterpret_cast<decltype(library.set_warning_handler)>(setter);
    return read_list(library);
}

}  // namespace talpiren::host
