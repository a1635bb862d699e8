#!/usr/bin/env bash
# Drives the comparisons of the table of rows (see same_bits.cpp):
#   check.sh table   TOOL WORK                 draws WORK/rows.csv and answers it with this
#                                              build's exports into WORK/linux.txt
#   check.sh answers TOOL WORK LABEL COMMAND...  runs COMMAND with the table's path as its
#                                              last argument; what it prints must be
#                                              WORK/linux.txt bit for bit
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
