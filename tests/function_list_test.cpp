// The library's list of its calculation functions (TALPIREN_FUNCTION), its version, and
// the hand-written places that must agree with the list: the public headers'
// declarations, the Windows .def and the Windows export table the DLL tests read.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/function_table.hpp"
#include "talpiren.h"

namespace {

using talpiren::frame::function_count;
using talpiren::frame::function_table;

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string join(const char* const* names, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += (i == 0 ? "" : ", ") + std::string(names[i]);
    }
    return out;
}

// The export found by name in the running program's libraries, called on row with the
// number of parameters the list gives.
double* call_by_name(const TALPIREN_FUNCTION_INFO& info, const double* row) {
    void* symbol = dlsym(RTLD_DEFAULT, info.name);
    if (symbol == nullptr) {
        return nullptr;
    }
    using F2 = double* (*)(double, double);
    using F4 = double* (*)(double, double, double, double);
    using F3 = double* (*)(double, double, double);
    using F5 = double* (*)(double, double, double, double, double);
    using F6 = double* (*)(double, double, double, double, double, double);
    using F7 = double* (*)(double, double, double, double, double, double, double);
    const double* a = row;
    switch (info.arity) {
        case 2: return reinterpret_cast<F2>(symbol)(a[0], a[1]);
        case 3: return reinterpret_cast<F3>(symbol)(a[0], a[1], a[2]);
        case 4: return reinterpret_cast<F4>(symbol)(a[0], a[1], a[2], a[3]);
        case 5: return reinterpret_cast<F5>(symbol)(a[0], a[1], a[2], a[3], a[4]);
        case 6: return reinterpret_cast<F6>(symbol)(a[0], a[1], a[2], a[3], a[4], a[5]);
        case 7: return reinterpret_cast<F7>(symbol)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        default: return nullptr;
    }
}

// A value for each parameter name at which every function answers a number without a
// warning: a bond at 98.5 with 7 % coupon, 3.25 years and 100 back; an option at 100,
// strike 100, 90 days, 5 %, price 4.56. A parameter not named here gets 1, and its
// function's answer need not be a number.
bool sample_value(const std::string& parameter, double& value) {
    static const std::map<std::string, double> values = {
        {"kurs", 98.5},    {"kupon", 7.0},          {"laufzeit", 3.25}, {"rueckzahlung", 100.0},
        {"rendite", 6.0},  {"steuersatz", 30.0},    {"spot", 100.0},    {"strike", 100.0},
        {"expiry", 90.0},  {"rate", 5.0},           {"volatility", 20.0},
        {"option_price", 4.56}, {"dividend", 0.0},  {"dividend_time", 0.0}};
    const auto found = values.find(parameter);
    value = found == values.end() ? 1.0 : found->second;
    return found != values.end();
}

std::map<int, std::string> export_table_rows();

// Each row against the export table hosts rely on (tests/windows/export_table.txt,
// written by hand and never generated): the name at that ordinal, and 8 bytes of
// arguments per parameter.
TEST(FunctionList, EveryRowIsTheExportOfThatNameWithItsParameters) {
    const std::map<int, std::string> table = export_table_rows();
    ASSERT_GE(function_count, 19u) << "the nineteen calculation functions at least";
    int previous_ordinal = 0;
    for (std::size_t i = 0; i < function_count; ++i) {
        const TALPIREN_FUNCTION_INFO* info = TALPIREN_FUNCTION(static_cast<int>(i));
        ASSERT_NE(info, nullptr) << "index " << i;
        SCOPED_TRACE(std::string("index ") + std::to_string(i) + ": " + info->name);
        const auto in_table = table.find(info->ordinal);
        EXPECT_EQ(in_table == table.end() ? "(no such ordinal)" : in_table->second,
                  std::string(info->name) + " " + std::to_string(8 * info->arity))
            << "ordinal " << info->ordinal << " of export_table.txt";
        EXPECT_GT(info->ordinal, previous_ordinal) << "in ordinal order";
        previous_ordinal = info->ordinal;
        EXPECT_TRUE(info->arity >= 2 && info->arity <= 7) << info->arity;
        EXPECT_GT(std::strlen(info->description), 10u);
        for (int k = 0; k < info->arity; ++k) {
            EXPECT_GT(std::strlen(info->parameter_descriptions[k]), 10u) << info->parameters[k];
            for (int j = 0; j < k; ++j) {
                EXPECT_STRNE(info->parameters[j], info->parameters[k]) << "named twice";
            }
        }

        // The symbol of that name answers as the header's function of that name, through
        // the same cell; the twin answers the same bit for bit.
        double row[talpiren::frame::max_arity] = {};
        bool all_sampled = true;
        for (int k = 0; k < info->arity; ++k) {
            all_sampled = sample_value(info->parameters[k], row[k]) && all_sampled;
        }
        const double* by_name = call_by_name(*info, row);
        ASSERT_NE(by_name, nullptr) << "no export " << info->name << " of arity " << info->arity;
        const double answer_by_name = *by_name;
        const double* by_header = function_table[i].call_export(row);
        EXPECT_EQ(by_name, by_header);
        EXPECT_TRUE(same(answer_by_name, *by_header)) << answer_by_name << " vs " << *by_header;
        if (all_sampled) {
            EXPECT_TRUE(std::isfinite(answer_by_name)) << answer_by_name;
        }
        EXPECT_TRUE(same(function_table[i].call_twin(row), answer_by_name));
    }
}

