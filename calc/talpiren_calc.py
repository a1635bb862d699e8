"""The talpiren functions as LibreOffice Calc functions (a Calc add-in component).

Each function the library lists is a method of org.talpiren.calc.XFunctions, which the
build generates from the same list, and a spreadsheet function under its exported name
(AIBD_RENDITE, STUECKZINS, ...; see display_name() for the two names Calc already uses)
in the Financial category, with the library's one-line descriptions of the function and
of each parameter in the Function Wizard.

A cell's answer is the library's answer bit for bit. NaN (no value exists) reaches Calc
as NaN, which Calc shows as the error #NUM!; 0 stays 0.

Warnings. A recalculation may call a warning function in thousands of cells, and a box
per call would bury the user in boxes; a box in the middle of a recalculation would
also stop it. So a call never waits: the warning is counted, and once the recalculation
is over (the office's main loop is idle again) one box captioned "Achtung" shows each
distinct text, with how many calls raised it when that is more than one. No warning is
dropped: texts raised while boxes are open are shown in the next round. Without a user
interface (headless, conversion runs), or where the environment variable
TALPIREN_CALC_WARNINGS is "stderr" (for a script that drives an office with a visible
document), nothing is shown and nothing waits. On every route each call's warning is one
line on standard error, with the function and its arguments, so a conversion handed to
an office that is already running with a user interface logs the same lines as a
headless one; every box is recorded there too.
"""

import os
import sys
import threading

import uno
import unohelper
from com.sun.star.awt import XCallback
from com.sun.star.lang import XLocalizable, XServiceInfo, XServiceName
from com.sun.star.sheet import XAddIn
from org.talpiren.calc import XFunctions

import talpiren_cells

IMPLEMENTATION_NAME = "org.talpiren.calc.Functions"
SERVICE_NAMES = ("com.sun.star.sheet.AddIn", IMPLEMENTATION_NAME)
CATEGORY = "Financial"
CAPTION = "Achtung"

# Names Calc itself already gives a function: GAMMA is its gamma function, DURATION the
# securities duration of its analysis functions. Under those names a cell would reach
# Calc's function (or, for DURATION, whichever Calc happened to register first), so these
# two are offered as TALPIREN.GAMMA and TALPIREN.DURATION; every other function keeps its
# exported name. The tests check that no display name clashes with one of Calc's.
CALC_OWN_NAMES = frozenset({"GAMMA", "DURATION"})
PREFIX = "TALPIREN."


def display_name(name):
    """The name a cell calls the exported function name by."""
    return PREFIX + name if name in CALC_OWN_NAMES else name


def exported_name(display):
    """The exported name behind a display name, or None."""
    name = display.upper()
    if name.startswith(PREFIX) and name[len(PREFIX):] in CALC_OWN_NAMES:
        return name[len(PREFIX):]
    return None if name in CALC_OWN_NAMES else name


_library = None
_library_lock = threading.Lock()
_warnings = None


def library():
    """The library shipped with the extension, loaded on first use."""
    global _library
    if _library is None:
        with _library_lock:
            if _library is None:
                _library = talpiren_cells.beside_this_file()
    return _library


def _command_line():
    if os.name == "nt":
        import ctypes
        get = ctypes.windll.kernel32.GetCommandLineW
        get.restype = ctypes.c_wchar_p
        return get().split()
    try:
        with open("/proc/self/cmdline", "rb") as f:
            return [a.decode("utf-8", "replace") for a in f.read().split(b"\0")]
    except OSError:
        return list(sys.argv)


# Set to "stderr", the warnings go to standard error as without a user interface, also
# in an office with one: a script that drives a visible document cannot press OK, and an
# open box would veto closing the document and ending the office.
WARNINGS_VARIABLE = "TALPIREN_CALC_WARNINGS"


def boxes_wanted():
    """Whether warnings are shown in boxes: where the office has a user interface and
    TALPIREN_CALC_WARNINGS does not send them to standard error."""
    if os.environ.get(WARNINGS_VARIABLE, "").strip().lower() == "stderr":
        return False
    return has_user_interface()


def has_user_interface():
    """False for a headless office (--headless, and the conversion and printing runs,
    which imply it) and, on X11 systems, where no display is set."""
    for argument in _command_line():
        option = argument.lstrip("-").split("=")[0].split(":")[0]
        if option in ("headless", "convert-to", "print-to-file", "cat", "script-cat"):
            return False
    if os.environ.get("SAL_USE_VCLPLUGIN") == "svp":
        return False
    if os.name == "posix" and sys.platform != "darwin":
        return bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))
    return True


def _format_call(name, args):
    return f"{name}({'; '.join(repr(a) for a in args)})"


def box_text(text, count):
    """The text of the one box for a warning raised count times in a recalculation."""
    if count == 1:
        return text
    return f"{text}\n\n({count} Aufrufe in dieser Berechnung)"


class _Callback(unohelper.Base, XCallback):
    def __init__(self, action):
        self._action = action

    def notify(self, data):
        self._action()


