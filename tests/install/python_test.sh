#!/usr/bin/env bash
# The Python package installed as a user installs it, away from the source tree, running
# the README's Python example:
#   --cmake BUILD_DIR   cmake --install into a fresh prefix; the package finds the library
#                       of its own tree with no environment variable
#   --pip LIBRARY       pip install (offline, no build isolation) into a fresh folder; the
#                       library named by TALPIREN_LIBRARY
#   --root ROOT         a tree unpacked from the Debian packages (ROOT/usr/...)
#
# usage: python_test.sh SOURCE_DIR WORK_DIR PYTHON VERSION (--cmake BUILD_DIR | --pip LIBRARY | --root ROOT)
set -euo pipefail
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
python=$3 version=$4 mode=$5 where=$6
fail() { echo "FAIL: $*" >&2; exit 1; }
unset TALPIREN_LIBRARY PYTHONPATH LD_LIBRARY_PATH PYTHONHOME
export PYTHONDONTWRITEBYTECODE=1

library=""
case "$mode" in
    --cmake)
        prefix=$work/prefix
        rm -rf "$prefix"
        cmake --install "$where" --prefix "$prefix" >/dev/null
        site=$prefix/lib/python3/dist-packages ;;
    --root)
        prefix=$(cd "$where" && pwd)/usr
        site=$prefix/lib/python3/dist-packages ;;
    --pip)
        library=$where
        # pip builds in the folder it is given; a copy keeps the source tree clean. The
        # version comes from the public header beside the package's folder.
        rm -rf "$work/source" "$work/site"
        mkdir -p "$work/source/python" "$work/source/include"
        cp -r "$source_dir/python/pyproject.toml" "$source_dir/python/setup.py" \
            "$source_dir/python/talpiren" "$work/source/python/"
        cp "$source_dir/include/talpiren.h" "$work/source/include/"
        "$python" -m pip install --quiet --no-build-isolation --no-deps --no-index \
            --disable-pip-version-check --target "$work/site" "$work/source/python" \
            || fail "pip installs the package"
        site=$work/site ;;
    *) echo "usage: $0 SOURCE_DIR WORK_DIR PYTHON VERSION (--cmake BUILD_DIR | --pip LIBRARY | --root ROOT)" >&2
       exit 2 ;;
esac
[ -f "$site/talpiren/__init__.py" ] || fail "the package lies in $site/talpiren"

if [ "$mode" != --pip ]; then
    # The recorded place of the library is the installed library itself.
    record=$site/talpiren/_install_location.py
    [ -f "$record" ] || fail "the installation writes $record"
    relative=$(sed -n 's/^LIBRARY_RELATIVE = "\(.*\)"$/\1/p' "$record")
    [ -n "$relative" ] || fail "$record holds LIBRARY_RELATIVE: $(cat "$record")"
    [ -f "$site/talpiren/$relative" ] || fail "LIBRARY_RELATIVE = $relative names no file below $site/talpiren"
    installed=$(find "$prefix" -name 'libtalpiren.so.*' -type f)
    [ "$(readlink -f "$site/talpiren/$relative")" = "$installed" ] \
        || fail "LIBRARY_RELATIVE = $relative is not the installed library $installed"
fi

# The README's example, run from an empty folder with only the installed package on the
# path; the package must come from there and not from the source tree.
run=$work/run
rm -rf "$run"
mkdir -p "$run"
"$python" "$source_dir/tests/doc_examples.py" python >"$run/example.py"
"$python" "$source_dir/tests/doc_examples.py" python/output >"$run/expected"
environment=(PYTHONPATH="$site")
[ -n "$library" ] && environment+=(TALPIREN_LIBRARY="$library")
(cd "$run" && env "${environment[@]}" "$python" example.py >"$run/got" 2>"$run/errors") \
    || fail "the README example runs against $site: $(cat "$run/errors")"
diff -u "$run/expected" "$run/got" || fail "the README example prints the README's output"
[ ! -s "$run/errors" ] || fail "the README example writes to standard error: $(cat "$run/errors")"

# Where the package came from, and its version and licence as installed.
(cd "$run" && env "${environment[@]}" "$python" - "$site" "$version" "$mode") <<'PY' || fail "the installed package's metadata"
import os, sys
import talpiren
site, version, mode = sys.argv[1:]
where = os.path.realpath(talpiren.__file__)
assert where.startswith(os.path.realpath(site) + os.sep), f"talpiren imported from {where}, not below {site}"
assert talpiren.__version__ == version, f"talpiren.__version__ is {talpiren.__version__}, the library {version}"
if mode == "--pip":
    from importlib import metadata
    assert metadata.version("talpiren") == version, f"pip installed version {metadata.version('talpiren')}, the library {version}"
    licence = metadata.metadata("talpiren").get("License")
    assert licence == "MIT", f"the package's licence is {licence!r}"
PY
echo "python package ($mode) from $site: the README example and the metadata pass"
