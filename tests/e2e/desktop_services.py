"""The desktop's side of notifications and permissions for the end-to-end
tests: the test's notification service on the run's session bus
(notification_daemon.py) and the program's permission question, read and
answered through the accessibility tree (a11y_press.py)."""

import json
import os
import subprocess

from desktop_session import HERE, HarnessError, run, wait_until
from menu_navigation import ATSPI_PYTHON

DAEMON = os.path.join(HERE, "notification_daemon.py")
A11Y_PRESS = os.path.join(HERE, "a11y_press.py")
QUESTION_TIMEOUT = 20.0


class NotificationService:
    """The test's org.freedesktop.Notifications on bus_address."""

    def __init__(self, workdir, bus_address):
        self.log = os.path.join(workdir, "notifications.jsonl")
        self.bus_address = bus_address
        self.process = None

    def env(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def start(self):
        self.process = subprocess.Popen([ATSPI_PYTHON, DAEMON, self.log], env=self.env(),
                                        stdin=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(self.log) and self.entries(raw=True)[:1] == ["ready"],
                   10, "the test's notification service to own its name")

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)

    def entries(self, raw=False, call=None):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            found = [json.loads(line) for line in f if line.strip()]
        if raw:
            return found
        found = [e for e in found if isinstance(e, dict)]
        return [e for e in found if call is None or e["call"] == call]

    def wait_for(self, call, count=1, timeout=20.0):
        return wait_until(lambda: self.entries(call=call)[count - 1:] and self.entries(call=call),
                          timeout, "%d %s call(s) at the notification service" % (count, call))

    def _test_call(self, method, signature, *args):
        run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
             "--object-path", "/org/freedesktop/Notifications",
             "--method", "org.velvinor.TestDaemon." + method] + [str(a) for a in args],
            env=self.env(), timeout=10)

    def click(self, nid):
        self._test_call("Invoke", "us", nid, "default")

    def dismiss(self, nid):
        self._test_call("Close", "u", nid)


def windows(pid, bus_address):
    """The program's windows as the accessibility tree shows them: [{name, texts}]."""
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_address
    return json.loads(run([ATSPI_PYTHON, A11Y_PRESS, str(pid)], env=env, timeout=30))


def question_texts(pid, bus_address):
    """The texts of the open permission question, or None."""
    for window in windows(pid, bus_address) or []:
        if "Разрешить" in window["texts"] and "Запретить" in window["texts"]:
            return window["texts"]
    return None


def answer_question(pid, bus_address, label, timeout=QUESTION_TIMEOUT):
    """Waits for the question and presses its button `label`; returns the
    question's texts."""
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_address

    def press():
        if question_texts(pid, bus_address) is None:
            return None
        return json.loads(run([ATSPI_PYTHON, A11Y_PRESS, str(pid), label], env=env, timeout=30))
    try:
        return wait_until(press, timeout, "the permission question", interval=0.3)
    except HarnessError as exc:
        raise HarnessError("%s; the windows: %s" % (exc, windows(pid, bus_address)))
