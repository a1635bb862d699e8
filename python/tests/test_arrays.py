"""The array variants and batch(): one crossing of the library per call, through its
batch export, with the single functions' answers."""

import threading

import pytest

import talpiren

numpy = pytest.importorskip("numpy")


def test_numpy_arrays_broadcast_and_answer_as_the_single_function():
    rendite = numpy.array([[3.0], [6.0], [9.0]])
    laufzeit = numpy.array([0.5, 2.25, 5.0, 10.75])
    got = talpiren.aibd_kurs_array(rendite=rendite, kupon=6, laufzeit=laufzeit,
                                   rueckzahlung=100)
    assert isinstance(got, numpy.ndarray)
    assert got.shape == (3, 4)
    for i in range(3):
        for j in range(4):
            assert got[i, j] == talpiren.aibd_kurs(float(rendite[i, 0]), 6,
                                                   float(laufzeit[j]), 100)


def test_sequences_answer_lists_and_scalars_stand_for_every_row():
    kurs = [95.0, 100.0, 105.0]
    got = talpiren.moos_rendite_array(kurs=kurs, kupon=6, laufzeit=(4.5, 4.5, 4.5),
                                      rueckzahlung=100)
    assert got == [talpiren.moos_rendite(k, 6, 4.5, 100) for k in kurs]
    assert all(type(x) is float for x in got)


def test_all_scalars_make_one_row():
    assert talpiren.stueckzins_array(6, 2.25) == [4.5]


def test_the_list_path_answers_as_the_numpy_path(monkeypatch):
    kurs = numpy.linspace(80, 120, 17)
    with_numpy = talpiren.aibd_vor_steuern_array(kurs, 7, 3.25, 100, 30)
    monkeypatch.setattr(talpiren, "_np", None)
    without_numpy = talpiren.aibd_vor_steuern_array(list(kurs), 7, 3.25, 100, 30)
    assert isinstance(without_numpy, list)
    assert without_numpy == list(with_numpy)


def test_empty_input_answers_empty():
    assert talpiren.stueckzins_array([], []) == []
    assert talpiren.stueckzins_array(numpy.array([]), 2.25).shape == (0,)


def test_sequences_of_different_lengths_are_refused():
    with pytest.raises(ValueError, match="laufzeit has 2 values"):
        talpiren.stueckzins_array([6, 6, 6], [2.25, 3])
    with pytest.raises(ValueError):
        talpiren.stueckzins_array(numpy.ones(3), numpy.ones(2))


def test_batch_evaluates_a_table_of_rows():
    rows = [[6, 2.25], [6, 3], [4, 0.5]]
    assert talpiren.batch("STUECKZINS", rows) == [4.5, 0.0, 2.0]
    got = talpiren.batch("STUECKZINS", numpy.array(rows, dtype=float))
    assert isinstance(got, numpy.ndarray) and list(got) == [4.5, 0.0, 2.0]


BAD_BATCH_CALLS = [
    # (name, rows, error, message)
    ("STUECKZINSEN", [[6, 2.25]], ValueError, "unknown function name 'STUECKZINSEN'"),
    ("stueckzins", [[6, 2.25]], ValueError, "unknown function name"),
    ("NOPE", [], ValueError, "unknown function name 'NOPE'"),
    ("NOPE", numpy.empty((0, 2)), ValueError, "unknown function name 'NOPE'"),
    ("", [], ValueError, "unknown function name ''"),
    ("AIBD_KURS\0junk", [[6, 7, 3.25, 100]], ValueError, "NUL"),
    ("STUECKZINS\0", [], ValueError, "NUL"),
    (None, [[6, 2.25]], TypeError, "name must be a str, not NoneType"),
    (b"STUECKZINS", [[6, 2.25]], TypeError, "name must be a str, not bytes"),
    (42, [], TypeError, "name must be a str, not int"),
    ("STUECKZINS", [[6, 2.25, 1]], ValueError, "takes 2 arguments per row, row 0 has 3"),
    ("STUECKZINS", [[6, 2.25], [6]], ValueError, "row 1 has 1"),
    ("AIBD_KURS", numpy.ones((2, 3)), ValueError, "takes 4 arguments per row, rows have 3"),
    ("STUECKZINS", numpy.ones(2), ValueError, "rows must be 2-D"),
    ("STUECKZINS", [[6, "2.25"]], TypeError, "row 0 must be a real number, not str"),
    ("STUECKZINS", [[6, None]], TypeError, "row 0 must be a real number, not NoneType"),
    ("STUECKZINS", [6, 2.25], TypeError, "row 0 must be a sequence"),
    ("STUECKZINS", "6,2.25", TypeError, "rows must be a table of numbers"),
    ("STUECKZINS", None, TypeError, "rows must be a table of numbers"),
    ("STUECKZINS", numpy.array([[6, 2.25j]]), TypeError, "rows must be a real number, not an array of complex128"),
    ("STUECKZINS", numpy.array([["6", "2.25"]]), TypeError, "rows must be a real number, not an array of <U4"),
]


