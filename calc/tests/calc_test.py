"""The Calc add-in in a real LibreOffice Calc.

    calc_test.py install   OXT LIBRARY PROFILE WORK  the extension into a fresh profile
    calc_test.py cells     LIBRARY PROFILE WORK every function in cells, bit for bit
    calc_test.py round-trip LIBRARY PROFILE WORK the saved sheet reopened in a fresh Calc
    calc_test.py wizard    LIBRARY PROFILE WORK the Function Wizard's list of the functions
    calc_test.py convert   LIBRARY PROFILE WORK a conversion run of formulas with no answers
    calc_test.py threads   LIBRARY               the cell calls from many threads at once
    calc_test.py foreign-python3 LIBRARY PROFILE WORK  the wizard step with another
                           installation's python3 first on PATH
    calc_test.py laufzeit  LIBRARY PROFILE WORK LAUFZEIT against Calc's coupon functions
    calc_test.py same-bits LIBRARY PROFILE WORK TABLE_DIR
                                                 the table of rows every build answers
                                                 alike (tests/same_bits), in cells

LIBRARY is the library as built; the expected answers come from its single exports (the
result cell), a different road from the add-in's, which must still agree bit for bit.
PROFILE is a profile with the extension installed (the install step makes it); each
other office runs on a copy of it of its own in WORK (removed once the office has ended)
and leaves its log there.
"""

import ctypes
import datetime
import json
import math
import os
import pathlib
import random
import re
import shutil
import struct
import sys
import tempfile
import threading
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
# The add-in's modules as the build packs them into the extension.
sys.path.insert(0, os.environ["TALPIREN_CALC_PYTHONPATH"])
import talpiren_cells  # noqa: E402

PROGRAMMATIC_PREFIX = "ORG.TALPIREN.CALC.FUNCTIONS."
CATEGORY_FINANCIAL = 3  # the Category of com.sun.star.sheet.FunctionDescriptions
NUM_ERROR = 503         # #NUM!: the cell error of a NaN answer
# Every fourth row of the table of rows goes into cells: about 5,000 of its 20,000 rows,
# in half a minute; all of them took over five minutes on a busy machine.
SAME_BITS_STRIDE = 4

# Worked examples, by parameter name: every function the library lists gets a row from
# each set, built from its own parameter names.
WORKED = [
    ("percent and days", dict(
        kurs=98.5, kupon=7, laufzeit=3.25, rueckzahlung=100, rendite=7.5, steuersatz=30,
        spot=100, strike=100, expiry=90, rate=5, volatility=20, option_price=4.5,
        dividend=0, dividend_time=0, settlement=46373, maturity=48033)),
    ("fractions and years, one dividend", dict(
        kurs=102.25, kupon=6, laufzeit=7.6, rueckzahlung=100, rendite=5.25, steuersatz=42,
        spot=52, strike=50, expiry=0.5, rate=0.04, volatility=0.3, option_price=6.1,
        dividend=1.5, dividend_time=0.25, settlement=45351.75, maturity=47177)),
]

# Edge rows: what the library answers there and why. kind: "zero" (answers 0), "nan"
# (no value exists: the cell must be an error), "warning" (raises a warning; the answer
# is then whatever the library computes, 0 and NaN included).
EDGES = [
    ("STUECKZINS", (6, 3), "zero", "whole years: nothing accrued"),
    ("CALLVALUE", (0, 100, 90, 5, 20, 0, 0), "zero", "spot 0 is rejected"),
    ("IMPLVOLAPUT", (100, 100, 90, 5, 0, 0, 0), "zero", "an option price of 0 is rejected"),
    ("CALLVALUE", (1, 1000, 30, 5, 20, 0, 0), "zero", "far out of the money: worth 0"),
    ("AIBD_KURS", (-100, 7, 3.25, 100), "nan", "a yield of -100 %: no price"),
    ("CALLVALUE", (100, 100, 90, 5, 20, 150, 30), "nan", "dividend worth more than spot"),
    ("IMPLVOLACALL", (100, 100, 90, 5, 99, 0, 0), "nan", "no volatility gives that price"),
    ("AIBD_VOR_STEUERN", (0, 7, 3.25, 100, 30), "warning", "price 0: warns, answers 0"),
    ("AIBD_VOR_STEUERN", (98.5, 7, 3.25, 100, 120), "warning", "tax rate 120: warns, computes"),
    ("MOOS_VOR_STEUERN", (98.5, 7, 3.25, 100, 100), "warning", "tax rate 100: warns, NaN"),
    ("DURATION", (6, 0, 5, 100), "warning", "yield 0: warns, answers 0"),
    ("MOD_DURATION", (6, -1, 5, 100), "warning", "negative yield: warns, answers 0"),
    ("LAUFZEIT", (48033, 48033), "zero", "settlement on maturity: nothing left"),
    ("LAUFZEIT", (48034, 48033), "nan", "settlement after maturity"),
    ("LAUFZEIT", (60, 48033), "nan", "1900-02-28: before the first date with a serial"),
]


