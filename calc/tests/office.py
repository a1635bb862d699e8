"""A LibreOffice process for the add-in's tests: started on a profile of its own, reached
over a named pipe, always ended (and killed, process group and all, if it will not end).

Every start is bounded: the office must answer on its pipe within START_TIMEOUT seconds,
and a watchdog kills it once the test's own budget is spent, so a box nobody presses or
a hung office ends the test instead of the run.

Nothing outlives the test. Each process the tests start (soffice, Xvfb) leads a process
group of its own, which the test kills when it is done with it. A test ended by a signal
unwinds (end_on_signals) and kills them on the way; a test killed outright (SIGKILL, as
CTest does when a test runs past its TIMEOUT) cannot, so a small guard process in a
session of its own holds the list of live groups and kills them once the test's end of
its pipe closes."""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import uuid

import uno
import unohelper
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException
from com.sun.star.task import XInteractionHandler
from com.sun.star.ucb import XCommandEnvironment

SOFFICE = os.environ.get("TALPIREN_SOFFICE", "/usr/lib/libreoffice/program/soffice")
# A cold start answers in a few seconds on an idle machine; on two cores shared with
# compilers and other tests it can take many times that. Generous, but bounded.
START_TIMEOUT = 120

_GUARD = r"""
import os, signal, sys
groups = set()
for line in sys.stdin:
    sign, group = line[0], int(line[1:])
    if sign == "+":
        groups.add(group)
    else:
        groups.discard(group)
# The test's end of the pipe is closed: it has ended, one way or another. Whatever it
# had not ended yet is killed now.
for group in groups:
    try:
        os.killpg(group, signal.SIGKILL)
    except OSError:
        pass
"""
_guard = None


def _guarded(group, live):
    """Tells the guard that process group `group` is live (to be killed should the test
    die) or, once the test has ended it itself, no longer so."""
    global _guard
    if _guard is None:
        _guard = subprocess.Popen([sys.executable, "-c", _GUARD], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True, text=True, bufsize=1)
    _guard.stdin.write(f"{'+' if live else '-'}{group}\n")
    _guard.stdin.flush()


