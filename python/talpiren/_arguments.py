"""Arguments in, a table of rows out: what counts as a real number, on the scalar and on
the array path alike.

A real number is an int, a float, a fractions.Fraction, a numpy integer or floating
scalar (anything registered as numbers.Real) or a 0-d numpy array of such a type. bool
is refused (True is no coupon), as are None, strings, bytes, complex numbers, dates,
durations and Decimal. An array must have an integer or floating dtype; a sequence must
hold real numbers. Masked entries of a numpy masked array mark rows that are not
evaluated and answer NaN, as do the missing values (pd.NA) of a pandas nullable column
(Float64, Int64 and the like).

A plain sequence is one column, on every path: a sequence nested in it is refused (a
table of rows is a numpy array, or batch()). Two pandas Series must have the same index
(they are paired row by row); the answer for Series input is a Series with that index."""

import collections.abc
import numbers
import sys

try:
    import numpy as _np
except ImportError:  # the array variants then take and answer lists
    _np = None

_REAL_KINDS = "iuf"   # numpy dtype kinds of signed, unsigned and floating numbers


def _refuse(parameter, value):
    kind = type(value).__name__
    if _np is not None and isinstance(value, _np.ndarray):
        kind = f"an array of {value.dtype}"
    raise TypeError(f"{parameter} must be a real number, not {kind}")


def _float(parameter, value):
    try:
        return float(value)
    except OverflowError:
        raise OverflowError(f"{parameter} is too large for a double: {value!r}") from None


def real(parameter, value):
    """value as a float, or TypeError naming the parameter; None for a masked value."""
    if isinstance(value, bool):
        _refuse(parameter, value)
    if _np is not None and isinstance(value, _np.generic) and value.dtype.kind not in _REAL_KINDS:
        _refuse(parameter, value)   # numpy counts its durations among the integers
    if isinstance(value, numbers.Real):
        return _float(parameter, value)
    if _np is not None and isinstance(value, _np.ndarray) and value.ndim == 0:
        if value.dtype.kind not in _REAL_KINDS:
            _refuse(parameter, value)
        if _np.ma.is_masked(value):
            return None
        return float(value)
    _refuse(parameter, value)


def _is_column(value):
    if isinstance(value, (str, bytes, bytearray, memoryview, collections.abc.Mapping,
                          collections.abc.Set)):
        return False
    return isinstance(value, collections.abc.Iterable)


def _is_array_like(value):
    """A numpy array, or an object numpy turns into one (a pandas column)."""
    return _np is not None and (isinstance(value, _np.ndarray) or hasattr(value, "__array__"))


def _nullable(value):
    """A pandas column or array of a nullable numeric dtype (Float64, Int64, ...)."""
    dtype = getattr(value, "dtype", None)
    return (getattr(dtype, "numpy_dtype", None) is not None and
            getattr(dtype, "kind", "") in _REAL_KINDS and hasattr(value, "isna") and
            hasattr(value, "to_numpy"))


def _nested(parameter):
    return TypeError(f"{parameter} must be a real number or one column of them, not a "
                     f"nested sequence (a table of rows is a numpy array, or batch())")


def _checked_array(parameter, value):
    """value as an array of float64 and its mask (None if nothing is masked)."""
    if _nullable(value):
        # Missing values (pd.NA) are rows not to evaluate, as masked ones.
        mask = _np.asarray(value.isna(), dtype=bool)
        data = value.to_numpy(dtype=_np.float64, na_value=_np.nan)
        return data, (mask if mask.any() else None)
    dtype = getattr(value, "dtype", None)
    if getattr(dtype, "numpy_dtype", None) is not None or getattr(dtype, "na_value", None) is not None:
        # Another pandas extension column (boolean, string, ...): named by its own dtype.
        raise TypeError(f"{parameter} must be a real number, not an array of {dtype}")
    if not isinstance(value, _np.ndarray):
        value = _np.asarray(value)
    if value.dtype.kind not in _REAL_KINDS:
        _refuse(parameter, value)
    mask = None
    if isinstance(value, _np.ma.MaskedArray):
        mask = _np.ma.getmaskarray(value)
        value = value.data
        if not mask.any():
            mask = None
    return value.astype(_np.float64, copy=False), mask


