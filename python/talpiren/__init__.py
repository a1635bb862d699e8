"""talpiren: bond and option calculations from the talpiren shared library.

One function per calculation export, named as the export in lower case, with the C
header's parameter names as keyword arguments, answering a float:

    >>> import talpiren
    >>> round(talpiren.aibd_rendite(kurs=98.5, kupon=7, laufzeit=3.25, rueckzahlung=100), 6)
    7.520152

Each also has an array variant, NAME_array, that takes sequences or numpy arrays (and
scalars, which stand for every row), evaluates all rows in one call of the library's
batch export and answers a list of floats, or a numpy array of the broadcast shape when
any argument is a numpy array. batch(NAME, rows) evaluates a table of rows directly.

The library's warnings arrive as TalpirenWarning through Python's warnings module,
carrying the German text; nothing waits for a user. The library is loaded on first use
from the file named by the environment variable TALPIREN_LIBRARY, else from next to this
package, else from the system's library path; LibraryNotFoundError names every place
tried. numpy is optional.
"""

import ctypes
import inspect
import threading
import warnings

from . import _library as _loader
from ._functions import FUNCTIONS
from ._library import LibraryNotFoundError

try:
    import numpy as _np
except ImportError:  # the array variants then take and answer lists
    _np = None

__version__ = "1.0.0"


class TalpirenWarning(UserWarning):
    """A warning of the library. str() is the German text, its two lines joined by a
    line feed; caption is the caption ("Achtung")."""

    def __init__(self, text, caption="Achtung"):
        super().__init__(text)
        self.text = text
        self.caption = caption


_load_lock = threading.Lock()
# The single exports answer through the library's one result cell: one at a time, and
# the cell is read before the next one may start. Batches need no lock.
_cell_lock = threading.Lock()
_loaded = None
# The library keeps only the address of the handler: the ctypes callback object must
# live as long as the library may call it, so it is kept here for good.
_handler = None
# Warnings raised by the library during a call on this thread, delivered after the call
# returns, so that they come from the caller's line and may be turned into errors.
_pending = threading.local()


def _on_warning(text, caption):
    items = getattr(_pending, "items", None)
    if items is None:
        items = _pending.items = []
    items.append((text, caption))


def _decode(raw):
    # Code page 1252, the two lines joined by a carriage return.
    return (raw or b"").decode("cp1252", errors="replace").replace("\r", "\n")


def _deliver(stacklevel):
    items = getattr(_pending, "items", None)
    if not items:
        return
    _pending.items = []
    for text, caption in items:
        warnings.warn(TalpirenWarning(_decode(text), _decode(caption)), stacklevel=stacklevel)


def library():
    """The loaded library (a ctypes library object), loading it on first use with the
    warning handler installed."""
    global _loaded, _handler
    if _loaded is None:
        with _load_lock:
            if _loaded is None:
                lib = _loader.find_and_load()
                _loader.declare(lib, FUNCTIONS)
                handler = _loader.WarningHandler(_on_warning)
                lib.SET_WARNING_HANDLER(handler)
                _handler = handler
                _loaded = lib
    return _loaded


_MISSING = object()


def _bind(function_name, parameters, args, kwargs):
    count = len(parameters)
    if len(args) > count:
        raise TypeError(f"{function_name}() takes {count} arguments "
                        f"({', '.join(parameters)}), {len(args)} given")
    values = list(args) + [_MISSING] * (count - len(args))
    for key, value in kwargs.items():
        try:
            index = parameters.index(key)
        except ValueError:
            raise TypeError(f"{function_name}() got an unexpected keyword argument '{key}'; "
                            f"it takes {', '.join(parameters)}") from None
        if values[index] is not _MISSING:
            raise TypeError(f"{function_name}() got multiple values for argument '{key}'")
        values[index] = value
    missing = [p for p, v in zip(parameters, values) if v is _MISSING]
    if missing:
        raise TypeError(f"{function_name}() missing argument(s): {', '.join(missing)}")
    return values


def _to_float(parameter, value):
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{parameter} must be a number, not {type(value).__name__}")
    return float(value)


def _signature(parameters):
    return inspect.Signature([inspect.Parameter(p, inspect.Parameter.POSITIONAL_OR_KEYWORD)
                              for p in parameters])


def _check_status(name, status):
    if status != 0:
        raise ValueError(f"BATCH_CALL({name}): {_loader.BATCH_STATUS.get(status, status)}"
                         f" (status {status})")


def _call_batch(name, rows, columns, args, results):
    double_p = ctypes.POINTER(ctypes.c_double)
    status = library().BATCH_CALL(name.encode("ascii"), rows, columns,
                                  ctypes.cast(args, double_p), ctypes.cast(results, double_p))
    _check_status(name, status)


