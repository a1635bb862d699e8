/* A C program that links with talpiren.dll through its import library and talpiren.h,
 * as a host compiled against the library would. It is not run: the test reads its
 * import table, which must name every function plainly, from talpiren.dll. It calls
 * every function of the library's list through the header's declaration, so a
 * declaration whose calling convention or parameters differ from the DLL's would fail to
 * link on 32-bit. */
#include <stdio.h>

#include "frame/function_list.h"
#include "talpiren.h"

static void TALPIREN_CALL quiet(const char *text, const char *caption)
{
    (void)text;
    (void)caption;
}

static void TALPIREN_CALL quiet_row(const char *text, const char *caption, size_t row,
                                    void *user)
{
    (void)text;
    (void)caption;
    (void)row;
    (void)user;
}

int main(int argc, char **argv)
{
    double sum = 0;
    (void)argv;
    if (argc < 2) {
        return 0;
    }
    SET_WARNING_HANDLER(quiet);
    SET_THREAD_WARNING_HANDLER(quiet_row, NULL, NULL, NULL);
#define ONE(index, p) 1.0
#define CALL(ordinal, NAME, twin, calculation, answer, ...) sum += *NAME(TALPIREN_EACH(ONE, __VA_ARGS__));
    TALPIREN_FUNCTION_LIST(CALL)
#undef CALL
#undef ONE
    {
        const double row[2] = {6, 2.25};
        double answer = 0;
        sum += BATCH_CALL("STUECKZINS", 1, 2, row, &answer) == TALPIREN_BATCH_OK ? answer : 0;
    }
    if (TALPIREN_FUNCTION(0) == NULL) {
        return 1;
    }
    printf("%.17g %d %s\n", sum, WEP(0), TALPIREN_VERSION());
    return 0;
}