TEST(FunctionList, AnswersNullOutsideTheList) {
    const int outside[] = {-1, -2, INT_MIN, static_cast<int>(function_count),
                           static_cast<int>(function_count) + 1, 1000, INT_MAX};
    for (int index : outside) {
        EXPECT_EQ(TALPIREN_FUNCTION(index), nullptr) << "index " << index;
    }
    EXPECT_EQ(TALPIREN_FUNCTION(0), TALPIREN_FUNCTION(0)) << "rows are static";
}

// talpiren.h promises printable ASCII for every string of the list and the version, so
// that a host may decode them as UTF-8 or as code page 1252 alike.
TEST(FunctionList, EveryStringIsPrintableAscii) {
    auto check = [](const char* text, const std::string& where) {
        ASSERT_NE(text, nullptr) << where;
        for (const char* c = text; *c != 0; ++c) {
            const auto byte = static_cast<unsigned char>(*c);
            EXPECT_TRUE(byte >= 0x20 && byte <= 0x7E)
                << where << ": byte 0x" << std::hex << int{byte} << " in \"" << text << '"';
        }
    };
    check(TALPIREN_VERSION(), "the version");
    for (int index = 0; const TALPIREN_FUNCTION_INFO* info = TALPIREN_FUNCTION(index); ++index) {
        const std::string name = info->name;
        check(info->name, "a name");
        check(info->description, name + "'s description");
        for (int k = 0; k < info->arity; ++k) {
            check(info->parameters[k], name + "'s parameter " + std::to_string(k));
            check(info->parameter_descriptions[k],
                  name + "'s parameter description " + std::to_string(k));
        }
    }
}

TEST(FunctionList, VersionIsTheHeadersVersion) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d.%d.%d", TALPIREN_VERSION_MAJOR,
                  TALPIREN_VERSION_MINOR, TALPIREN_VERSION_PATCH);
    EXPECT_STREQ(TALPIREN_VERSION_STRING, expected);
    ASSERT_NE(TALPIREN_VERSION(), nullptr);
    EXPECT_STREQ(TALPIREN_VERSION(), TALPIREN_VERSION_STRING);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The parameter names of the declaration "name(double a, double b, ...)" in text, or
// "(not declared)". The first declaration of that exact name counts.
std::string declared_parameters(const std::string& text, const std::string& name) {
    std::size_t at = 0;
    while ((at = text.find(name + "(", at)) != std::string::npos) {
        const char before = at == 0 ? ' ' : text[at - 1];
        if (std::isalnum(static_cast<unsigned char>(before)) == 0 && before != '_') {
            break;
        }
        at += name.size();
    }
    if (at == std::string::npos) {
        return "(not declared)";
    }
    const std::size_t open = at + name.size() + 1;
    const std::size_t close = text.find(')', open);
    std::string list = text.substr(open, close - open);
    std::string out;
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        std::stringstream words(item);
        std::string word, last;
        while (words >> word) {
            last = word;
        }
        out += (out.empty() ? "" : ", ") + last;
    }
    return out;
}

