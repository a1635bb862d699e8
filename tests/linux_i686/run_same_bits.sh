#!/usr/bin/env bash
# The table of rows (tests/same_bits) drawn and answered by the library built for 32-bit
# x86, run under an emulator, bit for bit as the 64-bit Linux build draws and answers it:
#   run_same_bits.sh WORK_DIR LINUX_TOOL EMULATOR CHECK_PROGRAM TOOL
# LINUX_TOOL (the 64-bit build's talpiren_same_bits) draws the rows, answers them and
# compares. CHECK_PROGRAM, the smallest 32-bit program, tells whether EMULATOR runs 32-bit
# x86 programs here at all: where it cannot, the test says SKIPPED (status 77). TOOL, the
# same table tool built for 32-bit x86 with the library's objects, must draw the same
# rows and answer them through each export and through BATCH_CALL at each of the four
# offsets with the same bits.
set -euo pipefail
work=$1 linux_tool=$2 emulator=$3 check=$4 tool=$5
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -x "$linux_tool" ]; then
    echo "FAIL the Linux build's $linux_tool is missing: build the ci preset's" \
         "talpiren_same_bits first"
    exit 1
fi
# EMULATOR may carry options after the program's name.
read -r -a emulate <<<"$emulator"
if ! command -v "${emulate[0]}" >/dev/null; then
    echo "FAIL the emulator ${emulate[0]} is not installed (Debian: qemu-user)"
    exit 1
fi
if ! said=$(timeout -k 10 60 "${emulate[@]}" "$check" 2>&1) || [ "$said" != "32-bit x86" ]; then
    echo "SKIPPED: $emulator cannot run a static 32-bit x86 program on this machine:"
    printf '%s\n' "$said" | head -n 20
    exit 77
fi
echo "$emulator runs $check: $said"

mkdir -p "$work"
bash "$here/../same_bits/check.sh" table "$linux_tool" "$work"

status=0
# The rows are drawn with integer and IEEE arithmetic alone: the 32-bit build draws the
# same text.
if ! timeout -k 10 300 "${emulate[@]}" "$tool" rows >"$work/rows-i686.csv"; then
    echo "FAIL the 32-bit table tool did not draw the rows to the end"
    status=1
elif ! cmp -s "$work/rows.csv" "$work/rows-i686.csv"; then
    echo "FAIL the 32-bit build draws other rows (the 64-bit build's first, then the 32-bit one's):"
    diff "$work/rows.csv" "$work/rows-i686.csv" | head -n 40 || true
    status=1
else
    echo "the 32-bit build draws the same $(wc -l <"$work/rows.csv") rows"
fi

run() {
    local label=$1
    shift
    if ! timeout -k 10 600 "${emulate[@]}" "$tool" answer "$work/rows.csv" "$@" \
            >"$work/$label.txt"; then
        echo "FAIL $label: the program did not run to its end"
        status=1
        return
    fi
    "$linux_tool" compare "$work/rows.csv" "$work/linux.txt" "$work/$label.txt" "$label" ||
        status=1
}
run i686
for k in 0 1 2 3; do
    run "i686-batch-$k" batch "$k"
done
[ "$status" -eq 0 ] && echo PASS
exit "$status"
