"""The add-in in Calc with its user interface, on a virtual X display (Xvfb).

    calc_gui_test.py screenshot LIBRARY PROFILE WORK
        a sheet of every function on its worked example, and the Function Wizard open on
        one of them: WORK/calc-sheet.png and WORK/function-wizard.png
    calc_gui_test.py box LIBRARY PROFILE WORK
        one recalculation with warnings in many cells: one box captioned "Achtung" per
        distinct text, saying how many calls raised it; OK pressed on each with xdotool
        as a user would, a screenshot of each kept (WORK/achtung-N.png)
    calc_gui_test.py convert LIBRARY PROFILE WORK
        a conversion run without --headless, handed to an office already running with
        its user interface: the same warning lines, one per call, as a headless run
    calc_gui_test.py script LIBRARY PROFILE WORK
        a script driving a visible document in an office started with
        TALPIREN_CALC_WARNINGS=stderr: no box, the warnings on standard error, and the
        document closes and the office ends when the script asks

PROFILE is a profile with the extension installed (calc_test.py install makes it).
"""

import contextlib
import os
import select
import shutil
import signal
import subprocess
import sys
import time

import calc_test
import office
import talpiren_cells

SCREEN = "1400x900x24"
START_TIMEOUT = 60


class VirtualDisplay:
    """Xvfb on a display number it picks itself, its output in WORK/xvfb-STEP.log; ended
    with its process group.

    -noreset: by default an X server resets once its last client has gone, and a client
    connecting meanwhile (soffice, xdotool, import) may be dropped or refused."""

    def __init__(self, work, step):
        self.log_path = os.path.join(work, f"xvfb-{step}.log")
        self.log = open(self.log_path, "wb")
        read_end, write_end = os.pipe()
        try:
            self.process = office.start_group(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                 "-nolisten", "tcp", "-noreset"],
                self.log, pass_fds=(write_end,))
        finally:
            os.close(write_end)
        # Xvfb writes the number, then a line feed in a second write: read up to the
        # line feed, or closing the pipe early would make that second write fail and
        # end Xvfb. It writes them once it accepts clients.
        answer = b""
        deadline = time.monotonic() + START_TIMEOUT
        while not answer.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                break
            answer += chunk
        os.close(read_end)
        number = answer.decode().strip() if answer.endswith(b"\n") else ""
        if not number:
            self.close()
            raise RuntimeError(f"Xvfb did not give a display number within {START_TIMEOUT} s; "
                               f"{self.log_path} ends:\n{office.tail(self.log_path)}")
        self.name = f":{number}"

    def state(self):
        """A line on the display for a failure message: still there or not."""
        if office.exited(self.process):
            return (f"Xvfb on {self.name} has ended; {self.log_path} ends:\n"
                    f"{office.tail(self.log_path)}")
        return f"Xvfb on {self.name} is still running"

    def close(self):
        """Asks Xvfb to end (it then removes its lock file and socket), kills it if it
        has not within 10 s."""
        if self.process.returncode is None:
            os.kill(self.process.pid, signal.SIGTERM)  # unreaped: still ours
            deadline = time.monotonic() + 10
            while not office.exited(self.process) and time.monotonic() < deadline:
                time.sleep(0.05)
        office.end_group(self.process)
        self.log.close()


def xdotool(display, *args):
    result = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display),
                            capture_output=True, text=True, timeout=30)
    return result.stdout.split()


def screenshot(display, path):
    subprocess.run(["import", "-window", "root", path], env=dict(os.environ, DISPLAY=display),
                   check=True, timeout=60)
    return path


