#!/usr/bin/env bash
# The table of rows (tests/same_bits) answered by the DLL under wine, bit for bit as the
# Linux build answers it:
#   run_same_bits.sh WORK_DIR LINUX_TOOL EMULATOR WINDOWS_TOOL
# LINUX_TOOL (the Linux build's talpiren_same_bits) draws the rows, answers them and
# compares; WINDOWS_TOOL, the same program built for Windows beside talpiren.dll,
# answers them through each export and through BATCH_CALL at each of the four offsets.
set -euo pipefail
work=$1 linux_tool=$2 emulator=$3 exe=$4
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -x "$linux_tool" ]; then
    echo "FAIL the Linux build's $linux_tool is missing: build the ci preset's" \
         "talpiren_same_bits first"
    exit 1
fi
mkdir -p "$work"
bash "$here/../same_bits/check.sh" table "$linux_tool" "$work"

# shellcheck source=wine_prefix.sh
. "$here/wine_prefix.sh"
trap wine_prefix_end EXIT
wine_prefix_start "$work"
cd "$(dirname "$exe")"
bits=${TALPIREN_WINDOWS_BITS:-64}
status=0
run() {
    local label=$1
    shift
    if ! timeout -k 10 300 $emulator "$exe" answer "$work/rows.csv" "$@" >"$work/$label.txt"; then
        echo "FAIL $label: the program did not run to its end"
        status=1
        return
    fi
    "$linux_tool" compare "$work/rows.csv" "$work/linux.txt" "$work/$label.txt" "$label" ||
        status=1
}
run "windows-$bits"
for k in 0 1 2 3; do
    run "windows-$bits-batch-$k" batch "$k"
done
[ "$status" -eq 0 ] && echo PASS
exit "$status"
