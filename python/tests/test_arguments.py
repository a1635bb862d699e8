"""What counts as an argument: real numbers only, the same on the single, the list and
the numpy path; masked rows answer NaN; an option without a dividend needs none."""

import math
import warnings
from decimal import Decimal
from fractions import Fraction

import pytest

import talpiren

numpy = pytest.importorskip("numpy")

# Values no path may take as a coupon, each with a reason.
NOT_REAL = [
    (None, "nothing given"),
    ("7", "a string is not a number"),
    (b"7", "bytes are not a number"),
    (True, "a bool is no coupon"),
    (numpy.bool_(True), "nor is numpy's bool"),
    (6 + 0j, "complex, even with no imaginary part"),
    (numpy.complex128(6 + 1j), "numpy's complex would lose its imaginary part"),
    (numpy.datetime64("2020-01-01"), "a date is no coupon"),
    (numpy.timedelta64(5, "D"), "a duration neither"),
    (Decimal("6"), "Decimal is not a binary real; convert it on purpose"),
    (object(), "an arbitrary object"),
]

# Arrays the numpy path must refuse, whatever their values look like.
NOT_REAL_ARRAYS = [
    (numpy.array([6 + 0j]), "complex dtype"),
    (numpy.array(["6"]), "unicode strings"),
    (numpy.array([b"6"]), "byte strings"),
    (numpy.array([True]), "bool dtype"),
    (numpy.array(["2020-01-01"], dtype="datetime64[D]"), "dates"),
    (numpy.array([5], dtype="timedelta64[D]"), "durations"),
    (numpy.array([6.0], dtype=object), "objects, even holding floats"),
    (numpy.zeros(1, dtype=[("a", "f8")]), "a structured record"),
]

# Real numbers every path takes, all meaning a coupon of 6.
REAL = [6, 6.0, Fraction(6), numpy.int64(6), numpy.uint8(6), numpy.float32(6),
        numpy.float16(6), numpy.array(6.0), numpy.array(6, dtype=numpy.int32)]


@pytest.mark.parametrize("value, why", NOT_REAL, ids=[w for _, w in NOT_REAL])
def test_every_path_refuses_what_is_not_a_real_number_naming_the_parameter(value, why):
    calls = {
        "single": lambda: talpiren.stueckzins(kupon=value, laufzeit=2.25),
        "list": lambda: talpiren.stueckzins_array(kupon=[6, value], laufzeit=2.25),
        "scalar beside a list": lambda: talpiren.stueckzins_array(kupon=value,
                                                                  laufzeit=[2.25]),
        "scalar beside an array": lambda: talpiren.stueckzins_array(
            kupon=value, laufzeit=numpy.array([2.25])),
        "list beside an array": lambda: talpiren.stueckzins_array(
            kupon=[6, value], laufzeit=numpy.array([2.25, 2.25])),
        "batch": lambda: talpiren.batch("STUECKZINS", [[value, 2.25]]),
    }
    for path, call in calls.items():
        with pytest.raises(TypeError) as raised:
            call()
        expected = "row 0" if path == "batch" else "kupon"
        assert f"{expected} must be a real number" in str(raised.value), (path, value, why)


@pytest.mark.parametrize("array, why", NOT_REAL_ARRAYS, ids=[w for _, w in NOT_REAL_ARRAYS])
def test_arrays_must_have_a_numeric_dtype(array, why):
    with pytest.raises(TypeError, match="laufzeit must be a real number") as raised:
        talpiren.stueckzins_array(kupon=6, laufzeit=array)
    assert str(array.dtype) in str(raised.value), (array, why)
    with pytest.raises(TypeError, match="rows must be a real number"):
        talpiren.batch("STUECKZINS", array.reshape(1, 1).repeat(2, axis=1))


@pytest.mark.parametrize("value", REAL, ids=[f"{type(v).__name__}:{v!r}" for v in REAL])
def test_every_path_takes_real_numbers_alike(value):
    expected = talpiren.stueckzins(6.0, 2.25)
    assert talpiren.stueckzins(value, 2.25) == expected, value
    assert talpiren.stueckzins_array([value], 2.25) == [expected], value
    assert list(talpiren.stueckzins_array(value, numpy.array([2.25]))) == [expected], value
    assert talpiren.batch("STUECKZINS", [[value, 2.25]]) == [expected], value


