"""The library's warnings arrive as TalpirenWarning through the warnings module, with
the German text, and nothing waits for a user."""

import gc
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


def test_the_rows_of_an_array_call_warn_in_order():
    _, seen = caught(lambda: talpiren.aibd_vor_steuern_array(
        kurs=[98.5, 0, 98.5], kupon=7, laufzeit=3.25, rueckzahlung=100,
        steuersatz=[30, 120, -1]))
    assert [str(w.message) for w in seen] == [STEUERSATZ, KURS_NULL, STEUERSATZ]
    assert all(w.filename == __file__ for w in seen)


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
