"""The package's version is the library's, read from the public header where it is
defined once (include/talpiren.h beside this folder); a source distribution keeps it in
its PKG-INFO."""

import pathlib
import re

from setuptools import setup

HERE = pathlib.Path(__file__).resolve().parent


def version():
    header = HERE.parent / "include" / "talpiren.h"
    if header.is_file():
        text = header.read_text(encoding="utf-8")
        parts = [re.search(rf"^#define TALPIREN_VERSION_{part} (\d+)$", text, re.M)
                 for part in ("MAJOR", "MINOR", "PATCH")]
        if all(parts):
            return ".".join(match.group(1) for match in parts)
        raise SystemExit(f"{header} defines no TALPIREN_VERSION_MAJOR, _MINOR and _PATCH")
    info = HERE / "PKG-INFO"
    if info.is_file():
        match = re.search(r"^Version: (\S+)$", info.read_text(encoding="utf-8"), re.M)
        if match:
            return match.group(1)
    raise SystemExit(f"the version is read from {header}, which is missing: build the "
                     "package from the source tree")


setup(version=version())
