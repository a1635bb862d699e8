"""The README's Python and command-line examples, run as a reader would paste them."""

import os
import pathlib
import subprocess
import sys

import pytest

from conftest import PACKAGE_ROOT, REPOSITORY

sys.path.insert(0, str(REPOSITORY / "tests"))
import doc_examples  # noqa: E402


def test_the_python_example_prints_what_the_readme_shows(tmp_path, library_file):
    (tmp_path / "example.py").write_text(doc_examples.example("python"))
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT), TALPIREN_LIBRARY=str(library_file))
    result = subprocess.run([sys.executable, "example.py"], cwd=tmp_path, env=env,
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == doc_examples.example("python/output")
    assert result.stderr == "", "the example's warning is recorded, not printed"


@pytest.mark.parametrize("name", ["cli", "cli/dates"])
def test_the_command_line_example_prints_what_the_readme_shows(tmp_path, name):
    host = os.environ.get("TALPIREN_HOST")
    if not host:
        pytest.fail("TALPIREN_HOST must name the command-line host (CTest sets it)")
    env = dict(os.environ, PATH=str(pathlib.Path(host).parent) + os.pathsep + os.environ["PATH"])
    env.pop("TALPIREN_LIBRARY", None)  # the host finds the library beside itself
    result = subprocess.run(["bash", "-euo", "pipefail", "-c",
                             doc_examples.example(name)],
                            cwd=tmp_path, env=env, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == doc_examples.example(name + "/output")


def test_the_python_dates_example_prints_what_the_page_shows(tmp_path, library_file):
    (tmp_path / "example.py").write_text(doc_examples.example("python/dates"))
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT), TALPIREN_LIBRARY=str(library_file))
    result = subprocess.run([sys.executable, "example.py"], cwd=tmp_path, env=env,
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == doc_examples.example("python/dates/output")
