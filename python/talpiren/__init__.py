"""talpiren: bond and option calculations from the talpiren shared library.

One function per calculation function of the library, named as its export in lower
case, with the C header's parameter names as keyword arguments, answering a float:

    >>> import talpiren
    >>> round(talpiren.aibd_rendite(kurs=98.5, kupon=7, laufzeit=3.25, rueckzahlung=100), 6)
    7.520152

Each also has an array variant, NAME_array, that takes sequences or numpy arrays (and
scalars, which stand for every row), evaluates all rows in one call of the library's
batch export and answers a list of floats, or a numpy array of the broadcast shape when
any argument is a numpy array. batch(NAME, rows) evaluates a table of rows directly.
The functions are those the library lists; they appear when the library is loaded, on
first use of any of them (or of __version__, __all__, library()).

Arguments must be real numbers: int, float, Fraction, numpy integers and floats, or
arrays and sequences of them. None, bool, strings, bytes, complex numbers, dates and
object arrays raise TypeError naming the parameter. Rows masked in a numpy masked array
are not evaluated and answer NaN (the answer is then a masked array). dividend and
dividend_time default to 0 (no dividend).

The library's warnings arrive as TalpirenWarning through Python's warnings module,
carrying the German text; nothing waits for a user. An array call gives one warning per
distinct text, with the number of rows that raised it and the first of them. A raw call
of an export through library() gives its warnings, one per distinct text, as the export
returns; where a filter makes them errors, that call raises the first (the library has
still answered: its result cell holds the answer).

The library is the file named by the environment variable TALPIREN_LIBRARY if that is
set (and then only that file), else the library installed with the package, else the
one next to the package, else the one on the system's library path. A library that
cannot be loaded, lacks the exports or has another major version raises
LibraryNotFoundError naming the file and the reason. numpy is optional.
"""

import ctypes as _ctypes
import inspect as _inspect
import textwrap as _textwrap
import threading as _threading
import warnings as _warnings

from . import _arguments
from . import _binding
from . import _dates
from . import _library as _loader
from . import _strict
from ._library import LibraryNotFoundError
from ._strict import StrictWarning, strict

_np = _arguments._np

# The names that exist before the library is loaded; the calculation functions join them.
_FIXED_NAMES = ["TalpirenWarning", "StrictWarning", "LibraryNotFoundError", "batch", "library",
                "functions", "strict", "__version__"]

# Parameters that take a default: an option without a dividend.
_DEFAULTS = {"dividend": 0.0, "dividend_time": 0.0}

# How many row indexes a warning of an array call names.
_ROWS_NAMED = 5


class TalpirenWarning(UserWarning):
    """A warning of the library. text is the German text, its two lines joined by a line
    feed; caption is the caption ("Achtung"). From an array call or batch(), rows is the
    number of rows that raised it and first_rows the indexes of the first of them (up to
    five; tuples into the answer's shape when that has several dimensions); str() then
    adds both to the text. From a single call, rows is 1 and first_rows is empty."""

    def __init__(self, text, caption="Achtung", rows=1, first_rows=()):
        message = text
        if first_rows:
            shown = ", ".join(str(r) for r in first_rows)
            more = ", ..." if rows > len(first_rows) else ""
            message = f"{text}\n(in {rows} row{'s' if rows != 1 else ''}: {shown}{more})"
        super().__init__(message)
        self.text = text
        self.caption = caption
        self.rows = rows
        self.first_rows = tuple(first_rows)


_load_lock = _threading.Lock()
# The single exports answer through the library's one result cell: one at a time, and
# the cell is read before the next one may start. Batches need no lock.
_cell_lock = _threading.Lock()
_loaded = None
_version = None
_functions = ()
_names = ()
# The library keeps only the addresses of the handlers: the ctypes callback objects
# must live as long as the library may call them, so they are kept here for good.
_handler = None


# The warnings of the raw call of an export (library().NAME) running on this thread, by
# text in the order first raised.
_raw = _threading.local()


def _on_warning(text, caption):
    # The library calls this in the middle of a raw call of an export (the package's own
    # calls record theirs through a thread handler), so nothing may be raised here: a
    # ctypes callback cannot pass an exception on, it would only be printed and lost.
    # The warning is kept for _after_raw_call, which gives it once the export returns.
    counts = getattr(_raw, "counts", None)
    if counts is None:
        counts = _raw.counts = {}
    key = (text, caption)
    counts[key] = counts.get(key, 0) + 1