def test_not_a_number_and_infinity_are_numbers_the_library_answers():
    for value in (math.nan, math.inf, -math.inf):
        single = talpiren.aibd_kurs(value, 6, 3.5, 100)
        array = talpiren.aibd_kurs_array(numpy.array([value]), 6, 3.5, 100)[0]
        assert single == array or (math.isnan(single) and math.isnan(array)), value


def test_an_integer_too_large_for_a_double_names_the_parameter():
    for call in (lambda: talpiren.stueckzins(10 ** 400, 2.25),
                 lambda: talpiren.stueckzins_array([10 ** 400], 2.25)):
        with pytest.raises(OverflowError, match="kupon is too large"):
            call()


def test_masked_rows_answer_nan_are_masked_and_raise_no_warning():
    rendite = numpy.ma.array([0.0, 6.0, 0.0, -1.0], mask=[True, False, False, True])
    laufzeit = numpy.ma.array([5.0, 5.0, 5.0, 5.0], mask=[False, True, False, False])
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        got = talpiren.duration_array(kupon=6, rendite=rendite, laufzeit=laufzeit,
                                      rueckzahlung=100)
    assert isinstance(got, numpy.ma.MaskedArray)
    assert list(numpy.ma.getmaskarray(got)) == [True, True, False, True]
    assert numpy.isnan(got.data[[0, 1, 3]]).all(), got.data
    assert got.data[2] == 0.0, "row 2 (yield 0) is evaluated and warns"
    assert [(w.message.rows, w.message.first_rows) for w in seen] == [(1, (2,))]
    assert math.isnan(talpiren.duration(6, numpy.ma.masked, 5, 100))


def test_masked_scalars_numpy_scalars_and_one_element_arrays_keep_their_kind():
    # A masked value in a plain list, beside a numpy array: its row is masked, not read
    # as a price of 0 (which would warn "Kurs ist gleich 0" and answer 0).
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        got = talpiren.aibd_vor_steuern_array([98.5, numpy.ma.masked], 7, 3.25, 100,
                                              numpy.array([30.0, 30.0]))
    assert isinstance(got, numpy.ma.MaskedArray)
    assert list(numpy.ma.getmaskarray(got)) == [False, True]
    assert got[0] == talpiren.aibd_vor_steuern(98.5, 7, 3.25, 100, 30)
    assert [str(w.message) for w in seen] == []
    # A numpy scalar stands for every row as any number does: no array among the
    # arguments, so the answer is a list.
    got = talpiren.stueckzins_array(numpy.float64(6), 2.25)
    assert type(got) is list and got == [4.5]
    # A one-element array is not a number: the single function refuses it.
    with pytest.raises(TypeError, match="kupon must be a real number"):
        talpiren.stueckzins(numpy.array([6.0]), 2.25)


def test_a_masked_array_with_nothing_masked_answers_a_plain_array():
    got = talpiren.stueckzins_array(numpy.ma.array([6.0, 4.0]), 2.25)
    assert type(got) is numpy.ndarray and list(got) == [4.5, 3.0]


def test_dividend_and_its_date_default_to_none():
    for name in ("callvalue", "putvalue", "calldelta", "putdelta", "gamma", "vega",
                 "calltheta", "puttheta", "implvolacall", "implvolaput"):
        scalar = getattr(talpiren, name)
        array = getattr(talpiren, name + "_array")
        args = (100, 95, 90, 5, 20 if "implvola" not in name else 7.5)
        assert scalar(*args) == scalar(*args, 0, 0), name
        assert scalar(*args, dividend=2) == scalar(*args, 2, 0), name
        assert list(array(*args)) == [scalar(*args, 0, 0)], name
        for function in (scalar, array):
            parameters = talpiren._inspect.signature(function).parameters
            assert parameters["dividend"].default == 0, name
            assert parameters["dividend_time"].default == 0, name
    with pytest.raises(TypeError, match="missing argument"):
        talpiren.aibd_kurs(6, 6, 3.5)