class SingleExports:
    """The library's single exports through ctypes, warnings recorded, nothing waits.

    Loaded from a copy of the file: a second instance of the library with a warning
    handler of its own, apart from the one the add-in's call path installs."""

    def __init__(self, path):
        self._dir = tempfile.TemporaryDirectory()
        copy = os.path.join(self._dir.name, os.path.basename(path))
        shutil.copy(path, copy)
        self.lib = ctypes.CDLL(copy)
        handler_type = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_char_p)
        self.raised = []
        self._handler = handler_type(lambda text, caption: self.raised.append(
            talpiren_cells.decode(text)))
        self.lib.SET_WARNING_HANDLER.argtypes = [handler_type]
        self.lib.SET_WARNING_HANDLER(self._handler)

    def __call__(self, name, args):
        export = getattr(self.lib, name)
        export.argtypes = [ctypes.c_double] * len(args)
        export.restype = ctypes.POINTER(ctypes.c_double)
        self.raised = []
        value = export(*args)[0]
        return value, self.raised


def bits(x):
    return struct.pack("<d", x).hex()


def display_name(name):
    # Mirrors the add-in's rule; the wizard step checks it against Calc's own names.
    return "TALPIREN." + name if name in ("GAMMA", "DURATION") else name


def cases(library):
    """(name, args, kind, why) for every worked example and edge row."""
    rows = []
    for why, values in WORKED:
        for function in library.functions:
            rows.append((function.name, tuple(values[p] for p in function.parameters),
                         "worked", why))
    rows += EDGES
    return rows


def column(k):
    return chr(ord("A") + k)


def fill(sheet, rows):
    """One row per case: name, arguments as values (exact doubles), and the formula over
    them in column I. Answers the formula cells."""
    cells = []
    for r, (name, args, _kind, _why) in enumerate(rows):
        sheet.getCellByPosition(0, r).setString(name)
        for k, a in enumerate(args):
            sheet.getCellByPosition(1 + k, r).setValue(float(a))
        refs = ";".join(f"{column(1 + k)}{r + 1}" for k in range(len(args)))
        cell = sheet.getCellByPosition(8, r)
        cell.setFormula(f"={display_name(name)}({refs})")
        cells.append(cell)
    return cells


def compare(rows, cells, exports):
    """Every formula cell against the single export on the same doubles. Answers the
    failures (each with every input) and the warning texts expected per row."""
    failures = []
    read = []
    for (name, args, kind, why), cell in zip(rows, cells):
        expected, raised = exports(name, args)
        formula = cell.getFormula()
        error = cell.getError()
        value = cell.getValue()
        read.append({"name": name, "args": list(args), "error": error, "bits": bits(value)})
        where = (f"{name}{tuple(args)} [{kind}: {why}] formula {formula!r}: library "
                 f"{expected!r} ({bits(expected)}), cell value {value!r} ({bits(value)}) "
                 f"error {error}")
        if not formula.upper().startswith("=" + PROGRAMMATIC_PREFIX + name + "("):
            failures.append(f"{where}: the formula does not call the add-in")
        elif math.isnan(expected):
            if error != NUM_ERROR:
                failures.append(f"{where}: a NaN answer must show as #NUM! ({NUM_ERROR})")
        elif error != 0 or bits(value) != bits(expected):
            failures.append(f"{where}: not the library's answer bit for bit")
        # The table must show what it claims to, or it tests nothing.
        if kind == "zero" and (expected != 0 or raised):
            failures.append(f"{where}: an edge row of kind zero must answer 0 silently")
        if kind == "nan" and (not math.isnan(expected) or raised):
            failures.append(f"{where}: an edge row of kind nan must answer NaN silently")
        if kind == "warning" and not raised:
            failures.append(f"{where}: an edge row of kind warning must warn")
    return failures, read


