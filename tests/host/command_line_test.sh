#!/usr/bin/env bash
# The command-line host's single calls and options, run as a user would: the result or
# a message and exit status for every kind of argument, and no output lost silently when
# standard output is closed or full.
# usage: command_line_test.sh PATH-TO-talpiren
source "$(dirname "$0")/check.sh"
host=$1

# call_case WHY STATUS STDOUT-PATTERN STDERR-PATTERN ARG...: the host with these
# arguments (no terminal, so warnings do not wait) must exit with STATUS, and its
# standard output and standard error must match the extended regular expressions (an
# empty pattern: nothing may be written there).
call_case() {
    local why=$1 status=$2 out_pattern=$3 err_pattern=$4
    shift 4
    setsid -w "$host" "$@" >"$work/out" 2>"$work/err" </dev/null
    local rc=$? out err problems=()
    read_file "$work/out" out
    read_file "$work/err" err
    [ "$rc" = "$status" ] || problems+=("exit status $rc, expected $status")
    if [ -z "$out_pattern" ]; then
        [ -z "$out" ] || problems+=("standard output should be empty")
    else
        grep -Eq -- "$out_pattern" <<<"$out" || problems+=("standard output does not match $(shown "$out_pattern")")
    fi
    if [ -z "$err_pattern" ]; then
        [ -z "$err" ] || problems+=("standard error should be empty")
    else
        grep -Eq -- "$err_pattern" <<<"$err" || problems+=("standard error does not match $(shown "$err_pattern")")
    fi
    # A message quotes what the user gave escaped, never a raw control character.
    if LC_ALL=C grep -q $'[\x01-\x08\x0B-\x1F\x7F]' <<<"$err"; then
        problems+=("standard error holds a raw control character")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        local arguments="" a
        for a; do arguments+=" $(shown "$a")"; done
        fail "$why" "talpiren$arguments" "${problems[@]}" "standard output: $(shown "$out")" \
            "standard error: $(shown "$err")"
    fi
}

# 1. Calls: the digits of the result, or a usage error naming what is wrong.
call_case "a bond call" 0 '^7\.[0-9]{16}$' '' AIBD_VOR_STEUERN 98.5 7 3.25 100 30
call_case "an option call" 0 '^4\.56[0-9]+$' '' CALLVALUE 100 100 90 5 20 0 0
call_case "spaces around arguments and name, on both sides" 0 '^4\.5$' '' ' STUECKZINS ' ' 6' '2.25 '
call_case "every form of number strtod reads" 0 '^nan$' '' STUECKZINS nan 0x1.2p1
call_case "a warning without a terminal goes to standard error, the call answers" 0 '^0$' \
    '^talpiren: Achtung: Rendite ist kleiner oder gleich 0 !!! Berechnung kann nicht erfolgen !$' DURATION 6 0 5 100
call_case "an unknown name" 2 '' "^talpiren: unknown function 'AIBD_RENDIT' \(talpiren --list" AIBD_RENDIT 98.5 7 3.25 100
call_case "a name in lower case" 2 '' "unknown function 'stueckzins'" stueckzins 6 2.25
call_case "an empty name" 2 '' "no function name" '' 6 2.25
call_case "a name holding a terminal escape" 2 '' "unknown function '\\\\x1B\[2JSTUECKZINS'" $'\e[2JSTUECKZINS' 6 2.25
call_case "too few arguments" 2 '' 'AIBD_RENDITE takes 4 arguments \(kurs, kupon, laufzeit, rueckzahlung\), 3 given' \
    AIBD_RENDITE 98.5 7 3.25
call_case "forty arguments" 2 '' 'STUECKZINS takes 2 arguments \(kupon, laufzeit\), 40 given' STUECKZINS $(seq 40)
call_case "a decimal comma" 2 '' "^talpiren: argument 2 of STUECKZINS is not a number: '2,25'$" STUECKZINS 6 2,25
call_case "an empty argument" 2 '' "argument 1 of STUECKZINS is not a number: ''" STUECKZINS '' 2.25
call_case "a tab before a number" 2 '' "argument 2 of STUECKZINS is not a number: '\\\\x092.25'" STUECKZINS 6 $'\t2.25'
call_case "a line break after a number" 2 '' "argument 2 of STUECKZINS is not a number: '2.25\\\\x0A'" STUECKZINS 6 $'2.25\n'
call_case "a space inside a number" 2 '' "argument 2 of STUECKZINS is not a number: '2 .25'" STUECKZINS 6 '2 .25'
call_case "ISO dates where the list marks a date" 0 '^4\.5452054794520551$' '' LAUFZEIT 2026-12-17 2031-07-04
call_case "serial days there too" 0 '^4\.5452054794520551$' '' LAUFZEIT 46373 ' 48033 '
call_case "a leap day, end of month" 0 '^1$' '' LAUFZEIT 2028-02-29 2029-02-28
call_case "a date before the first serial answers NaN" 0 '^nan$' '' LAUFZEIT 1900-02-28 2031-07-04
call_case "a date that does not exist" 2 '' "^talpiren: argument 1 of LAUFZEIT is not a date \(YYYY-MM-DD\) or a number: '2026-02-29'$" \
    LAUFZEIT 2026-02-29 2031-07-04
call_case "a date in another form" 2 '' "argument 2 of LAUFZEIT is not a date \(YYYY-MM-DD\) or a number: '4.7.2031'" \
    LAUFZEIT 2026-12-17 4.7.2031
