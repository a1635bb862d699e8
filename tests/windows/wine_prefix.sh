# Sourced by the wine test drivers. wine_prefix_start DIR makes a fresh wine prefix in
# DIR/prefix (nothing from an earlier run or from the user's own prefix takes part);
# wine_prefix_end stops the prefix's wineserver. Every wait is bounded, so a stuck wine
# fails the test instead of hanging it.
#
# TALPIREN_WINDOWS_BITS=32 marks a test of the 32-bit DLL: wine runs 32-bit Windows
# programs in 32-bit Linux processes (Debian's wine32:i386), which a kernel built or booted
# without IA-32 emulation refuses to start. Such a machine cannot run the test at all: it
# is reported as skipped ("SKIPPED:", exit status 77), never as passed. A missing 32-bit
# wine is a setup fault and fails.
wine_can_run_width() {
    [ "${TALPIREN_WINDOWS_BITS:-64}" = 32 ] || return 0
    if [ ! -x /usr/lib/wine/wine ] || [ ! -e /lib/ld-linux.so.2 ]; then
        echo "FAIL 32-bit wine is not installed (Debian wine32:i386; bash scripts/setup)"
        exit 1
    fi
    if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
        echo "SKIPPED: this machine's kernel runs no 32-bit programs (IA-32 emulation is" \
             "off: ia32_emulation=on on its command line turns it on), so 32-bit wine" \
             "cannot start here"
        exit 77
    fi
}
wine_prefix_start() {
    wine_can_run_width
    export WINEPREFIX="$1/prefix"
    export WINEARCH=win64
    export WINEDEBUG=-all
    # No prompts to install the .NET and HTML engines into the fresh prefix.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    rm -rf "$WINEPREFIX"
    mkdir -p "$1"
    if ! timeout -k 10 180 "$(dirname "${BASH_SOURCE[0]}")/wine.sh" wineboot -i \
            >"$1/wineboot.log" 2>&1; then
        echo "wineboot failed or timed out:"
        cat "$1/wineboot.log"
        return 1
    fi
}

wine_prefix_end() {
    if [ -n "${WINEPREFIX:-}" ]; then
        timeout -k 5 30 wineserver -k >/dev/null 2>&1 || true
    fi
}