def _is_sequence(value):
    if isinstance(value, (str, bytes)):
        raise TypeError(f"expected a number or a sequence of numbers, not {type(value).__name__}")
    try:
        iter(value)
    except TypeError:
        return False
    return True


def _columns_to_rows(name, parameters, values):
    """Evaluates one function over columns of arguments (scalars stand for every row)."""
    count = len(parameters)
    if _np is not None and any(isinstance(v, _np.ndarray) for v in values):
        arrays = _np.broadcast_arrays(*[_np.asarray(v, dtype=_np.float64) for v in values])
        shape = arrays[0].shape
        table = _np.empty((arrays[0].size, count), dtype=_np.float64)
        for k, column in enumerate(arrays):
            table[:, k] = column.reshape(-1)
        results = _np.empty(table.shape[0], dtype=_np.float64)
        _call_batch(name, table.shape[0], count, table.ctypes.data, results.ctypes.data)
        return results.reshape(shape)
    columns = []
    rows = None
    for parameter, value in zip(parameters, values):
        if _is_sequence(value):
            column = [_to_float(parameter, x) for x in value]
            if rows is not None and len(column) != rows:
                raise ValueError(f"{parameter} has {len(column)} values, "
                                 f"the arguments before it {rows}")
            rows = len(column)
        else:
            column = _to_float(parameter, value)
        columns.append(column)
    if rows is None:
        rows = 1
    table = (ctypes.c_double * (rows * count))()
    for k, column in enumerate(columns):
        if isinstance(column, list):
            table[k::count] = column
        else:
            table[k::count] = [column] * rows
    results = (ctypes.c_double * rows)()
    _call_batch(name, rows, count, table, results)
    return list(results)


def batch(name, rows):
    """Evaluates the function exported as name (for example "AIBD_KURS") for every row
    of rows, each row its arguments in order. rows is a 2-D numpy array (the answer is a
    numpy array) or a sequence of sequences (the answer is a list of floats). Raises
    ValueError for an unknown name or rows of the wrong length."""
    if _np is not None and isinstance(rows, _np.ndarray):
        table = _np.ascontiguousarray(rows, dtype=_np.float64)
        if table.ndim != 2:
            raise ValueError(f"rows must be 2-D, not {table.ndim}-D")
        results = _np.empty(table.shape[0], dtype=_np.float64)
        _call_batch(name, table.shape[0], table.shape[1], table.ctypes.data, results.ctypes.data)
        _deliver(2)
        return results
    table_rows = [[_to_float("argument", x) for x in row] for row in rows]
    columns = len(table_rows[0]) if table_rows else 0
    if any(len(row) != columns for row in table_rows):
        raise ValueError("every row must have the same number of arguments")
    flat = (ctypes.c_double * (len(table_rows) * columns))(*[x for row in table_rows for x in row])
    results = (ctypes.c_double * len(table_rows))()
    if table_rows:
        _call_batch(name, len(table_rows), columns, flat, results)
    _deliver(2)
    return list(results)


def _make_scalar(export_name, parameters, doc):
    function_name = export_name.lower()

    def function(*args, **kwargs):
        values = [_to_float(p, v) for p, v in
                  zip(parameters, _bind(function_name, parameters, args, kwargs))]
        export = getattr(library(), export_name)
        with _cell_lock:
            value = export(*values)[0]
        _deliver(3)
        return value

    function.__name__ = function.__qualname__ = function_name
    function.__module__ = __name__
    function.__signature__ = _signature(parameters)
    function.__doc__ = (f"{function_name}({', '.join(parameters)}) -> float\n\n{doc}\n\n"
                        f"Calls the export {export_name}.")
    return function


def _make_array(export_name, parameters, doc):
    function_name = export_name.lower() + "_array"

    def function(*args, **kwargs):
        values = _bind(function_name, parameters, args, kwargs)
        results = _columns_to_rows(export_name, parameters, values)
        _deliver(3)
        return results

    function.__name__ = function.__qualname__ = function_name
    function.__module__ = __name__
    function.__signature__ = _signature(parameters)
    function.__doc__ = (f"{function_name}({', '.join(parameters)}) -> list or numpy array\n\n"
                        f"{doc}\n\nEvery argument is a number or a sequence (numpy arrays "
                        f"broadcast); all rows are evaluated in one call of BATCH_CALL.")
    return function


__all__ = ["TalpirenWarning", "LibraryNotFoundError", "batch", "library"]
for _export_name, _parameters, _doc in FUNCTIONS:
    globals()[_export_name.lower()] = _make_scalar(_export_name, _parameters, _doc)
    globals()[_export_name.lower() + "_array"] = _make_array(_export_name, _parameters, _doc)
    __all__ += [_export_name.lower(), _export_name.lower() + "_array"]
del _export_name, _parameters, _doc