def wait_for_window(display, pattern, exclude=(), seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for window in xdotool(display, "search", "--onlyvisible", "--name", pattern):
            if window not in exclude:
                return window
        time.sleep(0.2)
    return None


@contextlib.contextmanager
def gui_office(profile, work, step, display):
    o = calc_test._office_on_copy(
        profile, work, step, headless=False,
        extra_env={"DISPLAY": display.name, "SAL_USE_VCLPLUGIN": "gen"})
    try:
        o.start()
    except RuntimeError as e:
        raise RuntimeError(f"{e}\n{display.state()}") from None
    try:
        yield o
    finally:
        o.stop()


def step_screenshot(library_path, profile, work):
    library = talpiren_cells.Library(library_path)
    exports = calc_test.SingleExports(library_path)
    why, values = calc_test.WORKED[0]
    rows = [(f.name, tuple(values[p] for p in f.parameters), "worked", why)
            for f in library.functions]
    failures = []
    os.makedirs(work, exist_ok=True)
    display = VirtualDisplay(work, "screenshot")
    try:
        with gui_office(profile, work, "screenshot", display) as o:
            doc = o.new_spreadsheet(hidden=False)
            sheet = doc.Sheets.getByIndex(0)
            cells = calc_test.fill(sheet, rows)
            # Beside each value, the formula that computed it.
            for r in range(len(rows)):
                sheet.getCellByPosition(9, r).setFormula(f"=FORMULA(I{r + 1})")
            doc.calculateAll()
            sheet.getColumns().OptimalWidth = True
            failures += calc_test.compare(rows, cells, exports)[0]
            window = wait_for_window(display.name, "Calc", seconds=30)
            if window is None:
                failures.append("no Calc window on the display")
            time.sleep(2)
            sheet_png = screenshot(display.name, os.path.join(work, "calc-sheet.png"))
            # The Function Wizard on the cell of AIBD_VOR_STEUERN: the function's
            # description, its parameters and what each one is.
            target = next(i for i, row in enumerate(rows) if row[0] == "AIBD_VOR_STEUERN")
            controller = doc.getCurrentController()
            controller.select(cells[target])
            dispatcher = o.service("com.sun.star.frame.DispatchHelper")
            dispatcher.executeDispatch(controller.getFrame(), ".uno:FunctionDialog", "", 0, ())
            wizard = wait_for_window(display.name, "Function Wizard", seconds=30)
            if wizard is None:
                failures.append("the Function Wizard did not open")
            time.sleep(2)
            wizard_png = screenshot(display.name, os.path.join(work, "function-wizard.png"))
            if wizard is not None:
                xdotool(display.name, "windowfocus", "--sync", wizard, "key", "Escape")
            doc.close(True)
    finally:
        display.close()
    for path in (sheet_png, wizard_png):
        print(f"screenshot {path}")
        if os.path.getsize(path) < 10000:
            failures.append(f"{path} is too small to show anything")
    calc_test.report(failures, f"a sheet of {len(rows)} functions and the Function Wizard shown")


def step_box(library_path, profile, work):
    """Warning rows in many cells, set in one call so that they are one recalculation."""
    exports = calc_test.SingleExports(library_path)
    rows = ([("DURATION", (6, 0, 5 + k, 100), "warning", "yield 0") for k in range(20)] +
            [("MOD_DURATION", (6, -1, 5, 100), "warning", "negative yield")] * 5 +
            [("AIBD_VOR_STEUERN", (98.5, 7, 3.25, 100, 120 + k), "warning", "tax rate")
             for k in range(3)] +
            [("AIBD_VOR_STEUERN", (0, 7, 3.25, 100, 30), "warning", "price 0")])
    # The boxes to expect: each distinct text once, with the number of cells raising it,
    # in the order first raised.
    counts = {}
    for name, args, _kind, _why in rows:
        for text in exports(name, args)[1]:
            counts[text] = counts.get(text, 0) + 1
    failures = []
    os.makedirs(work, exist_ok=True)
    for old in os.listdir(work):
        if old.startswith("achtung-") and old.endswith(".png"):
            os.remove(os.path.join(work, old))
    display = VirtualDisplay(work, "box")
    try:
        with gui_office(profile, work, "box", display) as o:
            doc = o.new_spreadsheet(hidden=False)
            sheet = doc.Sheets.getByIndex(0)
            formulas = tuple(
                (f"={calc_test.display_name(name)}({'; '.join(repr(float(a)) for a in args)})",)
                for name, args, _kind, _why in rows)
            area = sheet.getCellRangeByPosition(0, 0, 0, len(rows) - 1)
            started = time.monotonic()
            area.setFormulaArray(formulas)
            print(f"{len(rows)} warning cells set and calculated in "
                  f"{time.monotonic() - started:.2f} s, no box waited for")
            seen = []
            for n in range(1, len(counts) + 2):
                box = wait_for_window(display.name, "^Achtung$", exclude=seen,
                                      seconds=30 if n <= len(counts) else 3)
                if box is None:
                    break
                seen.append(box)
                title = " ".join(xdotool(display.name, "getwindowname", box))
                print(f"box {n}: X window {box} titled {title!r}")
                time.sleep(1)
                screenshot(display.name, os.path.join(work, f"achtung-{n}.png"))
                xdotool(display.name, "mousemove", "--window", box, "5", "5",
                        "windowfocus", "--sync", box, "key", "Return")
                for _ in range(100):
                    if box not in xdotool(display.name, "search", "--onlyvisible",
                                          "--name", "^Achtung$"):
                        break
                    time.sleep(0.1)
                else:
                    failures.append(f"box {n} stayed open after OK")
            if len(seen) != len(counts):
                failures.append(f"{len(seen)} boxes shown, one per distinct text wanted: "
                                f"{len(counts)}")
            failures += calc_test.compare(
                rows, [sheet.getCellByPosition(0, r) for r in range(len(rows))], exports)[0]
            doc.close(True)
            log = o.log()
    finally:
        display.close()
    shown = [line for line in log.splitlines() if line.startswith("talpiren: Achtung (box): ")]
    wanted = [f"talpiren: Achtung (box): {text}" + (f"  ({count} Aufrufe in dieser Berechnung)"
                                                   if count > 1 else "")
              for text, count in counts.items()]
    wanted = [line.replace("\n", " ") for line in wanted]
    if shown != wanted:
        failures.append(f"boxes recorded on standard error {shown}, wanted {wanted}")
    for line in wanted:
        print(line)
    calc_test.report(failures, f"{len(rows)} warning cells, {len(counts)} boxes, OK on each")


def press_ok_on_boxes(display, seconds):
    """Presses OK on each box captioned "Achtung" that opens until none has for seconds;
    answers how many there were."""
    seen = []
    while True:
        box = wait_for_window(display.name, "^Achtung$", exclude=seen, seconds=seconds)
        if box is None:
            return len(seen)
        seen.append(box)
        xdotool(display.name, "mousemove", "--window", box, "5", "5",
                "windowfocus", "--sync", box, "key", "Return")


def step_convert(library_path, profile, work):
    """soffice --convert-to without --headless, on the profile of an office that is
    already running with its user interface: the request is handed to that office, which
    converts the sheet. Its standard error must hold each warning as one line with its
    call, exactly the lines a headless conversion writes, and the CSV the answers."""
    rows, exports, source = calc_test.conversion_sheet(library_path, work)
    out = os.path.join(work, "convert-gui")
    shutil.rmtree(out, ignore_errors=True)
    csv_path = os.path.join(out, "convert.csv")
    failures = []
    os.makedirs(work, exist_ok=True)
    display = VirtualDisplay(work, "convert-gui")
    try:
        with gui_office(profile, work, "convert-gui", display) as o:
            request_log = os.path.join(work, "convert-gui-request.log")
            with open(request_log, "wb") as request_output:
                request = office.start_group(
                    [office.SOFFICE, "--norestore",
                     f"-env:UserInstallation={office.file_url(o.profile_dir)}",
                     "--convert-to", "csv", "--outdir", out, source], request_output,
                    env=office.office_environment(
                        dict(os.environ, DISPLAY=display.name, SAL_USE_VCLPLUGIN="gen")))
                # The running office also shows its boxes, and answers the request only
                # once they are closed: OK on each as it comes.
                boxes = 0
                deadline = time.monotonic() + 120
                while not office.exited(request) and time.monotonic() < deadline:
                    boxes += press_ok_on_boxes(display, 1)
                ended = office.exited(request)
                status = office.end_group(request)
            if not ended or status != 0:
                failures.append(f"the conversion request ended with status "
                                f"{status if ended else 'none (killed after 120 s)'}; "
                                f"{request_log} ends:\n{office.tail(request_log)}")
            boxes += press_ok_on_boxes(display, 3)
            print(f"{boxes} box(es) shown by the running office, OK pressed")
            log = o.log()
    finally:
        display.close()
    failures += calc_test.conversion_failures(rows, exports, csv_path, log)
    calc_test.report(failures, f"a conversion of {len(rows)} formulas handed to a running "
                               "office with its user interface, warnings one line per call")


def step_script(library_path, profile, work):
    """A script that drives a visible document, as tests and batch jobs do, in an office
    started with TALPIREN_CALC_WARNINGS=stderr: cells that warn show no box, each warning
    is one line on standard error with its call, and the script can close its document
    (a box would veto that with CloseVetoException) and end the office (terminate()
    would answer False)."""
    exports = calc_test.SingleExports(library_path)
    rows = [("DURATION", (6, 0, 5, 100), "warning", "yield 0"),
            ("MOD_DURATION", (6, -1, 5, 100), "warning", "negative yield"),
            ("AIBD_VOR_STEUERN", (0, 7, 3.25, 100, 120), "warning", "tax rate and price 0"),
            ("STUECKZINS", (6, 2.25), "worked", "no warning")]
    failures = []
    os.makedirs(work, exist_ok=True)
    display = VirtualDisplay(work, "script")
    o = calc_test._office_on_copy(
        profile, work, "script", headless=False,
        extra_env={"DISPLAY": display.name, "SAL_USE_VCLPLUGIN": "gen",
                   "TALPIREN_CALC_WARNINGS": "stderr"})
    try:
        try:
            o.start()
        except RuntimeError as e:
            raise RuntimeError(f"{e}\n{display.state()}") from None
        try:
            doc = o.new_spreadsheet(hidden=False)
            sheet = doc.Sheets.getByIndex(0)
            formulas = tuple(
                (f"={calc_test.display_name(name)}({'; '.join(repr(float(a)) for a in args)})",)
                for name, args, _kind, _why in rows)
            sheet.getCellRangeByPosition(0, 0, 0, len(rows) - 1).setFormulaArray(formulas)
            failures += calc_test.compare(
                rows, [sheet.getCellByPosition(0, r) for r in range(len(rows))], exports)[0]
            # A box left open (nobody presses OK for a script) would veto what follows.
            if wait_for_window(display.name, "^Achtung$", seconds=5) is not None:
                failures.append("a box was shown although warnings go to standard error")
            try:
                doc.close(True)
            except Exception as error:
                failures.append(f"closing the document failed: {error!r}")
            if not o.desktop.terminate():
                failures.append("the office refused to end: terminate() answered False")
            deadline = time.monotonic() + 30
            while not office.exited(o.process) and time.monotonic() < deadline:
                time.sleep(0.1)
            if not office.exited(o.process):
                failures.append("the office had not ended 30 s after terminate()")
            o.desktop = None  # ended, or to be killed by stop()
        finally:
            o.stop()
        log = o.log() if os.path.exists(o.log_path) else ""
    finally:
        display.close()
    failures += calc_test.check_warnings(rows, exports, log)
    calc_test.report(failures, f"{len(rows)} cells in a visible document, warnings on "
                               "standard error, the document closed and the office ended")


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    step = {"screenshot": step_screenshot, "box": step_box, "convert": step_convert,
            "script": step_script}.get(argv[1])
    if step is None:
        sys.exit(f"unknown step {argv[1]}\n{__doc__}")
    office.end_on_signals()
    step(*argv[2:])


if __name__ == "__main__":
    main(sys.argv)
