// A call as text, a function name and its arguments, checked the same way whether it
// comes from the command line or from a row of a batch.
//
// Blanks: spaces before and after the name and each argument are ignored; a space
// inside a field, and every other white space or control character, is not.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "library.hpp"

namespace talpiren::host {

// Reads a decimal number (also nan, inf, hexadecimal floating point) that fills the
// whole field but for blanks around it. A value too large for a double (1e999) is
// refused; a tiny one that underflows to a subnormal or zero is a correct reading.
bool parse_number(std::string_view field, double& value);

// Reads an ISO date, YYYY-MM-DD (four digits, two, two; blanks around it ignored), of
// the Gregorian calendar, as the spreadsheet serial day number the library takes: days
// since 1899-12-30. A date that does not exist (2026-02-30) is refused.
bool parse_date(std::string_view field, double& value);

// The field as a message may quote it: printable ASCII as it is, any other byte as
// \xHH, cut after 40 bytes.
std::string quoted(std::string_view field);

// Checks a call: the name must be listed, exactly the function's number of arguments
// given (given counts them all; arguments holds the first of them, at least as many as
// the largest arity) and each a number, or for a parameter the list marks as a date an
// ISO date or a number (a serial day). Answers the function with values filled in, or
// null with the reason in why.
const Function* check_call(const Library& library, std::string_view name,
                           const std::string_view* arguments, std::size_t given,
                           double* values, std::string& why);

// The strict check (--strict): a note for each argument of a checked call whose
// magnitude suggests a slip of unit, joined by "; ", or empty. The call's answer does
// not change. Noted are a yield or rate above 0 and at most 1 (a yield is in percent;
// a rate of 1 is 100 %), an expiry or dividend time from 1 to below 2 (read as days),
// a laufzeit over 100 (years, not days) and an option input the option functions
// reject, answering 0 (spot, strike, expiry, rate, volatility or option price not
// positive).
std::string strict_notes(const Function& f, const double* values);

}  // namespace talpiren::host
