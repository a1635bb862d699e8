"""Dates for the parameters the library marks as dates (their description begins with
"date:"): the library takes a date as a spreadsheet serial day number, the days since
30 December 1899. A datetime.date or datetime.datetime, a pandas Timestamp and a numpy
datetime64 become that number (a time of day is dropped: it never moves a date); a
plain number is taken as a serial already. NaT becomes NaN, which the library answers
with NaN."""

import datetime

from ._arguments import _np, _is_array_like, _is_column

_SERIAL_ZERO = datetime.date(1899, 12, 30)
# The serial of 1970-01-01, where numpy counts its days from.
_SERIAL_OF_1970 = (datetime.date(1970, 1, 1) - _SERIAL_ZERO).days


def is_date(description):
    return description.startswith("date:")


def serial(value):
    """A date-like value as its serial day (a float); any other value as it is, for the
    number check to take or refuse."""
    if isinstance(value, datetime.datetime):   # pandas Timestamps among them
        if value != value:                     # pandas NaT is a datetime that is not equal to itself
            return float("nan")
        value = value.date()
    if isinstance(value, datetime.date):
        return float((value - _SERIAL_ZERO).days)
    if _np is not None and isinstance(value, _np.datetime64):
        if _np.isnat(value):
            return float("nan")
        return float(value.astype("datetime64[D]").astype(_np.int64) + _SERIAL_OF_1970)
    if type(value).__name__ == "NaTType":        # pandas NaT when it is not a datetime
        return float("nan")
    return value


def _datetime64_serials(array):
    days = array.astype("datetime64[D]")
    serials = days.astype(_np.int64).astype(_np.float64) + _SERIAL_OF_1970
    serials[_np.isnat(days)] = _np.nan
    return serials


def column(value):
    """An argument of a date parameter of an array call, its dates as serials: a numpy
    array or pandas column of datetime64 (time zones included), or one holding date
    objects, becomes an array of serials; a sequence, a list of them; anything else is
    taken by serial(). The result then goes through the number check as any argument."""
    if _is_array_like(value):
        dtype = getattr(value, "dtype", None)
        if getattr(dtype, "tz", None) is not None:
            # A time zone's dates as that zone shows them.
            value = value.dt.tz_localize(None) if hasattr(value, "dt") else value.tz_localize(None)
        array = _np.asarray(value)
        if array.dtype.kind == "M":
            return _datetime64_serials(array)
        if array.dtype.kind == "O":
            try:
                return _np.array([serial(x) for x in array.reshape(-1)],
                                 dtype=_np.float64).reshape(array.shape)
            except (TypeError, ValueError):
                return value   # not dates: the number check names what it holds
        return value
    if _is_column(value):
        return [column(x) if _is_column(x) else serial(x) for x in value]
    return serial(value)
