/*
 * The native side of the JavaScript benchmark (compare.mjs builds and runs it): time per
 * call of a few exports, and per row of BATCH_CALL over 100,000 rows, on the same inputs
 * as calls.mjs draws, in processor time. Prints "case nanoseconds" lines, one per case.
 *
 *   calls SECONDS_PER_CASE
 */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "talpiren.h"

/* Builds every input before any clock is read, so that only the calls are measured, then runs each
   case through one of two macros: TIME_CALLS for single calls over 1,024 argument rows, TIME_ROWS
   for whole batches. Both warm up, then repeat full passes until the requested processor time is
   used up, and divide the time by the calls or rows made. The macros use main's own seconds,
   results and i. */
enum { distinct = 1024, array_rows = 100000 };

/* The process's processor time, which stands still while the machine runs other work
 * (calls.mjs takes node's the same way). */
static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

/* The inputs of row i, as calls.mjs computes them. */
static void bond_row(long i, double *row) {
    row[0] = 90.0 + (double)(i % 201) * 0.1; /* kurs */
    row[1] = (double)(i % 9);               /* kupon */
    /* From 0.25 to 18.25 years in half-year steps: the fraction is 0.25 or 0.75, so no row falls
       on a coupon date and the price always includes a broken period. */
    row[2] = 0.25 + (double)(i % 37) * 0.5; /* laufzeit */
    row[3] = 100.0;                         /* rueckzahlung */
}
static void option_row(long i, double *row) {
    row[0] = 80.0 + (double)(i % 101) * 0.4; /* spot */
    row[1] = 100.0;                          /* strike */
    /* From 10 to 374 days. The cycles of 101, 53 and 31 share no factor, so the rows repeat only
       after 165,943, more than a batch holds. */
    row[2] = 10.0 + (double)(i % 53) * 7.0;  /* expiry, days */
    row[3] = 3.0;                            /* rate, percent */
    row[4] = 10.0 + (double)(i % 31);        /* volatility, percent */
    row[5] = 0.0;
    row[6] = 0.0;
}

/* Volatile, so the store counts as a visible effect and the compiler can't drop the sums that lead
   to it. */
static volatile double sink;

/* Warm-up before each case, in processor time, as calls.mjs takes one. */
static const double warm_up = 1.0;

int main(int argc, char **argv) {
    /* Text that is no number gives 0; each case still makes one full pass, so the divisor is never
       zero. */
    const double seconds = argc > 1 ? atof(argv[1]) : 0.3;
    static double bonds[distinct][4], options[distinct][7];
    for (long i = 0; i < distinct; ++i) {
        bond_row(i, bonds[i]);
        option_row(i, options[i]);
    }
    /* Rows lie back to back, row i starting at 7 * i here and at 4 * i for the bonds. */
    double *option_args = malloc(sizeof(double) * 7 * array_rows);
    double *bond_args = malloc(sizeof(double) * 4 * array_rows);
    double *results = malloc(sizeof(double) * array_rows);
    if (option_args == NULL || bond_args == NULL || results == NULL) return 1;
    for (long i = 0; i < array_rows; ++i) {
        option_row(i, option_args + 7 * i);
        bond_row(i, bond_args + 4 * i);
        /* Must follow bond_row, whose kurs it overwrites. Yields run from 1.0 to 9.9 percent: row
           95 gets 1.5. */
        bond_args[4 * i] = 1.0 + (double)(i % 90) * 0.1; /* rendite for AIBD_KURS */
    }

/* A macro because the expression must be evaluated afresh for each i. The clock is read once per
   1,024 calls, which spreads its cost. 3,000 passes in 0.3 s are 3,072,000 calls, printed as
   97.656. */
#define TIME_CALLS(label, expression)                                      \
    do {                                                                   \
        double sum = 0.0;                                                  \
        long calls = 0;                                                    \
        for (const double warm = now(); now() - warm < warm_up;)           \
            for (long i = 0; i < distinct; ++i) sum += (expression);       \
        const double start = now();                                        \
        double elapsed = 0.0;                                              \
        do {                                                               \
            for (long i = 0; i < distinct; ++i) sum += (expression);       \
            calls += distinct;                                             \
            elapsed = now() - start;                                       \
        } while (elapsed < seconds);                                       \
        sink = sum;                                                        \
        printf("%s %.3f\n", label, 1e9 * elapsed / (double)calls);         \
    } while (0)

    /* The C functions return a pointer to the answer; it is read at once, inside the timed loop. */
    TIME_CALLS("call STUECKZINS", *STUECKZINS(bonds[i][1], bonds[i][2]));
    TIME_CALLS("call AIBD_RENDITE", *AIBD_RENDITE(bonds[i][0], bonds[i][1], bonds[i][2], bonds[i][3]));
    TIME_CALLS("call CALLVALUE", *CALLVALUE(options[i][0], options[i][1], options[i][2], options[i][3],
                                            options[i][4], options[i][5], options[i][6]));

/* A batch that does not report TALPIREN_BATCH_OK ends main with 1, before its case prints a line.
   Ten batches in 0.3 s are 1,000,000 rows, printed as 300.000. */
#define TIME_ROWS(label, name, columns, args)                                               \
    do {                                                                                    \
        long rows = 0;                                                                      \
        for (const double warm = now(); now() - warm < warm_up;)                            \
            if (BATCH_CALL(name, array_rows, columns, args, results) != TALPIREN_BATCH_OK) \
                return 1;                                                                   \
        const double start = now();                                                         \
        double elapsed = 0.0;                                                               \
        do {                                                                                \
            if (BATCH_CALL(name, array_rows, columns, args, results) != TALPIREN_BATCH_OK) \
                return 1;                                                                   \
            rows += array_rows;                                                             \
            elapsed = now() - start;                                                        \
        } while (elapsed < seconds);                                                        \
        sink = results[array_rows / 2];                                                     \
        printf("%s %.3f\n", label, 1e9 * elapsed / (double)rows);                           \
    } while (0)

    TIME_ROWS("row CALLVALUE", "CALLVALUE", 7, option_args);
    TIME_ROWS("row AIBD_KURS", "AIBD_KURS", 4, bond_args);
    free(option_args);
    free(bond_args);
    free(results);
    return 0;
}
