#include "arguments.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace talpiren::host {
namespace {

std::string_view trimmed(std::string_view field) {
    while (!field.empty() && field.front() == ' ') {
        field.remove_prefix(1);
    }
    while (!field.empty() && field.back() == ' ') {
        field.remove_suffix(1);
    }
    return field;
}

}  // namespace

bool parse_number(std::string_view field, double& value) {
    field = trimmed(field);
    // strtod would skip any white space in front (tabs, line breaks); only spaces are
    // blanks here, and those are gone.
    if (field.empty() || (field.front() >= '\t' && field.front() <= '\r')) {
        return false;
    }
    // strtod needs a terminated string: a copy, as long as the longest batch row.
    char text[4096];
    if (field.size() >= sizeof text) {
        return false;
    }
    std::memcpy(text, field.data(), field.size());
    text[field.size()] = 0;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    // Overflow to ±inf is reported as ERANGE; an underflow to a subnormal or zero is a
    // correct reading of a tiny number and is accepted.
    return end == text + field.size() && !(errno == ERANGE && std::isinf(value));
}

std::string quoted(std::string_view field) {
    constexpr std::size_t longest = 40;
    std::string out = "'";
    for (std::size_t i = 0; i < field.size() && i < longest; ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    out += field.size() > longest ? "'..." : "'";
    return out;
}

const Function* check_call(const Library& library, std::string_view name,
                           const std::string_view* arguments, std::size_t given,
                           double* values, std::string& why) {
    name = trimmed(name);
    if (name.empty()) {
        why = "no function name";
        return nullptr;
    }
    const Function* f = library.find(name);
    if (f == nullptr) {
        why = "unknown function " + quoted(name);
        return nullptr;
    }
    if (given != static_cast<std::size_t>(f->arity)) {
        why = std::string(f->name) + " takes " + std::to_string(f->arity) + " arguments (" +
              f->parameters + "), " + std::to_string(given) + " given";
        return nullptr;
    }
    for (std::size_t i = 0; i < given; ++i) {
        if (!parse_number(arguments[i], values[i])) {
            why = "argument " + std::to_string(i + 1) + " of " + std::string(f->name) +
                  " is not a number: " + quoted(arguments[i]);
            return nullptr;
        }
    }
    return f;
}

}  // namespace talpiren::host
