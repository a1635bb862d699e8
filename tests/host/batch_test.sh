#!/usr/bin/env bash
# The command-line host's batch mode, run as a user would: rows from a file, a pipe or
# a program that waits for each answer; bad rows of every kind answered by an empty line
# and a message naming their line while the run goes on; warnings that never wait; and
# the same digits as one call at a time.
# usage: batch_test.sh PATH-TO-talpiren
source "$(dirname "$0")/check.sh"
host=$1

# lines FILE: the input lines a file holds (a last line without a line break counts).
lines() {
    local count
    count=$(tr -cd '\n' <"$1" | wc -c)
    if [ -s "$1" ] && [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" != '\n' ]; then
        count=$((count + 1))
    fi
    echo "$count"
}

# bytewise FILE: FILE's bytes into the pipe on standard output one at a time, each only
# once the reader has taken the one before, so that every read of the reader returns a
# single byte: each byte ends a read block, a CR before its LF among them.
bytewise() {
    python3 - "$1" <<'FEED'
import fcntl, os, select, struct, sys, termios, time
data = open(sys.argv[1], "rb").read()
out = sys.stdout.fileno()
reader_gone = select.poll()
reader_gone.register(out, select.POLLERR)
def pending():
    return struct.unpack("i", fcntl.ioctl(out, termios.FIONREAD, b"\0\0\0\0"))[0]
for i in range(len(data)):
    os.write(out, data[i:i + 1])
    deadline = time.monotonic() + 10
    while pending():
        if reader_gone.poll(0) or time.monotonic() > deadline:
            sys.exit(f"bytewise: the reader stopped reading at byte {i}")
        time.sleep(0)
FEED
}

# row_case WHY INPUT EXPECTED STATUS [MESSAGE...]: INPUT (bytes, as given to printf
# %b) read as a file (in blocks of 64 KiB), through a pipe and through a pipe one byte
# per read (the routes named in $routes, by default all three) must print EXPECTED, exactly one output line per input line, exit with
# STATUS and write each MESSAGE to standard error (after "talpiren: "); no message may
# name a line that is not there.
row_case() {
    local why=$1 input=$2 expected=$3 status=$4
    shift 4
    printf '%b' "$input" >"$work/in"
    local total
    total=$(lines "$work/in")
    local how
    for how in ${routes:-file pipe bytes}; do
        local rc
        if [ "$how" = file ]; then
            "$host" --batch "$work/in" >"$work/out" 2>"$work/err"
            rc=$?
        elif [ "$how" = pipe ]; then
            cat "$work/in" | "$host" --batch - >"$work/out" 2>"$work/err"
            rc=$?
        else
            bytewise "$work/in" | "$host" --batch - >"$work/out" 2>"$work/err"
            rc=$?
        fi
        local got problems=() message
        read_file "$work/out" got
        [ "$got" = "$expected" ] || problems+=("printed:  $(shown "$got")" "expected: $(shown "$expected")")
        [ "$rc" = "$status" ] || problems+=("exit status $rc, expected $status")
        [ "$(wc -l <"$work/out")" = "$total" ] || problems+=("$(wc -l <"$work/out") output lines for $total input lines")
        for message; do
            grep -qF -- "talpiren: $message" "$work/err" || problems+=("standard error lacks: $message")
        done
        if grep -o 'line [0-9]*:' "$work/err" | awk -v n="$total" '{ if ($2 + 0 > n) bad = 1 } END { exit !bad }'; then
            problems+=("a message names a line beyond $total")
        fi
        if [ ${#problems[@]} -gt 0 ]; then
            local from="a $how"
            [ "$how" = bytes ] && from="a pipe, one byte per read"
            fail "$why (rows from $from)" "input: $(shown "$input")" "${problems[@]}" \
                "standard error: $(shown "$(head -c 2000 "$work/err")")"
        fi
    done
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
CALLVALUE,100,100,90,5,20,0,0
IMPLVOLAPUT,100,100,90,5,3.5,0,0
AIBD_KURS,-100,6,5,100
AIBD_RENDITE,1e2,6,5,1E2
ROWS
expected=""
while IFS=, read -r name args; do
    IFS=, read -r -a list <<<"$args"
    expected+="$("$host" "$name" "${list[@]}")"$'\n'
done <"$work/good.csv"
row_case "good rows answer as single calls" "$(cat "$work/good.csv")\n" "$expected" 0
"$host" --batch "$work/good.csv" >/dev/null 2>"$work/err"
[ -s "$work/err" ] && fail "good rows write nothing to standard error" "$(cat "$work/err")"

# 2. Hostile rows: whatever a line holds, it gives one output line, and a bad one an
# empty line and a message naming it. Blanks: spaces around a field are ignored on both
# sides; anything else that is not part of a field is a bad row.
long=$(repeat 5000 A)
pad=$(repeat 4078 ' ')     # STUECKZINS,6,2.25 and these spaces: 4095 characters
zeros=$(repeat 4078 0)     # STUECKZINS,6, and 4078 zeros and 2.25: 4095 characters
commas=$(repeat 1000 ,1)
row_case "NUL inside a number" 'STUECKZINS,6,2\0.25\n' $'\n' 1 \
    'line 1: control character 0x00 at column 15' '1 bad row'
row_case "NUL after the last field" 'STUECKZINS,6,2.25\0,junk\n' $'\n' 1 'line 1: control character 0x00 at column 18'
row_case "NUL, 5000 more characters, then a good row" "STUECKZINS,6,2.25\\0${long}\\nSTUECKZINS,6,3.5\\n" $'\n3\n' 1 \
    'line 1: ' '1 bad row'
row_case "a tab before a number" 'STUECKZINS,6,\t2.25\n' $'\n' 1 'line 1: control character 0x09 at column 14'
row_case "a terminal escape sequence" 'STUECKZINS,6,2.25\033[2J\n' $'\n' 1 'line 1: control character 0x1B at column 18'
row_case "DEL" 'STUECKZINS,6,2.25\177\n' $'\n' 1 'line 1: control character 0x7F at column 18'
row_case "a CR inside a row" 'STUECKZINS,6\r,2.25\n' $'\n' 1 'line 1: control character 0x0D at column 13'
row_case "two CRs before the LF" 'STUECKZINS,6,2.25\r\r\n' $'\n' 1 'line 1: control character 0x0D at column 18'
row_case "a CR ending the input, without its LF" 'STUECKZINS,6,3\nSTUECKZINS,6,2.25\r' $'0\n\n' 1 \
    'line 2: control character 0x0D at column 18'
row_case "CR LF line ends, a last line without one" 'STUECKZINS,6,2.25\r\nSTUECKZINS,6,3' $'4.5\n0\n' 0
row_case "4095 characters ending in CR LF, padded with spaces" "STUECKZINS,6,2.25${pad}\\r\\nSTUECKZINS,6,3\\r\\n" $'4.5\n0\n' 0
row_case "4095 characters ending in CR LF after a first row" "STUECKZINS,6,3\\r\\nSTUECKZINS,6,2.25${pad}\\r\\n" $'0\n4.5\n' 0
row_case "4095 characters ending in LF, a number of 4082 digits" "STUECKZINS,6,${zeros}2.25\\n" $'4.5\n' 0
# The first read of a file takes 64 KiB: 4096 rows of 15 bytes fill 61440 of them, and a
# row of 4095 characters with its CR the remaining 4096, so the block ends on that CR
# and its LF opens the next. (Byte by byte, every CR ends a read block already.)
filler=$(repeat 4096 'STUECKZINS,6,3\n')
routes="file pipe" row_case "4095 characters whose CR ends the first 64 KiB read block" \
    "${filler}STUECKZINS,6,2.25${pad}\\r\\n" "$(repeat 4096 $'0\n')"$'\n4.5\n' 0
row_case "4096 characters ending in CR LF" "STUECKZINS,6,2.25${pad} \\r\\nSTUECKZINS,6,3\\r\\n" $'\n0\n' 1 \
    'line 1: longer than 4095 characters'
row_case "a line of 5000 characters between good rows" "STUECKZINS,6,3\\n${long}\\nSTUECKZINS,6,2.25\\n" $'0\n\n4.5\n' 1 \
    'line 2: longer than 4095 characters'
row_case "a last line of 5000 characters without a line end" "STUECKZINS,6,3\\n${long}" $'0\n\n' 1 \
    'line 2: longer than 4095 characters'
row_case "a byte-order mark before the first row" '\xEF\xBB\xBFSTUECKZINS,6,2.25\r\nSTUECKZINS,6,3\r\n' $'4.5\n0\n' 0
row_case "a byte-order mark before a later row" 'STUECKZINS,6,3\n\xEF\xBB\xBFSTUECKZINS,6,2.25\n' $'0\n\n' 1 \
    "line 2: unknown function '\\xEF\\xBB\\xBFSTUECKZINS'"
row_case "a byte-order mark and nothing else" '\xEF\xBB\xBF\n' $'\n' 1 'line 1: empty row'
row_case "spaces around every field, on both sides" ' STUECKZINS , 6 ,2.25 \nSTUECKZINS,6,  3\n' $'4.5\n0\n' 0
row_case "a space inside a number" 'STUECKZINS,6,2 .25\n' $'\n' 1 "line 1: argument 2 of STUECKZINS is not a number: '2 .25'"
row_case "a space inside a name" 'STUECK ZINS,6,2.25\n' $'\n' 1 "line 1: unknown function 'STUECK ZINS'"
row_case "empty lines and blank lines" '\n   \nSTUECKZINS,6,2.25\n' $'\n\n4.5\n' 1 'line 1: empty row' 'line 2: empty row'
row_case "commas only" ',,,\n' $'\n' 1 'line 1: no function name'
row_case "a name in another script" 'STÜCKZINS,6,2.25\n' $'\n' 1 "line 1: unknown function 'ST\\xC3\\x9CCKZINS'"
row_case "a name in lower case" 'stueckzins,6,2.25\n' $'\n' 1 "line 1: unknown function 'stueckzins'"
row_case "a thousand arguments" "STUECKZINS${commas}\\n" $'\n' 1 \
    'line 1: STUECKZINS takes 2 arguments (kupon, laufzeit), 1000 given'
row_case "too few and too many arguments" 'STUECKZINS,6\nAIBD_RENDITE,98.5,7,3.25,100,1\n' $'\n\n' 1 \
    'line 1: STUECKZINS takes 2 arguments (kupon, laufzeit), 1 given' \
    'line 2: AIBD_RENDITE takes 4 arguments (kurs, kupon, laufzeit, rueckzahlung), 5 given'
row_case "numbers that are not numbers" 'STUECKZINS,6,2,25\nSTUECKZINS,6,2.25x\nSTUECKZINS,6,\nSTUECKZINS,6,1e999\nSTUECKZINS,6,0x\n' \
    $'\n\n\n\n\n' 1 "line 2: argument 2 of STUECKZINS is not a number: '2.25x'" \
    "line 3: argument 2 of STUECKZINS is not a number: ''" \
    "line 4: argument 2 of STUECKZINS is not a number: '1e999'" \
    "line 5: argument 2 of STUECKZINS is not a number: '0x'"
row_case "a long argument is quoted cut short" "STUECKZINS,6,$(repeat 3000 x)\\n" $'\n' 1 \
    "line 1: argument 2 of STUECKZINS is not a number: 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'..."
row_case "numbers in every form strtod reads" 'STUECKZINS,nan,2.25\nSTUECKZINS,1e-400,2.25\nSTUECKZINS,+6,0x1.2p1\nSTUECKZINS,-inf,2.25\n' \
    $'nan\n0\n4.5\nnan\n' 0
row_case "no input at all" '' '' 0

# 3. Warnings never wait, name their line, and the row still answers.
got=$(printf 'DURATION,6,0,5,100\nAIBD_VOR_STEUERN,98.5,7,3.25,100,120\n' |
    "$host" --batch - 2>"$work/err"; echo "rc=$?")
[ "$(sed -n 1p <<<"$got")|$(tail -n 1 <<<"$got")" = "0|rc=0" ] || fail "rows with warnings answer" "$got"
for message in 'line 1: Achtung: Rendite ist kleiner oder gleich 0 !!!; Berechnung kann nicht erfolgen !' \
    'line 2: Achtung: Steuersatz liegt nicht im Bereich 0-100% !!!; Bitte überprüfen Sie die Eingabewerte'; do
    grep -qF "talpiren: $message" "$work/err" || fail "the warning is named by its line, in UTF-8" "$message" "$(cat "$work/err")"
done

# 4. Endless bad input does not flood standard error: 100 messages of each kind, then a
# count at the end.
for kind in 'bad row|junk|line 100: unknown function|1000 bad rows (named above: the first 100)' \
    'warning|DURATION,6,0,5,100|line 100: Achtung|1000 warnings (shown above: the first 100)'; do
    IFS='|' read -r what row last summary <<<"$kind"
    yes "$row" | head -n 1000 | "$host" --batch - >"$work/out" 2>"$work/err"
    named=$(grep -c '^talpiren: line ' "$work/err")
    if [ "$named" != 100 ] || ! grep -qF "talpiren: $last" "$work/err" || ! grep -qF "talpiren: $summary" "$work/err" ||
        [ "$(wc -l <"$work/out")" != 1000 ]; then
        fail "1000 rows, each a $what: 100 messages, then the count" "row: $row" "$named messages" \
            "$(wc -l <"$work/out") output lines" "last lines: $(tail -n 2 "$work/err")"
    fi
done

# 5. Reading and writing end cleanly: the reader of the results going away stops the run
# at the first write that fails, with SIGPIPE ignored as much as with it killing; a
# directory or a missing file as FILE says why it cannot be read.
for case in 'yes STUECKZINS,6,2.25|-' 'yes junk|-' 'cat /dev/zero|-' 'true|/dev/zero'; do
    IFS='|' read -r input file <<<"$case"
    (trap '' PIPE; $input 2>/dev/null | timeout 60 "$host" --batch "$file" 2>"$work/err" | head -c 1 >/dev/null
        echo "${PIPESTATUS[1]}" >"$work/rc")
    rc=$(cat "$work/rc")
    if [ "$rc" != 1 ] || ! grep -q 'talpiren: cannot write to standard output: Broken pipe' "$work/err"; then
        fail "the reader goes away, SIGPIPE ignored: the run stops, exit 1 with a message" \
            "$input | talpiren --batch $file | head -c 1" "exit status $rc (124: ran until killed)" \
            "standard error: $(tail -n 3 "$work/err")"
    fi
done
# Descriptors left non-blocking by whoever opened them: the program waits as it would on
# blocking ones, for a writer that is slow to send and a reader that is slow to take.
nonblocking() { # FD COMMAND...: runs COMMAND with descriptor FD set non-blocking
    python3 -c 'import fcntl, os, sys
fd = int(sys.argv[1])
fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)
os.execv(sys.argv[2], sys.argv[2:])' "$@"
}
got=$({ sleep 0.3; echo STUECKZINS,6,2.25; } | nonblocking 0 "$host" --batch - 2>"$work/err")
[ "$got" = 4.5 ] || fail "non-blocking standard input: the row still answers" "$(shown "$got")" "$(cat "$work/err")"
got=$(yes STUECKZINS,6,2.25 | head -n 200000 | nonblocking 1 "$host" --batch - 2>"$work/err" | { sleep 0.3; wc -l; })
[ "$got" = 200000 ] || fail "non-blocking standard output: every row answers" "$got lines" "$(cat "$work/err")"

for target in "$work" "$work/missing.csv"; do
    "$host" --batch "$target" >/dev/null 2>"$work/err"
    rc=$?
    reason=$([ -d "$target" ] && echo "Is a directory" || echo "No such file or directory")
    if [ "$rc" != 2 ] || ! grep -qF "talpiren: cannot read $target: $reason" "$work/err"; then
        fail "a FILE that cannot be read is a usage error that says why" "FILE: $target" "exit status $rc" "$(cat "$work/err")"
    fi
done

# 6. A program that writes a row and waits for its answer gets it at once, also for a
# row written in pieces and for an over-long one.
coproc HOST { exec "$host" --batch - 2>"$work/coprocess.err"; }
host_pid=$HOST_PID
exec {to_host}>&"${HOST[1]}" {from_host}<&"${HOST[0]}"  # the coprocess's own are not inherited
exchange() { # WHY ROW-BYTES EXPECTED
    local answer=unanswered
    printf '%b' "$2" >&"$to_host"
    IFS= read -r -t 60 answer <&"$from_host"
    [ "$answer" = "$3" ] || fail "a waiting writer: $1" "row: $(shown "$2")" "answer: $(shown "$answer"), expected $(shown "$3")"
}
exchange "a good row" 'STUECKZINS,6,2.25\n' 4.5
exchange "a bad row" 'junk\n' ''
exchange "a row that warns" 'DURATION,6,0,5,100\n' 0
printf 'STUECKZINS,' >&"$to_host"
sleep 0.2
exchange "a row written in two pieces" '6,3.5\n' 3
exchange "an over-long row, answered before its end arrives" "$long" ''
exchange "the row after it" '\nSTUECKZINS,6,2.25\n' 4.5
exec {to_host}>&- {HOST[1]}>&- {from_host}<&-
wait "$host_pid"
rc=$?
[ "$rc" = 1 ] || fail "a waiting writer: the run ends with exit 1 for its bad rows" "exit status $rc"

# 7. An over-long line is consumed in bounded memory: the program's peak resident memory
# after a 200 MB line is what it was after one short row.
if [ -r /proc/self/status ]; then
    coproc LONG { exec "$host" --batch - 2>/dev/null; }
    host_pid=$LONG_PID
    exec {to_host}>&"${LONG[1]}" {from_host}<&"${LONG[0]}"
    peak() { awk '/^VmHWM/ { print $2 }' "/proc/$host_pid/status"; }
    printf 'STUECKZINS,6,2.25\n' >&"$to_host"
    IFS= read -r -t 60 answer <&"$from_host"
    before=$(peak)
    head -c 200000000 /dev/zero | tr '\0' A >&"$to_host"
    printf '\nSTUECKZINS,6,3\n' >&"$to_host"
    IFS= read -r -t 60 empty <&"$from_host"
    IFS= read -r -t 60 answer <&"$from_host"
    after=$(peak)
    exec {to_host}>&- {LONG[1]}>&-
    wait "$host_pid"
    if [ "$answer" != 0 ] || [ $((after - before)) -gt 8192 ]; then
        fail "a 200 MB line costs no memory" "peak resident memory ${before} kB before, ${after} kB after" \
            "answer after it: $(shown "$answer")"
    fi
fi

finish "batch mode"
