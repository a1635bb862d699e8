"""Where the package finds the library: TALPIREN_LIBRARY, next to the package, the
system's library path, and a clear error naming all three."""

import os
import pathlib
import shutil
import subprocess
import sys

from conftest import PACKAGE_ROOT

PROBE = "import talpiren; print(talpiren.stueckzins(kupon=6, laufzeit=2.25))"


def run(code, cwd, **environment):
    env = {k: v for k, v in os.environ.items()
           if k not in ("TALPIREN_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    env.update(environment)
    return subprocess.run([sys.executable, "-c", code], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=60)


def copy_package(to):
    shutil.copytree(PACKAGE_ROOT / "talpiren", to / "talpiren",
                    ignore=shutil.ignore_patterns("__pycache__", "*.so*"))
    return to


def test_the_library_named_by_the_environment(tmp_path, library_file):
    copy_package(tmp_path)
    result = run(PROBE, tmp_path, TALPIREN_LIBRARY=str(library_file))
    assert result.stdout == "4.5\n", result.stderr


def test_the_library_inside_the_package(tmp_path, library_file):
    copy_package(tmp_path)
    shutil.copy(library_file, tmp_path / "talpiren" / "libtalpiren.so.1")
    result = run(PROBE, tmp_path)
    assert result.stdout == "4.5\n", result.stderr


def test_the_library_beside_the_package(tmp_path, library_file):
    copy_package(tmp_path)
    shutil.copy(library_file, tmp_path / "libtalpiren.so.1")
    result = run(PROBE, tmp_path)
    assert result.stdout == "4.5\n", result.stderr


def test_the_library_on_the_system_library_path(tmp_path, library_file):
    copy_package(tmp_path)
    elsewhere = tmp_path / "lib"
    elsewhere.mkdir()
    shutil.copy(library_file, elsewhere / "libtalpiren.so.1")
    result = run(PROBE, tmp_path, LD_LIBRARY_PATH=str(elsewhere))
    assert result.stdout == "4.5\n", result.stderr


def test_a_missing_library_names_all_three_places(tmp_path):
    copy_package(tmp_path)
    code = ("import talpiren\n"
            "try:\n"
            "    talpiren.stueckzins(6, 2.25)\n"
            "except talpiren.LibraryNotFoundError as error:\n"
            "    print(error)\n")
    result = run(code, tmp_path, TALPIREN_LIBRARY=str(tmp_path / "nowhere.so"))
    message = result.stdout
    assert "cannot load the talpiren library libtalpiren.so.1" in message, result.stderr
    assert f"TALPIREN_LIBRARY={tmp_path / 'nowhere.so'}" in message
    assert f"next to the package: {tmp_path / 'talpiren' / 'libtalpiren.so.1'}" in message
    assert "the system's library path: libtalpiren.so.1" in message


def test_importing_needs_no_library(tmp_path):
    copy_package(tmp_path)
    result = run("import talpiren; print(talpiren.aibd_rendite.__name__)", tmp_path,
                 TALPIREN_LIBRARY=str(tmp_path / "nowhere.so"))
    assert result.stdout == "aibd_rendite\n", result.stderr
