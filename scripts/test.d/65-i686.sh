#!/usr/bin/env bash
# 32-bit x86 code of the library, run on this machine: the library cross-built for 32-bit
# x86 Linux with the floating-point flags of the 32-bit DLL (SSE2, no x87 arithmetic),
# linked statically into the table tool and run under QEMU's user-mode emulator, which
# translates every instruction and needs no 32-bit support from the kernel. Runs the
# tests labelled "i686": no x87 arithmetic in the library, and the table of rows drawn
# and answered with the 64-bit build's bits. Where the emulator cannot run a 32-bit
# program at all the table's test reports itself as skipped, and this stage says so at
# its end. Takes about a minute besides building.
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
