#!/bin/sh
# Runs a Windows program (or a wine tool such as wineboot) under wine, with the loader of
# the width under test: TALPIREN_WINDOWS_BITS=32 or 64 (64 when unset).
#   wine.sh PROGRAM [ARG]...
# With 32-bit wine installed, Debian's wine command always starts the 32-bit loader,
# which hands 64-bit programs on to the 64-bit one. A 64-bit program is started by the
# 64-bit loader directly, so the 64-bit DLL runs even where the kernel runs no 32-bit
# processes.
set -e
if [ "${TALPIREN_WINDOWS_BITS:-64}" = 64 ]; then
    for loader in /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
        if [ -n "$loader" ] && [ -x "$loader" ]; then
            WINELOADER=$loader
            export WINELOADER
            exec "$loader" "$@"
        fi
    done
fi
exec wine "$@"
