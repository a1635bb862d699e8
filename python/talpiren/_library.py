"""Finding and loading the shared library and checking it (through the declarations of
_binding)."""

import os
import re
import sys

from . import _binding

ENVIRONMENT_VARIABLE = "TALPIREN_LIBRARY"
PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


class LibraryNotFoundError(OSError):
    """No usable talpiren library: the one named by TALPIREN_LIBRARY cannot be loaded or
    is not a talpiren library of this package's major version, or none was found in the
    places searched. The message names every file tried and why it failed."""


def _install_location():
    """The generated record of an installed package (absent in the source tree)."""
    try:
        from . import _install_location as record
    except ImportError:
        return None
    return record


def source_version():
    """The version the public header of the source tree defines, "MAJOR.MINOR.PATCH", or
    None outside a source tree."""
    header = os.path.join(os.path.dirname(os.path.dirname(PACKAGE_DIR)), "include",
                          "talpiren.h")
    try:
        with open(header, "rb") as file:
            text = file.read()
    except OSError:
        return None
    parts = [re.search(rb"^#\s*define\s+TALPIREN_VERSION_%s\s+(\d+)\s*$" % part, text, re.M)
             for part in (b"MAJOR", b"MINOR", b"PATCH")]
    if not all(parts):
        return None
    return ".".join(p.group(1).decode() for p in parts)


def _distribution_version():
    """The version pip recorded for this very package (not another copy), or None."""
    try:
        from importlib import metadata
        distribution = metadata.distribution("talpiren")
        ours = os.path.realpath(os.path.join(PACKAGE_DIR, "__init__.py"))
        if os.path.realpath(distribution.locate_file("talpiren/__init__.py")) == ours:
            return distribution.version
    except Exception:   # no metadata, or metadata that cannot be read: not pip-installed
        pass
    return None


def expected_major():
    """The library's major version this package was built with, taken where the build
    left it: the record of a CMake installation or Debian package, the version pip
    recorded (which the build read from the public header), or in the source tree the
    public header itself. None if the package cannot tell (a bare copy)."""
    record = _install_location()
    if record is not None and hasattr(record, "VERSION_MAJOR"):
        return int(record.VERSION_MAJOR)
    version = _distribution_version() or source_version()
    match = re.match(r"(\d+)\.", version or "")
    return int(match.group(1)) if match else None


def library_file(major):
    """The library's file name on this system, with its major version where the system
    names libraries so (the SONAME on Linux)."""
    if os.name == "nt":
        return "talpiren.dll"
    if sys.platform == "darwin":
        return f"libtalpiren.{major}.dylib"
    return f"libtalpiren.so.{major}"


def _load(path, major):
    """Loads and checks one file; OSError if it cannot be loaded, Unusable if it loads
    but is not a talpiren library of the major version."""
    library = _binding.Loader(path)
    version, functions = _binding.declare(library, major, "this package")
    return library, version, functions


def find_and_load():
    """Loads the library and answers (library, version, functions).

    The file named by TALPIREN_LIBRARY is the only one tried when that is set. Otherwise:
    the library the installation recorded, the library next to the package (inside its
    folder, then beside it), then the system's library path by file name. Raises
    LibraryNotFoundError naming every file tried with the reason each failed."""
    named = os.environ.get(ENVIRONMENT_VARIABLE, "")
    if named:
        try:
            return _load(named, expected_major())
        except (OSError, _binding.Unusable) as error:
            raise LibraryNotFoundError(
                f"cannot use the talpiren library named by {ENVIRONMENT_VARIABLE}={named}: "
                f"{error}") from None
    major = expected_major()
    if major is None:
        raise LibraryNotFoundError(
            "this copy of the talpiren package was not installed and lies in no source "
            "tree, so it cannot tell which major version of the library it needs; set "
            f"{ENVIRONMENT_VARIABLE} to the library's file")
    file_name = library_file(major)
    places = []
    record = _install_location()
    if record is not None:
        places.append(("installed with the package",
                       os.path.normpath(os.path.join(PACKAGE_DIR, record.LIBRARY_RELATIVE))))
    places.append(("next to the package", os.path.join(PACKAGE_DIR, file_name)))
    places.append(("next to the package", os.path.join(os.path.dirname(PACKAGE_DIR),
                                                       file_name)))
    tried = [f"{ENVIRONMENT_VARIABLE}: not set"]
    for where, path in places:
        if not os.path.exists(path):
            tried.append(f"{where}: {path}: no such file")
            continue
        try:
            return _load(path, major)
        except OSError as error:
            tried.append(f"{where}: {path}: {error}")
        except _binding.Unusable as error:
            raise LibraryNotFoundError(f"cannot use the talpiren library {path} ({where}): "
                                       f"{error}") from None
    try:
        return _load(file_name, major)
    except OSError as error:
        tried.append(f"the system's library path: {file_name}: {error}")
    except _binding.Unusable as error:
        raise LibraryNotFoundError(f"cannot use the talpiren library {file_name} found on "
                                   f"the system's library path: {error}") from None
    raise LibraryNotFoundError(
        f"cannot load the talpiren library {file_name}; tried\n  " + "\n  ".join(tried)
        + f"\nSet {ENVIRONMENT_VARIABLE} to the library's file, or install the library.")