def warning_lines(log):
    return [line for line in log.splitlines() if line.startswith("talpiren: Achtung: ")]


def check_warnings(rows, exports, log):
    """Headless: each warning row's text is on standard error with its call, and no other
    warning is."""
    failures = []
    expected_lines = set()
    for name, args, _kind, _why in rows:
        _value, raised = exports(name, args)
        call = f"{name}({'; '.join(repr(float(a)) for a in args)})"
        for text in raised:
            expected_lines.add(f"talpiren: Achtung: {call}: {text.replace(chr(10), ' ')}")
    seen = set(warning_lines(log))
    for line in sorted(expected_lines - seen):
        failures.append(f"warning missing from standard error: {line!r}")
    for line in sorted(seen - expected_lines):
        failures.append(f"unexpected warning on standard error: {line!r}")
    return failures


def report(failures, what):
    if failures:
        print(f"FAIL {what}: {len(failures)} problem(s)")
        for f in failures:
            print("  " + f)
        sys.exit(1)
    print(f"ok {what}")


def step_install(oxt, library_path, profile, work):
    """Installs the extension into a fresh profile. The extension must carry the library
    as built, byte for byte, under the name the add-in loads it by."""
    import office
    inside = "pythonpath/" + talpiren_cells.LIBRARY_FILE
    with zipfile.ZipFile(oxt) as archive:
        names = archive.namelist()
        shipped = archive.read(inside) if inside in names else None
    with open(library_path, "rb") as f:
        built = f.read()
    if shipped != built:
        report([f"{oxt} holds {names}; {inside} must be {library_path} byte for byte"],
               "the extension carries the library")
    # The declarations of the library's interface are the Python package's, copied.
    with zipfile.ZipFile(oxt) as archive:
        binding = archive.read("pythonpath/talpiren_binding.py")
    with open(os.path.join(REPOSITORY, "python", "talpiren", "_binding.py"), "rb") as f:
        if binding != f.read():
            report([f"{oxt}: pythonpath/talpiren_binding.py is not python/talpiren/_binding.py"],
                   "the extension carries the package's declarations")
    # The library's file name carries the major version the add-in checks for.
    with open(os.path.join(REPOSITORY, "include", "talpiren.h"), encoding="ascii") as f:
        major = int(re.search(r"^#define TALPIREN_VERSION_MAJOR (\d+)$", f.read(), re.M).group(1))
    if talpiren_cells.MAJOR != major:
        report([f"the add-in expects major version {talpiren_cells.MAJOR}, talpiren.h is {major}"],
               "the add-in's major version")
    os.makedirs(work, exist_ok=True)
    if os.path.exists(profile):
        shutil.rmtree(profile)
    with office.Office(profile, os.path.join(work, "install.log")) as o:
        package = office.install_extension(o, oxt)
        identifier = package.getIdentifier().Value
    print(f"installed {oxt} as {identifier} into {profile}")


def _office_on_copy(profile, work, step, **kwargs):
    import office
    os.makedirs(work, exist_ok=True)
    copy = office.copy_profile(profile, work, step)
    log = os.path.join(work, f"{step}.log")
    if os.path.exists(log):
        os.remove(log)
    return office.Office(copy, log, discard_profile=True, **kwargs)


def documented_cells():
    """(formula, shown) of each line of the documentation's example calc-cells."""
    sys.path.insert(0, os.path.join(REPOSITORY, "tests"))
    import doc_examples
    lines = doc_examples.example("calc-cells", pathlib.Path(REPOSITORY)).splitlines()
    return [tuple(re.split(r"\s{2,}", line.strip(), maxsplit=1)) for line in lines if line.strip()]


