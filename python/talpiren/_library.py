"""Finding and loading the shared library, checking it, and reading its list of
calculation functions through ctypes."""

import collections
import ctypes
import os
import re
import sys

ENVIRONMENT_VARIABLE = "TALPIREN_LIBRARY"
PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))

if os.name == "nt":
    _Loader = ctypes.WinDLL          # the exports use the stdcall convention there
    _FunctionType = ctypes.WINFUNCTYPE
else:
    _Loader = ctypes.CDLL
    _FunctionType = ctypes.CFUNCTYPE

# void handler(const char *text, const char *caption): text in code page 1252, two lines
# joined by a carriage return.
WarningHandler = _FunctionType(None, ctypes.c_char_p, ctypes.c_char_p)

BATCH_STATUS = {
    0: "ok",
    1: "unknown function name",
    2: "null pointer",
    3: "wrong number of arguments per row, or more rows than can be addressed",
    4: "the results share memory with the arguments",
}

# One row of the library's list of calculation functions.
Function = collections.namedtuple(
    "Function", "name ordinal parameters parameter_descriptions description")


class LibraryNotFoundError(OSError):
    """No usable talpiren library: the one named by TALPIREN_LIBRARY cannot be loaded or
    is not a talpiren library of this package's major version, or none was found in the
    places searched. The message names every file tried and why it failed."""


class _FunctionInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p),
                ("ordinal", ctypes.c_int),
                ("arity", ctypes.c_int),
                ("parameters", ctypes.POINTER(ctypes.c_char_p)),
                ("parameter_descriptions", ctypes.POINTER(ctypes.c_char_p)),
                ("description", ctypes.c_char_p)]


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


def _required_exports(functions):
    names = ["BATCH_CALL", "SET_WARNING_HANDLER", "TALPIREN_VERSION"]
    return names + [f.name for f in functions]


class _Unusable(Exception):
    """A file that loads but is not a usable talpiren library."""


def _check_and_declare(library, major):
    """Reads the list and the version of a freshly loaded library, checks that it is a
    talpiren library of the given major version and declares its exports. Raises
    _Unusable with the reason otherwise."""
    try:
        listing = library.TALPIREN_FUNCTION
        version = library.TALPIREN_VERSION
    except AttributeError as error:
        raise _Unusable(f"not a talpiren library: {error}") from None
    version.argtypes = []
    version.restype = ctypes.c_char_p
    listing.argtypes = [ctypes.c_int]
    listing.restype = ctypes.POINTER(_FunctionInfo)
    text = (version() or b"").decode("ascii", errors="replace")
    match = re.match(r"(\d+)\.\d+\.\d+", text)
    if match is None:
        raise _Unusable(f"TALPIREN_VERSION answers {text!r}, not a version")
    if major is not None and int(match.group(1)) != major:
        raise _Unusable(f"the library is version {text}, this package needs major version "
                        f"{major}")
    functions = read_functions(listing)
    try:
        for name in _required_exports(functions):
            getattr(library, name)
    except AttributeError as error:
        raise _Unusable(f"lacks an export: {error}") from None
    double = ctypes.c_double
    for function in functions:
        export = getattr(library, function.name)
        export.argtypes = [double] * len(function.parameters)
        export.restype = ctypes.POINTER(double)
    library.BATCH_CALL.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_size_t,
                                   ctypes.c_void_p, ctypes.c_void_p]
    library.BATCH_CALL.restype = ctypes.c_int
    library.SET_WARNING_HANDLER.argtypes = [WarningHandler]
    library.SET_WARNING_HANDLER.restype = ctypes.c_void_p
    return text, functions


_NAME = re.compile(r"[A-Z][A-Z0-9_]*\Z")
_PARAMETER = re.compile(r"[a-z][a-z0-9_]*\Z")


def read_functions(listing):
    """The library's list of calculation functions, row by row until the first NULL."""
    def text(raw):
        return (raw or b"").decode("utf-8", errors="replace")

    functions = []
    for index in range(1000):   # far more rows than any library holds; a bound all the same
        row = listing(index)
        if not row:
            break
        info = row.contents
        name = text(info.name)
        if not _NAME.match(name) or not 1 <= info.arity <= 16:
            raise _Unusable(f"row {index} of its function list is malformed")
        parameters = tuple(text(info.parameters[k]) for k in range(info.arity))
        if not all(_PARAMETER.match(p) for p in parameters) or len(set(parameters)) != len(
                parameters):
            raise _Unusable(f"the parameters of {name} in its function list are malformed")
        functions.append(Function(
            name, info.ordinal, parameters,
            tuple(text(info.parameter_descriptions[k]) for k in range(info.arity)),
            text(info.description)))
    if not functions:
        raise _Unusable("its function list is empty")
    return tuple(functions)


def _load(path, major):
    """Loads and checks one file; OSError if it cannot be loaded, _Unusable if it loads
    but is not a talpiren library of the major version."""
    library = _Loader(path)
    version, functions = _check_and_declare(library, major)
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
        except (OSError, _Unusable) as error:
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
        except _Unusable as error:
            raise LibraryNotFoundError(f"cannot use the talpiren library {path} ({where}): "
                                       f"{error}") from None
    try:
        return _load(file_name, major)
    except OSError as error:
        tried.append(f"the system's library path: {file_name}: {error}")
    except _Unusable as error:
        raise LibraryNotFoundError(f"cannot use the talpiren library {file_name} found on "
                                   f"the system's library path: {error}") from None
    raise LibraryNotFoundError(
        f"cannot load the talpiren library {file_name}; tried\n  " + "\n  ".join(tried)
        + f"\nSet {ENVIRONMENT_VARIABLE} to the library's file, or install the library.")
