#!/usr/bin/env bash
# Which library the command-line host loads: a library named by TALPIREN_LIBRARY is the
# only one tried, and one that cannot be loaded or is not a talpiren library this program
# can use ends every mode with exit status 3 and a message naming the file and the reason.
# usage: library_test.sh PATH-TO-talpiren NEWER NEXT-MAJOR BAD-ARITY UNEXPORTED ENDLESS
# (the stand-in libraries built from fixture_library.c)
source "$(dirname "$0")/check.sh"
host=$1 newer=$2 next_major=$3 bad_arity=$4 unexported=$5 endless=$6
built=$(dirname "$host")/libtalpiren.so.1
header_version=$(TALPIREN_LIBRARY=$built "$host" --version | sed -n '1s/^talpiren //p')
major=${header_version%%.*}

printf 'STUECKZINS,6,2.25\n' >"$work/rows.csv"
printf 'kurs,kupon\n98.5,7\n' >"$work/prices.csv"
libm=$(ldconfig -p | awk '/libm\.so\.6 / { print $NF; exit }')
modes=('STUECKZINS 6 2.25' '--list' "--batch $work/rows.csv" '--version')

# refused LIBRARY MESSAGE-PATTERN: every mode exits 3, says nothing on standard output
# and names the library with the reason on standard error.
refused() {
    local library=$1 pattern=$2 mode
    for mode in "${modes[@]}"; do
        read -r -a arguments <<<"$mode"
        TALPIREN_LIBRARY=$library "$host" "${arguments[@]}" >"$work/out" 2>"$work/err"
        local rc=$?
        if [ "$rc" != 3 ] || [ -s "$work/out" ] || ! grep -Eq -- "$pattern" "$work/err"; then
            fail "a library that cannot be used is refused, and no other tried" \
                "TALPIREN_LIBRARY=$(shown "$library") talpiren $mode" "exit status $rc, expected 3" \
                "standard output: $(shown "$(cat "$work/out")")" \
                "standard error: $(shown "$(cat "$work/err")"), expected to match $(shown "$pattern")"
        fi
    done
}

refused "$work/missing.so" "^talpiren: cannot load the library TALPIREN_LIBRARY=$work/missing.so: .*No such file or directory"
refused "$work" "^talpiren: cannot load the library TALPIREN_LIBRARY=$work: .*Is a directory"
refused /dev/null '^talpiren: cannot load the library TALPIREN_LIBRARY=/dev/null: .+'
refused "$work/prices.csv" "^talpiren: cannot load the library TALPIREN_LIBRARY=$work/prices.csv: .+"
refused libtalpiren-missing.so '^talpiren: cannot load the library TALPIREN_LIBRARY=libtalpiren-missing.so: .+'
refused "$libm" "^talpiren: the library $libm lacks the export TALPIREN_VERSION$"
refused "$next_major" "^talpiren: the library $next_major is version $((major + 1))\.0\.0; this program needs a library of major version $major \(it was built with $header_version\)$"
refused "$bad_arity" "^talpiren: the library $bad_arity lists a function this program cannot call \(entry 0 of its list\)$"
refused "$unexported" "^talpiren: the library $unexported lacks the export NOT_EXPORTED$"
refused "$endless" "^talpiren: the library $endless lists more than 64 functions$"

# A newer library of the same major version serves: the host calls what the library
# lists, also a function it has never heard of, and --version says which is which.
for check in "ADD_UP 1.5 2|^3.5$" "--list|^ADD_UP +\(a, b\)$" \
    "--version|^talpiren $major\.[0-9]+\.0 \(this program was built with $header_version\)$" \
    "--batch -|^-1$"; do
    IFS='|' read -r mode pattern <<<"$check"
    read -r -a arguments <<<"$mode"
    got=$(printf 'ADD_UP, 1,-2\n' | TALPIREN_LIBRARY=$newer "$host" "${arguments[@]}" 2>&1)
    grep -Eq -- "$pattern" <<<"$got" || fail "a newer library of the same major version serves" \
        "TALPIREN_LIBRARY=$newer talpiren $mode" "printed: $(shown "$got")" "expected to match: $(shown "$pattern")"
done

# The library as built, named or found beside the program (TALPIREN_LIBRARY empty counts
# as not set).
for library in "$built" "" unset; do
    if [ "$library" = unset ]; then
        got=$(env -u TALPIREN_LIBRARY "$host" STUECKZINS 6 2.25 2>&1)
    else
        got=$(TALPIREN_LIBRARY=$library "$host" STUECKZINS 6 2.25 2>&1)
    fi
    [ "$got" = 4.5 ] || fail "the library as built answers" "TALPIREN_LIBRARY=$(shown "$library")" "$(shown "$got")"
done
got=$(env -u TALPIREN_LIBRARY "$host" --version)
[ "$(sed -n 1p <<<"$got")" = "talpiren $header_version" ] &&
    [ "$(readlink -f "$(sed -n '2s/^library: //p' <<<"$got")")" = "$(readlink -f "$built")" ] &&
    [[ "$header_version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    fail "--version names the library's version and file" "$(shown "$got")"

finish "library loading"
