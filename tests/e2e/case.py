"""The base class of the end-to-end test files, and main() to run one.

AppTestCase starts the desktop (desktop_session.Desktop: Xvfb, openbox, the
fixture server) once for the tests of a class and gives each test a session
bus, a work folder and the runs of the program it starts (program.Program).
Its waits time out with a failure that tells what the page reported so far
and the program's standard error.

A failed test leaves its screenshot, the program's output, its opener log and
every report in VELVINOR_E2E_ARTIFACTS (default: a temporary folder, named on
standard error).
"""

import configparser
import contextlib
import json
import os
import re
import shutil
import signal
import sys
import tempfile
import time
import unittest

from desktop_session import (Desktop, HarnessError, SessionBus, alive, argv0, children_of,
                             cmdline, isolate_network, need_tools, run, scaled, wait_until)
from program import START_TIMEOUT, WINDOW_NAME, Program, program_path

EVENT_TIMEOUT = 20.0
# How long after the sign that a navigation was decided (the opener's call,
# the attempt itself for one that is refused silently, a hand-over that has
# ended) a test waits before it asks which document is in the window. Every
# navigation these tests make or provoke stays on loopback: from the attempt,
# an allowed one to a fixture page (directly, by redirect, or to a 404) had
# unloaded the document within 130 ms and shown the next within 210 ms, with
# the sanitized build and five test files running at once. So a navigation
# that should have been refused has replaced the document well before then.
STAY_GRACE = 1.0


def _parse_geometry(text):
    geo = {}
    for line in text.splitlines():
        line = line.strip()
        for key, name in (("Absolute upper-left X:", "x"), ("Absolute upper-left Y:", "y"),
                          ("Width:", "width"), ("Height:", "height")):
            if line.startswith(key):
                geo[name] = int(line[len(key):].strip())
        if line.startswith("Map State:"):
            geo["map_state"] = line.split(":", 1)[1].strip()
    return geo


def _install_sigterm_handler():
    # CTest and CI stop a run with SIGTERM; turning it into an exception lets
    # the cleanups below stop every process this harness started.
    def handler(signum, frame):
        raise KeyboardInterrupt("SIGTERM")
    with contextlib.suppress(ValueError):
        signal.signal(signal.SIGTERM, handler)


# The application id the program under test was built with: the folder of
# its settings under XDG_CONFIG_HOME.
APP_ID = os.environ.get("VELVINOR_E2E_APP_ID") or "com.velvinor.desktop"


def top_load(event):
    """A load report of a top document."""
    return event["kind"] == "load" and not event.get("in_frame")


