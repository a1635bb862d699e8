#!/usr/bin/env bash
# The Windows DLL: cross-builds talpiren.dll for 64-bit and 32-bit Windows and runs the
# tests labelled "windows" (export tables of both; under wine the 64-bit DLL in a host
# that compares its answers with the Linux build's, and the message box on a virtual
# display). Takes about two minutes, most of it wine starting its fresh prefixes.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The Linux build's command-line host gives the expected answers; make sure it is
# current.
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target talpiren_host

for preset in mingw64 mingw32; do
    echo "== $preset"
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j 2
    ctest --preset "$preset" -L windows
done
