"""A LibreOffice process for the add-in's tests: started on a profile of its own, reached
over a named pipe, always ended (and killed, process group and all, if it will not end).

Every start is bounded: the office must answer on its pipe within START_TIMEOUT seconds,
and a watchdog kills it once the test's own budget is spent, so a box nobody presses or
a hung office ends the test instead of the run."""

import os
import shutil
import signal
import subprocess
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
START_TIMEOUT = 60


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

    headless=False starts it with a user interface on the display in the environment."""

    def __init__(self, profile_dir, log_path, headless=True, budget=240, extra_env=None):
        self.profile_dir = profile_dir
        self.log_path = log_path
        self.headless = headless
        self.budget = budget
        self.extra_env = extra_env or {}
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
        env = dict(os.environ, **self.extra_env)
        self._log = open(self.log_path, "ab")
        # A process group of its own, so that stop() can end soffice and all it started.
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=subprocess.STDOUT, env=env,
                                        start_new_session=True)
        self._watchdog = threading.Timer(self.budget, self._expire)
        self._watchdog.daemon = True
        self._watchdog.start()
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            try:
                self.ctx = resolver.resolve(
                    f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
                break
            except NoConnectException:
                if self._ended():
                    self.stop()
                    raise RuntimeError(f"soffice ended before answering; see {self.log_path}")
                if time.monotonic() > deadline:
                    self.stop()
                    raise RuntimeError(f"soffice did not answer within {START_TIMEOUT} s")
                time.sleep(0.2)
        self.desktop = self.ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", self.ctx)
        return self

    def _expire(self):
        print(f"soffice still running after {self.budget} s: killing it", flush=True)
        self._kill()

    def _kill(self):
        # Only while soffice, the leader of the process group, is not yet reaped: its
        # process and group id cannot have been given to anything else.
        if self.process is not None and self._running_or_unreaped():
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def _running_or_unreaped(self):
        # returncode is set once Popen has reaped it: the id may be someone else's by now.
        return self.process.returncode is None

    def _ended(self):
        """True once soffice has exited (it stays unreaped, so its id stays ours)."""
        try:
            info = os.waitid(os.P_PID, self.process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        except ChildProcessError:
            return True
        return info is not None

    def stop(self):
        """Asks the office to end, and kills its process group (soffice and whatever it
        started) once it has, or after a few seconds if it has not or was never
        reachable."""
        if self.process is None:
            return
        if self.desktop is not None:
            try:
                self.desktop.terminate()
            except Exception:
                pass  # the bridge goes down with the office
        deadline = time.monotonic() + 15
        while not self._ended() and time.monotonic() < deadline:
            time.sleep(0.1)
        if self._watchdog is not None:
            self._watchdog.cancel()
        self._kill()
        self.process.wait()
        self._log.close()
        self.process = self.ctx = self.desktop = None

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
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + seconds
        ended = None
        while time.monotonic() < deadline:
            ended = os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
            if ended is not None:
                break
            time.sleep(0.1)
        # Not yet reaped, so the group id is still this run's.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        status = process.wait()
    return status if ended is not None else None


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


def copy_profile(source, target):
    if os.path.exists(target):
        shutil.rmtree(target)
    shutil.copytree(source, target, symlinks=True)