def _checked_nested(parameter, value):
    """A sequence (possibly nested) of real numbers as a float64 array; masked scalars
    inside it are masked rows."""
    masked = []

    def one(item):
        if _is_inner_column(item):
            raise _nested(parameter)
        number = real(parameter, item)
        masked.append(number is None)
        return _np.nan if number is None else number

    array = _np.array([one(x) for x in value], dtype=_np.float64)
    mask = _np.array(masked, dtype=bool).reshape(array.shape) if any(masked) else None
    return array, mask


def table(parameters, values):
    """The rows of one call: values are the arguments, each a real number or a column of
    them (numpy arrays broadcast; a plain sequence is one column).

    Answers (table, shape, mask, as_list): table a C-contiguous float64 array of rows ×
    parameters (or a flat list of floats without numpy), shape the answer's shape, mask a
    flat bool array of the rows not to evaluate (or None), as_list whether the answer is
    a list (no argument was a numpy array or array-like)."""
    if _np is not None and any(_is_array_like(v) and not isinstance(v, numbers.Real)
                               for v in values):
        columns, masks = [], []
        for parameter, value in zip(parameters, values):
            if _is_array_like(value):
                column, mask = _checked_array(parameter, value)
            elif _is_column(value):
                column, mask = _checked_nested(parameter, value)
            else:
                number = real(parameter, value)
                column, mask = _np.float64(_np.nan if number is None else number), (
                    _np.bool_(True) if number is None else None)
            columns.append(column)
            masks.append(mask)
        try:
            broadcast = _np.broadcast_arrays(*columns)
        except ValueError:
            shapes = ", ".join(f"{p} {_np.shape(c)}" for p, c in zip(parameters, columns))
            raise ValueError(f"the arguments' shapes do not broadcast: {shapes}") from None
        shape = broadcast[0].shape
        rows = _np.empty((broadcast[0].size, len(parameters)), dtype=_np.float64)
        for k, column in enumerate(broadcast):
            rows[:, k] = column.reshape(-1)
        mask = None
        for m in masks:
            if m is not None:
                m = _np.broadcast_to(m, shape).reshape(-1)
                mask = m if mask is None else (mask | m)
        return rows, shape, mask, False
    columns = []
    count = None
    first = None
    for parameter, value in zip(parameters, values):
        if _is_column(value):
            column = [_raise(_nested(parameter)) if _is_inner_column(x) else real(parameter, x)
                      for x in value]
            if count is not None and len(column) != count:
                raise ValueError(f"{parameter} has {len(column)} values, {first} has {count}")
            if count is None:
                count, first = len(column), parameter
        else:
            column = real(parameter, value)
        columns.append(column)
    rows = 1 if count is None else count
    flat = [0.0] * (rows * len(parameters))
    masked = [False] * rows
    for k, column in enumerate(columns):
        cells = column if isinstance(column, list) else [column] * rows
        for i, x in enumerate(cells):
            if x is None:
                masked[i] = True
            else:
                flat[i * len(parameters) + k] = x
    return flat, (rows,), (masked if any(masked) else None), True


def _is_inner_column(item):
    """An item of a column that is itself a column (a 0-d array is a number)."""
    return _is_column(item) and not (_is_array_like(item) and _np.ndim(item) == 0)


def _raise(error):
    raise error


def _is_series(value):
    return type(value).__module__.startswith("pandas") and hasattr(value, "index") and \
        getattr(value, "ndim", 0) == 1 and hasattr(value, "to_numpy")


def series_index(parameters, values):
    """The index of the pandas Series among values (None without one). Series are paired
    row by row, so two with different indexes are refused rather than silently paired by
    position."""
    index, first = None, None
    for parameter, value in zip(parameters, values):
        if not _is_series(value):
            continue
        if index is None:
            index, first = value.index, parameter
        elif not value.index.equals(index):
            raise ValueError(f"{parameter} and {first} are pandas Series with different "
                             f"indexes; align them first (for example "
                             f"{parameter}, {first} = {parameter}.align({first}))")
    return index


def as_series(answer, index, name):
    """A one-dimensional answer of Series input as a Series on their index (NaN where a
    row was not evaluated); any other answer as it is."""
    pandas = sys.modules.get("pandas")
    if pandas is None or _np.ndim(answer) != 1 or len(answer) != len(index):
        return answer
    values = _np.ma.filled(answer, _np.nan) if isinstance(answer, _np.ma.MaskedArray) else answer
    return pandas.Series(values, index=index, name=name)
