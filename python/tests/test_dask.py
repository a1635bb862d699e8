"""The array functions on a real Dask cluster: two worker processes evaluate a million
rows of a bond and an option function as blocks of a dask array, and the columns of
dask dataframe partitions, bit for bit as the same rows evaluated here. Warnings stay on
the worker unless the workers make them errors."""

import logging
import os
import subprocess
import sys
import warnings

import pytest

import talpiren
from conftest import PACKAGE_ROOT

numpy = pytest.importorskip("numpy")
distributed = pytest.importorskip("distributed")
da = pytest.importorskip("dask.array")

pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning:tornado")

ROWS = 10 ** 6
CHUNK = ROWS // 8


@pytest.fixture(scope="module")
def client():
    # The workers are fresh processes: they find the package and the library through the
    # environment they inherit, as TALPIREN_LIBRARY names it here.
    saved = os.environ.get("PYTHONPATH")
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [str(PACKAGE_ROOT), saved]))
    try:
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      dashboard_address=None,
                                      silence_logs=logging.ERROR) as cluster:
            with distributed.Client(cluster) as c:
                yield c
    finally:
        if saved is None:
            del os.environ["PYTHONPATH"]
        else:
            os.environ["PYTHONPATH"] = saved


def same_bits(a, b):
    return a.shape == b.shape and numpy.array_equal(a.view(numpy.uint64), b.view(numpy.uint64))


def test_two_worker_processes_answer_a_million_rows_bit_for_bit(client):
    pids = client.run(os.getpid)
    assert len(set(pids.values())) == 2 and os.getpid() not in pids.values(), pids
    rng = numpy.random.default_rng(11)
    rendite = rng.uniform(-5, 20, ROWS)
    laufzeit = rng.uniform(0, 30, ROWS)
    strike = rng.uniform(50, 150, ROWS)
    expiry = rng.uniform(1, 720, ROWS)
    r, l = da.from_array(rendite, chunks=CHUNK), da.from_array(laufzeit, chunks=CHUNK)
    s, e = da.from_array(strike, chunks=CHUNK), da.from_array(expiry, chunks=CHUNK)
    cases = [
        ("aibd_kurs", (rendite, 6.5, laufzeit, 100.0), (r, 6.5, l, 100.0)),
        ("callvalue", (100.0, strike, expiry, 4.0, 25.0), (100.0, s, e, 4.0, 25.0)),
    ]
    for name, local_args, dask_args in cases:
        function = getattr(talpiren, name + "_array")
        local = function(*local_args)
        remote = da.map_blocks(function, *dask_args, dtype=float).compute()
        assert same_bits(local, remote), (name, ROWS, numpy.flatnonzero(
            local.view(numpy.uint64) != remote.view(numpy.uint64))[:5])


def test_dataframe_partitions_answer_their_columns_bit_for_bit(client):
    import dask.dataframe as dd   # needs pandas, which the test packages bring with Dask
    import pandas
    rng = numpy.random.default_rng(12)
    rows = 100_000
    frame = pandas.DataFrame({"kurs": rng.uniform(60, 140, rows),
                              "kupon": rng.choice([0.0, 2.5, 6.0], rows),
                              "laufzeit": rng.uniform(0.5, 25, rows),
                              "strike": rng.uniform(50, 150, rows)})

    def evaluate(part):
        return part.assign(
            rendite=talpiren.moos_rendite_array(part.kurs, part.kupon, part.laufzeit, 100),
            delta=talpiren.putdelta_array(100, part.strike, 90, 3, 30))

    local = evaluate(frame)
    remote = dd.from_pandas(frame, npartitions=4).map_partitions(evaluate).compute()
    for column in ("rendite", "delta"):
        assert same_bits(local[column].to_numpy(), remote[column].to_numpy()), column


def test_a_warning_stays_on_the_worker_unless_the_workers_make_it_an_error(client):
    zero_yields = da.zeros(10, chunks=5)
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        answer = da.map_blocks(talpiren.duration_array, 6, zero_yields, 5, 100,
                               dtype=float).compute()
    assert list(answer) == [0.0] * 10
    assert seen == [], [str(w.message) for w in seen]
    client.run(warnings.simplefilter, "error", talpiren.TalpirenWarning)
    try:
        with pytest.raises(talpiren.TalpirenWarning) as raised:
            da.map_blocks(talpiren.duration_array, 6, zero_yields, 5, 100,
                          dtype=float).compute()
    finally:
        client.run(warnings.simplefilter, "default", talpiren.TalpirenWarning)
    assert raised.value.text.startswith("Rendite ist kleiner oder gleich 0")
    assert (raised.value.rows, raised.value.first_rows) == (5, (0, 1, 2, 3, 4)), \
        "the rows count within the block"


def test_the_package_imports_and_calculates_without_dask_or_numpy(library_file):
    code = ("import sys\n"
            "sys.modules['dask'] = sys.modules['distributed'] = sys.modules['numpy'] = None\n"
            "import talpiren\n"
            "print(talpiren.stueckzins_array([6, 6], [2.25, 3]))\n")
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT), TALPIREN_LIBRARY=str(library_file))
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                            text=True, timeout=60)
    assert result.stdout == "[4.5, 0.0]\n", result.stderr


@pytest.mark.parametrize("name, printed", [
    ("python/dask-array", "1000000 True\n"),
    ("python/dask-frame", "100000 ['kurs', 'kupon', 'laufzeit', 'strike', 'rendite', 'delta']\n"),
])
def test_the_documented_dask_snippets_run_as_written(tmp_path, name, printed):
    if name.endswith("frame"):
        pytest.importorskip("dask.dataframe")
    sys.path.insert(0, str(PACKAGE_ROOT.parent / "tests"))
    import doc_examples
    script = tmp_path / "snippet.py"
    script.write_text(doc_examples.example(name))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        filter(None, [str(PACKAGE_ROOT), os.environ.get("PYTHONPATH")])))
    result = subprocess.run([sys.executable, str(script)], cwd=tmp_path, env=env,
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    assert result.stdout == printed, (name, result.stdout, result.stderr[-2000:])
