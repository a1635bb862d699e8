"""The talpiren library's C interface as ctypes sees it, once for every Python host: the
Python package imports this file as talpiren._binding, and the build copies it into the
Calc add-in as talpiren_binding. It depends on nothing but the standard library.

Strings, as talpiren.h states them: every string of the function list (TALPIREN_FUNCTION)
and the version are printable ASCII; warning texts are in code page 1252, their two lines
joined by a carriage return.
"""

import collections
import ctypes
import os
import re

if os.name == "nt":
    Loader = ctypes.WinDLL           # the exports use the stdcall convention there
    _FunctionType = ctypes.WINFUNCTYPE
else:
    Loader = ctypes.CDLL
    _FunctionType = ctypes.CFUNCTYPE

# void handler(const char *text, const char *caption): the handler shared by all threads.
WarningHandler = _FunctionType(None, ctypes.c_char_p, ctypes.c_char_p)

# void handler(const char *text, const char *caption, size_t row, void *user): a thread's
# own handler; row is the index of BATCH_CALL's row, or NO_ROW for a single call.
ThreadWarningHandler = _FunctionType(None, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t,
                                     ctypes.c_void_p)
NO_ROW = ctypes.c_size_t(-1).value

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


class Unusable(Exception):
    """A file that loads but is not a usable talpiren library."""


class _FunctionInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p),
                ("ordinal", ctypes.c_int),
                ("arity", ctypes.c_int),
                ("parameters", ctypes.POINTER(ctypes.c_char_p)),
                ("parameter_descriptions", ctypes.POINTER(ctypes.c_char_p)),
                ("description", ctypes.c_char_p)]


def list_text(raw):
    """A string of the function list or the version (ASCII) as text; a byte outside ASCII,
    which the library never answers, shows as U+FFFD rather than failing."""
    return (raw or b"").decode("ascii", errors="replace")


def warning_text(raw):
    """A warning text or caption (code page 1252, lines joined by a carriage return) as
    text, its lines joined by a line feed."""
    return (raw or b"").decode("cp1252", errors="replace").replace("\r", "\n")


_NAME = re.compile(r"[A-Z][A-Z0-9_]*\Z")
_PARAMETER = re.compile(r"[a-z][a-z0-9_]*\Z")


def read_functions(listing):
    """The library's list of calculation functions, row by row until the first NULL."""
    functions = []
    for index in range(1000):   # far more rows than any library holds; a bound all the same
        row = listing(index)
        if not row:
            break
        info = row.contents
        name = list_text(info.name)
        if not _NAME.match(name) or not 1 <= info.arity <= 16:
            raise Unusable(f"row {index} of its function list is malformed")
        parameters = tuple(list_text(info.parameters[k]) for k in range(info.arity))
        if not all(_PARAMETER.match(p) for p in parameters) or len(set(parameters)) != len(
                parameters):
            raise Unusable(f"the parameters of {name} in its function list are malformed")
        functions.append(Function(
            name, info.ordinal, parameters,
            tuple(list_text(info.parameter_descriptions[k]) for k in range(info.arity)),
            list_text(info.description)))
    if not functions:
        raise Unusable("its function list is empty")
    return tuple(functions)


_FRAME_EXPORTS = ("BATCH_CALL", "SET_WARNING_HANDLER", "SET_THREAD_WARNING_HANDLER")


def declare(library, major, program="this program"):
    """Checks that a freshly loaded library is a talpiren library of the given major
    version (any, for None), which program (for the message) needs; reads its list of functions and declares every export the
    hosts call. Answers (version, functions); raises Unusable with the reason otherwise."""
    try:
        listing = library.TALPIREN_FUNCTION
        version = library.TALPIREN_VERSION
    except AttributeError as error:
        raise Unusable(f"not a talpiren library: {error}") from None
    version.argtypes = []
    version.restype = ctypes.c_char_p
    listing.argtypes = [ctypes.c_int]
    listing.restype = ctypes.POINTER(_FunctionInfo)
    text = list_text(version())
    match = re.match(r"(\d+)\.\d+\.\d+", text)
    if match is None:
        raise Unusable(f"TALPIREN_VERSION answers {text!r}, not a version")
    if major is not None and int(match.group(1)) != major:
        raise Unusable(f"the library is version {text}, {program} needs major version "
                       f"{major}")
    functions = read_functions(listing)
    try:
        for name in _FRAME_EXPORTS + tuple(f.name for f in functions):
            getattr(library, name)
    except AttributeError as error:
        raise Unusable(f"lacks an export: {error}") from None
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
    library.SET_THREAD_WARNING_HANDLER.argtypes = [
        ThreadWarningHandler, ctypes.c_void_p, ctypes.POINTER(ThreadWarningHandler),
        ctypes.POINTER(ctypes.c_void_p)]
    library.SET_THREAD_WARNING_HANDLER.restype = None
    return text, functions


class ThreadHandler:
    """While entered, handler (a ThreadWarningHandler) is the calling thread's warning
    handler, with context (any Python object) as what it receives for user: context_of()
    turns that back into the object. On leaving, the thread's previous handler and
    context are back."""

    def __init__(self, library, handler, context):
        self._set = library.SET_THREAD_WARNING_HANDLER
        self._handler = handler
        # The library keeps the address of this cell, which holds the object; both live
        # as long as this instance.
        self._cell = ctypes.py_object(context)

    def __enter__(self):
        self._previous = ThreadWarningHandler()
        self._previous_user = ctypes.c_void_p()
        self._set(self._handler, ctypes.addressof(self._cell), ctypes.byref(self._previous),
                  ctypes.byref(self._previous_user))
        return self

    def __exit__(self, *exc):
        self._set(self._previous, self._previous_user, None, None)


def context_of(user):
    """The context object a ThreadHandler gave the library, from the user a handler
    receives."""
    return ctypes.py_object.from_address(user).value
