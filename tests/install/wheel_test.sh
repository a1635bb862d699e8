#!/usr/bin/env bash
# The platform wheel as a user installs it: a fresh virtual environment (python3 -m venv,
# no wheel package in it), pip install of the wheel file with no index, so offline, then
# the README's Python example from an empty folder with no environment variable: the
# package must come from the environment and find the library inside its own folder.
# usage: wheel_test.sh SOURCE_DIR WORK_DIR PYTHON WHEEL
set -euo pipefail
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
python=$3 wheel=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
unset TALPIREN_LIBRARY PYTHONPATH LD_LIBRARY_PATH PYTHONHOME PIP_INDEX_URL PIP_FIND_LINKS
export PYTHONDONTWRITEBYTECODE=1 PIP_DISABLE_PIP_VERSION_CHECK=1

[ -f "$wheel" ] || fail "the wheel $wheel was built"
case "$(basename "$wheel")" in
    *-py3-none-linux_*.whl) ;;
    *) fail "$(basename "$wheel") is a platform wheel (py3-none-linux_<machine>)" ;;
esac
"$python" - "$wheel" <<'PY' || fail "the wheel carries the library and the package"
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
assert any(n.startswith("talpiren/libtalpiren.so.") for n in names), names
assert "talpiren/__init__.py" in names, names
PY

venv=$work/venv
rm -rf "$venv"
"$python" -m venv "$venv" || fail "python3 -m venv makes an environment"
if "$venv/bin/python" -c "import wheel" 2>/dev/null; then
    echo "note: this venv has the wheel package; a fresh one may not" >&2
fi
"$venv/bin/python" -m pip install --quiet --no-index "$wheel" \
    || fail "pip installs $(basename "$wheel") offline into a fresh venv"

run=$work/run
rm -rf "$run"
mkdir -p "$run"
"$python" "$source_dir/tests/doc_examples.py" python >"$run/example.py"
"$python" "$source_dir/tests/doc_examples.py" python/output >"$run/expected"
(cd "$run" && "$venv/bin/python" example.py >"$run/got" 2>"$run/errors") \
    || fail "the README example runs in the venv: $(cat "$run/errors")"
diff -u "$run/expected" "$run/got" || fail "the README example prints the README's output"
[ ! -s "$run/errors" ] || fail "the README example writes to standard error: $(cat "$run/errors")"
(cd "$run" && "$venv/bin/python" - "$venv") <<'PY' || fail "the package and the library come from the venv"
import os, sys
import talpiren
venv = os.path.realpath(sys.argv[1])
package = os.path.realpath(os.path.dirname(talpiren.__file__))
library = os.path.realpath(talpiren.library()._name)
assert package.startswith(venv + os.sep), package
assert library == os.path.join(package, os.path.basename(library)), library
print(f"ok: talpiren {talpiren.__version__} from {package}")
PY
echo "ok: the wheel installs offline into a fresh venv and runs the README example"