call_case "no date where the list marks none" 2 '' "argument 2 of STUECKZINS is not a number: '2031-07-04'" STUECKZINS 6 2031-07-04
call_case "a number too large for a double" 2 '' "argument 1 of STUECKZINS is not a number: '1e999'" STUECKZINS 1e999 2
call_case "an argument of 5000 characters is quoted cut short" 2 '' "not a number: '9{40}'\.\.\.$" STUECKZINS 6 "$(repeat 5000 9)x"

# 2. Options.
call_case "no arguments: the usage on standard error" 2 '' '^usage: talpiren NAME ARG' 
call_case "--help" 0 'talpiren --batch FILE' '' --help
call_case "-h" 0 'talpiren --version' '' -h
call_case "--help with an argument" 2 '' '^talpiren: --help takes no arguments' --help me
call_case "--list" 0 'MOOS_VOR_STEUERN +\(kurs, kupon, laufzeit, rueckzahlung, steuersatz\)' '' --list
call_case "--list shows the option functions" 0 'IMPLVOLAPUT +\(spot, strike, expiry, rate, option_price, dividend, dividend_time\)' '' --list
call_case "--list gives each parameter's description and unit" 0 \
    '^ +rendite: yield in percent a year \(6 means 6 %\)$' '' --list
call_case "--list with an argument" 2 '' '^talpiren: --list takes no arguments' --list STUECKZINS
call_case "an unknown option" 2 '' "^talpiren: unknown option '--bogus' \(talpiren --help" --bogus
call_case "--batch without FILE" 2 '' '^talpiren: --batch takes one FILE' --batch
call_case "--batch with two files" 2 '' '^talpiren: --batch takes one FILE' --batch - -

# 2a. The strict check: the same answer, and a note on standard error for each argument
# of a doubtful magnitude; without it, nothing on standard error.
call_case "a yield as a fraction, silently" 0 '^119\.' '' AIBD_KURS 0.031 4.25 4.545205479452055 100
call_case "a yield as a fraction, noted" 0 '^119\.' \
    '^talpiren: strict: AIBD_KURS: rendite 0.031 is between 0 and 1: a yield is in percent' \
    --strict AIBD_KURS 0.031 4.25 4.545205479452055 100
call_case "a life in days" 0 '^137\.' 'laufzeit 1660 is over 100' --strict AIBD_KURS 3.1 4.25 1660 100
call_case "a rate of 1, an expiry of 1.5 and a volatility of 0" 0 '^0$' \
    'expiry 1.5 is read as days.*; rate 1 is between 0 and 1.*; volatility 0 is not positive: the input is rejected' \
    --strict CALLVALUE 100 105 1.5 1 0 0 0
call_case "sound magnitudes get no note" 0 '^4\.56[0-9]+$' '' --strict CALLVALUE 100 100 90 5 20 0 0
call_case "--strict with another option" 2 '' '^talpiren: --strict goes with a call or --batch' --strict --list
printf 'AIBD_KURS,0.031,4.25,4.5,100\nAIBD_KURS,3,4.25,4.5,100\n' >"$work/strict.csv"
call_case "a batch under the strict check names the row" 0 '^105\.' \
    '^talpiren: line 1: strict: rendite 0.031 is between 0 and 1' --strict --batch "$work/strict.csv"

# 3. Standard output closed or full: a message and a non-zero exit, whatever the mode.
printf 'STUECKZINS,6,2.25\n' >"$work/rows.csv"
for mode in 'AIBD_RENDITE 98.5 7 3.25 100' '--list' '--help' '--version' "--batch $work/rows.csv"; do
    for target in full closed; do
        read -r -a arguments <<<"$mode"
        if [ "$target" = full ]; then
            "$host" "${arguments[@]}" >/dev/full 2>"$work/err"
        else
            "$host" "${arguments[@]}" >&- 2>"$work/err"
        fi
        rc=$?
        reason=$([ "$target" = full ] && echo 'No space left on device' || echo 'Bad file descriptor')
        if [ "$rc" = 0 ] || ! grep -qF "talpiren: cannot write to standard output: $reason" "$work/err"; then
            fail "standard output $target: a message and a non-zero exit" "talpiren $mode" "exit status $rc" \
                "standard error: $(shown "$(cat "$work/err")")"
        fi
    done
done

# 4. Standard error closed or full: a warning that cannot be written is the only sign that
# the 0 printed is a rejected input, so the run ends with exit status 1, in a single call
# and in a batch; a call without a warning still succeeds. No terminal (setsid), so the
# warnings go to standard error.
printf 'DURATION,6,0,5,100\n' >"$work/warning.csv"
printf 'DURATION,6,5,5,100\n' >"$work/quiet.csv"
for target in full closed; do
    for mode in 'DURATION 6 0 5 100|1|^0$' "--batch $work/warning.csv|1|^0$" \
                'DURATION 6 5 5 100|0|^4\.[0-9]+$' "--batch $work/quiet.csv|0|^4\.[0-9]+$"; do
        IFS='|' read -r call expected pattern <<<"$mode"
        read -r -a arguments <<<"$call"
        if [ "$target" = full ]; then
            setsid -w "$host" "${arguments[@]}" >"$work/out" 2>/dev/full </dev/null
        else
            setsid -w "$host" "${arguments[@]}" >"$work/out" 2>&- </dev/null
        fi
        rc=$?
        read_file "$work/out" out
        if [ "$rc" != "$expected" ] || ! grep -Eq -- "$pattern" <<<"$out"; then
            fail "standard error $target: exit status $expected, the answer still printed" "talpiren $call" \
                "exit status $rc" "standard output: $(shown "$out")"
        fi
    done
done

finish "command line"
