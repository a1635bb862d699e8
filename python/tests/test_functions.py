"""One function per export: keyword arguments with the header's names, floats back, the
answers of the library itself."""

import ctypes
import inspect
import math
import pickle
import threading

import pytest

import talpiren


class Info(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("ordinal", ctypes.c_int), ("arity", ctypes.c_int),
                ("parameters", ctypes.POINTER(ctypes.c_char_p)),
                ("parameter_descriptions", ctypes.POINTER(ctypes.c_char_p)),
                ("description", ctypes.c_char_p)]


def library_list(library_file):
    """The library's own list, read by hand through TALPIREN_FUNCTION."""
    lib = ctypes.CDLL(str(library_file))
    lib.TALPIREN_FUNCTION.restype = ctypes.POINTER(Info)
    rows = []
    index = 0
    while lib.TALPIREN_FUNCTION(index):
        info = lib.TALPIREN_FUNCTION(index).contents
        rows.append((info.name.decode(), tuple(info.parameters[k].decode()
                                               for k in range(info.arity)),
                     info.description.decode()))
        index += 1
    return rows


def test_the_package_offers_exactly_the_functions_the_library_lists(library_file):
    listed = library_list(library_file)
    assert len(listed) >= 19, listed
    assert [(f.name, f.parameters, f.description) for f in talpiren.functions()] == listed
    public = set(talpiren.__all__)
    for name, parameters, description in listed:
        for function in (getattr(talpiren, name.lower()), getattr(talpiren, name.lower() + "_array")):
            assert function.__name__ in public, name
            assert list(inspect.signature(function).parameters) == list(parameters) + [
                "strict"], name
            assert inspect.signature(function).parameters["strict"].kind is \
                inspect.Parameter.KEYWORD_ONLY, name
            assert description[1:] in function.__doc__, name
    assert len(public) == 2 * len(listed) + 8, sorted(public)


def test_the_module_shows_only_its_public_names():
    # The star import takes __all__; the module's helpers stay private.
    namespace = {}
    exec("from talpiren import *", namespace)
    assert set(namespace) - {"__builtins__"} == set(talpiren.__all__)
    for name in ("ctypes", "inspect", "threading", "warnings", "numpy", "np"):
        assert not hasattr(talpiren, name), name


def test_the_version_is_the_librarys(library_file):
    lib = ctypes.CDLL(str(library_file))
    lib.TALPIREN_VERSION.restype = ctypes.c_char_p
    assert talpiren.__version__ == lib.TALPIREN_VERSION().decode()
    assert talpiren.__version__.count(".") == 2


def test_the_functions_pickle_as_themselves():
    for name in ("aibd_kurs", "aibd_kurs_array", "callvalue_array", "batch"):
        function = getattr(talpiren, name)
        assert pickle.loads(pickle.dumps(function)) is function, name


def test_every_function_has_the_parameters_as_keywords_and_answers_a_float():
    for f in talpiren.functions():
        function = getattr(talpiren, f.name.lower())
        value = function(**{p: 1.5 + k for k, p in enumerate(f.parameters)})
        assert type(value) is float, f.name


def direct(name, *args):
    """The export called through ctypes by hand, for comparison."""
    export = getattr(talpiren.library(), name)
    return export(*args)[0]


# The yield search stops once the price gap is below 0.00001; a 5-year bond's price moves
# by about 4.2 per percentage point of yield, so its yield is good to well within 1e-5.
CASES = [
    # (function, keyword arguments, expected, tolerance, where the value comes from)
    ("aibd_rendite", dict(kurs=100, kupon=6, laufzeit=5, rueckzahlung=100), 6.0, 1e-5,
     "a bond at par with whole years yields its coupon"),
    ("moos_rendite", dict(kurs=100, kupon=6, laufzeit=5, rueckzahlung=100), 6.0, 1e-5,
     "whole years: both conventions agree"),
    ("aibd_kurs", dict(rendite=6, kupon=6, laufzeit=5, rueckzahlung=100), 100.0, 1e-9,
     "yield equal to the coupon prices at par"),
    ("stueckzins", dict(kupon=6, laufzeit=2.25), 4.5, 0.0,
     "three quarters of a year accrued of a 6 coupon"),
    ("stueckzins", dict(laufzeit=3, kupon=6), 0.0, 0.0,
     "keywords in any order; whole years accrue nothing"),
    ("duration", dict(kupon=0, rendite=5, laufzeit=7, rueckzahlung=100), 7.0, 1e-12,
     "a zero-coupon bond's duration is its life"),
    ("mod_duration", dict(kupon=6, rendite=6, laufzeit=0.75, rueckzahlung=100), 0.75 / 1.06,
     1e-15, "a life under a year, divided by 1 + rendite/100"),
]


