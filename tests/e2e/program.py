"""The program under test, one run at a time, for the end-to-end tests.

The program is VELVINOR_BIN (case.main() sets it from --bin PATH or a first
argument that names an executable file). Each run gets a fresh HOME,
XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR in its work
folder, the display and session bus it is given, and VELVINOR_OPENER_LOG
naming the file that the opener recorder writes; its standard output and
error go to files in the work folder.
"""

import os
import re
import subprocess
import time

from desktop_session import HERE, HarnessError, scaled, spawn, stop_process, user_dirs

OPENER_RECORDER = os.path.join(HERE, "opener-recorder")
WINDOW_NAME = "Velvinor"

# A first start of a WebKit program (web and network processes, shader cache
# in a fresh folder) is slow on a loaded two-core machine.
START_TIMEOUT = 45.0

ENGINE_NOISE = re.compile(
    r"^\n?\*\* \(process:\d+\): WARNING \*\*: [0-9:.]+: Error writing credentials to socket: "
    r"Error sending message: Broken pipe\n", re.MULTILINE)


def program_path():
    path = os.environ.get("VELVINOR_BIN", "")
    if not path:
        raise HarnessError("no program: set VELVINOR_BIN or pass --bin PATH")
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise HarnessError("VELVINOR_BIN=%s is not an executable file" % path)
    return os.path.abspath(path)


class Program:
    """One run of the program under test."""

    def __init__(self, binary, workdir, *, display, bus_address, args=(), name="app"):
        self.binary = binary
        self.workdir = workdir
        self.name = name
        self.args = list(args)
        self.opener_log = os.path.join(workdir, "opener.log")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DESKTOP_STARTUP_ID",
                                 "XDG_ACTIVATION_TOKEN", "XDG_SESSION_TYPE")}
        self.env.update(user_dirs(workdir))
        self.env.update({
            "DISPLAY": display,
            "DBUS_SESSION_BUS_ADDRESS": bus_address,
            "GDK_BACKEND": "x11",
            "VELVINOR_OPENER_LOG": self.opener_log,
        })
        self.proc = None
        self.spawn_time = None
        self.stdout_path = os.path.join(workdir, name + ".stdout")
        self.stderr_path = os.path.join(workdir, name + ".stderr")

    def start(self):
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.spawn_time = time.time()
            self.proc = spawn([self.binary] + self.args, env=self.env, stdout=out, stderr=err,
                              new_session=True, cwd=self.workdir)
        return self

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait(self, timeout=15.0):
        """The exit status; fails if the program is still running after timeout."""
        try:
            return self.proc.wait(timeout=scaled(timeout))
        except subprocess.TimeoutExpired:
            raise AssertionError("%s still running after %.1f s" % (self.name, scaled(timeout)))

    def stop(self):
        return stop_process(self.proc)

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def own_stderr(self):
        """stderr without what the engine's sandboxed helpers print there on
        their own: GLib's warning, from a helper without a program name, that
        its connection to the sandbox's D-Bus proxy closed while it
        authenticated (seen once in about ten runs of the whole suite, as a
        web page started). The program's own lines name the program."""
        return ENGINE_NOISE.sub("", self.stderr())

    def stdout(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def opener_lines(self):
        try:
            with open(self.opener_log, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []
