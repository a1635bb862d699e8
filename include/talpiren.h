/*
 * talpiren.h: bond and option calculations, C interface.
 *
 * Every calculation function takes its inputs as doubles by value, stores its one
 * result in the library's result cell and returns the address of that cell. The
 * address is the same on every call; read the double it points to before calling the
 * library again, since the next call overwrites it. These functions share the cell
 * and the library's work records: call them from one thread at a time and never again
 * from inside a warning handler. For concurrent use take the reentrant C++ functions
 * of talpiren.hpp.
 *
 * Rejected input answers 0 (some functions show a warning first). Where no value
 * exists (a price no yield reproduces, the logarithm of a non-positive number, a
 * division by zero) the answer is NaN; test it with isnan(), since NaN compares
 * unequal to everything, itself included.
 *
 * Units. Bond yields and tax rates are in percent (6 means 6 %); prices, coupons and
 * redemption amounts are in one common unit, for example per 100 nominal. A bond's
 * remaining life is in years; its fractional part is the part of a year left until the
 * next coupon (one coupon a year). Option rates and volatilities above 1 are percent,
 * otherwise fractions (1 itself is 100 %); option times of 1 or more are days (divided
 * by 365), below 1 years (1 itself is one day).
 */
#ifndef TALPIREN_H
#define TALPIREN_H

#include <stddef.h>

/* The version of this header; TALPIREN_VERSION() answers the library's. A library of
 * the same major version serves a program built against this header. */
#define TALPIREN_VERSION_MAJOR 1
#define TALPIREN_VERSION_MINOR 1
#define TALPIREN_VERSION_PATCH 0
#define TALPIREN_VERSION_STRING "1.1.0"

