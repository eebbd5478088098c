#!/usr/bin/env python3
"""Task links reaching the real program by each of their roads: the first
start's arguments, links the desktop delivers to the running copy (D-Bus
`Open`, `gio open` through the installed desktop entry, D-Bus activation),
and second starts, which hand their arguments to the running copy and end.

The start page of the fixtures (pages/index.html) defines velvinorOpenTask,
which reports {kind: "open-task", id}; every document reports its load with
its address, so a test sees both whether the page was asked to open a task
and whether it was sent somewhere instead.

Run like test_window.py (CTest label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_task_links.py [-k PATTERN]

The D-Bus tests install the build's desktop entry and service file into the
test's own XDG_DATA_HOME; they take them from VELVINOR_E2E_BUILD_DIR, else
from the folder that holds VELVINOR_BIN. Besides the harness's tools they need
gio and gdbus (libglib2.0-bin), xmessage (x11-utils), and desktop-file-utils or
xdg-utils.
"""

import contextlib
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import APP_ID, AppTestCase, main, top_load  # noqa: E402
from desktop_session import (APP_BASE, REPO, HarnessError, children_of, need_tools,  # noqa: E402
                             page, run, scaled, spawn, stop_process, wait_until)
from program import START_TIMEOUT, Program  # noqa: E402

# Where GApplication puts its interfaces on the bus: the id as a path.
APP_OBJECT_PATH = "/" + APP_ID.replace(".", "/").replace("-", "_")
MAX_SAFE_INTEGER = 2 ** 53 - 1
HERE = os.path.dirname(os.path.abspath(__file__))
# A Python with PyGObject, for the stand-in of a copy that falls silent.
GI_PYTHON = os.environ.get("VELVINOR_E2E_ATSPI_PYTHON") or "/usr/bin/python3"


def task_address(digits):
    return APP_BASE + "?task=" + digits


def opened_task(event, digits):
    """Whether the report shows task `digits` opened: the page was asked to
    open it, or a document loaded at its task address."""
    return (event["kind"] == "open-task" and event["id"] == int(digits)) or \
        (top_load(event) and event["href"] == task_address(digits))


