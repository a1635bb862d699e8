"""The talpiren library as spreadsheet cells call it, through ctypes.

The library's own list of calculation functions (names, parameter names, one-line
descriptions) is read from TALPIREN_FUNCTION, so the cells, the Function Wizard and the
add-in's interface all come from the one list in the library. Each cell's call goes
through BATCH_CALL with one row: that runs the reentrant routines, which share no result
cell and no work record, so several calculation threads may call at once without a lock.
A warning the library raises during a call is handed back with that call's answer, on
the calling thread.

Plain Python (no office needed), so the build's generator and the tests use it too.
"""

import ctypes
import os
import sys
import threading

if os.name == "nt":
    LIBRARY_FILE = "talpiren.dll"
    _Loader = ctypes.WinDLL
    _FunctionType = ctypes.WINFUNCTYPE
else:
    LIBRARY_FILE = "libtalpiren.1.dylib" if sys.platform == "darwin" else "libtalpiren.so.1"
    _Loader = ctypes.CDLL
    _FunctionType = ctypes.CFUNCTYPE

_WarningHandler = _FunctionType(None, ctypes.c_char_p, ctypes.c_char_p)


class _FunctionInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p),
                ("ordinal", ctypes.c_int),
                ("arity", ctypes.c_int),
                ("parameters", ctypes.POINTER(ctypes.c_char_p)),
                ("parameter_descriptions", ctypes.POINTER(ctypes.c_char_p)),
                ("description", ctypes.c_char_p)]


class Function:
    """One calculation function as the library lists it."""

    def __init__(self, name, ordinal, parameters, parameter_descriptions, description):
        self.name = name
        self.ordinal = ordinal
        self.parameters = parameters
        self.parameter_descriptions = parameter_descriptions
        self.description = description

    def __repr__(self):
        return f"{self.name}({', '.join(self.parameters)})"


def decode(raw):
    """A library string (code page 1252, lines joined by a carriage return) as text."""
    return (raw or b"").decode("cp1252", errors="replace").replace("\r", "\n")


class Library:
    """The loaded library: its version, its list of functions and a thread-safe call."""

    def __init__(self, path):
        self.path = path
        lib = _Loader(path)
        lib.TALPIREN_FUNCTION.argtypes = [ctypes.c_int]
        lib.TALPIREN_FUNCTION.restype = ctypes.POINTER(_FunctionInfo)
        lib.TALPIREN_VERSION.argtypes = []
        lib.TALPIREN_VERSION.restype = ctypes.c_char_p
        lib.BATCH_CALL.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_size_t,
                                   ctypes.POINTER(ctypes.c_double),
                                   ctypes.POINTER(ctypes.c_double)]
        lib.BATCH_CALL.restype = ctypes.c_int
        lib.SET_WARNING_HANDLER.argtypes = [_WarningHandler]
        lib.SET_WARNING_HANDLER.restype = _WarningHandler
        self._lib = lib
        self.version = lib.TALPIREN_VERSION().decode("ascii")
        self.functions = self._read_list()
        self._by_name = {f.name: f for f in self.functions}
        self._raised = threading.local()
        # The library keeps only the handler's address: the ctypes object lives as long
        # as this one, which lives as long as the process may call the library.
        self._handler = _WarningHandler(self._on_warning)
        lib.SET_WARNING_HANDLER(self._handler)

    def _read_list(self):
        functions = []
        index = 0
        while True:
            row = self._lib.TALPIREN_FUNCTION(index)
            if not row:
                return functions
            info = row.contents
            functions.append(Function(
                info.name.decode("ascii"), info.ordinal,
                tuple(info.parameters[k].decode("ascii") for k in range(info.arity)),
                tuple(decode(info.parameter_descriptions[k]) for k in range(info.arity)),
                decode(info.description)))
            index += 1

    def function(self, name):
        """The listed function of that name, or None."""
        return self._by_name.get(name)

    def _on_warning(self, text, caption):
        raised = getattr(self._raised, "texts", None)
        if raised is not None:
            raised.append(decode(text))

    def call(self, name, args):
        """(answer, warnings) of the function exported as name for one row of arguments:
        the answer bit for bit as the library computes it, warnings the texts (lines
        joined by a line feed) the call raised, in order."""
        row = (ctypes.c_double * len(args))(*args)
        answer = ctypes.c_double(0.0)
        self._raised.texts = []
        try:
            status = self._lib.BATCH_CALL(name.encode("ascii"), 1, len(args), row,
                                          ctypes.byref(answer))
            raised = self._raised.texts
        finally:
            self._raised.texts = None
        if status != 0:
            raise ValueError(f"BATCH_CALL({name}, {len(args)} arguments) answered status {status}")
        return answer.value, raised


def beside_this_file():
    """The library shipped next to this module."""
    return Library(os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_FILE))