def _after_raw_call(result, function, arguments):
    """The errcheck of every export: gives the warnings of a raw call, one per distinct
    text, in the order first raised, as the export returns, so a filter can make them
    errors of the call."""
    counts = getattr(_raw, "counts", None)
    if counts:
        _raw.counts = None
        for text, caption in counts:
            _warnings.warn(TalpirenWarning(_decode(text), _decode(caption)), stacklevel=2)
    return result


_decode = _binding.warning_text


class _Recorder:
    """The warnings of one call of the package, by text in the order first raised: how
    many rows raised each, and the indexes of the first _ROWS_NAMED of those rows."""

    def __init__(self):
        self.found = {}

    def add(self, text, caption, row):
        entry = self.found.get((text, caption))
        if entry is None:
            entry = self.found[(text, caption)] = [0, []]
        entry[0] += 1
        first = entry[1]
        # Rows come in order; a row that raised the text before is named once.
        if (row != _binding.NO_ROW and len(first) < _ROWS_NAMED
                and (not first or first[-1] != row)):
            first.append(row)


def _on_thread_warning(text, caption, row, user):
    _binding.context_of(user).add(text, caption, row)


# The thread handler of every call of the package; its context is the call's _Recorder.
_thread_handler = _binding.ThreadWarningHandler(_on_thread_warning)


def _recording(recorder):
    """While entered, the warnings raised on this thread go to recorder."""
    return _binding.ThreadHandler(library(), _thread_handler, recorder)


def library():
    """The loaded library (a ctypes library object), loading it on first use with the
    warning handler installed."""
    global _loaded, _handler, _version, _functions, _names
    if _loaded is None:
        with _load_lock:
            if _loaded is None:
                lib, version, functions = _loader.find_and_load()
                made = {}
                for f in functions:
                    made[f.name.lower()] = _make_scalar(f)
                    made[f.name.lower() + "_array"] = _make_array(f)
                hidden = sorted(set(made) & set(globals()))
                if hidden:
                    raise LibraryNotFoundError(
                        f"the library lists functions named like the package's own "
                        f"{', '.join(hidden)}; this package cannot offer them")
                for f in functions:
                    getattr(lib, f.name).errcheck = _after_raw_call
                lib.BATCH_CALL.errcheck = _after_raw_call
                handler = _binding.WarningHandler(_on_warning)
                lib.SET_WARNING_HANDLER(handler)
                _handler = handler
                globals().update(made)
                _version, _functions, _names = version, functions, tuple(made)
                _loaded = lib
    return _loaded


def functions():
    """The library's list of calculation functions, in its order: named tuples of name,
    ordinal, parameters, parameter_descriptions and description."""
    library()
    return _functions


def __getattr__(name):
    # The calculation functions, __version__ and __all__ come from the library.
    # Private names (submodules among them, which the import system looks up here
    # while the library loads) never load it.
    if name.startswith("_") and name not in ("__version__", "__all__"):
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    if name in ("__version__", "__all__"):
        # Read by pydoc, inspect and hasattr, which expect at most an AttributeError: the
        # module's documentation stays readable without a library, and the
        # LibraryNotFoundError comes with the first call.
        try:
            library()
        except LibraryNotFoundError as error:
            if name == "__all__":
                return list(_FIXED_NAMES[:-1])
            raise AttributeError(f"module {__name__!r} has no attribute {name!r} without "
                                 f"a library: {error}") from None
    library()
    if name == "__version__":
        return _version
    if name == "__all__":
        return _FIXED_NAMES + list(_names)
    try:
        return globals()[name]
    except KeyError:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}") from None


def __dir__():
    try:
        library()
    except LibraryNotFoundError:
        pass
    return sorted(set(globals()) | {"__version__", "__all__"})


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
    for k, p in enumerate(parameters):
        if values[k] is _MISSING and p in _DEFAULTS:
            values[k] = _DEFAULTS[p]
    missing = [p for p, v in zip(parameters, values) if v is _MISSING]
    if missing:
        raise TypeError(f"{function_name}() missing argument(s): {', '.join(missing)}")
    return values


def _signature(parameters):
    kind = _inspect.Parameter.POSITIONAL_OR_KEYWORD
    return _inspect.Signature([_inspect.Parameter(p, kind, default=_DEFAULTS.get(
        p, _inspect.Parameter.empty)) for p in parameters] + [
        _inspect.Parameter("strict", _inspect.Parameter.KEYWORD_ONLY, default=None)])


def _strict_keyword(kwargs):
    """The strict= keyword of a call (None when not given), taken out of kwargs."""
    return kwargs.pop("strict", None)


