"""The library's warnings arrive as TalpirenWarning through the warnings module, with
the German text, and nothing waits for a user."""

import ctypes
import gc
import threading
import tracemalloc
import warnings

import pytest

import talpiren

RENDITE_NULL = "Rendite ist kleiner oder gleich 0 !!!\nBerechnung kann nicht erfolgen !"
STEUERSATZ = "Steuersatz liegt nicht im Bereich 0-100% !!!\nBitte überprüfen Sie die Eingabewerte"
KURS_NULL = "Kurs ist gleich 0 !!!\nBerechnung kann nicht erfolgen !"


def caught(call):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        value = call()
    return value, seen


def test_a_warning_carries_the_german_text_and_the_caption():
    value, seen = caught(lambda: talpiren.duration(kupon=6, rendite=0, laufzeit=5,
                                                   rueckzahlung=100))
    assert value == 0.0
    assert len(seen) == 1
    w = seen[0]
    assert w.category is talpiren.TalpirenWarning
    assert str(w.message) == RENDITE_NULL
    assert w.message.text == RENDITE_NULL
    assert w.message.caption == "Achtung"
    assert w.filename == __file__, "the warning points at the caller's line"


def test_warnings_come_in_order_and_the_call_goes_on():
    value, seen = caught(lambda: talpiren.moos_vor_steuern(0, 7, 3.25, 100, 120))
    assert value == 0.0
    assert [str(w.message) for w in seen] == [STEUERSATZ, KURS_NULL]
    value, seen = caught(lambda: talpiren.aibd_vor_steuern(98.5, 7, 3.25, 100, 150))
    assert [str(w.message) for w in seen] == [STEUERSATZ]
    assert value > 0, "a tax rate out of range is only warned about"


def test_no_warning_without_cause():
    _, seen = caught(lambda: talpiren.aibd_vor_steuern(98.5, 7, 3.25, 100, 30))
    assert seen == []


def test_an_array_call_warns_once_per_text_naming_its_rows():
    _, seen = caught(lambda: talpiren.aibd_vor_steuern_array(
        kurs=[98.5, 0, 98.5, 0], kupon=7, laufzeit=3.25, rueckzahlung=100,
        steuersatz=[30, 120, -1, 50]))
    got = [(w.message.text, w.message.rows, w.message.first_rows) for w in seen]
    assert got == [(STEUERSATZ, 2, (1, 2)), (KURS_NULL, 2, (1, 3))]
    assert str(seen[0].message) == STEUERSATZ + "\n(in 2 rows: 1, 2)"
    assert all(w.filename == __file__ for w in seen)


def test_rows_are_named_wherever_they_lie_and_in_every_shape():
    numpy = pytest.importorskip("numpy")
    n = 12305
    # Sparse warning rows, the last one the table's last row, and a two-dimensional answer.
    rendite = numpy.full(n, 6.0)
    late = [8197, n - 1]
    rendite[late] = 0
    _, seen = caught(lambda: talpiren.duration_array(6, rendite, 5, 100))
    assert [(w.message.rows, w.message.first_rows) for w in seen] == [(2, tuple(late))]
    grid = numpy.array([[6.0, 0.0, 6.0], [0.0, 6.0, 0.0]])
    _, seen = caught(lambda: talpiren.duration_array(6, grid, 5, 100))
    assert [(w.message.rows, w.message.first_rows) for w in seen] == [
        (3, ((0, 1), (1, 0), (1, 2)))]
    _, seen = caught(lambda: talpiren.batch("DURATION", [[6, 6, 5, 100], [6, -1, 5, 100]]))
    assert [(w.message.rows, w.message.first_rows) for w in seen] == [(1, (1,))]


def test_array_calls_on_several_threads_each_count_their_own_warnings():
    numpy = pytest.importorskip("numpy")
    counts = [1, 700, 5000, 12345]

    def work(k):
        rendite = numpy.full(20000, 6.0)
        rendite[:counts[k]] = 0
        talpiren.duration_array(6, rendite, 5, 100)

    def run_all():
        # warnings.catch_warnings is process-wide, so one records for all threads.
        threads = [threading.Thread(target=work, args=(k,)) for k in range(len(counts))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    _, seen = caught(run_all)
    got = sorted((w.message.rows, w.message.first_rows) for w in seen)
    assert got == [(n, tuple(range(min(n, 5)))) for n in counts], (counts, got)


def test_a_million_warning_rows_give_one_warning_in_bounded_memory():
    numpy = pytest.importorskip("numpy")
    rows = 10 ** 6
    rendite = numpy.zeros(rows)
    tracemalloc.start()
    try:
        _, before = tracemalloc.get_traced_memory()
        tracemalloc.reset_peak()
        _, seen = caught(lambda: talpiren.duration_array(6, rendite, 5, 100))
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert [(w.message.text, w.message.rows, w.message.first_rows) for w in seen] == [
        (RENDITE_NULL, rows, (0, 1, 2, 3, 4))], [str(w.message) for w in seen]
    # The table of rows (4 doubles each) and the answers, and 1 MB for the rest; one
    # record per warning would take tens of megabytes.
    table = rows * 5 * 8
    assert peak - before < table + 2 ** 20, (rows, peak - before)


def test_warnings_can_be_made_errors():
    with warnings.catch_warnings():
        warnings.simplefilter("error", talpiren.TalpirenWarning)
        with pytest.raises(talpiren.TalpirenWarning, match="Rendite ist kleiner"):
            talpiren.mod_duration(6, -1, 5, 100)
    # Nothing is left over for the next call.
    _, seen = caught(lambda: talpiren.stueckzins(6, 2.25))
    assert seen == []


def test_the_handler_outlives_garbage_collection():
    talpiren.library()
    gc.collect()
    _, seen = caught(lambda: talpiren.duration(6, 0, 5, 100))
    assert [str(w.message) for w in seen] == [RENDITE_NULL]


def test_a_direct_call_of_an_export_warns_at_once():
    lib = talpiren.library()
    _, seen = caught(lambda: lib.DURATION(6.0, 0.0, 5.0, 100.0))
    assert [str(w.message) for w in seen] == [RENDITE_NULL]


def test_a_callers_own_thread_handler_is_back_after_a_call():
    from talpiren import _binding
    lib = talpiren.library()
    mine = []
    handler = _binding.ThreadWarningHandler(
        lambda text, caption, row, user: mine.append((_binding.context_of(user), row)))
    with _binding.ThreadHandler(lib, handler, "context"):
        _, seen = caught(lambda: talpiren.duration_array(6, [6, 0], 5, 100))
        assert [(w.message.rows, w.message.first_rows) for w in seen] == [(1, (1,))]
        assert mine == [], "the package's call took its own warnings"
        rows = (ctypes.c_double * 8)(6, 6, 5, 100, 6, 0, 5, 100)
        results = (ctypes.c_double * 2)()
        assert lib.BATCH_CALL(b"DURATION", 2, 4, ctypes.addressof(rows),
                              ctypes.addressof(results)) == 0
        lib.DURATION(6.0, 0.0, 5.0, 100.0)
    assert mine == [("context", 1), ("context", _binding.NO_ROW)]
