#!/usr/bin/env bash
# The installed package as a user gets it: the layout of the tree, the installed host,
# and the C example of docs/c-and-cpp.md built against the tree once with find_package
# and once with pkg-config, then run; given a build directory, also with find_package
# against that build tree itself.
#
# usage: consumer_test.sh SOURCE_DIR WORK_DIR --build BUILD_DIR [--no-host]   install BUILD_DIR first
#        consumer_test.sh SOURCE_DIR WORK_DIR --prefix PREFIX [--no-host]     use an installed tree
# --no-host: the build has no command-line host to install.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$2
mode=$3
host=yes
[ "${5:-}" = --no-host ] && host=no
mkdir -p "$work"
work=$(cd "$work" && pwd)
case "$mode" in
    --build)
        prefix=$work/prefix
        rm -rf "$prefix"
        cmake --install "$4" --prefix "$prefix" >/dev/null ;;
    --prefix) prefix=$(cd "$4" && pwd) ;;
    *) echo "usage: $0 SOURCE_DIR WORK_DIR (--build BUILD_DIR | --prefix PREFIX) [--no-host]" >&2; exit 2 ;;
esac
unset TALPIREN_LIBRARY LD_LIBRARY_PATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH
fail() { echo "FAIL: $*" >&2; exit 1; }

# The layout: one library directory with the versioned file, the SONAME link and the
# link name; the headers; the host; the CMake package and the pkg-config file.
library=$(find "$prefix" -name 'libtalpiren.so.1.*' -type f)
[ "$(wc -l <<<"$library")" -eq 1 ] && [ -n "$library" ] || fail "one versioned library expected, found: $library"
libdir=$(dirname "$library")
[ "$(readlink "$libdir/libtalpiren.so.1")" = "$(basename "$library")" ] || fail "libtalpiren.so.1 links the versioned file"
[ "$(readlink "$libdir/libtalpiren.so")" = libtalpiren.so.1 ] || fail "libtalpiren.so links libtalpiren.so.1"
readelf -d "$library" | grep -q 'Library soname: \[libtalpiren.so.1\]' || fail "SONAME libtalpiren.so.1"
installed=(include/talpiren.h include/talpiren.hpp)
[ "$host" = yes ] && installed+=(bin/talpiren)
for f in "${installed[@]}"; do
    [ -f "$prefix/$f" ] || fail "$f is installed"
done
for f in cmake/talpiren/talpirenConfig.cmake cmake/talpiren/talpirenConfigVersion.cmake \
         cmake/talpiren/talpirenTargets.cmake pkgconfig/talpiren.pc; do
    [ -f "$libdir/$f" ] || fail "$f is installed beside the library"
done

# No installed program or library searches a directory relative to where it is started.
bash "$source_dir/tests/install/run_path_test.sh" "$prefix" >"$work/run_paths" ||
    { cat "$work/run_paths" >&2; fail "run paths of the installed tree"; }

# The installed host finds the library of its own tree.
if [ "$host" = yes ]; then
    [ "$("$prefix/bin/talpiren" STUECKZINS 6 2.25)" = 4.5 ] || fail "the installed host answers"
fi

# The documented C example, with find_package.
extract() { python3 "$source_dir/tests/doc_examples.py" "$1"; }
consumer=$work/consumer
rm -rf "$consumer"
mkdir -p "$consumer"
extract c/main.c >"$consumer/main.c"
extract c/CMakeLists.txt >"$consumer/CMakeLists.txt"
extract c/output >"$work/expected"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$consumer" -B "$consumer/build" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null ||
    fail "the consumer configures with find_package(talpiren)"
cmake --build "$consumer/build" >/dev/null || fail "the consumer builds with find_package"
"$consumer/build/bond_yield" >"$work/got.cmake" || fail "the find_package build runs"
diff -u "$work/expected" "$work/got.cmake" || fail "the find_package build prints the documented output"

# The same example against the build tree itself, whose package CMake exports there.
if [ "$mode" = --build ]; then
    cmake -S "$consumer" -B "$consumer/build-tree" "${generator[@]}" -Dtalpiren_DIR="$4" >/dev/null ||
        fail "the consumer configures with find_package(talpiren) from the build tree"
    cmake --build "$consumer/build-tree" >/dev/null || fail "the consumer builds against the build tree"
    "$consumer/build-tree/bond_yield" >"$work/got.build-tree" || fail "the build-tree consumer runs"
    diff -u "$work/expected" "$work/got.build-tree" ||
        fail "the build-tree consumer prints the documented output"
fi

# The same example with pkg-config, as the documented command line has it.
rm -f "$consumer/bond_yield"
# The documented lines set the run-time path themselves.
(cd "$consumer" && PKG_CONFIG_PATH="$libdir/pkgconfig" \
    bash -euo pipefail -c "$(extract c/pkg-config)") >"$work/got.pc" || fail "the pkg-config build runs"
diff -u "$work/expected" "$work/got.pc" || fail "the pkg-config build prints the documented output"

# C++ takes the reentrant functions from talpiren.hpp.
cat >"$consumer/reentrant.cpp" <<'CPP'
#include <talpiren.hpp>
#include <cstdio>
int main() { std::printf("%.17g\n", talpiren::stueckzins(6.0, 2.25)); }
CPP
c++ "$consumer/reentrant.cpp" $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs talpiren) \
    -o "$consumer/reentrant" || fail "a C++ program builds with talpiren.hpp"
[ "$(LD_LIBRARY_PATH="$libdir" "$consumer/reentrant")" = 4.5 ] || fail "the C++ program answers"

echo "installed tree at $prefix: layout, run paths, host ($host), find_package and pkg-config consumers all pass"