class AppTestCase(unittest.TestCase):
    """A test of the program against the fixture pages.

    setUpClass starts the shared desktop and server; each test gets its own
    session bus, work folder and program run (start_app). Failed tests leave
    a screenshot, the program's stderr and every report behind.
    """

    desktop = None
    binary = None

    @classmethod
    def setUpClass(cls):
        _install_sigterm_handler()
        cls.binary = program_path()
        cls.desktop = Desktop()
        cls.addClassCleanup(cls.desktop.stop)
        cls.desktop.start()

    def setUp(self):
        self.server = self.desktop.server
        self._run_index = 0
        self._failures_before_run = 0
        self.addCleanup(self._end_run)
        self._new_run()

    def _new_run(self):
        self._run_index += 1
        self._failures_before_run = self._failure_count()
        self.workdir = tempfile.mkdtemp(prefix="test-", dir=self.desktop.tmp)
        self.programs = []
        self.app = None
        self.server.reset()
        self.bus = SessionBus(self.workdir)
        self.bus.start()

    def _end_run(self):
        # The screenshot first, while the window is still there.
        self._keep_artifacts_on_failure()
        for program in self.programs:
            program.stop()
        self.bus.stop()

    def fresh_run(self):
        """Gives the next sub-case a run of its own: the program ends, and the
        bus, the reports and the work folder start afresh."""
        self._end_run()
        self._new_run()

    # -- starting and stopping ---------------------------------------------

    def start_program(self, args=(), name=None):
        program = Program(self.binary, self.workdir, display=self.desktop.display,
                          bus_address=self.bus.address, args=args,
                          name=name or "program%d" % len(self.programs))
        self.programs.append(program)
        return program.start()

    def require_own_network(self):
        """Skips unless this file runs in the private network namespace of
        the harness, which holds only loopback: the tests that add and take
        away a default route (the system's "network back" and "network gone")
        must never touch the machine's own network."""
        if os.readlink("/proc/self/ns/net") == os.readlink("/proc/%d/ns/net" % os.getppid()):
            self.skipTest("needs the private network namespace of the harness")
        need_tools("ip")

    def start_app(self, plan=None, args=(), wait_load=True):
        """Starts the program; with plan, the start page goes on to that
        address. Returns the program."""
        if plan is not None:
            self.server.plan(plan)
        self.app = self.start_program(args=args, name="app")
        if wait_load:
            self.wait_for_event(lambda e: e["kind"] == "load" and not e.get("in_frame"),
                                timeout=START_TIMEOUT, what="the first page load")
        return self.app

    def start_on_page(self, target):
        """Starts the program and sends it on to `target`; returns that page's
        load report and the window."""
        self.start_app(plan=target)
        ready = self.wait_for_event(lambda e: top_load(e) and e["href"] == target,
                                    timeout=START_TIMEOUT, what="the load of " + target)
        return ready, self.wait_for_window()

    def assert_page_has_keys(self, wid):
        """A plain key that neither the window nor its menu takes reaches the
        page: the page has the keyboard focus, and the program is done with
        every key typed before it, as it handles keys in order."""
        since = self.last_seq()
        self.key(wid, "k")
        self.wait_for_event(lambda e: e["kind"] == "keydown" and e["key"] == "k",
                            what="a key typed into the page", since=since)

    def _failure_count(self):
        # The outcome's own success flag reads true inside a cleanup (each
        # cleanup runs under a fresh one), so count what the result holds.
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return 0
        return sum(1 for test, _ in list(result.failures) + list(result.errors)
                   if test is self or getattr(test, "test_case", None) is self)

    def _keep_artifacts_on_failure(self):
        # Only for a run in which the test (or a sub-case) failed.
        if self._failure_count() <= self._failures_before_run:
            return
        base = os.environ.get("VELVINOR_E2E_ARTIFACTS") or os.path.join(
            tempfile.gettempdir(), "velvinor-e2e-artifacts")
        target = os.path.join(base, "%s.run%d" % (self.id(), self._run_index))
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target, exist_ok=True)
        with contextlib.suppress(Exception):
            self.desktop.screenshot(os.path.join(target, "screen.png"))
        with contextlib.suppress(Exception):
            with open(os.path.join(target, "events.json"), "w", encoding="utf-8") as f:
                json.dump(self.server.events(), f, ensure_ascii=False, indent=1)
            with open(os.path.join(target, "requests.json"), "w", encoding="utf-8") as f:
                json.dump(self.server.requests(), f, ensure_ascii=False, indent=1)
        for program in self.programs:
            for path in (program.stderr_path, program.stdout_path, program.opener_log):
                if os.path.exists(path):
                    shutil.copy(path, os.path.join(target, program.name + "." +
                                                   os.path.basename(path).split(".")[-1]))
        print("\nartifacts of %s: %s" % (self.id(), target), file=sys.stderr)

    # -- reports -------------------------------------------------------------

    def events(self, kind=None, since=0):
        found = self.server.events(since)
        return [e for e in found if kind is None or e["kind"] == kind]

    def last_seq(self):
        """The number of the last report so far, 0 before any."""
        found = self.server.events()
        return found[-1]["seq"] if found else 0

    # -- the program's settings -----------------------------------------------

    def settings(self):
        """The [Settings] group of the program's settings file, {} without one."""
        path = os.path.join(self.app.env["XDG_CONFIG_HOME"], APP_ID, "settings.ini")
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        if not parser.read(path, encoding="utf-8"):
            return {}
        return dict(parser["Settings"]) if parser.has_section("Settings") else {}

    def _describe(self):
        lines = ["reports so far:"]
        for e in self.server.events():
            shown = {k: (v[:120] + "…" if isinstance(v, str) and len(v) > 120 else v)
                     for k, v in e.items()
                     if k not in ("origin_header", "referer", "referrer", "server_ms", "t", "now",
                                  "globals", "in_frame")}
            lines.append("  " + json.dumps(shown, ensure_ascii=False))
        for program in self.programs:
            err = program.stderr().strip()
            lines.append("%s exit status: %s" % (program.name, program.proc.poll()))
            lines.append("%s stderr: %s" % (program.name, err[-2000:] if err else "(empty)"))
            lines.append("%s opener log: %s" % (program.name, program.opener_lines()))
        return "\n".join(lines)

    def wait_for_event(self, predicate, timeout=EVENT_TIMEOUT, what="a report", since=0):
        deadline = time.monotonic() + scaled(timeout)
        while True:
            for event in self.server.events(since):
                if predicate(event):
                    return event
            self.check_desktop()
            for program in self.programs:
                if program is self.app and not program.running():
                    self.fail("the program exited (%s) while waiting for %s\n%s"
                              % (program.proc.returncode, what, self._describe()))
            if time.monotonic() >= deadline:
                self.fail("timed out after %.1f s waiting for %s\n%s"
                          % (scaled(timeout), what, self._describe()))
            time.sleep(0.05)

    def check_desktop(self):
        """Fails at once, saying so, when the X server or the window manager
        is gone: everything after that would only time out."""
        for name, piece in (("Xvfb", self.desktop.xvfb), ("openbox", self.desktop.wm)):
            if piece.proc is not None and piece.proc.poll() is not None:
                self.fail("%s exited (%s) during the test" % (name, piece.proc.returncode))

    def assert_no_event(self, predicate, what, since=0):
        found = [e for e in self.server.events(since) if predicate(e)]
        if found:
            self.fail("unexpected %s: %s\n%s" % (what, json.dumps(found, ensure_ascii=False),
                                                 self._describe()))

    def assert_document_stays(self, doc, since):
        """The document doc is still the one in the window.

        Call it once the sign that the navigation in question was decided has
        come (the opener's call, the attempt's report, the end of a hand-over).
        STAY_GRACE later, long after a navigation that got through would have
        committed, a probe asks the window which document it shows: the first
        answer must come from doc, doc must not have been unloaded, and no
        other top document may have loaded since the report numbered since.
        A document that WebKit replaced with its error page or a foreign page
        cannot answer at all, and the wait for the answer fails."""
        def replaced(e):
            return (e["kind"] == "gone" and e["doc"] == doc) or \
                (e["kind"] in ("load", "flags") and not e.get("in_frame") and e.get("doc") != doc)
        time.sleep(scaled(STAY_GRACE))
        number = self.server.probe()
        # A sign of the document's end fails at once rather than at the
        # timeout of the probe that it can no longer answer.
        self.wait_for_event(lambda e: replaced(e) or (e["kind"] == "still-here"
                                                      and e["probe"] >= number),
                            what="the document in the window to answer probe %d" % number,
                            since=since)
        self.assert_no_event(replaced, "end of the document or load of another top document",
                             since=since)
        answer = self.wait_for_event(lambda e: e["kind"] == "still-here" and e["probe"] >= number,
                                     since=since)
        self.assertEqual(answer["doc"], doc, "another document answered the probe: %s\n%s"
                         % (answer["href"], self._describe()))

    # -- the opener ----------------------------------------------------------

    def opener_lines(self):
        return self.app.opener_lines() if self.app else []

    def settled_opener_lines(self):
        """The program's opener calls so far, once every opener it started
        has written its line. The program starts the opener while it decides
        (the child exists before the decision returns), so after a report that
        follows the decision, such as the load of the page it allowed, a call
        that was made is either in the log already or a live child still."""
        def busy():
            if self.app is None or self.app.proc is None:
                return []
            # A child between fork and exec still shows the program's name.
            return [pid for pid in children_of(self.app.pid)
                    if alive(pid) and (argv0(pid) == self.app.binary
                                       or "opener-recorder" in cmdline(pid))]
        try:
            wait_until(lambda: not busy(), EVENT_TIMEOUT, "the opener to finish")
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))
        return self.opener_lines()

    def wait_for_opener(self, count=1, timeout=EVENT_TIMEOUT):
        lines = []

        def enough():
            lines[:] = self.opener_lines()
            return len(lines) >= count
        try:
            wait_until(enough, timeout, "%d opener call(s)" % count)
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))
        return lines

    # -- the window ----------------------------------------------------------

    def xdotool(self, *args, check=True):
        return run(["xdotool"] + list(args), env=self.desktop.tool_env(), check=check)

    def window_ids(self, visible=True):
        args = ["search"] + (["--onlyvisible"] if visible else []) + \
            ["--name", "^%s$" % WINDOW_NAME]
        out = self.xdotool(*args, check=False)
        return [int(w) for w in out.split()]

    def wait_for_window(self, timeout=START_TIMEOUT):
        try:
            ids = wait_until(self.window_ids, timeout, "a visible window named %s" % WINDOW_NAME)
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))
        return ids[0]

    def managed_windows_of(self, pid):
        """Top-level windows the window manager holds for the process pid."""
        out = run(["wmctrl", "-lp"], env=self.desktop.tool_env())
        found = []
        for line in out.splitlines():
            parts = line.split(None, 4)
            if len(parts) >= 3 and parts[2] == str(pid):
                found.append((int(parts[0], 16), parts[4] if len(parts) > 4 else ""))
        return found

    def geometry(self, wid):
        return _parse_geometry(run(["xwininfo", "-id", str(wid)], env=self.desktop.tool_env()))

    def position(self, wid):
        geo = self.geometry(wid)
        return geo["x"], geo["y"]

    def settled_position(self, wid):
        """The window's position once it has not changed for half a second."""
        last = None
        deadline = time.monotonic() + scaled(10)
        while time.monotonic() < deadline:
            now = self.position(wid)
            if now == last:
                return now
            last = now
            time.sleep(0.5)
        self.fail("the window kept moving")

    def window_state(self, wid):
        """The window's _NET_WM_STATE atoms, as the window manager set them."""
        out = run(["xprop", "-id", str(wid), "_NET_WM_STATE"], env=self.desktop.tool_env())
        return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out))

    def maximised(self, wid):
        return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= self.window_state(wid)

    def key(self, wid, *keys, synthetic=False):
        """Types keys into the window. By default the window is activated and
        the keys go through XTEST, like a real keyboard; synthetic=True sends
        them with `xdotool key --window` (XSendEvent) instead, which toolkits
        may treat differently."""
        if synthetic:
            self.xdotool("key", "--window", str(wid), *keys)
            return
        self.xdotool("windowactivate", "--sync", str(wid), check=False)
        self.xdotool("key", "--clearmodifiers", *keys)

    def click(self, wid, x, y, button=1):
        self.xdotool("mousemove", "--window", str(wid), str(x), str(y), "click", str(button))

    def click_center(self, wid):
        geo = self.geometry(wid)
        self.click(wid, geo["width"] // 2, geo["height"] // 2)

    def close_window(self, wid=None):
        """Asks the window manager to close the window, as a user would."""
        if wid is not None:
            run(["wmctrl", "-i", "-c", "0x%x" % wid], env=self.desktop.tool_env())
        else:
            run(["wmctrl", "-c", WINDOW_NAME], env=self.desktop.tool_env())


def main(argv=None):
    """unittest.main in a network of the file's own (isolate_network), taking
    the program from --bin PATH or a first argument that names an executable
    file."""
    argv = list(sys.argv if argv is None else argv)
    isolate_network()
    if "--bin" in argv:
        i = argv.index("--bin")
        os.environ["VELVINOR_BIN"] = argv[i + 1]
        del argv[i:i + 2]
    elif len(argv) > 1 and not argv[1].startswith("-") and os.path.isfile(argv[1]) \
            and os.access(argv[1], os.X_OK):
        os.environ["VELVINOR_BIN"] = argv.pop(1)
    unittest.main(module="__main__", argv=argv, verbosity=2)