def documented_calls():
    """The documentation's cells of plain numbers as (name, args, kind, why) rows (those
    that nest Calc's own functions, such as DATE, raise no warnings)."""
    calls = []
    for formula, _shown in documented_cells():
        match = re.fullmatch(r"=(?:TALPIREN\.)?(\w+)\(([-0-9.; ]*)\)", formula)
        if match is None:
            continue
        args = tuple(float(a) for a in match.group(2).split(";"))
        calls.append((match.group(1), args, "documented", formula))
    return calls


def check_documented(sheet):
    """The documentation's cells show what it says they show."""
    failures = []
    rows = documented_cells()
    for r, (formula, shown) in enumerate(rows):
        cell = sheet.getCellByPosition(10, r)
        cell.setFormula(formula)
    for r, (formula, shown) in enumerate(rows):
        got = sheet.getCellByPosition(10, r).getString()
        if got != shown:
            failures.append(f"documented cell {formula} shows {got!r}, the documentation "
                            f"says {shown!r}")
    return failures, len(rows)


def step_cells(library_path, profile, work):
    library = talpiren_cells.Library(library_path)
    exports = SingleExports(library_path)
    rows = cases(library)
    ods = os.path.join(work, "cells.ods")
    with _office_on_copy(profile, work, "cells") as o:
        doc = o.new_spreadsheet()
        sheet = doc.Sheets.getByIndex(0)
        cells = fill(sheet, rows)
        doc.calculateAll()
        failures, read = compare(rows, cells, exports)
        documented, count = check_documented(sheet)
        failures += documented
        import office
        doc.storeToURL(office.file_url(ods), office.properties(FilterName="calc8"))
        doc.close(True)
        failures += check_warnings(rows + documented_calls(), exports, o.log())
    with open(os.path.join(work, "cells.json"), "w") as f:
        json.dump(read, f, indent=1)
    print(f"{len(rows)} cells ({len(library.functions)} functions) and {count} documented "
          f"cells, saved as {ods}")
    report(failures, "every cell answers as the library does")


def step_round_trip(library_path, profile, work):
    exports = SingleExports(library_path)
    library = talpiren_cells.Library(library_path)
    rows = cases(library)
    with open(os.path.join(work, "cells.json")) as f:
        before = json.load(f)
    with _office_on_copy(profile, work, "round-trip") as o:
        doc = o.load(os.path.join(work, "cells.ods"))
        doc.calculateAll()
        sheet = doc.Sheets.getByIndex(0)
        cells = [sheet.getCellByPosition(8, r) for r in range(len(rows))]
        failures, read = compare(rows, cells, exports)
        doc.close(True)
    for b, a in zip(before, read):
        if b != a:
            failures.append(f"before saving {b}, after reopening {a}")
    if len(before) != len(read):
        failures.append(f"{len(before)} cells saved, {len(read)} read back")
    report(failures, f"{len(rows)} cells the same after saving and reopening")