def _dates_of(function):
    """The indexes of the parameters the library marks as dates."""
    return [k for k, d in enumerate(function.parameter_descriptions) if _dates.is_date(d)]


def _warn_notes(found, stacklevel):
    for parameter, message, rows in found:
        _warnings.warn(StrictWarning(message, parameter, rows), stacklevel=stacklevel + 1)


def _batch_call(name, rows, columns, args, results):
    """One call of BATCH_CALL; args and results are addresses."""
    status = library().BATCH_CALL(name, rows, columns, args, results)
    if status != 0:
        raise ValueError(f"BATCH_CALL({name.decode()}): "
                         f"{_binding.BATCH_STATUS.get(status, status)} (status {status})")


def _evaluate(name, columns, table, count, results, rows_of):
    """Evaluates count rows of table (an address) into results (an address) in one call,
    and answers the warnings as {(text, caption): [rows, first row indexes]}, each row
    named by the library's row index. rows_of maps a row of the table to the row of the
    answer it belongs to."""
    recorder = _Recorder()
    with _recording(recorder):
        _batch_call(name, count, columns, table, results)
    for entry in recorder.found.values():
        entry[1] = [rows_of(row) for row in entry[1]]
    return recorder.found


def _deliver(found, stacklevel):
    for (text, caption), (rows, first) in found.items():
        _warnings.warn(TalpirenWarning(_decode(text), _decode(caption), rows, first),
                       stacklevel=stacklevel + 1)


def _run_rows(name, columns, rows, shape, mask, as_list, stacklevel):
    """Evaluates the table rows (rows × columns) of the function exported as name and
    delivers its warnings; the answer has shape, NaN (and masked) where mask is set."""
    encoded = name.encode("ascii")
    total = len(rows) // columns if as_list else rows.shape[0]
    if as_list:
        keep = [i for i in range(total) if mask is None or not mask[i]]
        table = (_ctypes.c_double * (len(keep) * columns))()
        for j, i in enumerate(keep):
            table[j * columns:(j + 1) * columns] = rows[i * columns:(i + 1) * columns]
        results = (_ctypes.c_double * len(keep))()
        found = _evaluate(encoded, columns, _ctypes.addressof(table), len(keep),
                          _ctypes.addressof(results), lambda r: keep[r])
        _deliver(found, stacklevel + 1)
        answer = [float("nan")] * total
        for j, i in enumerate(keep):
            answer[i] = results[j]
        return answer
    if mask is not None:
        keep = _np.flatnonzero(~mask)
        rows = _np.ascontiguousarray(rows[keep])
    else:
        keep = None
        rows = _np.ascontiguousarray(rows)
    results = _np.empty(rows.shape[0], dtype=_np.float64)

    def rows_of(r):
        i = int(keep[r]) if keep is not None else r
        return i if len(shape) <= 1 else tuple(int(x) for x in _np.unravel_index(i, shape))

    found = _evaluate(encoded, columns, rows.ctypes.data, rows.shape[0], results.ctypes.data,
                      rows_of)
    _deliver(found, stacklevel + 1)
    if keep is None:
        return results.reshape(shape)
    answer = _np.full(total, _np.nan)
    answer[keep] = results
    return _np.ma.MaskedArray(answer.reshape(shape), mask=mask.reshape(shape))


def _function_named(name):
    if not isinstance(name, str):
        raise TypeError(f"name must be a str, not {type(name).__name__}")
    if "\0" in name:
        raise ValueError(f"name holds a NUL character: {name!r}")
    library()
    for f in _functions:
        if f.name == name:
            return f
    raise ValueError(f"unknown function name {name!r}; the library has "
                     f"{', '.join(f.name for f in _functions)}")