@pytest.mark.parametrize("name, rows, error, message", BAD_BATCH_CALLS)
def test_bad_batch_calls_raise_whatever_the_rows(name, rows, error, message):
    with pytest.raises(error) as raised:
        talpiren.batch(name, rows)
    assert message in str(raised.value), (name, rows, str(raised.value))


def test_batches_run_from_several_threads_at_once():
    rng = numpy.random.default_rng(5)
    kurs = rng.uniform(50, 150, 20000)
    laufzeit = rng.uniform(0.5, 30, 20000)
    expected = talpiren.aibd_rendite_array(kurs, 6, laufzeit, 100)
    results = [None] * 4

    def work(k):
        results[k] = talpiren.aibd_rendite_array(kurs, 6, laufzeit, 100)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for got in results:
        numpy.testing.assert_array_equal(got, expected)


def test_option_arrays_answer_as_the_single_functions():
    strike = numpy.linspace(80, 120, 9)
    values = talpiren.callvalue_array(spot=100, strike=strike, expiry=90, rate=5,
                                      volatility=20, dividend=2, dividend_time=30)
    implied = talpiren.implvolacall_array(spot=100, strike=strike, expiry=90, rate=5,
                                          option_price=values, dividend=2, dividend_time=30)
    for k, s in enumerate(strike):
        assert values[k] == talpiren.callvalue(100, float(s), 90, 5, 20, 2, 30)
        assert implied[k] == talpiren.implvolacall(100, float(s), 90, 5, float(values[k]), 2, 30)
    numpy.testing.assert_allclose(implied, 20, atol=0.05)


def test_a_nested_sequence_is_refused_on_every_path():
    # One rule: a plain sequence is one column, whether or not another argument is a
    # numpy array; a table of rows is a numpy array.
    for kupon in (7, numpy.array(7.0), numpy.array([7.0, 7.0])):
        with pytest.raises(TypeError, match="rendite must be a real number or one column "
                                            "of them, not a nested sequence"):
            talpiren.aibd_kurs_array([[6, 7], [8, 9]], kupon, 3.25, 100)
    grid = talpiren.aibd_kurs_array(numpy.array([[6, 7], [8, 9]]), 7, 3.25, 100)
    assert grid.shape == (2, 2) and grid[1, 0] == talpiren.aibd_kurs(8, 7, 3.25, 100)


def test_pandas_nullable_columns_answer_nan_on_their_missing_rows():
    pandas = pytest.importorskip("pandas")
    kurs = pandas.Series([98.5, None, 101.0], dtype="Float64")
    kupon = pandas.Series([7, 6, pandas.NA], dtype="Int64")
    got = talpiren.aibd_rendite_array(kurs, kupon, 3.25, 100)
    assert isinstance(got, pandas.Series)
    assert got[0] == talpiren.aibd_rendite(98.5, 7, 3.25, 100)
    assert got[1] != got[1] and got[2] != got[2], got
    whole = talpiren.aibd_rendite_array(pandas.Series([98.5, 101.0], dtype="Float64"),
                                        pandas.Series([7, 6], dtype="Int64"), 3.25, 100)
    assert list(whole) == [talpiren.aibd_rendite(98.5, 7, 3.25, 100),
                           talpiren.aibd_rendite(101.0, 6, 3.25, 100)]
    with pytest.raises(TypeError, match="kurs must be a real number, not an array of boolean"):
        talpiren.aibd_rendite_array(pandas.Series([True], dtype="boolean"), 7, 3.25, 100)


def test_series_answer_a_series_on_their_index_and_differing_indexes_are_refused():
    pandas = pytest.importorskip("pandas")
    kurs = pandas.Series([98.5, 101.0, 95.0], index=["b", "a", "c"])
    got = talpiren.aibd_rendite_array(kurs, 7, 3.25, 100)
    assert isinstance(got, pandas.Series) and list(got.index) == ["b", "a", "c"]
    assert got["a"] == talpiren.aibd_rendite(101.0, 7, 3.25, 100)
    kupon = pandas.Series([7.0, 6.0, 5.0], index=["a", "b", "c"])
    with pytest.raises(ValueError, match="kupon and kurs are pandas Series with different "
                                         "indexes; align them first"):
        talpiren.aibd_rendite_array(kurs, kupon, 3.25, 100)
    aligned_kurs, aligned_kupon = kurs.align(kupon)
    paired = talpiren.aibd_rendite_array(aligned_kurs, aligned_kupon, 3.25, 100)
    assert paired["b"] == talpiren.aibd_rendite(98.5, 6.0, 3.25, 100)
