#!/usr/bin/env bash
# Which library the command-line host loads: a library named by TALPIREN_LIBRARY is the
# only one tried, and one that cannot be loaded or is not a talpiren library this program
# can use ends every mode with exit status 3 and a message naming the file and the reason.
# usage: library_test.sh PATH-TO-talpiren [FIXTURE-LIBRARY EXPECTED-MESSAGE]...
source "$(dirname "$0")/check.sh"
host=$1
shift
built=$(dirname "$host")/libtalpiren.so.1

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
refused "$libm" "^talpiren: the library $libm lacks the export [A-Z_]+$"
while [ $# -ge 2 ]; do
    refused "$1" "$2"
    shift 2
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

finish "library loading"
