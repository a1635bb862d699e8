#!/usr/bin/env bash
# Every ELF file under a directory (a build tree or an installed tree) has only absolute
# or $ORIGIN-based entries in its run path. An empty entry means the current directory
# and a relative one a directory below it, so a library planted where the program is
# started would be loaded.
#
# usage: run_path_test.sh DIRECTORY
set -euo pipefail
top=$1
checked=0
failures=0
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    checked=$((checked + 1))
    # Lines like:  0x...1d (RUNPATH)  Library runpath: [$ORIGIN/../lib]
    while IFS= read -r line; do
        kind=$(sed -n 's/.*(\(RPATH\|RUNPATH\)).*/\1/p' <<<"$line")
        value=$(sed -n 's/.*: \[\(.*\)\]$/\1/p' <<<"$line")
        IFS=: read -r -a entries <<<"$value:"
        for entry in "${entries[@]}"; do
            case "$entry" in
                /*|'$ORIGIN'|'$ORIGIN/'*|'${ORIGIN}'|'${ORIGIN}/'*) ;;
                *) echo "FAIL: $file: $kind [$value] has the entry '$entry'"
                   failures=$((failures + 1)) ;;
            esac
        done
    done < <(readelf -d "$file" 2>/dev/null | grep -E '\((RPATH|RUNPATH)\)' || true)
done < <(find "$top" -type f -print0)
echo "$checked ELF files under $top checked, $failures bad run path entries"
[ "$checked" -gt 0 ] || { echo "FAIL: no ELF file found under $top"; exit 1; }
[ "$failures" -eq 0 ]
