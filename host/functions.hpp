// The library's calculation functions as the command-line host knows them: the name it
// looks up in the library and the parameters, in order, with their units.
#pragma once

#include <cstddef>

namespace talpiren::host {

struct FunctionInfo {
    const char* name;
    // Has to equal the number of names in parameters; the two are written separately and nothing
    // here compares them. STUECKZINS, for example, has 2 and "kupon, laufzeit".
    std::size_t arity;
    const char* parameters;  // comma-separated, in call order
    const char* answer;
};

// The order of the parameters differs between rows and matters, since a swap of two doubles would
// still compile: DURATION takes kupon before rendite, AIBD_KURS takes rendite before kupon.
inline constexpr FunctionInfo functions[] = {
    {"AIBD_RENDITE", 4, "kurs, kupon, laufzeit, rueckzahlung", "yield in percent, AIBD convention"},
    {"AIBD_KURS", 4, "rendite, kupon, laufzeit, rueckzahlung", "clean price, AIBD convention"},
    {"AIBD_VOR_STEUERN", 5, "kurs, kupon, laufzeit, rueckzahlung, steuersatz",
     "pre-tax equivalent yield in percent, AIBD convention"},
    {"MOOS_RENDITE", 4, "kurs, kupon, laufzeit, rueckzahlung", "yield in percent, MOOS convention"},
    {"MOOS_KURS", 4, "rendite, kupon, laufzeit, rueckzahlung", "clean price, MOOS convention"},
    {"MOOS_VOR_STEUERN", 5, "kurs, kupon, laufzeit, rueckzahlung, steuersatz",
     "pre-tax equivalent yield in percent, MOOS convention"},
    {"DURATION", 4, "kupon, rendite, laufzeit, rueckzahlung", "Macaulay duration in years"},
    {"MOD_DURATION", 4, "kupon, rendite, laufzeit, rueckzahlung", "modified duration"},
    {"STUECKZINS", 2, "kupon, laufzeit", "accrued interest"},
    {"CALLVALUE", 7, "spot, strike, expiry, rate, volatility, dividend, dividend_time",
     "value of the call"},
    {"PUTVALUE", 7, "spot, strike, expiry, rate, volatility, dividend, dividend_time",
     "value of the put"},
    {"CALLDELTA", 7, "spot, strike, expiry, rate, volatility, dividend, dividend_time",
     "delta of the call"},
    {"PUTDELTA", 7, "spot, strike, expiry, rate, volatility, dividend, dividend_time",
     "delta of the put"},
    {"GAMMA", 7, "spot, strike, expiry, rate, volatility, dividend, dividend_time", "gamma"},
    {"VEGA", 7, "spot, strike, expiry, rate, volatility, dividend, dividend_time",
     "vega per volatility point"},
    {"CALLTHETA", 7, "spot, strike, expiry, rate, volatility, dividend, dividend_time",
     "theta of the call per year"},
    {"PUTTHETA", 7, "spot, strike, expiry, rate, volatility, dividend, dividend_time",
     "theta of the put per year"},
    {"IMPLVOLACALL", 7, "spot, strike, expiry, rate, option_price, dividend, dividend_time",
     "implied volatility of a call in percent"},
    {"IMPLVOLAPUT", 7, "spot, strike, expiry, rate, option_price, dividend, dividend_time",
     "implied volatility of a put in percent"},
};

// Walks the table from the top and compares character by character, so case counts. name must be a
// zero-terminated string, not null. The answer points into the constant table and is not to be
// freed.
inline const FunctionInfo* find_function(const char* name) {
    for (const FunctionInfo& f : functions) {
        const char* a = f.name;
        const char* b = name;
        // Testing *a for the end is enough: if name ends first, its zero differs from *a and stops
        // the loop before either pointer passes its terminator.
        while (*a != 0 && *a == *b) {
            ++a;
            ++b;
        }
        // Both strings must end together, which rules out prefixes: for "CALL" against CALLVALUE
        // the loop stops with *b at zero but *a at 'V'.
        if (*a == 0 && *b == 0) {
            return &f;
        }
    }
    return nullptr;
}

}  // namespace talpiren::host
