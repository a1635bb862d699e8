#!/usr/bin/env bash
# A measurement, run by hand and never part of a test run: the batch mode of two builds
# of the command-line host over the same million rows, from a file and through a pipe,
# taken in turns in one run so that both meet the same machine. Prints each build's
# median processor time and the ratio of the second to the first. To compare the hosts
# alone, name one library for both with TALPIREN_LIBRARY.
# usage: batch_throughput.sh BASELINE-talpiren CANDIDATE-talpiren [ROWS [ROUNDS]]
set -euo pipefail
baseline=$1 candidate=$2 rows=${3:-1000000} rounds=${4:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v n="$rows" 'BEGIN { for (i = 0; i < n; ++i) {
    if (i % 4 == 0) printf "AIBD_RENDITE,%.4f,7,3.25,100\n", 90 + (i % 2000) / 100;
    else if (i % 4 == 1) printf "MOOS_KURS,%.3f,6,5.5,100\n", 1 + (i % 900) / 100;
    else if (i % 4 == 2) printf "AIBD_VOR_STEUERN,98.5,7,3.25,100,%.1f\n", (i % 900) / 10;
    else printf "STUECKZINS,6,%.2f\n", (i % 1000) / 100 } }' >"$work/rows.csv"

# Both builds must answer the rows alike before their times mean anything.
"$baseline" --batch "$work/rows.csv" >"$work/baseline.out"
"$candidate" --batch "$work/rows.csv" >"$work/candidate.out"
cmp -s "$work/baseline.out" "$work/candidate.out" || { echo "the two builds answer differently"; exit 1; }

seconds() { # COMMAND...: the processor seconds (user and system) of one run, which a
    # busy machine disturbs less than the time on the clock
    local TIMEFORMAT='%U + %S'
    { time "$@" >/dev/null 2>&1; } 2>&1 | bc -l
}
from_file() { "$1" --batch "$work/rows.csv"; }
from_pipe() { "$1" --batch - < <(cat "$work/rows.csv"); }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-10s %12s %12s %8s\n' input baseline candidate ratio
for how in from_file from_pipe; do
    : >"$work/b"
    : >"$work/c"
    for ((round = 0; round < rounds; ++round)); do
        seconds "$how" "$baseline" >>"$work/b"
        seconds "$how" "$candidate" >>"$work/c"
    done
    b=$(median <"$work/b")
    c=$(median <"$work/c")
    printf '%-10s %11.3fs %11.3fs %8.3f\n' "${how#from_}" "$b" "$c" "$(echo "$c / $b" | bc -l)"
done
