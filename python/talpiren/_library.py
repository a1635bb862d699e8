"""Finding and loading the shared library, and its C interface through ctypes."""

import ctypes
import os
import sys

ENVIRONMENT_VARIABLE = "TALPIREN_LIBRARY"

if os.name == "nt":
    LIBRARY_FILE = "talpiren.dll"
    _Loader = ctypes.WinDLL          # the exports use the stdcall convention there
    _FunctionType = ctypes.WINFUNCTYPE
else:
    LIBRARY_FILE = "libtalpiren.so.1" if sys.platform != "darwin" else "libtalpiren.1.dylib"
    _Loader = ctypes.CDLL
    _FunctionType = ctypes.CFUNCTYPE

# void handler(const char *text, const char *caption): text in code page 1252, two lines
# joined by a carriage return.
WarningHandler = _FunctionType(None, ctypes.c_char_p, ctypes.c_char_p)

BATCH_STATUS = {
    0: "ok",
    1: "unknown function name",
    2: "null pointer",
    3: "wrong number of arguments per row",
}


class LibraryNotFoundError(OSError):
    """The shared library was found in none of the places searched."""


def _package_places():
    """The library inside the package's folder, then beside that folder."""
    package_dir = os.path.dirname(os.path.abspath(__file__))
    return [os.path.join(package_dir, LIBRARY_FILE),
            os.path.join(os.path.dirname(package_dir), LIBRARY_FILE)]


def find_and_load():
    """Loads the library from the file named by TALPIREN_LIBRARY, else from next to the
    package, else from the system's library path. Raises LibraryNotFoundError naming every
    place tried, with the reason each failed."""
    tried = []
    named = os.environ.get(ENVIRONMENT_VARIABLE, "")
    if named:
        try:
            return _Loader(named)
        except OSError as error:
            tried.append(f"{ENVIRONMENT_VARIABLE}={named}: {error}")
    else:
        tried.append(f"{ENVIRONMENT_VARIABLE}: not set")
    for path in _package_places():
        if not os.path.exists(path):
            tried.append(f"next to the package: {path}: no such file")
            continue
        try:
            return _Loader(path)
        except OSError as error:
            tried.append(f"next to the package: {path}: {error}")
    try:
        return _Loader(LIBRARY_FILE)
    except OSError as error:
        tried.append(f"the system's library path: {LIBRARY_FILE}: {error}")
    raise LibraryNotFoundError(
        f"cannot load the talpiren library {LIBRARY_FILE}; tried\n  " + "\n  ".join(tried)
        + f"\nSet {ENVIRONMENT_VARIABLE} to the library's file, put the library next to the"
        " package, or install it on the system's library path.")


def declare(library, functions):
    """Gives every export of the library its C prototype."""
    double = ctypes.c_double
    for name, parameters, _ in functions:
        export = getattr(library, name)
        export.argtypes = [double] * len(parameters)
        export.restype = ctypes.POINTER(double)
    library.BATCH_CALL.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_size_t,
                                   ctypes.POINTER(double), ctypes.POINTER(double)]
    library.BATCH_CALL.restype = ctypes.c_int
    library.SET_WARNING_HANDLER.argtypes = [WarningHandler]
    library.SET_WARNING_HANDLER.restype = ctypes.c_void_p
