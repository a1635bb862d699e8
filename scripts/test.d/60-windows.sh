#!/usr/bin/env bash
# The Windows DLL: cross-builds talpiren.dll for 64-bit and 32-bit Windows and runs the
# tests labelled "windows" (export tables of both; under wine the 64-bit DLL in a host
# that compares its answers with the Linux build's, and the message box on a virtual
# display). Takes about two minutes, most of it wine starting its fresh prefixes.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The Linux build's command-line host gives the expected answers; make sure it is
# current.
cmake --preset ci >/dev/null
cmake --build --preset ci -j 2 --target talpiren_host
linux_host=$PWD/build/ci/bin/talpiren

for preset in mingw64 mingw32; do
    echo "== $preset"
    cmake --preset "$preset" -DTALPIREN_LINUX_HOST="$linux_host"
    cmake --build --preset "$preset" -j 2
    ctest --preset "$preset" -L windows
done
if ! ctest --preset mingw64 -N -R '^windows\.host$' | grep -q 'Total Tests: 1$'; then
    echo "the Windows host test is missing from the mingw64 build" >&2
    exit 1
fi
