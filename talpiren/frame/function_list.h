/*
 * The library's calculation functions, once: every list of them (the run-time list
 * TALPIREN_FUNCTION answers, BATCH_CALL's table, the fuzz target, the benchmarks and the
 * tests) is expanded from TALPIREN_FUNCTION_LIST. Adding a function is one row here, its
 * calculation, its declaration with a paragraph in talpiren.h and talpiren.hpp, its line
 * in talpiren.def, and its tests.
 *
 * A row is X(ordinal, NAME, twin, answer, parameters...):
 *   ordinal     its ordinal in the Windows export table; the rows run 1, 2, 3, ... in
 *               this order, which is also the order of TALPIREN_FUNCTION's indexes;
 *   NAME        the C export, exactly as exported;
 *   twin        its reentrant C++ function in namespace talpiren;
 *   answer      one line: what the function answers, with its unit;
 *   parameters  the parameter names in call order, each one described once below as
 *               TALPIREN_PARAMETER_<name>.
 *
 * Plain preprocessor text, so that C (the Windows import check) can expand it too.
 */
#ifndef TALPIREN_FUNCTION_LIST_H
#define TALPIREN_FUNCTION_LIST_H

/* clang-format off */
#define TALPIREN_FUNCTION_LIST(X)                                                              \
    X(1, AIBD_RENDITE, aibd_rendite,                                                           \
      "yield in percent a year, AIBD convention (compound discounting of the broken period)",  \
      kurs, kupon, laufzeit, rueckzahlung)                                                     \
    X(2, AIBD_KURS, aibd_kurs,                                                                 \
      "clean price in the bond's amount unit, AIBD convention",                                \
      rendite, kupon, laufzeit, rueckzahlung)                                                  \
    X(3, AIBD_VOR_STEUERN, aibd_vor_steuern,                                                   \
      "pre-tax equivalent yield in percent a year, AIBD convention",                           \
      kurs, kupon, laufzeit, rueckzahlung, steuersatz)                                         \
    X(4, MOOS_RENDITE, moos_rendite,                                                           \
      "yield in percent a year, MOOS convention (simple discounting of the broken period)",    \
      kurs, kupon, laufzeit, rueckzahlung)                                                     \
    X(5, MOOS_KURS, moos_kurs,                                                                 \
      "clean price in the bond's amount unit, MOOS convention",                                \
      rendite, kupon, laufzeit, rueckzahlung)                                                  \
    X(6, MOOS_VOR_STEUERN, moos_vor_steuern,                                                   \
      "pre-tax equivalent yield in percent a year, MOOS convention",                           \
      kurs, kupon, laufzeit, rueckzahlung, steuersatz)                                         \
    X(7, DURATION, duration,                                                                   \
      "Macaulay duration in years",                                                            \
      kupon, rendite, laufzeit, rueckzahlung)                                                  \
    X(8, MOD_DURATION, mod_duration,                                                           \
      "modified duration: Macaulay duration in years divided by 1 + rendite/100",              \
      kupon, rendite, laufzeit, rueckzahlung)                                                  \
    X(9, STUECKZINS, stueckzins,                                                               \
      "accrued interest in the bond's amount unit",                                            \
      kupon, laufzeit)                                                                         \
    X(10, CALLVALUE, callvalue,                                                                \
      "value of the European call, in the unit of spot",                                       \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(11, PUTVALUE, putvalue,                                                                  \
      "value of the European put, in the unit of spot",                                        \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(12, CALLDELTA, calldelta,                                                                \
      "delta of the call: change of its value per unit of spot",                               \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(13, PUTDELTA, putdelta,                                                                  \
      "delta of the put: change of its value per unit of spot",                                \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(14, GAMMA, gamma,                                                                        \
      "gamma of call and put: change of delta per unit of spot",                               \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(15, VEGA, vega,                                                                          \
      "vega of call and put: change of value per volatility point (one percentage point)",     \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(16, CALLTHETA, calltheta,                                                                \
      "theta of the call: change of its value per year",                                       \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(17, PUTTHETA, puttheta,                                                                  \
      "theta of the put: change of its value per year",                                        \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(18, IMPLVOLACALL, implvolacall,                                                          \
      "implied volatility of the call in percent a year",                                      \
      spot, strike, expiry, rate, option_price, dividend, dividend_time)                       \
    X(19, IMPLVOLAPUT, implvolaput,                                                            \
      "implied volatility of the put in percent a year",                                       \
      spot, strike, expiry, rate, option_price, dividend, dividend_time)

/* Every parameter name of the list, one line each, with its unit. */
#define TALPIREN_PARAMETER_kurs "clean price (without accrued interest), in the bond's amount unit"
#define TALPIREN_PARAMETER_kupon "coupon paid once a year, in the bond's amount unit"
#define TALPIREN_PARAMETER_laufzeit "remaining life in years; its fraction is the part of a year to the next coupon"
#define TALPIREN_PARAMETER_rueckzahlung "amount repaid at maturity, in the bond's amount unit"
#define TALPIREN_PARAMETER_rendite "yield in percent a year (6 means 6 %)"
#define TALPIREN_PARAMETER_steuersatz "tax rate in percent (30 means 30 %)"
#define TALPIREN_PARAMETER_spot "price of the underlying"
#define TALPIREN_PARAMETER_strike "strike price, in the unit of spot"
#define TALPIREN_PARAMETER_expiry "time to expiry: days if 1 or more, else years"
#define TALPIREN_PARAMETER_rate "interest rate a year, annually compounded: percent if above 1, else a fraction"
#define TALPIREN_PARAMETER_volatility "volatility a year: percent if above 1, else a fraction"
#define TALPIREN_PARAMETER_option_price "market price of the option, in the unit of spot"
#define TALPIREN_PARAMETER_dividend "one cash dividend in the unit of spot, 0 for none"
#define TALPIREN_PARAMETER_dividend_time "time to the dividend: days if 1 or more, else years"
/* clang-format on */

/*
 * TALPIREN_EACH(F, p...) applies F(index, p) to each of two to seven parameters, index
 * counting from 0, the results separated by commas: TALPIREN_EACH(F, kupon, laufzeit)
 * is F(0, kupon), F(1, laufzeit).
 */
#define TALPIREN_COUNT(...) TALPIREN_COUNT_(__VA_ARGS__, 7, 6, 5, 4, 3, 2, 1, 0)
#define TALPIREN_COUNT_(a1, a2, a3, a4, a5, a6, a7, n, ...) n
#define TALPIREN_JOIN(a, b) TALPIREN_JOIN_(a, b)
#define TALPIREN_JOIN_(a, b) a##b
#define TALPIREN_EACH(F, ...) TALPIREN_JOIN(TALPIREN_EACH_, TALPIREN_COUNT(__VA_ARGS__))(F, __VA_ARGS__)
#define TALPIREN_EACH_2(F, a, b) F(0, a), F(1, b)
#define TALPIREN_EACH_3(F, a, b, c) TALPIREN_EACH_2(F, a, b), F(2, c)
#define TALPIREN_EACH_4(F, a, b, c, d) TALPIREN_EACH_3(F, a, b, c), F(3, d)
#define TALPIREN_EACH_5(F, a, b, c, d, e) TALPIREN_EACH_4(F, a, b, c, d), F(4, e)
#define TALPIREN_EACH_6(F, a, b, c, d, e, f) TALPIREN_EACH_5(F, a, b, c, d, e), F(5, f)
#define TALPIREN_EACH_7(F, a, b, c, d, e, f, g) TALPIREN_EACH_6(F, a, b, c, d, e, f), F(6, g)

/* Ready-made F for TALPIREN_EACH: a parameter's name as a string, its description, and
 * the element of an array named row at its place. */
#define TALPIREN_PARAMETER_NAME(index, p) #p
#define TALPIREN_PARAMETER_DESCRIPTION(index, p) TALPIREN_PARAMETER_##p
#define TALPIREN_ROW_ELEMENT(index, p) row[index]

#endif /* TALPIREN_FUNCTION_LIST_H */