class TaskLinkTest(AppTestCase):

    # -- helpers -------------------------------------------------------------

    def start_page(self):
        """Starts the program and returns the load report of its start page."""
        self.start_app(wait_load=False)
        return self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE,
                                   timeout=START_TIMEOUT, what="the start page")

    def second_start(self, *args):
        """Runs the program again with args: it must hand over and end with 0,
        without a word on stderr."""
        second = self.start_program(args=list(args), name="second%d" % len(self.programs))
        status = second.wait(timeout=15)
        self.assertEqual((status, second.stderr()), (0, ""), "second start %s" % (args,))
        return second

    def wait_until(self, check, timeout, what, details=lambda: ""):
        """wait_until, as a test failure that tells what was seen."""
        try:
            return wait_until(check, timeout, what)
        except HarnessError as exc:
            self.fail("%s %s\n%s" % (exc, details(), self._describe()))

    def mark(self):
        """The sequence number of the last report so far."""
        found = self.server.events()
        return found[-1]["seq"] if found else 0

    def assert_quiet(self, programs=None):
        for program in programs if programs is not None else self.programs:
            self.assertEqual(program.own_stderr(), "", "stderr of " + program.name)

    def tool(self, *argv, env=None, check=True, timeout=10.0):
        return run(list(argv), env=env or self.desktop.tool_env(), check=check,
                   timeout=timeout)

    # -- the window as the window manager sees it -----------------------------

    def root_windows(self, prop):
        out = self.tool("xprop", "-root", prop)
        return [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", out)]

    def window_report(self, wid):
        return "state %s, active %s, stacking %s, visible %s" % (
            sorted(self.window_state(wid)), self.root_windows("_NET_ACTIVE_WINDOW"),
            self.root_windows("_NET_CLIENT_LIST_STACKING"), self.window_ids())

    def in_front(self, wid):
        """Shown, not minimised, focused and on top of the stack."""
        stacking = self.root_windows("_NET_CLIENT_LIST_STACKING")
        return self.window_ids() == [wid] and \
            "_NET_WM_STATE_HIDDEN" not in self.window_state(wid) and \
            self.root_windows("_NET_ACTIVE_WINDOW") == [wid] and \
            bool(stacking) and stacking[-1] == wid

    def wait_in_front(self, wid, what):
        self.wait_until(lambda: self.in_front(wid), 10, what, lambda: self.window_report(wid))

    def minimise(self, wid):
        self.xdotool("windowminimize", "--sync", str(wid))
        self.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.window_state(wid)
                        and self.window_ids() == [], 10, "the window to minimise")
        self.assertNotEqual(self.root_windows("_NET_ACTIVE_WINDOW"), [wid])

    def bring_back_and_minimise(self, wid):
        if not self.in_front(wid):
            self.xdotool("windowactivate", "--sync", str(wid))
            self.wait_in_front(wid, "the window to be activated")
        self.minimise(wid)

    def rival_window(self):
        """Another client's window, for the program's window to be behind."""
        name = "rival-%d" % os.getpid()
        proc = spawn(["xmessage", "-name", name, "-title", name, "in front"],
                     env=self.desktop.tool_env())
        self.addCleanup(stop_process, proc)

        def found():
            out = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % name, check=False)
            return [int(w) for w in out.split()]
        return self.wait_until(found, 15, "the rival window")[0]

    def put_behind(self, wid, rival):
        self.xdotool("windowactivate", "--sync", str(rival))
        self.wait_until(lambda: self.root_windows("_NET_ACTIVE_WINDOW") == [rival]
                        and self.root_windows("_NET_CLIENT_LIST_STACKING")[-1:] == [rival],
                        10, "the rival window to take the focus")
        self.assertFalse(self.in_front(wid))

    # -- the desktop's D-Bus side ---------------------------------------------

    def program_env(self):
        """The environment the program runs with in this test."""
        return Program(self.binary, self.workdir, display=self.desktop.display,
                       bus_address=self.bus.address).env

    def bus_call(self, dest, path, method, *args, check=True):
        return self.tool("gdbus", "call", "--session", "--dest", dest, "--object-path", path,
                         "--method", method, *args, env=self.program_env(), check=check)

    def install_desktop_entry(self):
        """Installs the build's desktop entry and D-Bus service for this test's
        user folders, as a user would, and makes the bus read them."""
        need_tools("gio", "gdbus")
        # GLib (2.74) finds a scheme's handler only through mimeinfo.cache or
        # mimeapps.list, which the install script leaves to these two tools.
        if not (shutil.which("update-desktop-database") or shutil.which("xdg-mime")):
            raise HarnessError("velvinor: links need desktop-file-utils or xdg-utils")
        build = os.environ.get("VELVINOR_E2E_BUILD_DIR") or os.path.dirname(self.binary)
        env = self.program_env()
        self.tool("sh", os.path.join(REPO, "packaging", "install-desktop-entry.sh"), build,
                  env=env, timeout=30)
        entry = os.path.join(env["XDG_DATA_HOME"], "applications", APP_ID + ".desktop")
        service = os.path.join(env["XDG_DATA_HOME"], "dbus-1", "services", APP_ID + ".service")
        # A desktop entry of some other build would test that build instead.
        for path in (entry, service):
            with open(path, encoding="utf-8") as f:
                text = f.read()
            exec_line = re.search(r"^Exec=(.*)$", text, re.M)
            self.assertIsNotNone(exec_line, path)
            self.assertEqual(os.path.realpath(shlex.split(exec_line.group(1))[0]),
                             os.path.realpath(self.binary), "Exec of " + path)
        # The bus looks at its service folders at start and on a reload; the
        # user folders were empty when it started.
        self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.ReloadConfig")
        names = self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.ListActivatableNames")
        self.assertIn("'%s'" % APP_ID, names, "the bus does not offer the service")
        return env

    def desktop_open(self, uris):
        """Hands uris to the running copy the way the desktop does: the
        org.freedesktop.Application Open call on its bus name."""
        listed = "[" + ",".join("'%s'" % u for u in uris) + "]"
        self.bus_call(APP_ID, APP_OBJECT_PATH, "org.freedesktop.Application.Open", listed, "{}")

    def gio_open(self, uri, env):
        done = subprocess.run(["gio", "open", uri], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=scaled(30))
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""),
                         "gio open " + uri)

    def bus_owner_pid(self):
        out = self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.GetConnectionUnixProcessID", APP_ID,
                            check=False)
        found = re.search(r"uint32 (\d+)", out)
        return int(found.group(1)) if found else None

    # -- the first start -----------------------------------------------------

    def test_first_start_with_a_task_link_loads_the_task_address_directly(self):
        cases = [
            # (arguments, the address of the first and only page)
            (["velvinor://task/42"], task_address("42")),
            (["velvinor://open", "velvinor://task/7"], task_address("7")),
            (["velvinor://task/3", "velvinor://task/4"], task_address("3")),
            # The number stays text: its zeros stay in the address.
            (["velvinor://task/0042"], task_address("0042")),
            # The desktop's links are taken in their parsed form, where the
            # scheme is lower case.
            (["VELVINOR://task/8"], task_address("8")),
            (["velvinor://task/4a2", "velvinor://task/12345678901234567890"], APP_BASE),
        ]
        for args, lands in cases:
            with self.subTest(" ".join(args)):
                self.fresh_run()
                self.start_app(args=args, wait_load=False)
                first = self.wait_for_event(top_load, timeout=START_TIMEOUT,
                                            what="the first page")
                self.assertEqual(first["href"], lands)
                self.assert_document_stays(first["doc"], since=first["seq"])
                self.assertEqual(self.events("open-task"), [], "the open-task script ran")
                if lands != APP_BASE:
                    # Not the base address first and the task after it.
                    documents = [r for r in self.server.requests()
                                 if r["method"] == "GET" and r["path"] in ("/", "/index.html")]
                    self.assertEqual([r["query"] for r in documents], [lands.split("?", 1)[1]])
                self.assertEqual(len(self.window_ids()), 1)

    # -- second starts ---------------------------------------------------------

    def test_second_start_hands_the_task_to_the_running_page(self):
        start = self.start_page()
        cases = [
            # (arguments, the number velvinorOpenTask receives)
            (["velvinor://task/42"], 42),
            (["velvinor://task/0042"], 42),
            (["velvinor://open", "velvinor://task/5", "velvinor://task/6"], 5),
            (["--no-such-option", "velvinor://task/11"], 11),
            # Arguments are bytes, not text: one that is not UTF-8 is no link
            # and does not stop the hand-over.
            ([os.fsdecode(b"\xff\xfe"), "velvinor://task/12"], 12),
            (["velvinor://task/%d" % MAX_SAFE_INTEGER], MAX_SAFE_INTEGER),
        ]
        for args, number in cases:
            with self.subTest(repr(args)):
                since = self.mark()
                self.second_start(*args)
                opened = self.wait_for_event(lambda e: e["kind"] == "open-task",
                                             what="the page to be asked to open the task",
                                             since=since)
                self.assertEqual((opened["id"], opened["id_type"]), (number, "number"))
                self.assertEqual((opened["doc"], opened["href"]), (start["doc"], APP_BASE),
                                 "the task did not reach the page that was open")
                self.assert_document_stays(start["doc"], since=since)
                self.assertEqual(len(self.events("open-task", since=since)), 1)
        self.assertEqual(len(self.window_ids()), 1)
        self.assert_quiet()

    def test_numbers_the_page_cannot_take_send_it_to_the_task_address(self):
        # The shell accepts each of these links; in the page the number is not
        # a positive safe integer, so the page goes to the task address itself.
        # Each case starts from the page that the one before left.
        start = self.start_page()
        doc = start["doc"]
        cases = [
            ("zero", "0"),
            ("zeros", "000"),
            ("2^53", "9007199254740992"),
            ("above 2^53", "9007199254740993"),
            ("19 digits", "9999999999999999999"),
            # Standing at exactly this address, but without a splash: the page
            # is loaded again.
            ("the address the page stands at", "9999999999999999999"),
        ]
        for what, digits in cases:
            with self.subTest(what):
                since = self.mark()
                self.second_start("velvinor://task/" + digits)
                landed = self.wait_for_event(
                    lambda e: top_load(e) and e["href"] == task_address(digits),
                    what="the load of the task address", since=since)
                self.assertNotEqual(landed["doc"], doc, "no new document")
                doc = landed["doc"]
                self.assertFalse(landed["splash"])
                self.assert_document_stays(doc, since=landed["seq"])
        self.assertEqual(self.events("open-task"), [])
        self.assert_quiet()

    def test_page_on_its_splash_at_the_task_address_is_left_alone(self):
        # The start page turns on its keep-splash mode (no velvinorOpenTask,
        # the splash stays: the app before it is ready) and goes on to the task
        # address of task 42, where it keeps waiting.
        self.start_app(plan=page("/", **{"keep-splash": "1", "then": task_address("42")}))
        waiting = self.wait_for_event(lambda e: top_load(e) and e["href"] == task_address("42"),
                                      what="the page to wait at the task address")
        self.assertTrue(waiting["splash"])
        self.second_start("velvinor://task/42")
        self.assert_document_stays(waiting["doc"], since=waiting["seq"])
        # Another task is not the address the page stands at: the page goes
        # there, which also shows that the hand-over reaches this page at all.
        self.second_start("velvinor://task/43")
        self.wait_for_event(lambda e: top_load(e) and e["href"] == task_address("43"),
                            what="the load of task 43", since=waiting["seq"])
        self.assertEqual(self.events("open-task"), [])
        self.assert_quiet()

    def test_task_link_brings_the_window_forward_and_opens_the_task(self):
        start = self.start_page()
        wid = self.wait_for_window()
        rival = self.rival_window()
        for how, put_away in (("minimised", lambda: self.minimise(wid)),
                              ("behind another window", lambda: self.put_behind(wid, rival))):
            with self.subTest(how):
                put_away()
                since = self.mark()
                self.second_start("velvinor://task/77")
                self.wait_in_front(wid, "the %s window to come forward" % how)
                opened = self.wait_for_event(lambda e: e["kind"] == "open-task",
                                             what="task 77 to open", since=since)
                self.assertEqual((opened["id"], opened["doc"]), (77, start["doc"]))
        self.assert_quiet()

    def test_second_start_without_a_task_link_only_brings_the_window_forward(self):
        start = self.start_page()
        wid = self.wait_for_window()
        rival = self.rival_window()
        cases = [
            ([], "minimised"),
            ([], "behind"),
            (["velvinor://open"], "minimised"),
            (["velvinor://task/12345678901234567890"], "minimised"),
            (["velvinor://task/4a2", "velvinor://task/"], "behind"),
            # The raw argument counts here: a scheme in capitals is no link.
            (["VELVINOR://task/42"], "minimised"),
            (["velvinor://task/42/", "velvinor://task/-1", "velvinor://task/42?x=1"], "behind"),
            (["--no-such-option"], "behind"),
            ([os.fsdecode(b"velvinor://task/4\xff")], "minimised"),
        ]
        for args, how in cases:
            with self.subTest("%r, %s" % (args, how)):
                if how == "minimised":
                    self.minimise(wid)
                else:
                    self.put_behind(wid, rival)
                since = self.mark()
                self.second_start(*args)
                self.wait_in_front(wid, "the window to come forward")
                self.assert_document_stays(start["doc"], since=since)
                self.assertEqual(self.events("open-task", since=start["seq"]), [])
        self.assertTrue(self.app.running())
        self.assert_quiet()

    def test_second_start_gives_up_on_a_copy_that_does_not_answer(self):
        """A running copy that is stopped still holds the name; the second
        start must not wait for D-Bus's 25 s and then end as a failure
        nobody can read: it gives up after a few seconds with a clear line."""
        self.start_page()
        self.wait_for_window()
        os.kill(self.app.pid, signal.SIGSTOP)
        try:
            second = self.start_program(args=["velvinor://task/5"], name="second-to-stopped")
            began = time.monotonic()
            status = second.wait(timeout=15)
            waited = time.monotonic() - began
        finally:
            os.kill(self.app.pid, signal.SIGCONT)
        self.assertEqual(status, 101, second.stderr())
        self.assertEqual(second.stderr(),
                         "Could not start Velvinor: Velvinor is running but does not respond\n")
        self.assertLess(waited, scaled(10), "the second start waited %.1f s" % waited)
        # The running copy carries on, and answers the next start again.
        since = self.mark()
        self.second_start("velvinor://task/6")
        self.wait_for_event(lambda e: opened_task(e, "6"), what="task 6 in the page", since=since)

    def test_second_start_gives_up_on_a_copy_that_stops_part_way(self):
        """A running copy may stop between any two of a second start's
        questions: answered the first, silent on the next. The whole wait is
        still bounded by the same few seconds, with the same line; a copy
        that is only slow still takes the start."""
        for mode, gives_up in (("busy", True), ("actions", True), ("late", False)):
            with self.subTest(answers=mode):
                copy = spawn([GI_PYTHON, os.path.join(HERE, "silent_copy.py"), APP_ID, mode],
                             env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus.address),
                             stdout=subprocess.PIPE)
                try:
                    self.assertEqual(copy.stdout.readline(), b"ready\n", "the stand-in did not start")
                    second = self.start_program(args=["velvinor://task/5"], name="second-" + mode)
                    began = time.monotonic()
                    status = second.wait(timeout=40)
                    waited = time.monotonic() - began
                finally:
                    stop_process(copy)
                with copy.stdout:
                    asked = copy.stdout.read().decode()
                self.assertRegex(asked, "^asked ", "the second start never asked the stand-in")
                if gives_up:
                    self.assertEqual(status, 101, second.stderr())
                    self.assertEqual(second.stderr(),
                                     "Could not start Velvinor: Velvinor is running but does not respond\n")
                    self.assertLess(waited, scaled(8), "the second start waited %.1f s" % waited)
                else:
                    self.assertEqual((status, second.stderr()), (0, ""))
                    self.assertIn("answered CommandLine", asked)

    def test_fifty_second_starts_at_once_each_open_their_task_once(self):
        start = self.start_page()
        wid = self.wait_for_window()
        tasks = list(range(101, 151))
        seconds = [self.start_program(args=["velvinor://task/%d" % n], name="burst%d" % n)
                   for n in tasks]
        # The windows are watched for as long as any second start runs: those
        # the window manager holds, of any client, and those shown by name.
        seen = set()
        deadline = time.monotonic() + scaled(60)
        while True:
            running = any(s.running() for s in seconds)
            seen.add((tuple(self.root_windows("_NET_CLIENT_LIST")), tuple(self.window_ids())))
            if not running:
                break
            if time.monotonic() > deadline:
                self.fail("second starts still running after 60 s\n" + self._describe())
        self.assertEqual(seen, {((wid,), (wid,))}, "windows during the burst")
        self.assertEqual({s.name: s.proc.returncode for s in seconds if s.proc.returncode != 0},
                         {}, "exit status of second starts")

        def asked():
            return sorted(e["id"] for e in self.events("open-task"))
        self.wait_until(lambda: len(asked()) >= len(tasks), 30,
                        "the page to be asked for all %d tasks" % len(tasks),
                        lambda: "; asked for %s" % asked())
        # Long enough for a task handed over twice to be asked for twice.
        self.assert_document_stays(start["doc"], since=start["seq"])
        self.assertEqual(asked(), tasks)
        self.assertEqual({e["doc"] for e in self.events("open-task")}, {start["doc"]})
        self.assertEqual(self.window_ids(), [wid])
        self.assertEqual(len(self.managed_windows_of(self.app.pid)), 1)
        self.assert_quiet()

    def test_two_starts_at_once_make_one_window_that_opens_the_task(self):
        # Whichever registers first is the primary; the task must arrive
        # either way: as the first page, through the hand-over to a window
        # in the making, or into the open page.
        plain = self.start_program(name="plain")
        linked = self.start_program(args=["velvinor://task/5"], name="linked")
        opened = self.wait_for_event(lambda e: opened_task(e, "5"), timeout=START_TIMEOUT,
                                     what="task 5 to open")
        exited = self.wait_until(lambda: [p for p in (plain, linked) if not p.running()],
                                 15, "one of the two starts to end")
        self.assertEqual([(p.name, p.proc.returncode) for p in exited],
                         [(exited[0].name, 0)], "the second start")
        self.app = linked if exited[0] is plain else plain
        self.assert_document_stays(opened["doc"], since=opened["seq"])
        self.assertTrue(self.app.running())
        self.assertEqual(len([e for e in self.events() if opened_task(e, "5")]), 1,
                         "task 5 opened more than once")
        self.assertEqual(len(self.window_ids()), 1)
        self.assert_quiet()

    # -- links the desktop delivers --------------------------------------------

    def test_links_the_desktop_delivers_reach_the_running_page(self):
        start = self.start_page()
        wid = self.wait_for_window()
        cases = [
            # (the links of one delivery, the task the page is asked to open)
            (["velvinor://open", "velvinor://task/9"], 9),
            (["velvinor://task/3", "velvinor://task/4"], 3),
            (["https://127.0.0.1/elsewhere", "velvinor://task/0012"], 12),
            (["VELVINOR://task/8"], 8),
            (["velvinor://open/"], None),
            (["velvinor://task/4a2", "velvinor://task/42/"], None),
        ]
        for uris, number in cases:
            with self.subTest(" ".join(uris)):
                self.bring_back_and_minimise(wid)
                since = self.mark()
                self.desktop_open(uris)
                if number is not None:
                    opened = self.wait_for_event(lambda e: e["kind"] == "open-task",
                                                 what="the task to open", since=since)
                    self.assertEqual((opened["id"], opened["doc"]), (number, start["doc"]))
                    self.wait_in_front(wid, "the window to come forward")
                elif uris == ["velvinor://open/"]:
                    self.wait_in_front(wid, "the window to come forward")
                self.assert_document_stays(start["doc"], since=since)
                if number is None and uris != ["velvinor://open/"]:
                    self.assertIn("_NET_WM_STATE_HIDDEN", self.window_state(wid),
                                  "links that are none of ours brought the window forward")
                self.assertEqual(len(self.events("open-task", since=since)),
                                 0 if number is None else 1)
        with self.subTest("a launcher's activation"):
            self.bring_back_and_minimise(wid)
            since = self.mark()
            self.bus_call(APP_ID, APP_OBJECT_PATH, "org.freedesktop.Application.Activate", "{}")
            self.wait_in_front(wid, "the window to come forward")
            self.assert_document_stays(start["doc"], since=since)
            self.assertEqual(self.events("open-task", since=since), [])
        self.assertEqual(len(self.window_ids()), 1)
        self.assert_quiet()

    def test_gio_open_reaches_the_running_copy_through_the_desktop_entry(self):
        env = self.install_desktop_entry()
        start = self.start_page()
        self.gio_open("velvinor://task/9", env)
        opened = self.wait_for_event(lambda e: e["kind"] == "open-task", what="task 9 to open")
        self.assertEqual((opened["id"], opened["doc"]), (9, start["doc"]))
        self.assert_document_stays(start["doc"], since=start["seq"])
        self.assertEqual(len(self.window_ids()), 1)
        self.assert_quiet()

    def test_gio_open_starts_the_program_by_d_bus_activation(self):
        env = self.install_desktop_entry()
        # What the bus gives the programs it starts: this test's display and
        # opener log.
        self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.UpdateActivationEnvironment",
                      "{'DISPLAY': '%s', 'GDK_BACKEND': 'x11', 'VELVINOR_OPENER_LOG': '%s'}"
                      % (self.desktop.display, os.path.join(self.workdir, "opener.log")))
        self.addCleanup(self.stop_activated)
        self.gio_open("velvinor://task/9", env)
        opened = self.wait_for_event(lambda e: opened_task(e, "9"), timeout=START_TIMEOUT,
                                     what="the started program to open task 9")
        pid = self.bus_owner_pid()
        self.assertIsNotNone(pid, "nobody owns %s" % APP_ID)
        self.assertEqual(len(self.managed_windows_of(pid)), 1)
        self.assert_document_stays(opened["doc"], since=opened["seq"])
        self.assertEqual(len([e for e in self.events() if opened_task(e, "9")]), 1)
        # The copy that the bus started is the one copy from now on: the
        # desktop's links and second starts both reach its page.
        since = self.mark()
        self.gio_open("velvinor://task/10", env)
        self.wait_for_event(lambda e: opened_task(e, "10"), what="task 10 to open", since=since)
        self.second_start("velvinor://task/11")
        self.wait_for_event(lambda e: opened_task(e, "11"), what="task 11 to open", since=since)
        self.assertEqual(self.bus_owner_pid(), pid)
        self.assertEqual(len(self.window_ids()), 1)
        # Closing the window ends that copy, so that the next link starts a
        # new one instead of reaching a copy without a window.
        self.close_window()
        self.wait_until(lambda: self.bus_owner_pid() is None, 15, "the started copy to end")
        since = self.mark()
        self.gio_open("velvinor://task/12", env)
        self.wait_for_event(lambda e: opened_task(e, "12"), timeout=START_TIMEOUT,
                            what="a new copy to open task 12", since=since)
        self.assertNotIn(self.bus_owner_pid(), (None, pid))
        self.assertEqual(len(self.window_ids()), 1)

    def stop_activated(self):
        pid = self.bus_owner_pid()
        if pid is None:
            return
        for p in [pid] + children_of(pid):
            with contextlib.suppress(ProcessLookupError):
                os.kill(p, signal.SIGTERM)
        with contextlib.suppress(HarnessError):
            wait_until(lambda: self.bus_owner_pid() is None, 10,
                       "the started program to end")


if __name__ == "__main__":
    main()
