"""The strict check: notes on doubtful magnitudes as StrictWarning, on request only, and
never a changed answer."""

import warnings

import pytest

import talpiren


def notes_of(call):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        answer = call()
    return answer, [w.message for w in seen if issubclass(w.category, talpiren.StrictWarning)]


# (call, arguments, parameters noted): the traps of the units.
TRAPS = [
    ("aibd_kurs", (0.031, 4.25, 4.545205479452055, 100), ["rendite"]),
    ("aibd_kurs", (3.1, 4.25, 1660, 100), ["laufzeit"]),
    ("callvalue", (100, 105, 90, 1, 25, 0, 0), ["rate"]),
    ("callvalue", (100, 105, 1.5, 5, 25, 0, 0), ["expiry"]),
    ("callvalue", (100, 105, 90, 5, 25, 1, 1.5), ["dividend_time"]),
    ("putvalue", (100, 105, 90, 5, 0, 0, 0), ["volatility"]),
    ("implvolacall", (-1, 105, 90, 5, 4.5, 0, 0), ["spot"]),
    ("callvalue", (100, 105, 90, 5, float("nan"), 0, 0), ["volatility"]),
    ("duration", (6, 0.5, 5, 100), ["rendite"]),
]
SOUND = [
    ("aibd_kurs", (3.1, 4.25, 4.545205479452055, 100)),
    ("callvalue", (100, 105, 90, 5, 25, 0, 0)),
    ("callvalue", (100, 105, 0.5, 5, 0.25, 1, 0.25)),  # years below 1, fractions of volatility
    ("aibd_kurs", (-0.5, 4.25, 100, 100)),
]


@pytest.mark.parametrize("name, args, noted", TRAPS)
def test_each_trap_is_noted_only_when_asked_and_the_answer_stays(name, args, noted):
    function = getattr(talpiren, name)
    plain, silent = notes_of(lambda: function(*args))
    assert silent == [], (name, args)
    checked, seen = notes_of(lambda: function(*args, strict=True))
    assert repr(checked) == repr(plain), (name, args)
    assert [n.parameter for n in seen] == noted, (name, args, [str(n) for n in seen])
    with talpiren.strict():
        _, scoped = notes_of(lambda: function(*args))
    assert [n.parameter for n in scoped] == noted, (name, args)
    _, after = notes_of(lambda: function(*args))
    assert after == [], "the block's setting ends with it"


@pytest.mark.parametrize("name, args", SOUND)
def test_sound_magnitudes_get_no_note(name, args):
    _, seen = notes_of(lambda: getattr(talpiren, name)(*args, strict=True))
    assert seen == [], (name, args, [str(n) for n in seen])


def test_the_module_setting_and_the_keyword():
    previous = talpiren.strict()
    try:
        assert not previous
        _, seen = notes_of(lambda: talpiren.aibd_kurs(0.031, 4.25, 4.5, 100))
        assert len(seen) == 1 and "rendite 0.031 is between 0 and 1" in str(seen[0])
        _, off = notes_of(lambda: talpiren.aibd_kurs(0.031, 4.25, 4.5, 100, strict=False))
        assert off == [], "the keyword overrides the module's setting"
    finally:
        talpiren.strict(False)


def test_an_array_call_gives_one_note_per_rule_with_its_rows():
    rendite = [3.1, 0.031, 0.05, 4.0]
    plain = talpiren.aibd_kurs_array(rendite, 4.25, 4.5, 100)
    checked, seen = notes_of(lambda: talpiren.aibd_kurs_array(rendite, 4.25, 4.5, 100,
                                                              strict=True))
    assert checked == plain
    assert [(n.parameter, n.rows) for n in seen] == [("rendite", 2)]
    assert "in 2 rows, the first 0.031" in str(seen[0])
    numpy = pytest.importorskip("numpy")
    _, seen = notes_of(lambda: talpiren.callvalue_array(
        100, 105, numpy.array([90.0, 1.5]), numpy.array([5.0, 0.0]), 25, strict=True))
    assert sorted((n.parameter, n.rows) for n in seen) == [("expiry", 1), ("rate", 1)]
