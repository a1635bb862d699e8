#!/usr/bin/env bash
# The Windows host test under wine, with its expected answers from the Linux build:
#   run_host_test.sh WORK_DIR LINUX_HOST CASES EXPORT_TABLE EMULATOR HOST_TEST_EXE
# Each case of CASES is run through the Linux command-line host (its answer with 17
# digits, and the warnings it wrote), then the Windows program calls the DLL with the
# same arguments and compares.
set -euo pipefail
set -f
work=$1 linux_host=$2 cases=$3 table=$4 emulator=$5 exe=$6
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -x "$linux_host" ]; then
    echo "the Linux build's host $linux_host is missing: build the release preset first"
    exit 1
fi
mkdir -p "$work"
expected=$work/expected.txt
: >"$expected"
while IFS= read -r line; do
    line=${line%%#*}
    # shellcheck disable=SC2086
    set -- $line
    [ $# -eq 0 ] && continue
    # setsid: no controlling terminal, so a warning is one line on standard error and
    # the call goes on.
    answer=$(setsid -w "$linux_host" "$@" 2>"$work/warnings.txt")
    warnings=$(grep -c '^talpiren: Achtung: ' "$work/warnings.txt" || true)
    name=$1
    shift
    echo "$name $warnings $answer $*" >>"$expected"
done <"$cases"
echo "expected answers from $linux_host:"
cat "$expected"

# shellcheck source=wine_prefix.sh
. "$here/wine_prefix.sh"
trap wine_prefix_end EXIT
wine_prefix_start "$work"
cp "$table" "$work/export_table.txt"
cd "$(dirname "$exe")"
timeout -k 10 300 $emulator "$exe" "$work/export_table.txt" "$expected"
