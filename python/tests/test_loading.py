"""Where the package finds the library: TALPIREN_LIBRARY alone when set, else the library
installed with the package, next to the package, the system's library path; a clear
error for a library that cannot be used."""

import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import PACKAGE_ROOT, REPOSITORY

PROBE = "import talpiren; print(talpiren.stueckzins(kupon=6, laufzeit=2.25))"
ERROR_PROBE = ("import talpiren\n"
               "try:\n"
               "    talpiren.stueckzins(6, 2.25)\n"
               "except talpiren.LibraryNotFoundError as error:\n"
               "    print(error)\n")
HEADER = REPOSITORY / "include" / "talpiren.h"
MAJOR = re.compile(r"^(#\s*define\s+TALPIREN_VERSION_MAJOR\s+)(\d+)", re.M)


def run(code, cwd, **environment):
    env = {k: v for k, v in os.environ.items()
           if k not in ("TALPIREN_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    env.update(environment)
    return subprocess.run([sys.executable, "-c", code], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=60)


def major():
    return int(MAJOR.search(HEADER.read_text()).group(2))


def soname():
    return f"libtalpiren.so.{major()}"


def copy_tree(to, header_major=None):
    """The package as in a source tree, at to/python/talpiren, with the public header at
    to/include (its major version changed to header_major if given). Answers the folder
    to run Python in."""
    shutil.copytree(PACKAGE_ROOT / "talpiren", to / "python" / "talpiren",
                    ignore=shutil.ignore_patterns("__pycache__", "*.so*",
                                                  "_install_location.py"))
    (to / "include").mkdir()
    text = HEADER.read_text()
    if header_major is not None:
        text = MAJOR.sub(lambda m: m.group(1) + str(header_major), text)
    (to / "include" / "talpiren.h").write_text(text)
    return to / "python"


def test_the_library_named_by_the_environment(tmp_path, library_file):
    cwd = copy_tree(tmp_path)
    result = run(PROBE, cwd, TALPIREN_LIBRARY=str(library_file))
    assert result.stdout == "4.5\n", result.stderr


def test_the_library_recorded_by_the_installation(tmp_path, library_file):
    # An installed package: no header beside it, a record of where the library went.
    site = tmp_path / "lib" / "python3" / "site-packages"
    shutil.copytree(PACKAGE_ROOT / "talpiren", site / "talpiren",
                    ignore=shutil.ignore_patterns("__pycache__", "*.so*",
                                                  "_install_location.py"))
    shutil.copy(library_file, tmp_path / "lib" / soname())
    (site / "talpiren" / "_install_location.py").write_text(
        f'LIBRARY_RELATIVE = "../../../{soname()}"\nVERSION_MAJOR = {major()}\n')
    result = run(PROBE, site)
    assert result.stdout == "4.5\n", result.stderr


@pytest.mark.parametrize("where", ["inside", "beside"])
def test_the_library_next_to_the_package(tmp_path, library_file, where):
    cwd = copy_tree(tmp_path)
    folder = cwd / "talpiren" if where == "inside" else cwd
    shutil.copy(library_file, folder / soname())
    result = run(PROBE, cwd)
    assert result.stdout == "4.5\n", (where, result.stderr)


def test_the_library_on_the_system_library_path(tmp_path, library_file):
    cwd = copy_tree(tmp_path)
    elsewhere = tmp_path / "lib"
    elsewhere.mkdir()
    shutil.copy(library_file, elsewhere / soname())
    result = run(PROBE, cwd, LD_LIBRARY_PATH=str(elsewhere))
    assert result.stdout == "4.5\n", result.stderr


def test_a_missing_library_names_every_place_tried(tmp_path):
    cwd = copy_tree(tmp_path)
    message = run(ERROR_PROBE, cwd).stdout
    assert f"cannot load the talpiren library {soname()}" in message, message
    assert "TALPIREN_LIBRARY: not set" in message, message
    assert f"next to the package: {cwd / 'talpiren' / soname()}: no such file" in message
    assert f"next to the package: {cwd / soname()}: no such file" in message
    assert f"the system's library path: {soname()}: " in message, message


# Files TALPIREN_LIBRARY may name that are no usable library, and what the error says.
UNUSABLE = [
    ("missing", lambda tmp: tmp / "nowhere.so", "No such file or directory"),
    ("a directory", lambda tmp: tmp, "Is a directory"),
    ("/dev/null", lambda tmp: "/dev/null", "file too short"),
    ("a CSV file", lambda tmp: tmp / "prices.csv", "file too short"),
    ("a CSV file named like the library", lambda tmp: tmp / "libtalpiren.so.1",
     "invalid ELF header"),
    ("another library", lambda tmp: "/lib/x86_64-linux-gnu/libm.so.6",
     "not a talpiren library"),
]


@pytest.mark.parametrize("what, path, reason", UNUSABLE, ids=[u[0] for u in UNUSABLE])
def test_a_named_library_that_cannot_be_used_is_the_only_one_tried(tmp_path, library_file,
                                                                   what, path, reason):
    cwd = copy_tree(tmp_path)
    # A good library next to the package must not stand in for the named one.
    shutil.copy(library_file, cwd / "talpiren" / soname())
    (tmp_path / "prices.csv").write_text("kurs,kupon\n98.5,7\n")
    (tmp_path / "libtalpiren.so.1").write_text("kurs,kupon\n" * 100)
    named = str(path(tmp_path))
    result = run(ERROR_PROBE, cwd, TALPIREN_LIBRARY=named)
    expected = f"cannot use the talpiren library named by TALPIREN_LIBRARY={named}: "
    assert result.stdout.startswith(expected), (what, named, result.stdout, result.stderr)
    assert reason in result.stdout, (what, named, result.stdout)
    assert "AttributeError" not in result.stderr, (what, named, result.stderr)


def test_a_library_of_another_major_version_is_refused(tmp_path, library_file):
    other = major() + 1
    cwd = copy_tree(tmp_path, header_major=other)
    message = run(ERROR_PROBE, cwd, TALPIREN_LIBRARY=str(library_file)).stdout
    assert f"this package needs major version {other}" in message, message
    assert re.search(r"the library is version \d+\.\d+\.\d+", message), message
    # Found next to the package under the name of its own major, it is refused all the same.
    shutil.copy(library_file, cwd / "talpiren" / f"libtalpiren.so.{other}")
    message = run(ERROR_PROBE, cwd).stdout
    assert f"cannot use the talpiren library {cwd / 'talpiren'}" in message, message
    assert f"this package needs major version {other}" in message, message


def test_importing_needs_no_library_using_it_does(tmp_path):
    cwd = copy_tree(tmp_path)
    code = ("import talpiren\n"
            "print(talpiren.TalpirenWarning.__name__, talpiren.batch.__name__)\n"
            "try:\n"
            "    talpiren.aibd_rendite\n"
            "except talpiren.LibraryNotFoundError:\n"
            "    print('not found')\n")
    result = run(code, cwd, TALPIREN_LIBRARY=str(tmp_path / "nowhere.so"))
    assert result.stdout == "TalpirenWarning batch\nnot found\n", result.stderr


def test_the_documentation_reads_without_a_library_and_the_first_call_raises(tmp_path):
    # pydoc, hasattr and inspect expect an AttributeError at most from a missing
    # attribute: the module's help must come out whole, the error at the first call.
    cwd = copy_tree(tmp_path)
    code = ("import inspect, pydoc, talpiren\n"
            "text = pydoc.render_doc(talpiren, renderer=pydoc.plaintext)\n"
            "print('help', 'bond and option calculations' in text)\n"
            "print('all', hasattr(talpiren, '__all__'), 'strict' in talpiren.__all__)\n"
            "print('version', hasattr(talpiren, '__version__'))\n"
            "print('members', 'batch' in dict(inspect.getmembers(talpiren)))\n"
            "try:\n"
            "    talpiren.aibd_rendite(98.5, 7, 3.25, 100)\n"
            "except talpiren.LibraryNotFoundError:\n"
            "    print('first call: not found')\n")
    result = run(code, cwd, TALPIREN_LIBRARY=str(tmp_path / "nowhere.so"))
    assert result.stdout == ("help True\nall True True\nversion False\nmembers True\n"
                             "first call: not found\n"), result.stderr
