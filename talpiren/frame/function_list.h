/*
 * The library's exports, once: every list of them (the run-time list TALPIREN_FUNCTION
 * answers, the C exports and their reentrant twins, BATCH_CALL's table, the Windows
 * export table, the fuzz target, the benchmarks and the tests) is expanded from the two
 * lists below.
 *
 * Adding a calculation function is one row in TALPIREN_FUNCTION_LIST (and a line for
 * each new parameter name below it), its calculation, its declaration with a paragraph
 * in talpiren.h and talpiren.hpp, and its tests (among them its line in
 * tests/windows/export_table.txt, the export table hosts rely on). The C export, the
 * reentrant twin, the rows BATCH_CALL answers and the line of the Windows .def are all
 * expanded from the row; a new source file of bonds/ or options/ is found by the build.
 *
 * A row is X(ordinal, NAME, twin, calculation, answer, parameters...):
 *   ordinal      its ordinal in the Windows export table, fixed for good once released:
 *                the rows run in increasing order, and a new row takes the next ordinal
 *                free in either list (a static_assert refuses one taken twice);
 *   NAME         the C export, exactly as exported;
 *   twin         its reentrant C++ function in namespace talpiren;
 *   calculation  the routine in namespace talpiren that computes the answer, one of
 *                  double f(p...)                                  no work record,
 *                  double f(bonds::BondWork&, p...)                a bond record,
 *                  double f(bonds::BondWork&, p..., bonds::NoticeSink)  with notices,
 *                  double f(options::OptionWork&, p...)            an option record,
 *                  options::OptionAnswer                           the answer from the
 *                                                                  option kernel's record,
 *                where p... are the parameters as doubles, in call order. The export
 *                hands it the library-wide record, the twin one of its own, and
 *                BATCH_CALL takes an option answer's rows several at a time;
 *   answer       one line: what the function answers, with its unit;
 *   parameters   the parameter names in call order, each one described once below as
 *                TALPIREN_PARAMETER_<name>.
 *
 * TALPIREN_EXTRA_EXPORTS lists the exports that are not calculations, as
 * X(ordinal, NAME, argument_bytes), argument_bytes being what a 32-bit __stdcall caller
 * pushes (4 for each int, size_t or pointer, 8 for each double).
 *
 * Plain preprocessor text, so that C (the Windows import check) and the preprocessor
 * alone (the .def) can expand it too.
 */
#ifndef TALPIREN_FUNCTION_LIST_H
#define TALPIREN_FUNCTION_LIST_H

