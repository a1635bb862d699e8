/*
 * Turns a call given as text into a library function and an array of doubles, or into a message
 * saying why it cannot. check_call drives the work: it looks the name up, compares the argument
 * count, then reads each argument as a date where the function allows one and otherwise as a
 * number, stopping at the first that fails. strict_notes is a separate later step that needs the
 * function and the values check_call has filled. Nothing is kept between calls; results go to the
 * caller's array and strings.
 */
#include "arguments.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace talpiren::host {
namespace {

// The result is a view into the caller's text, so it lives only as long as that text; a field of
// blanks alone becomes empty.
std::string_view trimmed(std::string_view field) {
    while (!field.empty() && field.front() == ' ') {
        field.remove_prefix(1);
    }
    while (!field.empty() && field.back() == ' ') {
        field.remove_suffix(1);
    }
    return field;
}

// Accepts digits alone, so a sign or blank inside a date part is refused. The length is the
// caller's to fix: empty text would pass as 0, and four digits keep value at 9999 or less.
bool two_or_four_digits(std::string_view text, int& value) {
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days since 1899-12-30 of a Gregorian date: whole years from March, so that the leap
// day ends its year, and the months from March, whose lengths repeat 31, 30, 31, 30,
// 31, so the days before month m (March = 0) are (153·m + 2)/5.
long long serial_day(int year, int month, int day) {
    // January and February count as months 10 and 11 of the year before. For 1900-03-01, y is 1900
    // and m is 0, giving 693960 days and so serial 61.
    const long long y = month <= 2 ? year - 1 : year;
    const long long m = month <= 2 ? month + 9 : month - 3;
    const long long days = 365 * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + day - 1;
    constexpr long long day_of_1899_12_30 = 693899;  // the same count for 1899-12-30
    return days - day_of_1899_12_30;
}

bool is_option_input(std::string_view name) {
    return name == "spot" || name == "strike" || name == "expiry" || name == "rate" ||
           name == "volatility" || name == "option_price";
}

std::string shown(double x) {
    char text[32];
    // 17 significant digits identify a double exactly, so 0.05 shows as 0.050000000000000003; the
    // longest such text, 24 characters, fits.
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

}  // namespace

bool parse_date(std::string_view field, double& value) {
    field = trimmed(field);
    int year = 0, month = 0, day = 0;
    // The length test must come first, since the indexing and substr calls rely on it, and the
    // digit tests must fill month and day before their ranges are compared.
    if (field.size() != 10 || field[4] != '-' || field[7] != '-' ||
        !two_or_four_digits(field.substr(0, 4), year) ||
        !two_or_four_digits(field.substr(5, 2), month) ||
        !two_or_four_digits(field.substr(8, 2), day) || month < 1 || month > 12 || day < 1) {
        return false;
    }
    constexpr int days_in_month[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is known to be 1 to 12 here, which keeps the table index in range.
    const int last = month == 2 && is_leap_year(year) ? 29 : days_in_month[month - 1];
    if (day > last) {
        return false;
    }
    value = static_cast<double>(serial_day(year, month, day));
    return true;
}

std::string strict_notes(const Function& f, const double* values) {
    // Settled before any note is made, because spot may stand after the parameters whose notes
    // depend on it.
    bool option = false;  // the option family: the functions of a spot
    for (int i = 0; i < f.arity; ++i) {
        option = option || (f.parameter_names[i] != nullptr &&
                            std::string_view(f.parameter_names[i]) == "spot");
    }
    std::string notes;
    const auto note = [&notes](std::string text) {
        notes += (notes.empty() ? "" : "; ") + text;
    };
    for (int i = 0; i < f.arity; ++i) {
        const std::string_view name = f.parameter_names[i] != nullptr ? f.parameter_names[i] : "";
        const double x = values[i];
        const std::string what = std::string(name) + " " + shown(x);
        // Written as a negation so that NaN is noted too. The chain gives an argument one note at
        // most: an option rate of 0 is noted here, one of 0.05 as a fraction below.
        if (option && is_option_input(name) && !(x > 0.0)) {
            note(what + " is not positive: the input is rejected and the answer is 0");
        } else if (name == "rendite" && x > 0.0 && x <= 1.0) {
            note(what + " is between 0 and 1: a yield is in percent (6 means 6 %)");
        } else if (name == "rate" && x > 0.0 && x <= 1.0) {
            note(what + " is between 0 and 1: read as a fraction (1 is 100 %), above 1 as percent");
        } else if ((name == "expiry" || name == "dividend_time") && x >= 1.0 && x < 2.0) {
            note(what + " is read as days (1 or more), not years: a year and a half is about 548");
        } else if (name == "laufzeit" && x > 100.0) {
            note(what + " is over 100: laufzeit is in years (LAUFZEIT computes it from dates)");
        }
    }
    return notes;
}

bool parse_number(std::string_view field, double& value) {
    field = trimmed(field);
    // strtod would skip any white space in front (tabs, line breaks); only spaces are
    // blanks here, and those are gone.
    if (field.empty() || (field.front() >= '\t' && field.front() <= '\r')) {
        return false;
    }
    // strtod needs a terminated string: a copy, as long as the longest batch row.
    char text[4096];
    // Leaves room for the terminator, so 4095 characters is the longest field read.
    if (field.size() >= sizeof text) {
        return false;
    }
    std::memcpy(text, field.data(), field.size());
    text[field.size()] = 0;
    // strtod sets errno only on failure, so a value left from an earlier call would otherwise make
    // a genuine inf look like an overflow.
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
        // Without the unsigned type, a byte above 0x7F could be negative and print as more than
        // two hex digits.
        const auto c = static_cast<unsigned char>(field[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    // The dots stand outside the closing quote, so they cannot be taken for part of the field.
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
    // Must precede the loop: given may exceed the entries arguments holds, and equality with the
    // arity bounds both arrays.
    if (given != static_cast<std::size_t>(f->arity)) {
        why = std::string(f->name) + " takes " + std::to_string(f->arity) + " arguments (" +
              f->parameters + "), " + std::to_string(given) + " given";
        return nullptr;
    }
    for (std::size_t i = 0; i < given; ++i) {
        // A failed date leaves values[i] untouched and falls through to the number reading, so 61
        // and 1900-03-01 give the same value.
        if (f->is_date[i] && parse_date(arguments[i], values[i])) {
            continue;
        }
        if (!parse_number(arguments[i], values[i])) {
            why = "argument " + std::to_string(i + 1) + " of " + std::string(f->name) +
                  (f->is_date[i] ? " is not a date (YYYY-MM-DD) or a number: "
                                 : " is not a number: ") +
                  quoted(arguments[i]);
            // Arguments before the failing one have already been written, so values is meaningful
            // only when a function is returned.
            return nullptr;
        }
    }
    return f;
}

}  // namespace talpiren::host
