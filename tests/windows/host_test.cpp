// A Windows host of the library, as a spreadsheet or a trading front end would be one: it
// loads talpiren.dll by name at run time, finds every function both by name and by
// ordinal, and checks the answers against those of the Linux build of the same sources.
//
// usage: talpiren_windows_host_test EXPORT_TABLE EXPECTED
//   EXPORT_TABLE  lines "ordinal name argument-bytes" (# starts a comment)
//   EXPECTED      lines "name warnings expected arg...": a call, the number of warnings
//                 the Linux build raised for it and its answer there (17 digits, or nan)
//
// Answers must be the Linux build's, bit for bit (max_ulp = 0): the calculation is the
// same, operation for operation (no contraction into fused multiply-adds on either side),
// and its exp and ln are the library's own, correctly rounded, not either C library's.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/function_list.h"
#include "talpiren.h"

namespace {

constexpr std::uint64_t max_ulp = 0;

struct Export {
    int ordinal;
    std::string name;
    int argument_bytes;
    FARPROC address;
};

struct Case {
    std::string name;
    int warnings;
    double expected;
    std::vector<double> args;
    std::string line;
};

int failures = 0;

void fail(const std::string& what) {
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
}

// Decimal text to the nearest double: mingw-w64's strtod, which rounds correctly as
// glibc's does, so both builds see exactly the same inputs.
bool parse_double(const std::string& text, double& value) {
    if (text == "nan" || text == "-nan") {
        value = std::nan("");
        return true;
    }
    char* end = nullptr;
    value = __mingw_strtod(text.c_str(), &end);
    return end != text.c_str() && *end == 0;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

std::vector<std::vector<std::string>> read_rows(const char* path) {
    std::vector<std::vector<std::string>> rows;
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        std::printf("FAIL cannot open %s\n", path);
        std::exit(2);
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
        std::string line(buffer);
        line = line.substr(0, line.find_first_of("#\n"));
        std::vector<std::string> w = words(line);
        if (!w.empty()) rows.push_back(w);
    }
    std::fclose(f);
    return rows;
}

// Distance in units in the last place between two doubles of the same sign (the order
// of their bit patterns); NaN is at distance 0 only from NaN.
std::uint64_t ulp_distance(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    if (a == b) return 0;
    if (std::signbit(a) != std::signbit(b)) return UINT64_MAX;
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x > y ? x - y : y - x;
}

// The host's warning presentation during the comparison: counts the warnings instead of
// showing boxes (the message box itself is tested on its own).
int warnings_seen = 0;
void TALPIREN_CALL count_warning(const char* /*text*/, const char* /*caption*/) {
    ++warnings_seen;
}

using F2 = double*(TALPIREN_CALL*)(double, double);
using F4 = double*(TALPIREN_CALL*)(double, double, double, double);
using F5 = double*(TALPIREN_CALL*)(double, double, double, double, double);
using F7 = double*(TALPIREN_CALL*)(double, double, double, double, double, double, double);
using Wep = int(TALPIREN_CALL*)(int);
using Batch = int(TALPIREN_CALL*)(const char*, size_t, size_t, const double*, double*);
using SetHandler = talpiren_warning_handler(TALPIREN_CALL*)(talpiren_warning_handler);
using SetThreadHandler = void(TALPIREN_CALL*)(talpiren_thread_warning_handler, void*,
                                              talpiren_thread_warning_handler*, void**);
using FunctionList = const TALPIREN_FUNCTION_INFO*(TALPIREN_CALL*)(int);
using Version = const char*(TALPIREN_CALL*)();

// One thread's batch for the thread handler check: rows of AIBD_VOR_STEUERN where every
// every-th row has a tax rate of 120 % (one warning), and the rows its handler was told.
struct ThreadRun {
    SetThreadHandler set;
    Batch batch;
    std::size_t every;
    std::vector<std::size_t> rows;
    int status = -1;
};

constexpr std::size_t thread_rows = 60;

void TALPIREN_CALL note_row(const char*, const char*, size_t row, void* user) {
    static_cast<ThreadRun*>(user)->rows.push_back(row);
}

DWORD WINAPI run_thread(LPVOID p) {
    ThreadRun& run = *static_cast<ThreadRun*>(p);
    std::vector<double> args;
    for (std::size_t i = 0; i < thread_rows; ++i) {
        const double row[] = {98.5, 7.0, 3.25, 100.0, i % run.every == 0 ? 120.0 : 30.0};
        args.insert(args.end(), row, row + 5);
    }
    std::vector<double> results(thread_rows);
    run.set(note_row, &run, nullptr, nullptr);
    run.status = run.batch("AIBD_VOR_STEUERN", thread_rows, 5, args.data(), results.data());
    run.set(nullptr, nullptr, nullptr, nullptr);
    return 0;
}

// GetProcAddress hands back a generic function pointer; the table says what it points to.
// The detour through void (*)() is the conversion between function pointer types that
// the compiler accepts without complaint.
template <class F>
F as(FARPROC f) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(f));
}

