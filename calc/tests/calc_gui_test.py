"""The add-in in Calc with its user interface, on a virtual X display (Xvfb).

    calc_gui_test.py screenshot LIBRARY PROFILE WORK
        a sheet of every function on its worked example, and the Function Wizard open on
        one of them: WORK/calc-sheet.png and WORK/function-wizard.png
    calc_gui_test.py box LIBRARY PROFILE WORK
        one recalculation with warnings in many cells: one box captioned "Achtung" per
        distinct text, saying how many calls raised it; OK pressed on each with xdotool
        as a user would, a screenshot of each kept (WORK/achtung-N.png)

PROFILE is a profile with the extension installed (calc_test.py install makes it).
"""

import contextlib
import os
import select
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


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    step = {"screenshot": step_screenshot, "box": step_box}.get(argv[1])
    if step is None:
        sys.exit(f"unknown step {argv[1]}\n{__doc__}")
    office.end_on_signals()
    step(*argv[2:])


if __name__ == "__main__":
    main(sys.argv)
