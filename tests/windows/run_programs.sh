#!/usr/bin/env bash
# Runs Windows programs under wine and compares what each prints with a file:
#   run_programs.sh WORK_DIR EMULATOR PROGRAM EXPECTED_OUTPUT [PROGRAM EXPECTED_OUTPUT]...
# Every program runs in its own directory (beside talpiren.dll), in one fresh prefix.
set -euo pipefail
work=$1 emulator=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=wine_prefix.sh
. "$here/wine_prefix.sh"
trap wine_prefix_end EXIT
wine_prefix_start "$work"

status=0
while [ $# -ge 2 ]; do
    program=$1 expected=$2
    shift 2
    name=$(basename "$program")
    # Windows programs end their lines with CR LF; the expected text has LF.
    if ! (cd "$(dirname "$program")" && timeout -k 10 120 $emulator "$program") \
            | tr -d '\r' >"$work/$name.out"; then
        echo "FAIL $name did not run to its end"
        status=1
    fi
    if diff -u "$expected" "$work/$name.out"; then
        echo "$name prints what is expected"
    else
        echo "FAIL $name prints something else"
        status=1
    fi
done
[ "$status" -eq 0 ] && echo PASS
exit "$status"
