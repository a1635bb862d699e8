/* A stand-in library for the command-line host's tests: it answers the version and the
 * list of functions that FIXTURE_KIND asks for, so the host meets a newer library, a
 * library of another major version, and lists it cannot call.
 *   FIXTURE_NEWER       same major version, later minor; lists ADD_UP(a, b) = a + b
 *   FIXTURE_NEXT_MAJOR  the next major version
 *   FIXTURE_BAD_ARITY   lists a function of nine parameters
 *   FIXTURE_UNEXPORTED  lists a function it does not export
 *   FIXTURE_ENDLESS     answers a row for every index, never NULL */
#include <stddef.h>
#include <stdio.h>

#include "talpiren.h"

#define FIXTURE_NEWER 1
#define FIXTURE_NEXT_MAJOR 2
#define FIXTURE_BAD_ARITY 3
#define FIXTURE_UNEXPORTED 4
#define FIXTURE_ENDLESS 5

static double cell;

TALPIREN_API double *TALPIREN_CALL ADD_UP(double a, double b) {
    cell = a + b;
    return &cell;
}

static talpiren_thread_warning_handler installed;
static void *installed_user;

TALPIREN_API void TALPIREN_CALL SET_THREAD_WARNING_HANDLER(
    talpiren_thread_warning_handler handler, void *user,
    talpiren_thread_warning_handler *previous, void **previous_user) {
    if (previous != NULL) {
        *previous = installed;
    }
    if (previous_user != NULL) {
        *previous_user = installed_user;
    }
    installed = handler;
    installed_user = user;
}

TALPIREN_API const char *TALPIREN_CALL TALPIREN_VERSION(void) {
    static char version[32];
    const int major = TALPIREN_VERSION_MAJOR + (FIXTURE_KIND == FIXTURE_NEXT_MAJOR ? 1 : 0);
    snprintf(version, sizeof version, "%d.%d.0", major,
             FIXTURE_KIND == FIXTURE_NEXT_MAJOR ? 0 : TALPIREN_VERSION_MINOR + 1);
    return version;
}

static const char *const names[9] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
static const TALPIREN_FUNCTION_INFO list[] = {
#if FIXTURE_KIND == FIXTURE_BAD_ARITY
    {"ADD_UP", 1, 9, names, names, "a sum of nine"},
#elif FIXTURE_KIND == FIXTURE_UNEXPORTED
    {"NOT_EXPORTED", 1, 2, names, names, "nothing"},
#else
    {"ADD_UP", 1, 2, names, names, "the sum a + b"},
#endif
};

TALPIREN_API const TALPIREN_FUNCTION_INFO *TALPIREN_CALL TALPIREN_FUNCTION(int index) {
    return index == 0 || FIXTURE_KIND == FIXTURE_ENDLESS ? &list[0] : NULL;
}
