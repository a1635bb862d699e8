#!/usr/bin/env bash
# The Debian packages built with CPack from the release build, unpacked and used as a
# consumer would use the installed tree; and the host's batch mode over a million rows,
# streamed. Takes about half a minute.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "-- Debian packages"
(cd "$build" && cpack -G DEB -B "$work/packages" >/dev/null)
runtime=$(ls "$work"/packages/talpiren_*.deb)
dev=$(ls "$work"/packages/talpiren-dev_*.deb)
dpkg-deb -f "$runtime" Package Version Depends
dpkg-deb -f "$dev" Package Version Depends
dpkg-deb -f "$dev" Depends | grep -q 'talpiren (= ' || { echo "talpiren-dev must depend on talpiren"; exit 1; }
grep -q '/usr/bin/talpiren$' <<<"$(dpkg-deb -c "$runtime")" || { echo "the runtime package holds the host"; exit 1; }
grep -q '/usr/include/talpiren.h$' <<<"$(dpkg-deb -c "$dev")" || { echo "the dev package holds the header"; exit 1; }
dpkg-deb -x "$runtime" "$work/root"
dpkg-deb -x "$dev" "$work/root"
bash tests/install/consumer_test.sh . "$work/consumer" --prefix "$work/root/usr"

echo "-- batch mode over a million rows"
start=$SECONDS
lines=$(awk 'BEGIN { for (i = 0; i < 1000000; ++i) {
        if (i % 4 == 0) printf "AIBD_RENDITE,%.4f,7,3.25,100\n", 90 + (i % 2000) / 100;
        else if (i % 4 == 1) printf "MOOS_KURS,%.3f,6,5.5,100\n", 1 + (i % 900) / 100;
        else if (i % 4 == 2) printf "AIBD_VOR_STEUERN,98.5,7,3.25,100,%.1f\n", (i % 900) / 10;
        else printf "STUECKZINS,6,%.2f\n", (i % 1000) / 100 } }' |
    "$build/bin/talpiren" --batch - | awk 'NF == 0 { empty++ } END { print NR, empty + 0 }')
echo "rows answered, empty: $lines ($((SECONDS - start)) s with generating the input)"
[ "$lines" = "1000000 0" ] || { echo "every one of the million rows must answer"; exit 1; }
echo "hosts stage passed"
