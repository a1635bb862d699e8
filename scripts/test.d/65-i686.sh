#!/usr/bin/env bash
# 32-bit x86 code of the library, run on this machine: the library cross-built for 32-bit
# x86 Linux with the floating-point flags of the 32-bit DLL (SSE2, no x87 arithmetic),
# linked statically into the table tool and run under QEMU's user-mode emulator, which
# translates every instruction and needs no 32-bit support from the kernel. Runs the
# tests labelled "i686": no x87 arithmetic in the library, and the table of rows drawn
# and answered with the 64-bit build's bits. Where the emulator cannot run a 32-bit
# program at all the table's test reports itself as skipped, and this stage says so at
# its end. Then the 32-bit DLL itself: wine's 32-bit loader under the same emulator runs
# the DLL's table tool, whose answers must be the 64-bit Linux build's bits. Takes about
# three minutes besides building.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The Linux build's table tool draws the rows and gives the expected answers; make sure
# it is current.
cmake --preset ci >/dev/null
cmake --build --preset ci -j 2 --target talpiren_same_bits
linux_same_bits=$PWD/build/ci/bin/talpiren_same_bits

cmake --preset linux-i686 -DTALPIREN_LINUX_SAME_BITS="$linux_same_bits"
cmake --build --preset linux-i686 -j 2
ctest --preset linux-i686 -L i686 | tee build/linux-i686/i686-tests.log
for test in i686.same_bits i686.no_x87; do
    if ! ctest --preset linux-i686 -N -R "^${test//./\\.}\$" | grep -q 'Total Tests: 1$'; then
        echo "the test $test is missing from the linux-i686 build" >&2
        exit 1
    fi
done
if grep -q '(Skipped)' build/linux-i686/i686-tests.log; then
    echo "NOTE: the 32-bit x86 table was skipped (see SKIPPED: above): the emulator" \
         "ran no 32-bit program on this machine"
fi

# The 32-bit DLL itself, under wine inside the same emulator. Wine's 32-bit loader runs
# under qemu-i386, told not to start itself again as a new process (the kernel could not
# run that); the prefix is made by the 64-bit wine, whose wineboot leaves the 32-bit
# system folder empty, so it gets wine's 32-bit built-in libraries.
if [ -x /usr/lib/wine/wine ] && command -v qemu-i386 >/dev/null &&
   [ -d /usr/lib/i386-linux-gnu/wine/i386-windows ]; then
    cmake --preset mingw32 -DTALPIREN_LINUX_SAME_BITS="$linux_same_bits" >/dev/null
    cmake --build --preset mingw32 -j 2 --target talpiren talpiren_same_bits_windows
    work=$(mktemp -d)
    export WINEPREFIX=$work/prefix WINEDEBUG=-all
    trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
    bash tests/windows/wine.sh wineboot -i >/dev/null 2>&1
    cp -n /usr/lib/i386-linux-gnu/wine/i386-windows/* "$WINEPREFIX/drive_c/windows/syswow64/"
    cp build/mingw32/bin/talpiren.dll build/mingw32/bin/talpiren_same_bits_windows.exe "$work/"
    "$linux_same_bits" rows >"$work/rows.csv"
    "$linux_same_bits" answer "$work/rows.csv" >"$work/linux.txt"
    (cd "$work" && WINELOADERNOEXEC=1 timeout 1800 qemu-i386 /usr/lib/wine/wine \
        talpiren_same_bits_windows.exe answer rows.csv >dll.txt)
    "$linux_same_bits" compare "$work/rows.csv" "$work/linux.txt" "$work/dll.txt" \
        "the 32-bit DLL under wine in qemu-i386"
else
    echo "NOTE: the 32-bit DLL was not run: wine's 32-bit loader, its 32-bit libraries" \
         "or qemu-i386 is missing"
fi
