#!/usr/bin/env bash
# The command-line host's batch mode, run as a user would: rows from a file and from
# standard input, bad rows reported by line while the run goes on, warnings that never
# wait, and the same digits as one call at a time.
# usage: batch_test.sh PATH-TO-talpiren
set -uo pipefail
host=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() { # what got expected
    if [ "$2" != "$3" ]; then fail "$1"; echo "  got:      $(printf '%q' "$2")"; echo "  expected: $(printf '%q' "$3")"; fi
}

# 1. Good rows: each result line equals what a single call prints for that row.
cat >"$work/good.csv" <<'ROWS'
AIBD_RENDITE,98.5,7,3.25,100
MOOS_RENDITE,98.5,7,3.25,100
AIBD_KURS,6,6,5.5,100
MOOS_KURS,6,6,5.5,100
AIBD_VOR_STEUERN,98.5,7,3.25,100,30
MOOS_VOR_STEUERN,98.5,7,3.25,100,30
DURATION,6,6,5,100
MOD_DURATION,6,6,5,100
STUECKZINS,6,2.25
AIBD_KURS,-100,6,5,100
AIBD_RENDITE,1e2,6,5,1E2
ROWS
expected=""
while IFS=, read -r name args; do
    IFS=, read -r -a list <<<"$args"
    expected+="$("$host" "$name" "${list[@]}")"$'\n'
done <"$work/good.csv"
got=$("$host" --batch "$work/good.csv" 2>"$work/err"; echo "rc=$?")
expect_eq "good rows from a file answer as single calls" "$got" "${expected}rc=0"
expect_eq "good rows write nothing to standard error" "$(cat "$work/err")" ""
got=$("$host" --batch - <"$work/good.csv" 2>/dev/null; echo "rc=$?")
expect_eq "standard input answers as the file" "$got" "${expected}rc=0"
got=$(printf 'STUECKZINS,6,2.25\r\nSTUECKZINS,6,3' | "$host" --batch - 2>/dev/null; echo "rc=$?")
expect_eq "CRLF line ends and a last line without one" "$got" $'4.5\n0\nrc=0'

# 2. Bad rows: an empty line in place of the result, a message naming the line, the run
# goes on and ends non-zero.
printf '%s\n' 'STUECKZINS,6,2.25' 'STUECKZINS,6,2,25' 'AIBD_RENDIT,98.5,7,3.25,100' \
    'STUECKZINS,6,2.25x' '' ',6,2.25' 'STUECKZINS,6,1e999' 'stueckzins,6,2.25' \
    'STUECKZINS,6, 2.25 ' 'STUECKZINS,6,' "STUECKZINS,6,2.$(printf '5%.0s' {1..5000})" \
    'STUECKZINS,6,2.75' >"$work/bad.csv"
got=$("$host" --batch "$work/bad.csv" 2>"$work/err"; echo "rc=$?")
expect_eq "bad rows print empty lines in place, good rows still answer" "$got" \
    $'4.5\n\n\n\n\n\n\n\n\n\n\n1.5\nrc=1'
for message in \
    'line 2: STUECKZINS takes 2 arguments (kupon, laufzeit), 3 given' \
    "line 3: unknown function 'AIBD_RENDIT'" \
    "line 4: argument 2 of STUECKZINS is not a number: '2.25x'" \
    'line 5: empty row' \
    'line 6: no function name' \
    "line 7: argument 2 of STUECKZINS is not a number: '1e999'" \
    "line 8: unknown function 'stueckzins'" \
    "line 9: argument 2 of STUECKZINS is not a number: ' 2.25 '" \
    "line 10: argument 2 of STUECKZINS is not a number: ''" \
    'line 11: longer than 4095 characters' \
    '10 bad rows'; do
    grep -qF "talpiren: $message" "$work/err" || fail "standard error names: $message"
done
grep -q 'line 1:\|line 12:' "$work/err" && fail "good rows get no message"

# 3. Warnings never wait, name their line, and the row still answers.
got=$(printf 'DURATION,6,0,5,100\nAIBD_VOR_STEUERN,98.5,7,3.25,100,120\n' |
    "$host" --batch - 2>"$work/err"; echo "rc=$?")
expect_eq "rows with warnings answer" "$(sed -n 1p <<<"$got")|$(tail -n 1 <<<"$got")" "0|rc=0"
grep -qF 'talpiren: line 1: Achtung: Rendite ist kleiner oder gleich 0 !!!; Berechnung kann nicht erfolgen !' "$work/err" ||
    fail "the duration warning names line 1"
grep -qF 'talpiren: line 2: Achtung: Steuersatz liegt nicht im Bereich 0-100% !!!; Bitte überprüfen Sie die Eingabewerte' "$work/err" ||
    fail "the tax-rate warning names line 2, in UTF-8"

# 4. Usage errors.
"$host" --batch "$work/missing.csv" >/dev/null 2>"$work/err"
expect_eq "a missing file is a usage error" "$?" 2
grep -q "cannot read .*missing.csv" "$work/err" || fail "the missing file is named"
"$host" --batch >/dev/null 2>&1
expect_eq "--batch without FILE is a usage error" "$?" 2
"$host" --help | grep -q -- '--batch FILE' || fail "--help documents --batch"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "batch mode: all checks passed"
