"""The talpiren library as spreadsheet cells call it, through ctypes.

The library's own list of calculation functions (names, parameter names, one-line
descriptions) is read from TALPIREN_FUNCTION, so the cells, the Function Wizard and the
add-in's interface all come from the one list in the library. Each cell's call goes
through BATCH_CALL with one row: that runs the reentrant routines, which share no result
cell and no work record, so several calculation threads may call at once without a lock.
A warning the library raises during a call goes to a handler of the calling thread for
the call's length and is handed back with that call's answer.

Plain Python (no office needed), so the build's generator and the tests use it too. The
declarations of the library's interface are the Python package's (talpiren/_binding.py),
which the build copies beside this file as talpiren_binding.
"""

import ctypes
import os
import sys

import talpiren_binding as binding

# The major version of the library this add-in is built for and ships with (the number
# in its file name); a library of another one is refused.
MAJOR = 1

if os.name == "nt":
    LIBRARY_FILE = "talpiren.dll"
else:
    LIBRARY_FILE = (f"libtalpiren.{MAJOR}.dylib" if sys.platform == "darwin"
                    else f"libtalpiren.so.{MAJOR}")

decode = binding.warning_text


def _on_warning(text, caption, row, user):
    binding.context_of(user).append(decode(text))


# The thread handler of every call; its context is the list of that call's warnings.
_handler = binding.ThreadWarningHandler(_on_warning)


class Library:
    """The loaded library: its version, its list of functions and a thread-safe call."""

    def __init__(self, path):
        self.path = path
        lib = binding.Loader(path)
        try:
            self.version, self.functions = binding.declare(lib, MAJOR, "the add-in")
        except binding.Unusable as error:
            raise OSError(f"cannot use the talpiren library {path}: {error}") from None
        self._lib = lib
        self._by_name = {f.name: f for f in self.functions}

    def function(self, name):
        """The listed function of that name, or None."""
        return self._by_name.get(name)

    def call(self, name, args):
        """(answer, warnings) of the function exported as name for one row of arguments:
        the answer bit for bit as the library computes it, warnings the texts (lines
        joined by a line feed) the call raised, in order."""
        row = (ctypes.c_double * len(args))(*args)
        answer = ctypes.c_double(0.0)
        raised = []
        with binding.ThreadHandler(self._lib, _handler, raised):
            status = self._lib.BATCH_CALL(name.encode("ascii"), 1, len(args), row,
                                          ctypes.byref(answer))
        if status != 0:
            raise ValueError(f"BATCH_CALL({name}, {len(args)} arguments) answered status {status}")
        return answer.value, raised


def beside_this_file():
    """The library shipped next to this module."""
    return Library(os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_FILE))