TEST(FunctionList, PublicHeadersDeclareEachFunctionWithTheListedParameters) {
    const std::string c_header = read_file(TALPIREN_SOURCE_DIR "/include/talpiren.h");
    const std::string cpp_header = read_file(TALPIREN_SOURCE_DIR "/include/talpiren.hpp");
    ASSERT_FALSE(c_header.empty());
    ASSERT_FALSE(cpp_header.empty());
    const char* twins[] = {
#define TALPIREN_TWIN_NAME(ordinal, NAME, twin, ...) #twin,
        TALPIREN_FUNCTION_LIST(TALPIREN_TWIN_NAME)
#undef TALPIREN_TWIN_NAME
    };
    for (std::size_t i = 0; i < function_count; ++i) {
        const TALPIREN_FUNCTION_INFO& info = function_table[i].info;
        const std::string listed = join(info.parameters, info.arity);
        EXPECT_EQ(declared_parameters(c_header, info.name), listed) << "talpiren.h, " << info.name;
        EXPECT_EQ(declared_parameters(cpp_header, twins[i]), listed)
            << "talpiren.hpp, " << twins[i];
    }
}

// Rows "ordinal name argument-bytes" of export_table.txt, and "NAME@bytes @ordinal" of the
// .def, each as ordinal -> "name bytes".
std::map<int, std::string> export_table_rows() {
    std::map<int, std::string> rows;
    std::ifstream in(TALPIREN_SOURCE_DIR "/tests/windows/export_table.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::stringstream words(line);
        int ordinal = 0;
        std::string name, bytes;
        words >> ordinal >> name >> bytes;
        rows[ordinal] = name + " " + bytes;
    }
    return rows;
}

std::map<int, std::string> def_rows() {
    std::map<int, std::string> rows;
    std::ifstream in(TALPIREN_DEF_FILE);
    std::string line;
    bool exports = false;
    while (std::getline(in, line)) {
        if (line.rfind("EXPORTS", 0) == 0) {
            exports = true;
            continue;
        }
        std::stringstream words(line);
        std::string decorated, ordinal;
        if (!exports || !(words >> decorated >> ordinal) || decorated[0] == ';') {
            continue;
        }
        const std::size_t at = decorated.find('@');
        rows[std::stoi(ordinal.substr(1))] =
            decorated.substr(0, at) + " " + decorated.substr(at + 1);
    }
    return rows;
}

TEST(FunctionList, WindowsExportListsAgreeWithTheList) {
    const std::map<int, std::string> table = export_table_rows();
    const std::map<int, std::string> def = def_rows();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(def, table) << "talpiren.def and tests/windows/export_table.txt differ";
    for (std::size_t i = 0; i < function_count; ++i) {
        const TALPIREN_FUNCTION_INFO& info = function_table[i].info;
        const std::string expected = std::string(info.name) + " " + std::to_string(8 * info.arity);
        const auto found = def.find(info.ordinal);
        EXPECT_EQ(found == def.end() ? "(missing)" : found->second, expected)
            << "ordinal " << info.ordinal << " of talpiren.def";
    }
    // Beyond the calculations: the frame's own exports, each at its listed ordinal with
    // its argument bytes.
    struct Extra {
        int ordinal;
        const char* name;
        int argument_bytes;
    };
    const Extra extras[] = {
#define TALPIREN_EXTRA(ordinal, NAME, argument_bytes) {ordinal, #NAME, argument_bytes},
        TALPIREN_EXTRA_EXPORTS(TALPIREN_EXTRA)
#undef TALPIREN_EXTRA
    };
    for (const Extra& e : extras) {
        const auto found = def.find(e.ordinal);
        EXPECT_EQ(found == def.end() ? "(missing)" : found->second,
                  std::string(e.name) + " " + std::to_string(e.argument_bytes))
            << "ordinal " << e.ordinal << " of talpiren.def";
    }
    const std::size_t listed = function_count + sizeof extras / sizeof extras[0];
    EXPECT_EQ(def.size(), listed) << "talpiren.def has exports beyond the two lists";
    EXPECT_EQ(def.rbegin()->first, static_cast<int>(listed)) << "ordinals run 1, 2, 3, ...";
}

}  // namespace
