#!/usr/bin/env python3
"""Turns the JSON output of talpiren_bench (run with repetitions) into the tables of
BENCHMARKS.md: medians of CPU time per call and QuantLib's ratio to the library, then one
table per class of option with the option functions' single exports and BATCH_CALL rows
against QuantLib's equivalents side by side, each ratio checked against its target.

    python3 bench/report.py results.json
"""
import json
import sys

LIBRARY = "talpiren/"


QUANTLIB_NAME = {
    "CALLVALUE": "blackFormula", "PUTVALUE": "blackFormula",
    "CALLDELTA": "BlackCalculator", "PUTDELTA": "BlackCalculator", "GAMMA": "BlackCalculator",
    "VEGA": "BlackCalculator", "CALLTHETA": "BlackCalculator", "PUTTHETA": "BlackCalculator",
}


# The classes of option, as talpiren_bench names them, in its order.
CLASSES = [
    ("mix", "The mix"),
    ("near", "Near the money, |ln(S/K)| ≤ 0.25"),
    ("far", "Far from the money, |ln(S/K)| > 0.5"),
    ("short", "Expiry under 7 days"),
    ("dividend", "With a cash dividend"),
    ("no_dividend", "Without a dividend"),
]

# The targets per class, as the library's time over QuantLib's: the single export and the
# BATCH_CALL row; None where there is none.
def targets(name, label):
    if name in ("CALLVALUE", "PUTVALUE"):
        return 1.0, 0.6
    if name.startswith("IMPLVOLA"):
        return (0.6 if label == "LiRS" else None), None
    return None, 0.5


def is_option(name):
    return name.startswith(("CALL", "PUT", "GAMMA", "VEGA", "IMPLVOLA"))


def cell(b, target):
    """The library's time / QuantLib's = ratio, marked where a target is missed."""
    if b is None:
        return "—"
    r = b["library_ns"] / b["other_ns"]
    text = f"{b['library_ns']:,.0f} / {b['other_ns']:,.0f} ns = {r:.2f}"
    if target is not None:
        text += " ✓" if r <= target else f" ✗ (target {target:g})"
    return text


def class_table(m, kind, title, options):
    rows = []
    for name in options:
        if name.startswith("IMPLVOLA"):
            variants = [("/Newton", "Newton"), ("/LiRS", "LiRS")]
        else:
            variants = [("", QUANTLIB_NAME.get(name, ""))]
        for suffix, label in variants:
            single = m.get(f"class/{kind}/{name}{suffix}")
            batch = m.get(f"class_rows/{kind}/{name}{suffix}")
            if single is None and batch is None:
                continue
            single_target, rows_target = targets(name, label)
            rows.append([name, label, cell(single, single_target), cell(batch, rows_target)])
    if not rows:
        return
    print()
    print(f"**{title}**")
    print()
    print("| Option function | QuantLib's equivalent | single export / QuantLib | "
          "BATCH_CALL row / QuantLib |")
    print("|---|---|---:|---:|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


def load(path):
    with open(path) as f:
        data = json.load(f)
    medians = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b
    return data["context"], medians


def ns(b):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["cpu_time"] * scale


def fmt_ns(x):
    if x >= 10000:
        return f"{x / 1000:,.0f} µs"
    if x >= 100:
        return f"{x:,.0f} ns"
    return f"{x:.1f} ns"


def main():
    context, m = load(sys.argv[1])
    print("| Function | Library | QuantLib, bond built | QuantLib / library | "
          "the same, side by side | QuantLib, bond kept | Kept / library | "
          "Allocations per call, library / QuantLib |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    # One row per export the run timed, in the order the program registered them (the
    # order of the library's own list), whatever order the runs were interleaved in.
    exports = sorted((run[len(LIBRARY):] for run in m if run.startswith(LIBRARY)),
                     key=lambda name: m[LIBRARY + name]["family_index"])
    for name in exports:
        lib = m[LIBRARY + name]
        ql = m.get("quantlib/" + name)
        kept = m.get("quantlib_bond_kept/" + name)
        row = [name, fmt_ns(ns(lib))]
        option = is_option(name)
        times = (lambda x: f"{x:.2f}×") if option else (lambda x: f"{x:,.0f}×")
        row += [fmt_ns(ns(ql)), times(ns(ql) / ns(lib))] if ql else ["—", "—"]
        # The options side by side: the mix, against Newton's search for the implied
        # volatilities.
        versus = m.get("versus_quantlib/" + name) or m.get(
            "class/mix/" + name + ("/Newton" if name.startswith("IMPLVOLA") else ""))
        row.append(times(versus["speedup"]) if versus else "—")
        row += [fmt_ns(ns(kept)), f"{ns(kept) / ns(lib):,.0f}×"] if kept else ["—", "—"]
        allocs = f"{lib.get('allocs_per_call', float('nan')):g}"
        if ql:
            allocs += f" / {ql.get('allocs_per_call', float('nan')):.1f}"
            if ql.get("failures", 0):
                allocs += f" ({ql['failures']:.0f} QuantLib failures)"
        row.append(allocs)
        print("| " + " | ".join(row) + " |")

    options = [n for n in exports if is_option(n)]
    for kind, title in CLASSES:
        class_table(m, kind, title, options)
    for name in ("IMPLVOLACALL", "IMPLVOLAPUT"):
        b = m.get("versus_plain_bisection/" + name)
        if b is not None:
            print(f"\n{name} against the plain bisection, side by side: {b['library_ns']:,.0f} / "
                  f"{b['other_ns']:,.0f} ns = {b['library_ns'] / b['other_ns']:.2f}.", end="")
    print()

    print()
    print("| Calls per second (all threads) | 1 thread | 2 threads | 2 / 1 |")
    print("|---|---:|---:|---:|")
    names = sorted({r.split("/real_time")[0] for r in m if r.startswith(("reentrant/", "batch/"))})
    for name in names:
        one = m.get(name + "/real_time/threads:1")
        two = m.get(name + "/real_time/threads:2")
        if one is None or two is None:
            continue
        a, b = one["items_per_second"], two["items_per_second"]
        print(f"| {name} | {a / 1e6:.2f} M | {b / 1e6:.2f} M | {b / a:.2f} |")

    print()
    lat = [(n, m.get("latency/" + n)) for n in ("exp", "log", "division")]
    print("Latency of one dependent step: " +
          ", ".join(f"{n} {fmt_ns(ns(b))}" for n, b in lat if b is not None) + ".")
    print()
    print(f"Machine: {context.get('num_cpus')} × {context.get('mhz_per_cpu')} MHz, "
          f"load average {', '.join(f'{x:.2f}' for x in context.get('load_avg', []))}, "
          f"run {context.get('date')}.")


if __name__ == "__main__":
    main()