def start_group(command, log, **kwargs):
    """Popen(command) in a process group (and session) of its own, no standard input,
    output to the open file log, known to the guard."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                               stderr=subprocess.STDOUT, start_new_session=True, **kwargs)
    _guarded(process.pid, True)
    return process


def office_environment(env=None):
    """env (by default this process's environment) for an office: with the folder of
    this interpreter first on PATH. The office's embedded Python finds its standard
    library from the python3 it meets first on PATH; another one there (pyenv's, a
    virtual environment's) would hand it a foreign library, and calls into the add-in
    then fail (std::bad_alloc from the bridge). This interpreter imports the office's
    uno module, so it is the python3 the office was built for."""
    env = dict(os.environ if env is None else env)
    own = os.path.dirname(os.path.realpath(sys.executable))
    rest = [d for d in env.get("PATH", "").split(os.pathsep) if d and d != own]
    env["PATH"] = os.pathsep.join([own] + rest)
    return env


def end_group(process):
    """Kills process's group (the process and all it started) and reaps the process.
    Safe to repeat: the group is killed only while its leader is unreaped, so its id
    cannot have been given to anyone else."""
    if process.returncode is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        _guarded(process.pid, False)
    return process.wait()


def exited(process):
    """True once process has exited; it stays unreaped (its id stays ours)."""
    try:
        info = os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
    except ChildProcessError:
        return True
    return info is not None


def end_on_signals():
    """SIGTERM, SIGINT and SIGHUP end the test as an exception would: every with-block
    and finally ends its office and display on the way out."""
    def leave(number, _frame):
        raise SystemExit(f"ended by signal {number}")
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, leave)


def tail(path, lines=20):
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError as e:
        return f"({e})"
    return "\n".join(text.splitlines()[-lines:]) or "(empty)"


def properties(**values):
    result = []
    for name, value in values.items():
        p = PropertyValue()
        p.Name = name
        p.Value = value
        result.append(p)
    return tuple(result)


def file_url(path):
    return uno.systemPathToFileUrl(os.path.abspath(path))


class Office:
    """soffice on profile_dir, its standard output and error in log_path.

    headless=False starts it with a user interface on the display in the environment.
    discard_profile=True removes profile_dir once the office has ended."""

    def __init__(self, profile_dir, log_path, headless=True, budget=240, extra_env=None,
                 discard_profile=False):
        self.profile_dir = profile_dir
        self.log_path = log_path
        self.headless = headless
        self.budget = budget
        self.extra_env = extra_env or {}
        self.discard_profile = discard_profile
        self.process = None
        self.ctx = None
        self.desktop = None
        self._watchdog = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        os.makedirs(self.profile_dir, exist_ok=True)
        pipe = f"talpiren-test-{uuid.uuid4().hex}"
        command = [SOFFICE, "--norestore", "--nologo", "--nodefault", "--nolockcheck",
                   f"-env:UserInstallation={file_url(self.profile_dir)}",
                   f"--accept=pipe,name={pipe};urp;"]
        if self.headless:
            command.insert(1, "--headless")
        env = office_environment(dict(os.environ, **self.extra_env))
        self._log = open(self.log_path, "ab")
        self.process = start_group(command, self._log, env=env)
        self._watchdog = threading.Timer(self.budget, self._expire)
        self._watchdog.daemon = True
        self._watchdog.start()
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        started = time.monotonic()
        timeout = min(START_TIMEOUT, self.budget)
        while True:
            try:
                self.ctx = resolver.resolve(
                    f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
                break
            except NoConnectException:
                waited = time.monotonic() - started
                if exited(self.process):
                    status = self.stop()
                    raise RuntimeError(
                        f"soffice ended with status {status} after {waited:.1f} s, before "
                        f"answering on its pipe; {self.log_path} ends:\n{tail(self.log_path)}")
                if waited > timeout:
                    self.stop()
                    raise RuntimeError(
                        f"soffice did not answer on its pipe within {timeout} s (killed); "
                        f"{self.log_path} ends:\n{tail(self.log_path)}")
                time.sleep(0.2)
        self.desktop = self.ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", self.ctx)
        return self

    def _expire(self):
        print(f"soffice still running after {self.budget} s: killing it", flush=True)
        process = self.process
        if process is not None and process.returncode is None:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def stop(self):
        """Asks the office to end, and kills its process group (soffice and whatever it
        started) once it has, or after a few seconds if it has not or was never
        reachable. Answers soffice's exit status."""
        if self.process is None:
            return None
        if self.desktop is not None:
            try:
                self.desktop.terminate()
            except Exception:
                pass  # the bridge goes down with the office
        deadline = time.monotonic() + 15
        while self.desktop is not None and not exited(self.process) \
                and time.monotonic() < deadline:
            time.sleep(0.1)
        if self._watchdog is not None:
            self._watchdog.cancel()
        status = end_group(self.process)
        self._log.close()
        self.process = self.ctx = self.desktop = None
        if self.discard_profile:
            shutil.rmtree(self.profile_dir, ignore_errors=True)
        return status

    def service(self, name):
        return self.ctx.ServiceManager.createInstanceWithContext(name, self.ctx)

    def new_spreadsheet(self, hidden=True):
        return self.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                                 properties(Hidden=hidden))

    def load(self, path, hidden=True):
        return self.desktop.loadComponentFromURL(file_url(path), "_blank", 0,
                                                 properties(Hidden=hidden))

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


def run_bounded(command, log_path, seconds):
    """Runs command (an office run that ends by itself, e.g. a conversion) in a process
    group of its own, output to log_path; kills the group if it has not ended after
    seconds, and in any case whatever it left behind. Answers its exit status, or None
    when it had to be killed."""
    with open(log_path, "wb") as log:
        process = start_group(command, log, env=office_environment())
        deadline = time.monotonic() + seconds
        ended = False
        while time.monotonic() < deadline:
            ended = exited(process)
            if ended:
                break
            time.sleep(0.1)
        status = end_group(process)
    return status if ended else None


class _Approve(unohelper.Base, XInteractionHandler):
    """Approves what installing an extension asks (licence, dependencies)."""

    def handle(self, request):
        approve = uno.getTypeByName("com.sun.star.task.XInteractionApprove")
        for continuation in request.getContinuations():
            if continuation.queryInterface(approve):
                continuation.select()
                return


class _Environment(unohelper.Base, XCommandEnvironment):
    def getInteractionHandler(self):
        return _Approve()

    def getProgressHandler(self):
        return None


def install_extension(office, oxt_path):
    """Installs the extension for the office's user (unopkg refuses to as root, so the
    running office's extension manager does it); the office must be restarted before
    its functions resolve."""
    manager = office.ctx.getValueByName("/singletons/com.sun.star.deployment.ExtensionManager")
    package = manager.addExtension(file_url(oxt_path), (), "user",
                                   manager.createAbortChannel(), _Environment())
    return package


def copy_profile(source, work, step):
    """A copy of the profile source in a new directory of work, for one office only: an
    office started on a profile another office still runs on (one left from an earlier,
    killed run, say) hands its arguments to that one and ends at once."""
    # Copies left by a test killed outright (its offices were killed by the guard).
    for old in glob.glob(os.path.join(glob.escape(work), f"profile-{step}-*")):
        shutil.rmtree(old, ignore_errors=True)
    target = tempfile.mkdtemp(prefix=f"profile-{step}-", dir=work)
    shutil.copytree(source, target, symlinks=True, dirs_exist_ok=True)
    return target
