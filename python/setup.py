"""The package's version is the library's, read from the public header where it is
defined once (include/talpiren.h beside this folder); a source distribution keeps it in
its PKG-INFO.

With the library copied into the package's folder (as the build's wheel target does),
the wheel carries it and is a platform wheel, py3-none-<platform>: the package itself is
pure Python (ctypes), the library is not."""

import pathlib
import re

from setuptools import setup

HERE = pathlib.Path(__file__).resolve().parent
LIBRARIES = sorted(p.name for p in (HERE / "talpiren").glob("libtalpiren.so.*"))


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


def platform_wheel():
    from setuptools.dist import Distribution
    from wheel.bdist_wheel import bdist_wheel

    class WithLibrary(Distribution):
        # The library is a compiled part: the wheel is not pure, and the package goes to
        # the platform's site folder with it.
        def has_ext_modules(self):
            return True

    class PlatformWheel(bdist_wheel):
        def get_tag(self):
            # Pure Python calling through ctypes: any Python 3, no ABI, this platform.
            return ("py3", "none", super().get_tag()[2])

    return dict(distclass=WithLibrary, cmdclass={"bdist_wheel": PlatformWheel})


if LIBRARIES:
    setup(version=version(), package_data={"talpiren": LIBRARIES}, **platform_wheel())
else:
    setup(version=version())