double* call(FARPROC f, const std::vector<double>& a) {
    switch (a.size()) {
        case 2: return as<F2>(f)(a[0], a[1]);
        case 4: return as<F4>(f)(a[0], a[1], a[2], a[3]);
        case 5: return as<F5>(f)(a[0], a[1], a[2], a[3], a[4]);
        case 7: return as<F7>(f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        default: return nullptr;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: %s EXPORT_TABLE EXPECTED\n", argv[0]);
        return 2;
    }

    // Found by name, as a host finds it: beside the program, then on the search path.
    const HMODULE library = ::LoadLibraryW(L"talpiren.dll");
    if (library == nullptr) {
        std::printf("FAIL LoadLibrary(\"talpiren.dll\"): error %lu\n", ::GetLastError());
        return 1;
    }

    // Every export by name and by ordinal; the two must lead to the same function.
    std::vector<Export> exports;
    for (const auto& row : read_rows(argv[1])) {
        Export e{std::atoi(row.at(0).c_str()), row.at(1), std::atoi(row.at(2).c_str()), nullptr};
        const FARPROC by_name = ::GetProcAddress(library, e.name.c_str());
        const FARPROC by_ordinal = ::GetProcAddress(
            library, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(e.ordinal)));
        if (by_name == nullptr) {
            fail(e.name + ": not found by name");
        } else if (by_ordinal == nullptr) {
            fail(e.name + ": ordinal " + std::to_string(e.ordinal) + " not found");
        } else if (by_name != by_ordinal) {
            fail(e.name + ": name and ordinal " + std::to_string(e.ordinal) +
                 " lead to different functions");
        }
        e.address = by_name;
        exports.push_back(e);
    }
    std::printf("%zu exports found by name and by ordinal\n", exports.size());
    auto find = [&](const std::string& name) -> const Export* {
        for (const Export& e : exports) {
            if (e.name == name && e.address != nullptr) return &e;
        }
        return nullptr;
    };

    // The library's own list: every row names a function of the export table at the same
    // ordinal, with 8 bytes of arguments per parameter; the list ends with NULL.
    const Export* list_export = find("TALPIREN_FUNCTION");
    const Export* version_export = find("TALPIREN_VERSION");
    if (list_export == nullptr || version_export == nullptr) {
        fail("TALPIREN_FUNCTION and TALPIREN_VERSION are needed to go on");
        return 1;
    }
    const auto list = as<FunctionList>(list_export->address);
    int listed = 0;
    for (const TALPIREN_FUNCTION_INFO* info = list(0); info != nullptr; info = list(++listed)) {
        const Export* e = find(info->name);
        if (e == nullptr || e->ordinal != info->ordinal || e->argument_bytes != 8 * info->arity) {
            fail(std::string("TALPIREN_FUNCTION(") + std::to_string(listed) + ") lists " +
                 info->name + " at ordinal " + std::to_string(info->ordinal) + " with " +
                 std::to_string(info->arity) + " parameters, unlike the export table");
        }
    }
    // Every export but the frame's own is a calculation function, and all are listed.
    const char* const extras[] = {
#define TALPIREN_EXTRA_NAME(ordinal, NAME, argument_bytes) #NAME,
        TALPIREN_EXTRA_EXPORTS(TALPIREN_EXTRA_NAME)
#undef TALPIREN_EXTRA_NAME
    };
    int calculations = 0;
    for (const Export& e : exports) {
        bool extra = false;
        for (const char* name : extras) {
            extra = extra || e.name == name;
        }
        calculations += extra ? 0 : 1;
    }
    if (listed != calculations || listed < 19 || list(-1) != nullptr) {
        fail("TALPIREN_FUNCTION lists " + std::to_string(listed) + " functions, the export table " +
             std::to_string(calculations));
    }
    const char* version = as<Version>(version_export->address)();
    if (std::strcmp(version, TALPIREN_VERSION_STRING) != 0) {
        fail(std::string("TALPIREN_VERSION answered ") + version + ", the header says " +
             TALPIREN_VERSION_STRING);
    }
    std::printf("TALPIREN_FUNCTION lists %d functions; version %s\n", listed, version);

    const Export* set_handler = find("SET_WARNING_HANDLER");
    const Export* wep = find("WEP");
    if (set_handler == nullptr || wep == nullptr) {
        fail("SET_WARNING_HANDLER and WEP are needed to go on");
        return 1;
    }
    const auto set = as<SetHandler>(set_handler->address);
    if (set(&count_warning) != nullptr) {
        fail("SET_WARNING_HANDLER: the built-in presentation should have been in place (NULL)");
    }

    const Export* batch_export = find("BATCH_CALL");
    const Batch batch = batch_export != nullptr ? as<Batch>(batch_export->address) : nullptr;
    if (batch == nullptr) fail("BATCH_CALL not found");

    // The table of cases, each called through the address found by ordinal, and once more
    // as a batch of one row, which must answer bit for bit the same with the same warnings.
    double* cell = nullptr;
    std::uint64_t worst = 0;
    std::size_t compared = 0;
    for (const auto& row : read_rows(argv[2])) {
        Case c;
        c.name = row.at(0);
        c.warnings = std::atoi(row.at(1).c_str());
        bool ok = parse_double(row.at(2), c.expected);
        for (std::size_t i = 3; i < row.size(); ++i) {
            double v = 0;
            ok = parse_double(row[i], v) && ok;
            c.args.push_back(v);
        }
        for (const auto& w : row) c.line += w + " ";
        if (!ok) {
            fail("unreadable case: " + c.line);
            continue;
        }
        const Export* e = find(c.name);
        if (e == nullptr) {
            fail("no function for case: " + c.line);
            continue;
        }
        if (static_cast<std::size_t>(e->argument_bytes) != 8 * c.args.size()) {
            fail("wrong number of arguments in case: " + c.line);
            continue;
        }
        const FARPROC by_ordinal = ::GetProcAddress(
            library, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(e->ordinal)));
        warnings_seen = 0;
        double* const address = call(by_ordinal, c.args);
        const double got = *address;
        if (cell == nullptr) cell = address;
        if (address != cell) {
            fail(c.name + ": answered through another address than the result cell");
        }
        const std::uint64_t distance = ulp_distance(got, c.expected);
        char text[160];
        std::snprintf(text, sizeof text, "got %.17g, Linux %.17g, %d warning(s) of %d",
                      got, c.expected, warnings_seen, c.warnings);
        if (distance > max_ulp) {
            fail(c.line + ": " + text);
        } else if (warnings_seen != c.warnings) {
            fail(c.line + ": " + text);
        } else {
            if (distance > worst) worst = distance;
            ++compared;
        }
        if (batch != nullptr) {
            double row_answer = 0;
            warnings_seen = 0;
            const int status = batch(c.name.c_str(), 1, c.args.size(), c.args.data(), &row_answer);
            if (status != TALPIREN_BATCH_OK) {
                fail(c.line + ": BATCH_CALL status " + std::to_string(status));
            } else if (std::memcmp(&row_answer, &got, sizeof got) != 0 ||
                       warnings_seen != c.warnings) {
                std::snprintf(text, sizeof text, "BATCH_CALL %.17g with %d warning(s)",
                              row_answer, warnings_seen);
                fail(c.line + ": " + text);
            }
        }
    }
    std::printf("%zu cases agree with the Linux build (largest difference %llu ulp), "
                "each also as a BATCH_CALL row\n",
                compared, static_cast<unsigned long long>(worst));
    if (compared == 0) fail("no case was compared");

    // WEP answers 1 and leaves the result cell alone.
    if (cell != nullptr) {
        const double before = *cell;
        const int answer = as<Wep>(wep->address)(0);
        if (answer != 1) fail("WEP answered " + std::to_string(answer) + ", not 1");
        if (std::memcmp(&before, cell, sizeof before) != 0) fail("WEP changed the result cell");
    }
    // Two threads at once, each with a handler of its own: each is told its own rows,
    // by index, with its own context, and the shared handler hears nothing of them.
    const Export* set_thread = find("SET_THREAD_WARNING_HANDLER");
    if (set_thread == nullptr || batch == nullptr) {
        fail("SET_THREAD_WARNING_HANDLER and BATCH_CALL are needed for the thread check");
    } else {
        ThreadRun runs[2] = {{as<SetThreadHandler>(set_thread->address), batch, 3, {}},
                             {as<SetThreadHandler>(set_thread->address), batch, 7, {}}};
        warnings_seen = 0;
        HANDLE threads[2];
        for (int t = 0; t < 2; ++t) {
            threads[t] = ::CreateThread(nullptr, 0, run_thread, &runs[t], 0, nullptr);
        }
        ::WaitForMultipleObjects(2, threads, TRUE, INFINITE);
        for (HANDLE h : threads) ::CloseHandle(h);
        for (const ThreadRun& run : runs) {
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < thread_rows; i += run.every) expected.push_back(i);
            if (run.status != TALPIREN_BATCH_OK || run.rows != expected) {
                fail("thread with every " + std::to_string(run.every) + "th row warning: status " +
                     std::to_string(run.status) + ", " + std::to_string(run.rows.size()) +
                     " rows told, " + std::to_string(expected.size()) + " expected");
            }
        }
        if (warnings_seen != 0) fail("the shared handler heard a thread's own warnings");
        std::printf("two threads each told their own warning rows\n");
    }
    if (set(nullptr) != &count_warning) {
        fail("SET_WARNING_HANDLER did not hand back the installed handler");
    }
    if (!::FreeLibrary(library)) fail("FreeLibrary failed");

    std::printf(failures == 0 ? "PASS\n" : "%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