#if defined(_WIN32)
#  define TALPIREN_CALL __stdcall
#  if defined(TALPIREN_BUILDING_LIBRARY)
#    define TALPIREN_API __declspec(dllexport)
#  else
#    define TALPIREN_API __declspec(dllimport)
#  endif
#else
#  define TALPIREN_CALL
#  define TALPIREN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define TALPIREN_NOEXCEPT noexcept
extern "C" {
#else
#  define TALPIREN_NOEXCEPT
#endif

/* ---- Bonds: fixed coupon, one coupon a year ---------------------------------------- */

/* Yield in percent of a bond at clean price kurs under the AIBD convention: the broken
 * period up to the next coupon is discounted with compound interest. kupon is the annual
 * coupon, laufzeit the remaining life in years, rueckzahlung the redemption amount.
 * NaN where no yield above -100 % reproduces the price, and for a life of exactly 0: a
 * bond maturing today is worth its redemption at every yield, so it has no yield. Any
 * positive life, however short, is answered. */
TALPIREN_API double *TALPIREN_CALL AIBD_RENDITE(double kurs, double kupon, double laufzeit,
                                                double rueckzahlung) TALPIREN_NOEXCEPT;

/* Clean price at a yield of rendite percent, AIBD convention (compound discounting of
 * the broken period). NaN for a yield at or below -100 %. */
TALPIREN_API double *TALPIREN_CALL AIBD_KURS(double rendite, double kupon, double laufzeit,
                                             double rueckzahlung) TALPIREN_NOEXCEPT;

/* Pre-tax equivalent yield in percent, AIBD convention: the running yield kupon/kurs is
 * taxed income, the rest of the yield is grossed up by 1 / (1 - steuersatz/100).
 * steuersatz is the tax rate in percent; outside 0 to under 100 a warning is shown and
 * the rate is still used (exactly 100: NaN after the warning). A price of 0 (or NaN)
 * shows a warning and answers 0. Where AIBD_RENDITE has no yield (a life of exactly 0
 * among them) the answer is NaN, after the tax rate's warning if any. */
TALPIREN_API double *TALPIREN_CALL AIBD_VOR_STEUERN(double kurs, double kupon,
                                                    double laufzeit, double rueckzahlung,
                                                    double steuersatz) TALPIREN_NOEXCEPT;

/* Yield in percent under the MOOS convention: the broken period is discounted with
 * simple interest. Otherwise as AIBD_RENDITE. */
TALPIREN_API double *TALPIREN_CALL MOOS_RENDITE(double kurs, double kupon, double laufzeit,
                                                double rueckzahlung) TALPIREN_NOEXCEPT;

/* Clean price at a yield of rendite percent, MOOS convention (simple discounting of the
 * broken period). */
TALPIREN_API double *TALPIREN_CALL MOOS_KURS(double rendite, double kupon, double laufzeit,
                                             double rueckzahlung) TALPIREN_NOEXCEPT;

/* Pre-tax equivalent yield in percent, MOOS convention; as AIBD_VOR_STEUERN. */
TALPIREN_API double *TALPIREN_CALL MOOS_VOR_STEUERN(double kurs, double kupon,
                                                    double laufzeit, double rueckzahlung,
                                                    double steuersatz) TALPIREN_NOEXCEPT;

/* Macaulay duration in years at a yield of rendite percent, every flow discounted with
 * compound interest at its own time. Note the order: kupon first. A life that is not
 * finite (an infinity of either sign, or NaN) answers NaN, without a warning, whatever
 * the yield. A life of at most one year answers the life itself. Otherwise a yield of 0
 * or less shows a warning and answers 0. */
TALPIREN_API double *TALPIREN_CALL DURATION(double kupon, double rendite, double laufzeit,
                                            double rueckzahlung) TALPIREN_NOEXCEPT;

/* Modified duration: the Macaulay duration divided by 1 + rendite/100 (also for a life
 * of at most one year; NaN where that factor is not positive). A life that is not finite
 * answers NaN; warnings as DURATION. */
TALPIREN_API double *TALPIREN_CALL MOD_DURATION(double kupon, double rendite,
                                                double laufzeit,
                                                double rueckzahlung) TALPIREN_NOEXCEPT;

/* Accrued interest: kupon - F * kupon where F is the fractional part of laufzeit; 0 for
 * a whole number of years. */
TALPIREN_API double *TALPIREN_CALL STUECKZINS(double kupon, double laufzeit) TALPIREN_NOEXCEPT;

/* Laufzeit from dates: the remaining life in years, as laufzeit above takes it, of a bond
 * with one coupon a year settled on the day settlement and maturing on the day maturity.
 * Both are spreadsheet serial day numbers: days since 1899-12-30, as spreadsheets count
 * dates (2031-07-04 is 48033); a fractional part, a time of day, is ignored. The next
 * coupon is the first anniversary of maturity after settlement; the answer is the whole
 * years from it to maturity plus the days from settlement to it divided by the days of
 * the current coupon period (2026-12-17 to 2031-07-04: 4 + 199/365). A maturity on the
 * last day of its month puts every coupon on the last day of that month (a 2027-02-28
 * maturity has a coupon on 2028-02-29). Settlement on maturity answers 0; settlement
 * after maturity, or a date before 1900-03-01, after 9999-12-31 or not finite, answers
 * NaN. No warnings. */
TALPIREN_API double *TALPIREN_CALL LAUFZEIT(double settlement, double maturity) TALPIREN_NOEXCEPT;

/* ---- Options: European, one cash dividend ------------------------------------------ */

/* The seven option parameters: spot (price of the underlying), strike, expiry (days if
 * 1 or more, else years), rate (annually compounded; percent if above 1, else a
 * fraction), volatility (per year; percent if above 1, else a fraction), dividend (one
 * cash dividend, 0 for none) and dividend_time (days if 1 or more, else years). spot,
 * strike, expiry, rate and volatility must all be positive, or the answer is 0. Where
 * spot less the dividend's present value is not positive, the answer is NaN. A value
 * is never below 0: one that rounds below 0 answers +0. */

/* Value of the call. */
TALPIREN_API double *TALPIREN_CALL CALLVALUE(double spot, double strike, double expiry,
                                             double rate, double volatility, double dividend,
                                             double dividend_time) TALPIREN_NOEXCEPT;
/* Value of the put. */
TALPIREN_API double *TALPIREN_CALL PUTVALUE(double spot, double strike, double expiry,
                                            double rate, double volatility, double dividend,
                                            double dividend_time) TALPIREN_NOEXCEPT;
/* Delta of the call, dValue/dSpot. */
TALPIREN_API double *TALPIREN_CALL CALLDELTA(double spot, double strike, double expiry,
                                             double rate, double volatility, double dividend,
                                             double dividend_time) TALPIREN_NOEXCEPT;
/* Delta of the put: call delta - 1. */
TALPIREN_API double *TALPIREN_CALL PUTDELTA(double spot, double strike, double expiry,
                                            double rate, double volatility, double dividend,
                                            double dividend_time) TALPIREN_NOEXCEPT;
/* Gamma, the same for call and put. */
TALPIREN_API double *TALPIREN_CALL GAMMA(double spot, double strike, double expiry,
                                         double rate, double volatility, double dividend,
                                         double dividend_time) TALPIREN_NOEXCEPT;
/* Vega per volatility point (one percentage point), the same for call and put. */
TALPIREN_API double *TALPIREN_CALL VEGA(double spot, double strike, double expiry,
                                        double rate, double volatility, double dividend,
                                        double dividend_time) TALPIREN_NOEXCEPT;
/* Theta of the call per year. */
TALPIREN_API double *TALPIREN_CALL CALLTHETA(double spot, double strike, double expiry,
                                             double rate, double volatility, double dividend,
                                             double dividend_time) TALPIREN_NOEXCEPT;
/* Theta of the put per year. */
TALPIREN_API double *TALPIREN_CALL PUTTHETA(double spot, double strike, double expiry,
                                            double rate, double volatility, double dividend,
                                            double dividend_time) TALPIREN_NOEXCEPT;
/* Implied volatility in percent of a call at market price option_price (fifth place),
 * by bisection between 0.0001 % and 99.9999 %. 0 for rejected inputs or a price of 0 or
 * less; NaN where no volatility in that interval reproduces the price. */
TALPIREN_API double *TALPIREN_CALL IMPLVOLACALL(double spot, double strike, double expiry,
                                                double rate, double option_price,
                                                double dividend,
                                                double dividend_time) TALPIREN_NOEXCEPT;
/* Implied volatility in percent of a put; as IMPLVOLACALL. */
TALPIREN_API double *TALPIREN_CALL IMPLVOLAPUT(double spot, double strike, double expiry,
                                               double rate, double option_price,
                                               double dividend,
                                               double dividend_time) TALPIREN_NOEXCEPT;

/* ---- Library frame ----------------------------------------------------------------- */

/* Library exit procedure: answers 1 (success). The library holds nothing to release. */
TALPIREN_API int TALPIREN_CALL WEP(int exit_code) TALPIREN_NOEXCEPT;

/* A warning presentation. text is the warning in code page 1252 (each u-umlaut is the
 * byte 0xFC), its two lines joined by one carriage return (0x0D), zero-terminated;
 * caption is "Achtung". Return once the user has acknowledged the warning. */
typedef void(TALPIREN_CALL *talpiren_warning_handler)(const char *text, const char *caption);

/* Installs handler as the library's warning presentation and returns the previous one
 * (NULL when that was the built-in presentation). NULL restores the built-in one: a
 * message box on Windows; elsewhere, when standard input is the controlling terminal
 * and the process is in its foreground process group, the caption and both lines on
 * the terminal with an OK prompt, blocking until Enter; otherwise (no terminal, input
 * redirected, a background job) one line on standard error, without waiting. */
TALPIREN_API talpiren_warning_handler TALPIREN_CALL
SET_WARNING_HANDLER(talpiren_warning_handler handler) TALPIREN_NOEXCEPT;

/* The row a warning raised outside BATCH_CALL is given: that of a single call of an
 * export or of a reentrant function of talpiren.hpp. */
#define TALPIREN_NO_ROW ((size_t)-1)

/* A warning presentation with a context, for one thread. text and caption are as for
 * talpiren_warning_handler. row is the index (from 0) of the row of BATCH_CALL that
 * raised the warning, or TALPIREN_NO_ROW for a single call. user is the pointer given
 * when the handler was installed, passed on untouched. Return once the warning is
 * dealt with; the call that raised it then goes on. */
typedef void(TALPIREN_CALL *talpiren_thread_warning_handler)(const char *text,
                                                              const char *caption,
                                                              size_t row, void *user);

/* Installs handler with its context user as the warning presentation of the calling
 * thread alone; every thread starts without one, and a thread's handler ends with the
 * thread. While a thread has one, every warning raised on that thread (by the exports,
 * BATCH_CALL and the reentrant functions of talpiren.hpp) goes to it and to nothing
 * else. A thread without one is served as before: by the handler of
 * SET_WARNING_HANDLER, shared by all threads and left unchanged by this function, else
 * by the built-in presentation. NULL removes the calling thread's handler (user is then
 * not kept). previous and previous_user, where not NULL, receive the thread's handler
 * before this call (NULL for none) and its context, so that a caller can put them back
 * when it is done. Allocates nothing. */
TALPIREN_API void TALPIREN_CALL SET_THREAD_WARNING_HANDLER(
    talpiren_thread_warning_handler handler, void *user,
    talpiren_thread_warning_handler *previous, void **previous_user) TALPIREN_NOEXCEPT;

/* ---- The library's own description ---------------------------------------------- */

/* One calculation function as the library lists it. Every string of the list, like the
 * version of TALPIREN_VERSION, is zero-terminated printable ASCII (bytes 0x20 to 0x7E),
 * so it reads the same as UTF-8 and as code page 1252. (The warning texts are code page
 * 1252; see talpiren_warning_handler.) A parameter description that begins with "date:"
 * marks a date, passed as a spreadsheet serial day number (days since 1899-12-30); a host
 * may take a date in its own form there and convert it. */
typedef struct TALPIREN_FUNCTION_INFO {
    const char *name;                          /* exported name, e.g. "AIBD_RENDITE" */
    int ordinal;                               /* its ordinal in the Windows export table */
    int arity;                                 /* number of double parameters, 2 to 7 */
    const char *const *parameters;             /* arity names in call order, e.g. "kurs" */
    const char *const *parameter_descriptions; /* arity one-line descriptions, with units */
    const char *description;                   /* one line: what it answers, with its unit */
} TALPIREN_FUNCTION_INFO;

/* Row index (0-based) of the library's list of calculation functions, in ordinal
 * order; NULL for an index outside the list. The rows are static and constant. A host
 * that walks the list from index 0 until NULL learns every function it may call, with
 * its parameters, without keeping a copy of the list. */
TALPIREN_API const TALPIREN_FUNCTION_INFO *TALPIREN_CALL TALPIREN_FUNCTION(int index) TALPIREN_NOEXCEPT;

/* The library's version, e.g. "1.1.0" (a static string). */
TALPIREN_API const char *TALPIREN_CALL TALPIREN_VERSION(void) TALPIREN_NOEXCEPT;

/* ---- Batch calls ------------------------------------------------------------------- */

/* Status answers of BATCH_CALL. */
#define TALPIREN_BATCH_OK 0           /* every row answered */
#define TALPIREN_BATCH_UNKNOWN_NAME 1 /* name is not one of the calculation functions */
#define TALPIREN_BATCH_NULL_POINTER 2 /* name, args or results is NULL */
#define TALPIREN_BATCH_WRONG_COUNT 3  /* columns is not the function's number of parameters,
                                         or rows * columns doubles cannot be addressed */
#define TALPIREN_BATCH_OVERLAP 4      /* results shares memory with args */

/* Evaluates the calculation function exported as name (for example "AIBD_RENDITE") for
 * rows rows in one call. args holds rows * columns doubles, row after row, each row the
 * function's parameters in their order; columns must equal the function's number of
 * parameters. The rows * columns * sizeof(double) bytes of args, like the rows *
 * sizeof(double) bytes of results, must lie within the address space; a count too large
 * for that answers TALPIREN_BATCH_WRONG_COUNT. results must not share a single byte with
 * args, in place included (an answer written over arguments that a later row still needs
 * would change that row's answer): such a call answers TALPIREN_BATCH_OVERLAP and
 * computes nothing. results receives one double per row, the answer the single export
 * would leave in the result cell for that row, bit for bit. The rows are computed as by
 * the reentrant functions of talpiren.hpp (the option values and sensitivities several
 * rows at a time, so that their calculations overlap): the result cell is not touched,
 * and several threads may call BATCH_CALL at once, each with its own results array (they
 * may share args). Warnings of a row are shown while the call runs, row by row in order,
 * on the calling thread: to its own handler (SET_THREAD_WARNING_HANDLER) with the row's
 * index, else to the shared handler of SET_WARNING_HANDLER, which may then be called
 * from several threads in BATCH_CALL at once.
 * Returns TALPIREN_BATCH_OK, or one of the other statuses above, in which case nothing has
 * been written to results. With rows 0 nothing is read or written, and args and results
 * may be NULL. */
TALPIREN_API int TALPIREN_CALL BATCH_CALL(const char *name, size_t rows, size_t columns,
                                          const double *args,
                                          double *results) TALPIREN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TALPIREN_H */
