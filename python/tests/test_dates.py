"""laufzeit: dates in, the laufzeit in years out, from every kind of date Python has."""

import calendar
import datetime
import math
import random

import pytest

import talpiren

SETTLED = datetime.date(2026, 12, 17)
MATURES = datetime.date(2031, 7, 4)
# 199 of the 365 days from 2026-07-04 to the next coupon on 2027-07-04, then four years.
LIFE = 4 + 199 / 365
assert LIFE == 4.545205479452055


def reference_life(settlement, maturity):
    """The rule written out with Python's calendar: coupons on the anniversaries of
    maturity (on the month's last day for a maturity on the last day of its month), the
    next one the first after settlement."""
    if settlement == maturity:
        return 0.0
    end_of_month = maturity.day == calendar.monthrange(maturity.year, maturity.month)[1]

    def coupon(year):
        last = calendar.monthrange(year, maturity.month)[1]
        return datetime.date(year, maturity.month,
                             last if end_of_month else min(maturity.day, last))

    year = settlement.year if coupon(settlement.year) > settlement else settlement.year + 1
    following, previous = coupon(year), coupon(year - 1)
    return (maturity.year - year) + (following - settlement).days / (following - previous).days


def test_every_kind_of_date_gives_the_same_laufzeit():
    numpy = pytest.importorskip("numpy")
    pandas = pytest.importorskip("pandas")
    kinds = [
        (SETTLED, MATURES),
        (datetime.datetime(2026, 12, 17, 16, 30), datetime.datetime(2031, 7, 4)),
        (numpy.datetime64("2026-12-17"), numpy.datetime64("2031-07-04T09:00")),
        (pandas.Timestamp("2026-12-17 23:59"), pandas.Timestamp("2031-07-04")),
        (pandas.Timestamp("2026-12-17 08:00", tz="Europe/Berlin"), MATURES),
        (46373, 48033.5),   # plain numbers are serials: days since 1899-12-30
    ]
    for settlement, maturity in kinds:
        assert talpiren.laufzeit(settlement, maturity) == LIFE, (settlement, maturity)


def test_the_route_from_dates_to_a_price():
    # The clean price of a 4.25 % bond at a yield of 3.1 %, settled 2026-12-17.
    price = talpiren.aibd_kurs(3.1, 4.25, talpiren.laufzeit(SETTLED, MATURES), 100)
    assert round(price, 4) == 104.7903
    assert price == talpiren.aibd_kurs(3.1, 4.25, LIFE, 100)


def test_arrays_series_and_missing_dates():
    numpy = pytest.importorskip("numpy")
    pandas = pytest.importorskip("pandas")
    settled = pandas.Series(pandas.to_datetime(["2026-12-17", "2028-02-29", None]),
                            index=["x", "y", "z"])
    got = talpiren.laufzeit_array(settled, MATURES)
    assert isinstance(got, pandas.Series) and list(got.index) == ["x", "y", "z"]
    assert got["x"] == LIFE
    assert got["y"] == reference_life(datetime.date(2028, 2, 29), MATURES)
    assert math.isnan(got["z"]), "a missing date (NaT) answers NaN"
    array = talpiren.laufzeit_array(numpy.array(["2026-12-17", "2030-07-04"],
                                                dtype="datetime64[D]"), MATURES)
    assert list(array) == [LIFE, 1.0]
    assert talpiren.laufzeit_array([SETTLED, datetime.date(2031, 7, 4)], MATURES) == [LIFE, 0.0]


def test_the_rule_against_pythons_calendar_on_seeded_pairs():
    rng = random.Random(19)
    first, last = datetime.date(1900, 3, 1).toordinal(), datetime.date(9999, 12, 31).toordinal()
    settlements, maturities = [], []
    for i in range(3000):
        s = rng.randint(first, last - 1)
        if i % 3 == 0:   # maturity at a February's end
            year = rng.randint(datetime.date.fromordinal(s).year + 1, 9999)
            m = datetime.date(year, 2, calendar.monthrange(year, 2)[1] - rng.randint(0, 1))
        else:
            m = datetime.date.fromordinal(rng.randint(s + 1, min(last, s + 30 * 366)))
        if m.toordinal() <= s:
            continue
        settlements.append(datetime.date.fromordinal(s))
        maturities.append(m)
    got = talpiren.laufzeit_array(settlements, maturities)
    for s, m, life in zip(settlements, maturities, got):
        assert life == reference_life(s, m), (s, m, life)


def test_dates_out_of_order_or_range_answer_nan_and_other_parameters_refuse_dates():
    for settlement, maturity in [(MATURES, SETTLED), (datetime.date(1900, 2, 28), MATURES),
                                 (SETTLED, float("nan"))]:
        assert math.isnan(talpiren.laufzeit(settlement, maturity)), (settlement, maturity)
    assert talpiren.laufzeit(MATURES, MATURES) == 0.0
    with pytest.raises(TypeError, match="laufzeit must be a real number, not date"):
        talpiren.aibd_kurs(3.1, 4.25, MATURES, 100)
    with pytest.raises(TypeError, match="settlement must be a real number, not str"):
        talpiren.laufzeit("2026-12-17", MATURES)
