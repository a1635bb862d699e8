/* A C program that links with talpiren.dll through its import library and talpiren.h,
 * as a host compiled against the library would. It is not run: the test reads its
 * import table, which must name every function plainly, from talpiren.dll. Each call
 * below is the header's declaration of that function, so a declaration whose calling
 * convention or parameters differ from the DLL's would fail to link on 32-bit. */
#include <stdio.h>

#include "talpiren.h"

static void TALPIREN_CALL quiet(const char *text, const char *caption)
{
    (void)text;
    (void)caption;
}

int main(int argc, char **argv)
{
    double sum = 0;
    (void)argv;
    if (argc < 2) {
        return 0;
    }
    SET_WARNING_HANDLER(quiet);
    sum += *AIBD_RENDITE(98.5, 7, 3.25, 100);
    sum += *AIBD_KURS(6, 6, 5.5, 100);
    sum += *AIBD_VOR_STEUERN(98.5, 7, 3.25, 100, 30);
    sum += *MOOS_RENDITE(98.5, 7, 3.25, 100);
    sum += *MOOS_KURS(6, 6, 5.5, 100);
    sum += *MOOS_VOR_STEUERN(98.5, 7, 3.25, 100, 30);
    sum += *DURATION(6, 6, 5.5, 100);
    sum += *MOD_DURATION(6, 6, 5.5, 100);
    sum += *STUECKZINS(6, 2.25);
    sum += *CALLVALUE(100, 100, 90, 5, 20, 0, 0);
    sum += *PUTVALUE(100, 100, 90, 5, 20, 0, 0);
    sum += *CALLDELTA(100, 100, 90, 5, 20, 0, 0);
    sum += *PUTDELTA(100, 100, 90, 5, 20, 0, 0);
    sum += *GAMMA(100, 100, 90, 5, 20, 0, 0);
    sum += *VEGA(100, 100, 90, 5, 20, 0, 0);
    sum += *CALLTHETA(100, 100, 90, 5, 20, 0, 0);
    sum += *PUTTHETA(100, 100, 90, 5, 20, 0, 0);
    sum += *IMPLVOLACALL(100, 100, 90, 5, 4.56, 0, 0);
    sum += *IMPLVOLAPUT(100, 100, 90, 5, 3.37, 0, 0);
    {
        const double row[2] = {6, 2.25};
        double answer = 0;
        sum += BATCH_CALL("STUECKZINS", 1, 2, row, &answer) == TALPIREN_BATCH_OK ? answer : 0;
    }
    printf("%.17g %d\n", sum, WEP(0));
    return 0;
}
