#!/usr/bin/env bash
# The Debian packages built with CPack from the ci build, unpacked and used as a
# consumer would use the installed tree (C, C++ and Python); and the host's batch mode
# over a million rows, streamed. Takes about half a minute.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/ci
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "-- Debian packages"
cmake --preset ci >/dev/null
cmake --build --preset ci -j2
(cd "$build" && cpack -G DEB -B "$work/packages" >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
runtime=$(ls "$work"/packages/talpiren_*.deb)
dev=$(ls "$work"/packages/talpiren-dev_*.deb)
python_package=$(ls "$work"/packages/python3-talpiren_*.deb)
for deb in "$runtime" "$dev" "$python_package"; do
    dpkg-deb -f "$deb" Package Version Depends
    name=$(dpkg-deb -f "$deb" Package)
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$name has the library's version $version"
    # Every package carries the licence, in Debian's machine-readable form.
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$name/copyright" >"$work/copyright" 2>/dev/null ||
        fail "$name holds /usr/share/doc/$name/copyright"
    grep -qx 'License: MIT' "$work/copyright" || fail "the copyright file of $name names the licence MIT"
    grep -q 'Permission is hereby granted' "$work/copyright" || fail "the copyright file of $name holds the licence text"
done
dpkg-deb -f "$dev" Depends | grep -q "talpiren (= $version)" || fail "talpiren-dev must depend on talpiren"
dpkg-deb -f "$python_package" Depends | grep -q "talpiren (= $version)" || fail "python3-talpiren must depend on talpiren"
grep -q '/usr/bin/talpiren$' <<<"$(dpkg-deb -c "$runtime")" || fail "the runtime package holds the host"
grep -q '/usr/include/talpiren.h$' <<<"$(dpkg-deb -c "$dev")" || fail "the dev package holds the header"
for f in __init__.py _install_location.py; do
    grep -q "/usr/lib/python3/dist-packages/talpiren/$f\$" <<<"$(dpkg-deb -c "$python_package")" ||
        fail "python3-talpiren holds /usr/lib/python3/dist-packages/talpiren/$f"
done
for deb in "$runtime" "$dev" "$python_package"; do
    dpkg-deb -x "$deb" "$work/root"
done
bash tests/install/consumer_test.sh . "$work/consumer" --prefix "$work/root/usr"
# python3-talpiren is for Debian's own interpreter.
bash tests/install/python_test.sh . "$work/python" /usr/bin/python3 "$version" --root "$work/root"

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
