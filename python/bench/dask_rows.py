#!/usr/bin/env python3
"""Rows per second of an array function on a Dask cluster of one and of two worker
processes, measured in one run on one cluster, with their ratio.

The inputs are made and kept on the workers before the clock starts (one copy placed on
the first worker alone, one spread over both), so the figures time the evaluation and
not the transfer; each round times the one-worker and the two-worker evaluation back to
back, and the medians of the rounds are reported. Also this process alone, without Dask,
for reference.

    TALPIREN_LIBRARY=build/release/bin/libtalpiren.so.1 PYTHONPATH=python \\
        /usr/bin/python3 python/bench/dask_rows.py [--rows N] [--chunk N] [--rounds N]
"""

import argparse
import logging
import statistics
import time

import dask.array as da
import numpy
from distributed import Client, LocalCluster, wait

import talpiren


def inputs(rows, chunk, seed):
    """Option inputs as dask arrays: strike, expiry in days, volatility in percent."""
    state = da.random.RandomState(seed)
    return (state.uniform(50, 150, rows, chunks=chunk),
            state.uniform(1, 720, rows, chunks=chunk),
            state.uniform(5, 60, rows, chunks=chunk))


def evaluation(strike, expiry, volatility):
    return da.map_blocks(talpiren.callvalue_array, 100.0, strike, expiry, 4.0, volatility,
                         dtype=float).sum()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=4_000_000)
    parser.add_argument("--chunk", type=int, default=250_000)
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()
    rows = options.rows

    local = inputs(rows, options.chunk, 1)
    strike, expiry, volatility = (numpy.asarray(x) for x in local)
    start = time.perf_counter()
    talpiren.callvalue_array(100.0, strike, expiry, 4.0, volatility)
    alone = rows / (time.perf_counter() - start)

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            Client(cluster) as client:
        first = sorted(client.scheduler_info()["workers"])[0]
        on_one = client.persist(list(inputs(rows, options.chunk, 2)), workers=[first])
        on_two = client.persist(list(inputs(rows, options.chunk, 2)))
        wait(on_one + on_two)
        client.compute(evaluation(*on_one), workers=[first]).result()   # warm up
        client.compute(evaluation(*on_two)).result()
        one, two = [], []
        for _ in range(options.rounds):
            start = time.perf_counter()
            client.compute(evaluation(*on_one), workers=[first]).result()
            one.append(rows / (time.perf_counter() - start))
            start = time.perf_counter()
            client.compute(evaluation(*on_two)).result()
            two.append(rows / (time.perf_counter() - start))

    one, two = statistics.median(one), statistics.median(two)
    print(f"callvalue_array, {rows} rows in blocks of {options.chunk}, "
          f"median of {options.rounds} rounds")
    print(f"  this process, no Dask : {alone:12,.0f} rows/s")
    print(f"  Dask, one worker      : {one:12,.0f} rows/s")
    print(f"  Dask, two workers     : {two:12,.0f} rows/s")
    print(f"  two workers / one     : {two / one:12.2f}")


if __name__ == "__main__":
    main()
