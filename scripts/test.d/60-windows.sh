#!/usr/bin/env bash
# The Windows DLL: cross-builds talpiren.dll for 64-bit and 32-bit Windows and runs the
# tests labelled "windows" of both: export tables, import libraries, no x87 arithmetic,
# and under wine a host that compares the DLL's answers with the Linux build's, the table
# of rows that must answer the Linux build's bits, the documentation's examples and the
# message box on a virtual display. A machine whose kernel runs no 32-bit programs skips
# the 32-bit DLL's wine tests, and this stage says so at its end. Takes a few minutes,
# most of it wine starting its fresh prefixes.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The Linux build's command-line host and table tool give the expected answers; make
# sure they are current.
cmake --preset ci >/dev/null
cmake --build --preset ci -j 2 --target talpiren_host talpiren_same_bits
linux_host=$PWD/build/ci/bin/talpiren
linux_same_bits=$PWD/build/ci/bin/talpiren_same_bits

skipped=""
for preset in mingw64 mingw32; do
    echo "== $preset"
    cmake --preset "$preset" -DTALPIREN_LINUX_HOST="$linux_host" \
        -DTALPIREN_LINUX_SAME_BITS="$linux_same_bits"
    cmake --build --preset "$preset" -j 2
    ctest --preset "$preset" -L windows | tee "build/$preset/windows-tests.log"
    for test in windows.host windows.same_bits; do
        if ! ctest --preset "$preset" -N -R "^${test//./\\.}\$" | grep -q 'Total Tests: 1$'; then
            echo "the test $test is missing from the $preset build" >&2
            exit 1
        fi
    done
    if grep -q '(Skipped)' "build/$preset/windows-tests.log"; then
        skipped="$skipped $preset"
    fi
done
if [ -n "$skipped" ]; then
    echo "NOTE: tests of$skipped were skipped (see SKIPPED: above): the DLL of that" \
         "width did not run under wine on this machine"
fi
