#!/usr/bin/env bash
# The message box for real: the test program under wine on a virtual X display, with
# xdotool pressing OK on each box as a user would, and a screenshot of each box kept.
#   run_message_box_test.sh WORK_DIR BOXES EMULATOR MESSAGE_BOX_TEST_EXE
# WORK_DIR receives the wine prefix, the program's output and achtung-N.png, one per box;
# BOXES is how many boxes the program shows.
set -euo pipefail
work=$1 boxes=$2 emulator=$3 exe=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
rm -f "$work"/achtung-*.png

xvfb_pid=""
program_pid=""
cleanup() {
    if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
    wine_prefix_end
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and tells it on the given descriptor.
exec 5>"$work/display.txt"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 5>&-
for _ in $(seq 100); do
    [ -s "$work/display.txt" ] && break
    sleep 0.1
done
if [ ! -s "$work/display.txt" ]; then
    echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY=":$(head -n1 "$work/display.txt")"
echo "virtual display $DISPLAY"

# shellcheck source=wine_prefix.sh
. "$here/wine_prefix.sh"
wine_prefix_start "$work"
# With no window manager on the display, wine draws the windows' frames and title bars
# itself, so the caption shows on the screenshots as on a Windows desktop.
timeout -k 10 120 $emulator reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

cd "$(dirname "$exe")"
timeout -k 10 400 $emulator "$exe" >"$work/program.log" 2>&1 &
program_pid=$!

# Each box: wait for a new visible window named exactly Achtung, keep a picture of the
# screen with it, then press OK with the keyboard (Return on the box's default button).
seen=" "
pressed=0
for n in $(seq "$boxes"); do
    box=""
    for _ in $(seq 600); do
        for id in $(xdotool search --onlyvisible --name '^Achtung$' 2>/dev/null || true); do
            case "$seen" in *" $id "*) ;; *) box=$id ;; esac
        done
        [ -n "$box" ] && break
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$box" ]; then
        echo "box $n did not appear"
        break
    fi
    seen="$seen$box "
    echo "box $n: X window $box titled '$(xdotool getwindowname "$box")'"
    # Leave it open a moment: the program checks that its call waits all this time.
    sleep 1
    import -window root "$work/achtung-$n.png"
    xdotool mousemove --window "$box" 5 5 windowfocus --sync "$box" key Return
    for _ in $(seq 100); do
        xdotool getwindowname "$box" >/dev/null 2>&1 || break
        xdotool search --onlyvisible --name '^Achtung$' 2>/dev/null | grep -qx "$box" || break
        sleep 0.1
    done
    pressed=$((pressed + 1))
done

status=0
wait "$program_pid" || status=$?
program_pid=""
cat "$work/program.log"
echo "OK pressed on $pressed of $boxes boxes; program exit status $status"
for n in $(seq "$boxes"); do
    if [ -s "$work/achtung-$n.png" ]; then
        echo "screenshot $work/achtung-$n.png"
    else
        echo "FAIL no screenshot of box $n"; status=1
    fi
done
if [ "$pressed" -ne "$boxes" ]; then
    echo "FAIL OK was pressed on $pressed boxes, not $boxes"; status=1
fi
exit "$status"