class Warnings:
    """Collects the warnings of one recalculation and shows each distinct text once.

    record() may be called from any calculation thread; the boxes are shown on the
    office's main thread through com.sun.star.awt.AsyncCallback, which runs once the
    main loop is idle, that is after the recalculation that raised them."""

    def __init__(self, ctx, interactive):
        self._ctx = ctx
        self._interactive = interactive
        self._lock = threading.Lock()
        self._counts = {}           # text -> calls, in the order first raised
        self._scheduled = False

    def record(self, name, args, texts):
        for text in texts:
            _stderr(f"talpiren: {CAPTION}: {_format_call(name, args)}: "
                    f"{text.replace(chr(10), ' ')}")
        if not self._interactive:
            return
        with self._lock:
            for text in texts:
                self._counts[text] = self._counts.get(text, 0) + 1
            if self._scheduled:
                return
            self._scheduled = True
        try:
            smgr = self._ctx.getServiceManager()
            async_callback = smgr.createInstanceWithContext("com.sun.star.awt.AsyncCallback",
                                                            self._ctx)
            async_callback.addCallback(_Callback(self.show), None)
        except Exception as error:  # no main loop to show them on: standard error only
            _stderr(f"talpiren: warnings cannot be shown ({error}); they are on standard "
                    "error only")
            self._interactive = False
            with self._lock:
                self._counts, self._scheduled = {}, False

    def show(self):
        """Shows the collected warnings, one box per distinct text (main thread). A
        warning raised while the boxes are open (another recalculation) waits for the
        next round, which follows once the last box is closed: boxes never pile up."""
        while True:
            with self._lock:
                counts, self._counts = self._counts, {}
                if not counts:
                    self._scheduled = False
                    return
            for text, count in counts.items():
                message = box_text(text, count)
                _stderr(f"talpiren: {CAPTION} (box): {message.replace(chr(10), ' ')}")
                try:
                    _message_box(self._ctx, CAPTION, message)
                except Exception as error:
                    _stderr(f"talpiren: the box could not be shown: {error}")


def _stderr(line):
    try:
        sys.stderr.write(line + "\n")
        sys.stderr.flush()
    except Exception:
        pass


def _message_box(ctx, caption, message):
    from com.sun.star.awt.MessageBoxType import MESSAGEBOX
    from com.sun.star.awt.MessageBoxButtons import BUTTONS_OK
    smgr = ctx.getServiceManager()
    toolkit = smgr.createInstanceWithContext("com.sun.star.awt.Toolkit", ctx)
    parent = None
    desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    frame = desktop.getCurrentFrame()
    if frame is not None:
        parent = frame.getContainerWindow()
    if parent is None:
        parent = toolkit.getActiveTopWindow()
    box = toolkit.createMessageBox(parent, MESSAGEBOX, BUTTONS_OK, caption, message)
    try:
        box.execute()
    finally:
        box.dispose()


def _make_method(name, arity):
    def method(self, *args):
        if len(args) != arity:
            raise TypeError(f"{name} takes {arity} arguments, {len(args)} given")
        answer, raised = library().call(name, args)
        if raised:
            self._warnings.record(name, args, raised)
        return answer
    method.__name__ = name
    return method


class Functions(unohelper.Base, XAddIn, XServiceName, XServiceInfo, XLocalizable, XFunctions):
    """The add-in: the XAddIn description of every listed function, and the functions
    themselves as methods named after them (added below from the library's list)."""

    def __init__(self, ctx):
        global _warnings
        self._ctx = ctx
        self._locale = uno.createUnoStruct("com.sun.star.lang.Locale")
        # One collection for the process, however many instances Calc makes: one box
        # per distinct text per recalculation.
        with _library_lock:
            if _warnings is None:
                _warnings = Warnings(ctx, boxes_wanted())
        self._warnings = _warnings

    # XServiceName, XServiceInfo
    def getServiceName(self):
        return IMPLEMENTATION_NAME

    def getImplementationName(self):
        return IMPLEMENTATION_NAME

    def supportsService(self, name):
        return name in SERVICE_NAMES

    def getSupportedServiceNames(self):
        return SERVICE_NAMES

    # XLocalizable: the descriptions are the library's, the same in every locale.
    def setLocale(self, locale):
        self._locale = locale

    def getLocale(self):
        return self._locale

    # XAddIn: programmatic names are the method names, which are the exported names;
    # display names are the same but for the two Calc already uses.
    def getProgrammaticFuntionName(self, display):
        name = exported_name(display)
        return name if name and library().function(name) else ""

    def getDisplayFunctionName(self, programmatic_name):
        return display_name(programmatic_name) if library().function(programmatic_name) else ""

    def getFunctionDescription(self, programmatic_name):
        function = library().function(programmatic_name)
        return function.description if function else ""

    def getDisplayArgumentName(self, programmatic_name, argument):
        function = library().function(programmatic_name)
        if function and 0 <= argument < len(function.parameters):
            return function.parameters[argument]
        return ""

    def getArgumentDescription(self, programmatic_name, argument):
        function = library().function(programmatic_name)
        if function and 0 <= argument < len(function.parameter_descriptions):
            return function.parameter_descriptions[argument]
        return ""

    def getProgrammaticCategoryName(self, programmatic_name):
        return CATEGORY

    def getDisplayCategoryName(self, programmatic_name):
        return CATEGORY


for _function in library().functions:
    setattr(Functions, _function.name, _make_method(_function.name, len(_function.parameters)))
del _function

g_ImplementationHelper = unohelper.ImplementationHelper()
g_ImplementationHelper.addImplementation(Functions, IMPLEMENTATION_NAME, SERVICE_NAMES)
