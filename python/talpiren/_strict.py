"""The strict check: notes on arguments whose magnitude suggests a slip of unit. The
answers do not change; each note arrives as a StrictWarning. The same rules as the
command line's --strict:

- a yield (rendite) above 0 and at most 1: a yield is in percent, 0.031 is 0.031 %;
- a rate above 0 and at most 1: read as a fraction, 1 is 100 %;
- an expiry or dividend_time from 1 to below 2: read as days, 1.5 is a day and a half;
- a laufzeit over 100: it is in years, not days;
- an option input the option functions reject, answering 0: spot, strike, expiry,
  rate, volatility or option_price not positive (NaN included)."""

import threading

from ._arguments import _np

_OPTION_INPUTS = ("spot", "strike", "expiry", "rate", "volatility", "option_price")

# (parameter, test, why), in the order the notes are given; a test takes a float or a
# numpy array of them.
_RULES = (
    ("rendite", lambda x: (x > 0) & (x <= 1), "between 0 and 1: a yield is in percent (6 means 6 %)"),
    ("rate", lambda x: (x > 0) & (x <= 1), "between 0 and 1: read as a fraction (1 is 100 %), above 1 as percent"),
    ("expiry", lambda x: (x >= 1) & (x < 2), "read as days (1 or more), not years: a year and a half is about 548"),
    ("dividend_time", lambda x: (x >= 1) & (x < 2), "read as days (1 or more), not years: a year and a half is about 548"),
    ("laufzeit", lambda x: x > 100, "over 100: laufzeit is in years (laufzeit() computes it from dates)"),
)
_REJECTED = "not positive: the option input is rejected and the answer is 0"


class StrictWarning(UserWarning):
    """A note of the strict check: an argument of a doubtful magnitude. parameter names
    it, rows is the number of rows it was seen in (1 for a single call)."""

    def __init__(self, message, parameter, rows=1):
        super().__init__(message)
        self.parameter = parameter
        self.rows = rows


_setting = threading.local()
_default = [False]


def enabled(keyword):
    if keyword is not None:
        return bool(keyword)
    return getattr(_setting, "on", _default[0])


def strict(on=True):
    """Turns the strict check on (or off with on=False) for every call that does not
    pass strict= itself, and answers the setting it replaces. Works as a context manager
    too: with talpiren.strict(): ... turns it on inside the block only, on this thread."""
    previous = enabled(None)
    _default[0] = bool(on)
    return _Scope(previous, bool(on))


class _Scope:
    def __init__(self, previous, on):
        self.previous = previous
        self.on = on

    def __bool__(self):
        return self.previous

    def __repr__(self):
        return repr(self.previous)

    def __enter__(self):
        # The block's setting is this thread's; the module-wide one is put back.
        _default[0] = self.previous
        self.outer = getattr(_setting, "on", None)
        _setting.on = self.on
        return self

    def __exit__(self, *exc):
        if self.outer is None:
            del _setting.on
        else:
            _setting.on = self.outer


def _is_option(parameters):
    return "spot" in parameters


def notes(function_name, parameters, values):
    """[(parameter, message)] for one call's float arguments."""
    found = []
    option = _is_option(parameters)
    for p, x in zip(parameters, values):
        if option and p in _OPTION_INPUTS and not x > 0:
            found.append((p, f"{function_name}: {p} {x!r} is {_REJECTED}"))
            continue
        for name, test, why in _RULES:
            if p == name and test(x):
                found.append((p, f"{function_name}: {p} {x!r} is {why}"))
    return found


def table_notes(function_name, parameters, rows, as_list):
    """[(parameter, message, count)] for a table of rows (rows × parameters, a numpy
    array, or a flat list when as_list): one note per rule, with how many rows it holds
    for and the first such value."""
    found = []
    option = _is_option(parameters)
    columns = len(parameters)
    for k, p in enumerate(parameters):
        if as_list:
            column = rows[k::columns]
            tests = []
            if option and p in _OPTION_INPUTS:
                tests.append((lambda x: not x > 0, _REJECTED))
            tests += [(t, why) for name, t, why in _RULES if name == p]
            for test, why in tests:
                hits = [x for x in column if test(x)]
                if hits:
                    found.append((p, _message(function_name, p, hits[0], len(hits), why),
                                  len(hits)))
            continue
        column = rows[:, k]
        tests = []
        if option and p in _OPTION_INPUTS:
            tests.append((lambda x: ~(x > 0), _REJECTED))
        tests += [(t, why) for name, t, why in _RULES if name == p]
        for test, why in tests:
            with _np.errstate(invalid="ignore"):
                hit = _np.asarray(test(column), dtype=bool)
            count = int(hit.sum())
            if count:
                first = float(column[_np.flatnonzero(hit)[0]])
                found.append((p, _message(function_name, p, first, count, why), count))
    return found


def _message(function_name, p, first, count, why):
    rows = f" (in {count} row{'s' if count != 1 else ''}, the first {first!r})"
    return f"{function_name}: {p} is {why}{rows}"
