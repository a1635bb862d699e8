#!/usr/bin/env bash
# Drives the comparisons of the table of rows (see same_bits.cpp):
#   check.sh table   TOOL WORK                 draws WORK/rows.csv and answers it with this
#                                              build's exports into WORK/linux.txt
#   check.sh answers TOOL WORK LABEL COMMAND...  runs COMMAND with the table's path as its
#                                              last argument; what it prints must be
#                                              WORK/linux.txt bit for bit
#   check.sh without-fma TOOL WORK             this build's exports with glibc's exp and log
#                                              for processors without FMA
#   check.sh lanes   TOOL WORK                 the rows through BATCH_CALL at each of the
#                                              four offsets, against WORK/linux.txt
set -euo pipefail
mode=$1 tool=$2 work=$3
shift 3
rows=$work/rows.csv
expected=$work/linux.txt

case $mode in
table)
    mkdir -p "$work"
    "$tool" rows >"$rows.new"
    mv "$rows.new" "$rows"
    "$tool" answer "$rows" >"$expected.new"
    mv "$expected.new" "$expected"
    echo "$(wc -l <"$rows") rows in $rows, answered in $expected"
    ;;
answers)
    label=$1
    shift
    out=$work/$label.txt
    "$@" "$rows" >"$out"
    "$tool" compare "$rows" "$expected" "$out" "$label"
    ;;
without-fma)
    # glibc takes its variants for processors without FMA under these tunables. Its
    # loader shows which it would take: the FMA bit (12) of CPUID leaf 1's ECX among the
    # features it counts as usable.
    tunables=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4
    fma_usable() {
        local ecx
        ecx=$(env "$@" /lib64/ld-linux-x86-64.so.2 --list-diagnostics 2>/dev/null |
            sed -n 's/^x86.cpu_features.features\[0x0\].active\[0x2\]=//p')
        [ -n "$ecx" ] && (( (ecx >> 12) & 1 ))
    }
    if fma_usable GLIBC_TUNABLES=; then
        echo "this processor has FMA: glibc's default path is its FMA variant"
    else
        echo "NOTE: no FMA usable here, so both runs take glibc's path without FMA"
    fi
    if fma_usable GLIBC_TUNABLES=$tunables; then
        echo "FAIL GLIBC_TUNABLES=$tunables leaves FMA usable"
        exit 1
    fi
    out=$work/glibc-without-fma.txt
    GLIBC_TUNABLES=$tunables "$tool" answer "$rows" >"$out"
    "$tool" compare "$rows" "$expected" "$out" "glibc without FMA"
    ;;
lanes)
    status=0
    for k in 0 1 2 3; do
        out=$work/batch-$k.txt
        "$tool" answer "$rows" batch $k >"$out"
        "$tool" compare "$rows" "$expected" "$out" "BATCH_CALL after $k rows" || status=1
    done
    exit $status
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
