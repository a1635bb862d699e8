"""The library's calculation functions: exported name, parameters in call order, answer.

The parameter names are those of the C header, German for the bonds and English for the
options; the Python functions take them as keyword arguments.
"""

BOND_FUNCTIONS = (
    ("AIBD_RENDITE", ("kurs", "kupon", "laufzeit", "rueckzahlung"),
     "Yield in percent of a bond at clean price kurs, AIBD convention (compound "
     "discounting of the broken period). NaN where no yield above -100 % reproduces "
     "the price."),
    ("AIBD_KURS", ("rendite", "kupon", "laufzeit", "rueckzahlung"),
     "Clean price at a yield of rendite percent, AIBD convention. NaN for a yield at or "
     "below -100 %."),
    ("AIBD_VOR_STEUERN", ("kurs", "kupon", "laufzeit", "rueckzahlung", "steuersatz"),
     "Pre-tax equivalent yield in percent, AIBD convention: the running yield is taxed "
     "income, the rest is grossed up by 1 / (1 - steuersatz/100). A tax rate outside 0 "
     "to under 100 raises a TalpirenWarning and is still used; a price of 0 raises one "
     "and answers 0."),
    ("MOOS_RENDITE", ("kurs", "kupon", "laufzeit", "rueckzahlung"),
     "Yield in percent, MOOS convention (simple discounting of the broken period)."),
    ("MOOS_KURS", ("rendite", "kupon", "laufzeit", "rueckzahlung"),
     "Clean price at a yield of rendite percent, MOOS convention."),
    ("MOOS_VOR_STEUERN", ("kurs", "kupon", "laufzeit", "rueckzahlung", "steuersatz"),
     "Pre-tax equivalent yield in percent, MOOS convention; as aibd_vor_steuern."),
    ("DURATION", ("kupon", "rendite", "laufzeit", "rueckzahlung"),
     "Macaulay duration in years. A life of at most one year answers the life; "
     "otherwise a yield of 0 or less raises a TalpirenWarning and answers 0."),
    ("MOD_DURATION", ("kupon", "rendite", "laufzeit", "rueckzahlung"),
     "Modified duration: the Macaulay duration divided by 1 + rendite/100."),
    ("STUECKZINS", ("kupon", "laufzeit"),
     "Accrued interest: kupon - F * kupon for the fractional part F of laufzeit; 0 for "
     "a whole number of years."),
)

_OPTION = ("spot", "strike", "expiry", "rate", "volatility", "dividend", "dividend_time")
_IMPLIED = ("spot", "strike", "expiry", "rate", "option_price", "dividend", "dividend_time")
_UNITS = ("\n\nspot is the price of the underlying; expiry and dividend_time are days if 1 or "
          "more, else years; rate (annually compounded) and volatility are percent if above "
          "1, else fractions; dividend is one cash dividend, 0 for none. spot, strike, "
          "expiry, rate and volatility must be positive, or the answer is 0.")

OPTION_FUNCTIONS = (
    ("CALLVALUE", _OPTION, "Value of a European call." + _UNITS),
    ("PUTVALUE", _OPTION, "Value of a European put." + _UNITS),
    ("CALLDELTA", _OPTION, "Delta of the call, dValue/dSpot." + _UNITS),
    ("PUTDELTA", _OPTION, "Delta of the put: call delta - 1." + _UNITS),
    ("GAMMA", _OPTION, "Gamma, the same for call and put." + _UNITS),
    ("VEGA", _OPTION, "Vega per volatility point (one percentage point)." + _UNITS),
    ("CALLTHETA", _OPTION, "Theta of the call per year." + _UNITS),
    ("PUTTHETA", _OPTION, "Theta of the put per year." + _UNITS),
    ("IMPLVOLACALL", _IMPLIED,
     "Implied volatility in percent of a call at market price option_price, by bisection "
     "between 0.0001 % and 99.9999 %; 0 for rejected inputs or a price of 0 or less."
     + _UNITS),
    ("IMPLVOLAPUT", _IMPLIED,
     "Implied volatility in percent of a put at market price option_price; as "
     "implvolacall." + _UNITS),
)

FUNCTIONS = BOND_FUNCTIONS + OPTION_FUNCTIONS
