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

// The field as a message may quote it: printable ASCII as it is, any other byte as
// \xHH, cut after 40 bytes.
std::string quoted(std::string_view field);

// Checks a call: the name must be listed, exactly the function's number of arguments
// given (given counts them all; arguments holds the first of them, at least as many as
// the largest arity) and each a number. Answers the function with values filled in, or
// null with the reason in why.
const Function* check_call(const Library& library, std::string_view name,
                           const std::string_view* arguments, std::size_t given,
                           double* values, std::string& why);

}  // namespace talpiren::host