/* clang-format off */
#define TALPIREN_FUNCTION_LIST(X)                                                              \
    X(1, AIBD_RENDITE, aibd_rendite, bonds::aibd_yield,                                        \
      "yield in percent a year, AIBD convention (compound discounting of the broken period)",  \
      kurs, kupon, laufzeit, rueckzahlung)                                                     \
    X(2, AIBD_KURS, aibd_kurs, bonds::aibd_price,                                              \
      "clean price in the bond's amount unit, AIBD convention",                                \
      rendite, kupon, laufzeit, rueckzahlung)                                                  \
    X(3, AIBD_VOR_STEUERN, aibd_vor_steuern, bonds::aibd_pre_tax_yield,                        \
      "pre-tax equivalent yield in percent a year, AIBD convention",                           \
      kurs, kupon, laufzeit, rueckzahlung, steuersatz)                                         \
    X(4, MOOS_RENDITE, moos_rendite, bonds::moos_yield,                                        \
      "yield in percent a year, MOOS convention (simple discounting of the broken period)",    \
      kurs, kupon, laufzeit, rueckzahlung)                                                     \
    X(5, MOOS_KURS, moos_kurs, bonds::moos_price,                                              \
      "clean price in the bond's amount unit, MOOS convention",                                \
      rendite, kupon, laufzeit, rueckzahlung)                                                  \
    X(6, MOOS_VOR_STEUERN, moos_vor_steuern, bonds::moos_pre_tax_yield,                        \
      "pre-tax equivalent yield in percent a year, MOOS convention",                           \
      kurs, kupon, laufzeit, rueckzahlung, steuersatz)                                         \
    X(7, DURATION, duration, bonds::macaulay_duration,                                         \
      "Macaulay duration in years",                                                            \
      kupon, rendite, laufzeit, rueckzahlung)                                                  \
    X(8, MOD_DURATION, mod_duration, bonds::modified_duration,                                 \
      "modified duration: Macaulay duration in years divided by 1 + rendite/100",              \
      kupon, rendite, laufzeit, rueckzahlung)                                                  \
    X(9, STUECKZINS, stueckzins, bonds::accrued_interest,                                      \
      "accrued interest in the bond's amount unit",                                            \
      kupon, laufzeit)                                                                         \
    X(10, CALLVALUE, callvalue, options::call_value,                                           \
      "value of the European call, in the unit of spot",                                       \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(11, PUTVALUE, putvalue, options::put_value,                                              \
      "value of the European put, in the unit of spot",                                        \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(12, CALLDELTA, calldelta, options::call_delta,                                           \
      "delta of the call: change of its value per unit of spot",                               \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(13, PUTDELTA, putdelta, options::put_delta,                                              \
      "delta of the put: change of its value per unit of spot",                                \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(14, GAMMA, gamma, options::gamma,                                                        \
      "gamma of call and put: change of delta per unit of spot",                               \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(15, VEGA, vega, options::vega,                                                           \
      "vega of call and put: change of value per volatility point (one percentage point)",     \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(16, CALLTHETA, calltheta, options::call_theta,                                           \
      "theta of the call: change of its value per year",                                       \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(17, PUTTHETA, puttheta, options::put_theta,                                              \
      "theta of the put: change of its value per year",                                        \
      spot, strike, expiry, rate, volatility, dividend, dividend_time)                         \
    X(18, IMPLVOLACALL, implvolacall, options::implied_call_volatility,                        \
      "implied volatility of the call in percent a year",                                      \
      spot, strike, expiry, rate, option_price, dividend, dividend_time)                       \
    X(19, IMPLVOLAPUT, implvolaput, options::implied_put_volatility,                           \
      "implied volatility of the put in percent a year",                                       \
      spot, strike, expiry, rate, option_price, dividend, dividend_time)                       \
    X(26, LAUFZEIT, laufzeit, bonds::remaining_life,                                           \
      "laufzeit in years from two dates: whole years after the next coupon plus the part of "  \
      "the current coupon period left",                                                        \
      settlement, maturity)

/* The exports beyond the calculations: the unload procedure, the warning handler, the
 * batch entry and the library's description of itself. */
#define TALPIREN_EXTRA_EXPORTS(X)                                                              \
    X(20, WEP, 4)                                                                              \
    X(21, SET_WARNING_HANDLER, 4)                                                              \
    X(22, BATCH_CALL, 20)                                                                      \
    X(23, TALPIREN_FUNCTION, 4)                                                                \
    X(24, TALPIREN_VERSION, 0)                                                                 \
    X(25, SET_THREAD_WARNING_HANDLER, 16)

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
#define TALPIREN_PARAMETER_settlement "date: settlement day, a serial day number (days since 1899-12-30)"
#define TALPIREN_PARAMETER_maturity "date: maturity day, a serial day number (days since 1899-12-30)"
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

/* Ready-made F for TALPIREN_EACH: a parameter's name as a string, its description, the
 * element of an array named row at its place, its declaration as a double and its name. */
#define TALPIREN_PARAMETER_NAME(index, p) #p
#define TALPIREN_PARAMETER_DESCRIPTION(index, p) TALPIREN_PARAMETER_##p
#define TALPIREN_ROW_ELEMENT(index, p) row[index]
#define TALPIREN_PARAMETER_DECLARATION(index, p) double p
#define TALPIREN_PARAMETER_VALUE(index, p) p

#endif /* TALPIREN_FUNCTION_LIST_H */
