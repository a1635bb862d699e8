# Sourced by the wine test drivers. wine_prefix_start DIR makes a fresh wine prefix in
# DIR/prefix (nothing from an earlier run or from the user's own prefix takes part);
# wine_prefix_end stops the prefix's wineserver. Every wait is bounded, so a stuck wine
# fails the test instead of hanging it.
wine_prefix_start() {
    export WINEPREFIX="$1/prefix"
    export WINEARCH=win64
    export WINEDEBUG=-all
    # No prompts to install the .NET and HTML engines into the fresh prefix.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    rm -rf "$WINEPREFIX"
    mkdir -p "$1"
    if ! timeout -k 10 180 wineboot -i >"$1/wineboot.log" 2>&1; then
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