@pytest.mark.parametrize("function, kwargs, expected, tolerance, why", CASES,
                         ids=[c[-1] for c in CASES])
def test_known_answers(function, kwargs, expected, tolerance, why):
    assert getattr(talpiren, function)(**kwargs) == pytest.approx(expected, abs=tolerance)


def test_positional_and_keyword_calls_answer_as_the_export_bit_for_bit():
    args = (98.5, 7.0, 3.25, 100.0, 30.0)
    expected = direct("AIBD_VOR_STEUERN", *args)
    assert talpiren.aibd_vor_steuern(*args) == expected
    assert talpiren.aibd_vor_steuern(98.5, 7, steuersatz=30, laufzeit=3.25,
                                     rueckzahlung=100) == expected
    assert talpiren.aibd_vor_steuern(kurs=98.5, kupon=7, laufzeit=3.25, rueckzahlung=100,
                                     steuersatz=30) == expected


def test_price_yield_price_round_trip_under_both_conventions():
    for convention in ("aibd", "moos"):
        price = getattr(talpiren, convention + "_kurs")(rendite=6.5, kupon=5, laufzeit=4.4,
                                                        rueckzahlung=100)
        found = getattr(talpiren, convention + "_rendite")(kurs=price, kupon=5, laufzeit=4.4,
                                                           rueckzahlung=100)
        assert found == pytest.approx(6.5, abs=1e-4), convention


def test_nan_comes_back_as_nan():
    assert math.isnan(talpiren.aibd_kurs(rendite=-150, kupon=6, laufzeit=5, rueckzahlung=100))


@pytest.mark.parametrize("call, message", [
    (lambda: talpiren.stueckzins(6), "missing argument"),
    (lambda: talpiren.stueckzins(6, 2.25, 1), "takes 2 arguments"),
    (lambda: talpiren.stueckzins(kupon=6, zeit=2.25), "unexpected keyword argument 'zeit'"),
    (lambda: talpiren.stueckzins(6, kupon=6), "multiple values for argument 'kupon'"),
    (lambda: talpiren.stueckzins("6", 2.25), "kupon must be a real number"),
])
def test_wrong_calls_raise_type_errors(call, message):
    with pytest.raises(TypeError, match=message):
        call()


def test_numbers_of_other_types_are_taken_as_floats():
    numpy = pytest.importorskip("numpy")
    from fractions import Fraction
    assert talpiren.stueckzins(numpy.int64(6), Fraction(9, 4)) == 4.5


def test_threads_calling_single_functions_each_get_their_own_answer():
    # The exports share one result cell; the package serializes them, so that each thread
    # reads its own answer.
    inputs = [(5.0 + k / 10, 6.0, 5.5, 100.0) for k in range(40)]
    expected = [direct("AIBD_KURS", *x) for x in inputs]
    failures = []

    def work():
        for _ in range(50):
            for x, e in zip(inputs, expected):
                if talpiren.aibd_kurs(*x) != e:
                    failures.append(x)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


OPTION = dict(spot=100, strike=100, expiry=90, rate=5, volatility=20, dividend=0,
              dividend_time=0)


def test_option_values_put_call_parity_and_units():
    call = talpiren.callvalue(**OPTION)
    put = talpiren.putvalue(**OPTION)
    # About 4.56 and 3.37 for this at-the-money quarter-year option.
    assert call == pytest.approx(4.56, abs=0.01)
    assert put == pytest.approx(3.37, abs=0.01)
    pv_strike = 100 * 1.05 ** (-90 / 365)
    assert put == pytest.approx(call - 100 + pv_strike, abs=1e-9)
    in_years = dict(OPTION, expiry=90 / 365, rate=0.05, volatility=0.2)
    assert talpiren.callvalue(**in_years) == pytest.approx(call, abs=1e-12)


def test_option_sensitivities_hang_together():
    assert talpiren.putdelta(**OPTION) == pytest.approx(talpiren.calldelta(**OPTION) - 1,
                                                        abs=1e-15)
    assert talpiren.gamma(**OPTION) > 0
    assert talpiren.vega(**OPTION) > 0
    assert talpiren.calltheta(**OPTION) < 0


def test_implied_volatility_finds_the_volatility_of_the_price():
    price = talpiren.callvalue(**OPTION)
    implied = dict(OPTION)
    del implied["volatility"]
    assert talpiren.implvolacall(option_price=price, **implied) == pytest.approx(20, abs=0.01)
    price = talpiren.putvalue(**OPTION)
    assert talpiren.implvolaput(option_price=price, **implied) == pytest.approx(20, abs=0.01)


def test_rejected_option_inputs_answer_zero():
    assert talpiren.callvalue(**dict(OPTION, rate=0)) == 0.0
    assert talpiren.implvolacall(100, 100, 90, 5, 0, 0, 0) == 0.0