FLAT_ODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.3"
  office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="talpiren">
{rows}
</table:table></office:spreadsheet></office:body></office:document>
"""


def conversion_sheet(library_path, work):
    """The rows of a conversion run (every function on a worked example, and the edge
    rows) and WORK/convert.fods, a sheet of their formulas with no stored answers, so a
    conversion calculates them. Answers (rows, exports, path of the sheet)."""
    exports = SingleExports(library_path)
    library = talpiren_cells.Library(library_path)
    rows = [row for row in cases(library) if row[3] == WORKED[0][0]] + EDGES
    cells = "\n".join(
        f'<table:table-row><table:table-cell table:formula="of:={PROGRAMMATIC_PREFIX}{name}('
        f'{";".join(repr(float(a)) for a in args)})"/></table:table-row>'
        for name, args, _kind, _why in rows)
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "convert.fods")
    with open(source, "w", encoding="utf-8") as f:
        f.write(FLAT_ODS.format(rows=cells))
    return rows, exports, source


def conversion_failures(rows, exports, csv_path, log):
    """Each answer in the CSV as Calc shows it (15 significant digits), a NaN answer as
    the error, and each warning a line on standard error (in log) with its call."""
    failures = []
    shown = []
    if os.path.exists(csv_path):
        with open(csv_path, encoding="utf-8") as f:
            shown = f.read().splitlines()
    if len(shown) != len(rows):
        failures.append(f"{len(shown)} lines in {csv_path}, {len(rows)} formulas")
    for (name, args, kind, why), text in zip(rows, shown):
        expected, _raised = exports(name, args)
        where = f"{name}{tuple(args)} [{kind}: {why}]: library {expected!r}, CSV {text!r}"
        if math.isnan(expected):
            if text != "#NUM!":
                failures.append(f"{where}: a NaN answer must show as #NUM!")
        else:
            try:
                value = float(text)
            except ValueError:
                value = None
            if value != float(f"{expected:.15g}"):
                failures.append(f"{where}: not the library's answer to 15 digits")
    return failures + check_warnings(rows, exports, log)


def step_convert(library_path, profile, work):
    """A conversion run (soffice --headless --convert-to csv) of a sheet whose formulas
    have no stored answers, so the conversion calculates them: it must end by itself,
    each warning a line on standard error, each answer in the CSV as Calc shows it (15
    significant digits) and a NaN answer as the error."""
    import office
    rows, exports, source = conversion_sheet(library_path, work)
    copy = office.copy_profile(profile, work, "convert")
    out = os.path.join(work, "convert")
    shutil.rmtree(out, ignore_errors=True)
    log_path = os.path.join(work, "convert.log")
    status = office.run_bounded(
        [office.SOFFICE, "--headless", "--norestore",
         f"-env:UserInstallation={office.file_url(copy)}",
         "--convert-to", "csv", "--outdir", out, source], log_path, 120)
    shutil.rmtree(copy, ignore_errors=True)
    with open(log_path, encoding="utf-8", errors="replace") as f:
        log = f.read()
    failures = []
    if status is None:
        failures.append(f"the conversion did not end within 120 s and was killed: {log}")
    elif status != 0:
        failures.append(f"the conversion ended with status {status}: {log}")
    failures += conversion_failures(rows, exports, os.path.join(out, "convert.csv"), log)
    report(failures, f"a conversion run of {len(rows)} formulas, warnings on standard error")


def step_wizard(library_path, profile, work):
    library = talpiren_cells.Library(library_path)
    failures = []
    with _office_on_copy(profile, work, "wizard") as o:
        descriptions = o.service("com.sun.star.sheet.FunctionDescriptions")
        listed = {}
        for i in range(descriptions.getCount()):
            entry = {p.Name: p.Value for p in descriptions.getByIndex(i)}
            listed.setdefault(entry["Name"].upper(), []).append(entry)
    for function in library.functions:
        shown = display_name(function.name)
        entries = listed.get(shown, [])
        where = f"{function.name} (shown as {shown})"
        if len(entries) != 1:
            failures.append(f"{where}: {len(entries)} functions of that name in Calc's list")
            continue
        entry = entries[0]
        arguments = [(a.Name, a.Description) for a in (entry["Arguments"] or ())]
        if entry["Category"] != CATEGORY_FINANCIAL:
            failures.append(f"{where}: category {entry['Category']}, not Financial")
        if entry["Description"] != function.description:
            failures.append(f"{where}: description {entry['Description']!r}, "
                            f"library {function.description!r}")
        wanted = list(zip(function.parameters, function.parameter_descriptions))
        if arguments != wanted:
            failures.append(f"{where}: arguments {arguments}, library {wanted}")
    # A name Calc uses for a function of its own must not be shown as ours too.
    for function in library.functions:
        if function.name not in ("GAMMA", "DURATION") and len(listed.get(function.name, [])) > 1:
            failures.append(f"{function.name} is also the name of one of Calc's functions")
    for name in ("GAMMA", "DURATION"):
        if not listed.get(name):
            failures.append(f"Calc no longer has a function {name}: it may keep its own name")
    report(failures, f"{len(library.functions)} functions in the Function Wizard's list")


def step_threads(library_path):
    """The add-in's call path from eight threads at once, warning rows among them: every
    thread gets its own answers and exactly its own warnings."""
    library = talpiren_cells.Library(library_path)
    exports = SingleExports(library_path)
    rows = cases(library)
    expected = [exports(name, args) for name, args, _k, _w in rows]
    failures = []
    lock = threading.Lock()

    def work(offset):
        for repeat in range(200):
            for k in range(len(rows)):
                i = (k + offset) % len(rows)
                name, args, _kind, _why = rows[i]
                value, raised = library.call(name, args)
                want_value, want_raised = expected[i]
                if bits(value) != bits(want_value) or raised != want_raised:
                    with lock:
                        failures.append(f"thread {offset} round {repeat}: {name}{args}: "
                                        f"{value!r} {raised}, library {want_value!r} "
                                        f"{want_raised}")
                    return

    threads = [threading.Thread(target=work, args=(n * 5,)) for n in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    # A thread handler of the caller's own is back in place after a call.
    caller = []
    with talpiren_cells.binding.ThreadHandler(library._lib, talpiren_cells._handler, caller):
        library.call("DURATION", (6, 0, 5, 100))
        library._lib.DURATION(6.0, 0.0, 5.0, 100.0)
    if len(caller) != 1:
        failures.append(f"after a call the caller's own handler saw {caller}, not one warning")
    # A library of another major version than the add-in's is refused.
    talpiren_cells.MAJOR += 1
    try:
        talpiren_cells.Library(library_path)
        failures.append(f"a library of major version {talpiren_cells.MAJOR - 1} was taken "
                        f"for major version {talpiren_cells.MAJOR}")
    except OSError as error:
        if "needs major version" not in str(error):
            failures.append(f"refused for another reason: {error}")
    finally:
        talpiren_cells.MAJOR -= 1
    report(failures, f"8 threads x 200 rounds of {len(rows)} calls; a thread's own handler "
           "kept; another major version refused")


def step_same_bits(library_path, profile, work, table_dir):
    """The table of rows that every build and host must answer with the same bits
    (tests/same_bits: rows.csv, and linux.txt with the library's answers as 16 hex digits
    of their bits): every SAME_BITS_STRIDE-th row a sheet row, each cell's value against
    the library's answer bit for bit, and an error cell where that is NaN or infinite. A
    cell holds no NaN or infinity, so the rows with one among their arguments are left
    out."""
    with open(os.path.join(table_dir, "rows.csv"), encoding="ascii") as f:
        table = [line.strip().split(",") for line in f if line.strip()]
    with open(os.path.join(table_dir, "linux.txt"), encoding="ascii") as f:
        answers = [line.strip() for line in f if line.strip()]
    if len(table) != len(answers) or not table:
        report([f"{len(table)} rows and {len(answers)} answers in {table_dir}"],
               "the table of rows")
    rows = []
    for number, (fields, answer) in enumerate(zip(table, answers), 1):
        args = [float.fromhex(a) for a in fields[1:]]
        if number % SAME_BITS_STRIDE == 1 and all(math.isfinite(a) for a in args):
            rows.append((number, fields[0], args, answer))
    values = tuple(tuple(args + [""] * (7 - len(args))) for _n, _name, args, _a in rows)
    formulas = tuple((f"={display_name(name)}("
                      f"{';'.join(f'{column(1 + k)}{r + 1}' for k in range(len(args)))})",
                      f"=IF(ISERROR(I{r + 1});1;0)")
                     for r, (_n, name, args, _a) in enumerate(rows))
    failures = []
    with _office_on_copy(profile, work, "same-bits", budget=600) as o:
        doc = o.new_spreadsheet()
        sheet = doc.Sheets.getByIndex(0)
        last = len(rows)
        sheet.getCellRangeByName(f"B1:H{last}").setDataArray(values)
        sheet.getCellRangeByName(f"I1:J{last}").setFormulaArray(formulas)
        doc.calculateAll()
        shown = sheet.getCellRangeByName(f"I1:J{last}").getDataArray()
        doc.close(True)
    for (number, name, args, answer), (value, error) in zip(rows, shown):
        expected = struct.unpack(">d", bytes.fromhex(answer))[0]
        where = (f"row {number} {name}({', '.join(repr(a) for a in args)}): library "
                 f"{expected!r} ({answer})")
        if not math.isfinite(expected):
            if error != 1:
                failures.append(f"{where}: a NaN or infinite answer must be an error cell, "
                                f"not {value!r}")
        elif error != 0 or not isinstance(value, float):
            failures.append(f"{where}: the cell is an error")
        elif struct.pack(">d", value).hex() != answer:
            failures.append(f"{where}: cell {value!r} ({struct.pack('>d', value).hex()})")
    report(failures[:40] + ([f"... {len(failures) - 40} more"] if len(failures) > 40 else []),
           f"{len(rows)} of the table's {len(table)} rows (every {SAME_BITS_STRIDE}th, "
           "without NaN or infinity) answer the library's bits in cells")


def put_foreign_python3_first(work):
    """Puts a python3 of another installation first on PATH, as pyenv or an activated
    virtual environment does: the smallest tree Python takes for an installation, a
    python3 in bin/ and a standard library in lib/pythonX.Y/ whose os module cannot be
    imported. An office that took its Python's standard library from here could not run
    the add-in."""
    root = os.path.join(work, "foreign-python")
    version = f"python{sys.version_info.major}.{sys.version_info.minor}"
    os.makedirs(os.path.join(root, "bin"), exist_ok=True)
    os.makedirs(os.path.join(root, "lib", version, "lib-dynload"), exist_ok=True)
    with open(os.path.join(root, "lib", version, "os.py"), "w", encoding="ascii") as f:
        f.write("raise ImportError('the standard library of another python3')\n")
    program = os.path.join(root, "bin", "python3")
    with open(program, "w", encoding="ascii") as f:
        f.write("#!/bin/sh\necho 'another python3' >&2\nexit 1\n")
    os.chmod(program, 0o755)
    os.environ["PATH"] = os.pathsep.join([os.path.join(root, "bin"),
                                          os.environ.get("PATH", "")])


SERIAL_ZERO = datetime.date(1899, 12, 30)
FIRST_SERIAL, LAST_SERIAL = 61, 2958465   # 1900-03-01 and 9999-12-31


def serial(date):
    return (date - SERIAL_ZERO).days


def is_leap(year):
    return year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)


def date_pairs(count, seed=19):
    """count seeded (settlement, maturity) serial pairs, settlement before maturity, in
    four kinds taking turns: anywhere in the range up to 40 years apart; a maturity at the
    end of February (28th or, in leap years, 29th) with settlement around a February's
    end; settlement on a 29 February; and maturity on some day of a month a few years on."""
    rng = random.Random(seed)
    pairs = []
    for i in range(count):
        kind = i % 4
        if kind == 0:
            s = rng.randint(FIRST_SERIAL, LAST_SERIAL - 1)
            m = rng.randint(s + 1, min(LAST_SERIAL, s + 40 * 366))
        elif kind == 1:
            year = rng.randint(1901, 9999)
            m = serial(datetime.date(year, 2, rng.choice([28, 29] if is_leap(year) else [28])))
            settled = rng.randint(max(1900, year - 40), year)
            s = (serial(datetime.date(settled, 3, 1)) if settled > 1900 else FIRST_SERIAL) \
                + rng.randint(-3, 2)
        elif kind == 2:
            year = rng.randint(1904, 9996)
            while not is_leap(year):
                year -= 1
            s = serial(datetime.date(year, 2, 29))
            m = s + rng.randint(1, 30 * 366)
        else:
            year = rng.randint(1900, 9990)
            s = rng.randint(max(FIRST_SERIAL, serial(datetime.date(year, 1, 1))),
                            serial(datetime.date(year, 12, 31)))
            m = serial(datetime.date(rng.randint(year + 1, min(9999, year + 8)),
                                     rng.randint(1, 12), 1)) + rng.randint(0, 27)
        s = max(FIRST_SERIAL, min(s, LAST_SERIAL - 1))
        m = max(s + 1, min(m, LAST_SERIAL))
        pairs.append((s, m))
    return pairs


def step_laufzeit(library_path, profile, work):
    """LAUFZEIT against Calc's own coupon functions, bit for bit, on 10^4 seeded pairs:
    COUPNUM(s;m;1;1)-1+COUPDAYSNC(s;m;1;1)/COUPDAYS(s;m;1;1) is the laufzeit of the
    library's rule, computed by Calc's analysis functions. The add-in's LAUFZEIT cells on
    the same pairs, and the documented route from dates to a price, answer the same."""
    exports = SingleExports(library_path)
    pairs = date_pairs(10_000)
    expected = [exports("LAUFZEIT", (float(s), float(m)))[0] for s, m in pairs]
    n = len(pairs)
    today = serial(datetime.date.today())
    route = "=AIBD_KURS(3.1; 4.25; LAUFZEIT(TODAY(); DATE(2031;7;4)); 100)"
    with _office_on_copy(profile, work, "laufzeit") as o:
        doc = o.new_spreadsheet()
        sheet = doc.Sheets.getByIndex(0)
        sheet.getCellRangeByPosition(0, 0, 1, n - 1).setDataArray(
            tuple((float(s), float(m)) for s, m in pairs))
        sheet.getCellRangeByPosition(2, 0, 3, n - 1).setFormulaArray(tuple(
            (f"=COUPNUM(A{r};B{r};1;1)-1+COUPDAYSNC(A{r};B{r};1;1)/COUPDAYS(A{r};B{r};1;1)",
             f"=LAUFZEIT(A{r};B{r})") for r in range(1, n + 1)))
        sheet.getCellByPosition(5, 0).setFormula(route)
        doc.calculateAll()
        calc = sheet.getCellRangeByPosition(2, 0, 3, n - 1).getDataArray()
        errors = [sheet.getCellByPosition(3, r).getError() for r in range(0, n, 97)]
        routed = sheet.getCellByPosition(5, 0).getValue()
        doc.close(True)
    failures = []
    for (s, m), want, (coupons, cell) in zip(pairs, expected, calc):
        shown = (f"settlement {s} ({SERIAL_ZERO + datetime.timedelta(s)}), maturity {m} "
                 f"({SERIAL_ZERO + datetime.timedelta(m)}): library {want!r} ({bits(want)})")
        if bits(coupons) != bits(want):
            failures.append(f"{shown}, Calc's coupon functions {coupons!r} ({bits(coupons)})")
        if bits(cell) != bits(want):
            failures.append(f"{shown}, the add-in's cell {cell!r} ({bits(cell)})")
    if any(errors):
        failures.append(f"LAUFZEIT cells with errors: {errors}")
    life = exports("LAUFZEIT", (float(today), 48033.0))[0]
    price = exports("AIBD_KURS", (3.1, 4.25, life, 100.0))[0]
    if bits(routed) != bits(price):
        failures.append(f"{route} shows {routed!r}; the library answers {price!r} for "
                        f"today, serial {today}")
    report(failures[:50] + ([f"... {len(failures) - 50} more"] if len(failures) > 50 else []),
           f"LAUFZEIT as Calc's coupon functions and the add-in's cells, {n} date pairs, "
           f"bit for bit")


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    step, args = argv[1], argv[2:]
    if step != "threads":
        import office
        office.end_on_signals()
    if step == "install":
        step_install(*args)
    elif step == "cells":
        step_cells(*args)
    elif step == "round-trip":
        step_round_trip(*args)
    elif step == "convert":
        step_convert(*args)
    elif step == "wizard":
        step_wizard(*args)
    elif step == "foreign-python3":
        put_foreign_python3_first(args[-1])
        step_wizard(*args)
    elif step == "threads":
        step_threads(*args)
    elif step == "laufzeit":
        step_laufzeit(*args)
    elif step == "same-bits":
        step_same_bits(*args)
    else:
        sys.exit(f"unknown step {step}\n{__doc__}")


if __name__ == "__main__":
    main(sys.argv)
