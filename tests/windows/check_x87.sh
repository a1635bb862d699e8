#!/usr/bin/env bash
# Every double of talpiren.dll is computed with SSE2, never on the x87 stack, whose 64-bit
# significands round a second time when a value is stored (and whose transcendental
# instructions are how mingw-w64's own exp and log compute). Reads the DLL's code and
# lists each function that does x87 arithmetic:
#   check_x87.sh OBJDUMP DLL
# Moving doubles through the x87 registers (a 32-bit function returns its double there),
# comparing, negating and taking absolute values are exact and allowed. Two functions of
# the C runtime may compute on the stack, because what they compute is exact or no
# answer:
#   ldexp  fscale multiplies by a power of two exactly; the one rounding is the store.
#   sqrt   the compiler computes every square root with sqrtsd and calls the C library's
#          only for an argument below zero, to set errno; the answer is then NaN.
set -euo pipefail
objdump=$1 dll=$2
allowed=" ldexp sqrt "

listing=$("$objdump" -d --no-show-raw-insn "$dll")
# One idiom of the compiler is exact too: an unsigned 64-bit integer converted to a
# double on 32-bit x86 is loaded as a signed one (fildll, exact in the 64-bit
# significand) and, where its top bit is set, 2^64 added (fadds); the sum is an integer
# below 2^64, rounded once when stored. An fadd within four instructions after an fild
# counts as that conversion (position-independent code loads the address of the constant
# 2^64 between them).
found=$(awk '
    /^[0-9a-f]+ <.*>:$/ { name = substr($2, 2, length($2) - 3); since_fild = 99; next }
    NF >= 2 {
        if ($2 ~ /^fild/) { since_fild = 0; next }
        ++since_fild
        if ($2 ~ /^fadd/ && since_fild <= 4) { conversions[name]++; next }
        if ($2 ~ /^fi?(add|sub|mul|div|sqrt|scale|2xm1|yl2x|prem|rndint|sin|cos|patan|ptan|xtract)/) {
            count[name] = count[name] " " $2
        }
    }
    END {
        for (n in count) print n ":" count[n]
        for (n in conversions) print "=" n ": " conversions[n] " unsigned 64-bit conversion(s)"
    }' <<<"$listing" | sort)

status=0
while IFS= read -r line; do
    [ -n "$line" ] || continue
    if [[ $line == =* ]]; then
        echo "allowed: ${line#=}"
        continue
    fi
    name=${line%%:*}
    plain=${name#_}
    plain=${plain%%@*}
    if [[ $allowed == *" $plain "* ]]; then
        echo "allowed: $name:${line#*:}"
    else
        echo "FAIL x87 arithmetic in $name:${line#*:}"
        status=1
    fi
done <<<"$found"
if [ "$(grep -c 'sqrtsd' <<<"$listing")" -eq 0 ]; then
    echo "FAIL no sqrtsd in $dll: is this a build with SSE2 arithmetic?"
    status=1
fi
[ "$status" -eq 0 ] && echo "PASS: no x87 arithmetic in $dll beyond the exact cases above"
exit "$status"