def batch(name, rows):
    """Evaluates the function exported as name (for example "AIBD_KURS") for every row
    of rows, each row its arguments in order. rows is a 2-D numpy array (the answer is a
    numpy array) or a sequence of sequences (the answer is a list of floats). Raises
    TypeError for a name that is not a str or arguments that are not real numbers, and
    ValueError for an unknown name, a name holding NUL, or rows of the wrong length. A
    warning names the rows that raised it, as the array functions' do."""
    function = _function_named(name)
    columns = len(function.parameters)
    if not (_arguments._is_column(rows) or _arguments._is_array_like(rows)):
        raise TypeError(f"rows must be a table of numbers, not {type(rows).__name__}")
    if _arguments._is_array_like(rows):
        table, mask = _arguments._checked_array("rows", rows)
        if table.ndim != 2:
            raise ValueError(f"rows must be 2-D, not {table.ndim}-D")
        if table.shape[1] != columns:
            raise ValueError(f"{name} takes {columns} arguments per row, rows have "
                             f"{table.shape[1]}")
        row_mask = None if mask is None else mask.any(axis=1)
        return _run_rows(name, columns, table, (table.shape[0],), row_mask, False, 2)
    flat = []
    for i, row in enumerate(rows):
        if not _arguments._is_column(row):
            raise TypeError(f"row {i} must be a sequence of numbers, "
                            f"not {type(row).__name__}")
        values = [_arguments.real(f"row {i}", x) for x in row]
        if len(values) != columns:
            raise ValueError(f"{name} takes {columns} arguments per row, row {i} has "
                             f"{len(values)}")
        if any(v is None for v in values):
            raise TypeError(f"row {i} holds a masked value; use a numpy masked array")
        flat.extend(values)
    return _run_rows(name, columns, flat, (len(flat) // columns,), None, True, 2)


_SCALAR_NOTE = ("Answers a float: NaN where no value exists, 0 where the library rejects "
                "the inputs. The library's warnings arrive as TalpirenWarning.")
_ARRAY_NOTE = ("Every argument is a real number or a sequence or numpy array of them "
               "(numpy arrays broadcast; rows masked in a masked array answer NaN); all "
               "rows are evaluated in one call of BATCH_CALL. Answers a numpy array if any "
               "argument is one, else a list of floats. One TalpirenWarning per distinct "
               "text, with the number of rows that raised it and the first of them.")


def _doc(function, title, note):
    description = function.description
    if description:
        description = description[0].upper() + description[1:].rstrip(".") + "."
    lines = [title, "", description, ""]
    width = max(len(p) for p in function.parameters)
    for p, d in zip(function.parameters, function.parameter_descriptions):
        default = f" (default {_DEFAULTS[p]:g})" if p in _DEFAULTS else ""
        lines.append(f"{p:<{width}}  {d}{default}")
    lines += ["", _textwrap.fill(note, 80), "", f"Calls the export {function.name}."]
    return "\n".join(lines)


def _make_scalar(f):
    function_name = f.name.lower()
    parameters = f.parameters
    export_name = f.name

    dates = _dates_of(f)

    def function(*args, **kwargs):
        check = _strict.enabled(_strict_keyword(kwargs))
        bound = _bind(function_name, parameters, args, kwargs)
        for k in dates:
            bound[k] = _dates.serial(bound[k])
        values = [_arguments.real(p, v) for p, v in zip(parameters, bound)]
        if any(v is None for v in values):
            return float("nan")   # a masked value: no row to evaluate
        if check:
            _warn_notes([(p, m, 1) for p, m in _strict.notes(function_name, parameters, values)],
                        2)
        export = getattr(library(), export_name)
        recorder = _Recorder()
        with _recording(recorder):
            with _cell_lock:
                value = export(*values)[0]
        for (text, caption) in recorder.found:
            _warnings.warn(TalpirenWarning(_decode(text), _decode(caption)), stacklevel=2)
        return value

    function.__name__ = function.__qualname__ = function_name
    function.__module__ = __name__
    function.__signature__ = _signature(parameters)
    function.__doc__ = _doc(f, f"{function_name}({', '.join(parameters)}) -> float",
                            _SCALAR_NOTE)
    return function


def _make_array(f):
    function_name = f.name.lower() + "_array"
    parameters = f.parameters
    export_name = f.name

    dates = _dates_of(f)

    def function(*args, **kwargs):
        check = _strict.enabled(_strict_keyword(kwargs))
        values = _bind(function_name, parameters, args, kwargs)
        index = _arguments.series_index(parameters, values)
        for k in dates:
            values[k] = _dates.column(values[k])
        rows, shape, mask, as_list = _arguments.table(parameters, values)
        if check:
            _warn_notes(_strict.table_notes(function_name, parameters, rows, as_list), 2)
        answer = _run_rows(export_name, len(parameters), rows, shape, mask, as_list, 2)
        return answer if index is None else _arguments.as_series(answer, index, function_name)

    function.__name__ = function.__qualname__ = function_name
    function.__module__ = __name__
    function.__signature__ = _signature(parameters)
    function.__doc__ = _doc(f, f"{function_name}({', '.join(parameters)}) "
                               "-> list or numpy array", _ARRAY_NOTE)
    return function
