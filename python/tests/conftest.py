"""Shared helpers of the wrapper's tests. CTest runs them with TALPIREN_LIBRARY naming
the library as built and TALPIREN_HOST naming the command-line host."""

import os
import pathlib
import sys

import pytest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
PACKAGE_ROOT = REPOSITORY / "python"
if str(PACKAGE_ROOT) not in sys.path:
    sys.path.insert(0, str(PACKAGE_ROOT))


@pytest.fixture
def library_file():
    path = os.environ.get("TALPIREN_LIBRARY")
    if not path:
        pytest.fail("TALPIREN_LIBRARY must name the library as built (CTest sets it)")
    return pathlib.Path(path)
