/* Says which width it was built for; the tests run it first, to tell an emulator that
 * cannot run 32-bit x86 programs here from a library that answers wrongly. */
#include <stdio.h>

int main(void) {
    printf("%u-bit x86\n", (unsigned)(8 * sizeof(void *)));
    return 0;
}
