#!/usr/bin/env python3
"""The window gets the app back by itself: after its web process or its
network process was killed, and when the server is down, answers with a
server error or hangs at start.

What the shell shows of its own (the error view's texts, its "Повторить"
button, the loading bar) is read from the accessibility tree
(tests/e2e/a11y_view.py); what the page does, from the reports of the
fixture pages. Run through CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_recovery.py [-k PATTERN]

Needs what test_view_menu.py needs (at-spi2-core, python3-gi,
gir1.2-atspi-2.0), and iproute2's `ip`, with which the network comes back
inside the file's private network namespace.
"""

import json
import os
import signal
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import EVENT_TIMEOUT, AppTestCase, main, top_load  # noqa: E402
from desktop_session import (APP_BASE, APP_PORT, HERE, HarnessError, alive, argv0,  # noqa: E402
                             children_of, page, run, scaled, wait_until)
from program import START_TIMEOUT  # noqa: E402
import menu_navigation  # noqa: E402

A11Y_VIEW = os.path.join(HERE, "a11y_view.py")
TITLE = "Не удаётся связаться с Velvinor"
RETRY = "Повторить"
STOPPED = "Страница приложения перестала работать."
NO_ANSWER = "Сервер не отвечает."


class ErrorViewCase(AppTestCase):
    """What the tests of the shell's error view share (test_bad_server.py
    too)."""

    @classmethod
    def setUpClass(cls):
        menu_navigation.check_atspi_python()
        super().setUpClass()

    # -- helpers -------------------------------------------------------------

    def a11y(self, *args):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        return json.loads(run([menu_navigation.ATSPI_PYTHON, A11Y_VIEW, str(self.app.pid)] + list(args),
                              env=env, timeout=30))

    def shown(self):
        """The names of the shell's own labels, buttons and bars on screen."""
        return [(e["role"], e["name"]) for e in self.a11y() or [] if e["visible"]]

    def wait_for_error_view(self, reason, timeout=EVENT_TIMEOUT, server_up=True):
        seen = [None]

        def check():
            seen[0] = self.shown()
            return all(item in seen[0] for item in
                       (("label", TITLE), ("label", reason), ("button", RETRY)))
        try:
            wait_until(check, timeout, "the error view saying %r" % reason, interval=0.3)
        except HarnessError as exc:
            self.fail("%s; shown: %s\n%s" % (exc, seen[0], self._describe() if server_up else ""))

    def assert_no_error_view(self):
        shown = self.shown()
        self.assertNotIn(("button", RETRY), shown)
        self.assertNotIn(("label", TITLE), shown)

    def press_retry(self):
        self.assertEqual(self.a11y("--press", RETRY), {"pressed": True}, "pressing %s" % RETRY)

    def webkit_process(self, name):
        """The pid of the program's WebKit helper `name`; fails when there is
        not exactly one."""
        found = []

        def check():
            found[:] = [pid for pid in children_of(self.app.pid)
                        if os.path.basename(argv0(pid)) == name and alive(pid)]
            return len(found) == 1
        try:
            wait_until(check, 10, "one %s" % name)
        except HarnessError as exc:
            self.fail("%s: %s" % (exc, found))
        return found[0]

    def kill(self, name):
        pid = self.webkit_process(name)
        os.kill(pid, signal.SIGKILL)
        wait_until(lambda: not alive(pid), 10, "%s %d to end" % (name, pid))
        return pid

    def page_requests(self, path="/"):
        return [r for r in self.server.requests()
                if r["method"] == "GET" and r["path"] == path and r["port"] == APP_PORT]

    def second_start(self, *args):
        second = self.start_program(args=list(args), name="second%d" % len(self.programs))
        self.assertEqual(second.wait(timeout=15), 0, "second start %s" % (args,))


class RecoveryTest(ErrorViewCase):

    # -- the web process --------------------------------------------------------

    def test_killed_web_process_comes_back_takes_a_task_link_and_a_second_crash_shows_the_error_view(self):
        self.start_app()
        first = self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE)
        since = self.last_seq()
        self.kill("WebKitWebProcess")
        # Sent while the page is down: the shell cannot run the open-task
        # script in it and sends the page to the task address instead.
        self.second_start("velvinor://task/42")
        back = self.wait_for_event(
            lambda e: top_load(e) and e["doc"] != first["doc"], since=since,
            what="the page after the web process was killed")
        opened = self.wait_for_event(
            lambda e: (e["kind"] == "open-task" and e["id"] == 42)
            or (top_load(e) and e["href"] == APP_BASE + "?task=42"),
            since=since, what="task 42 sent while the page was down")
        self.assertIn(back["href"], (APP_BASE, APP_BASE + "?task=42"), json.dumps(opened))
        self.assert_no_error_view()
        self.assertIn("Velvinor's page stopped: the web process crashed; loading", self.app.stderr())

        # Again, well within ten seconds: the error view instead of a loop.
        since = self.last_seq()
        self.kill("WebKitWebProcess")
        self.wait_for_error_view(STOPPED)
        self.assertIn("again within 10 s; showing the error view", self.app.stderr())
        time.sleep(scaled(3))
        self.assert_no_event(top_load, "a load while the error view waits for the user", since=since)
        self.press_retry()
        self.wait_for_event(top_load, since=since, what="the page after Повторить")
        self.assert_no_error_view()

    def test_time_to_recovery_after_a_web_process_crash(self):
        times = []
        for attempt in range(3):
            if attempt:
                self.fresh_run()
            self.start_app()
            first = self.wait_for_event(top_load)
            since = self.last_seq()
            killed_at = time.time()
            self.kill("WebKitWebProcess")
            back = self.wait_for_event(lambda e: top_load(e) and e["doc"] != first["doc"], since=since,
                                       what="the page after the web process was killed")
            times.append(back["server_ms"] - killed_at * 1000.0)
        print("\ntime to recovery after a web process crash (kill -9 to the new page's load report): "
              "median %.0f ms of %s" % (statistics.median(times), ["%.0f" % t for t in times]),
              file=sys.stderr)

    # -- the network process ----------------------------------------------------

    def test_later_loads_work_after_the_network_process_was_killed(self):
        # In this mode the start page defines no open-task function, so a
        # task link makes the page itself go to the task address: a load that
        # needs the network process and the pinned certificate.
        self.start_app(plan=page("/", **{"keep-splash": "1"}))
        ready = self.wait_for_event(lambda e: top_load(e) and "keep-splash" in e["href"],
                                    timeout=START_TIMEOUT,
                                    what="the start page without its open-task function")
        self.kill("WebKitNetworkProcess")
        # The document's own requests come back too: its probe request, cut
        # off with the process, is made again until it gets through.
        since = self.last_seq()
        number = self.server.probe()
        self.wait_for_event(lambda e: e["kind"] == "still-here" and e["probe"] >= number
                            and e["doc"] == ready["doc"], since=since,
                            what="the live document's requests after the network process was killed")
        self.kill("WebKitNetworkProcess")
        since = self.last_seq()
        self.second_start("velvinor://task/5")
        # The new document's load report is itself a request of the page.
        self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE + "?task=5", since=since,
                            what="the task page after the network process was killed")
        self.assert_no_error_view()

    # -- the server ---------------------------------------------------------------

    def test_server_down_at_start_shows_the_error_view_and_comes_back_by_itself(self):
        self.server.stop()
        try:
            self.start_app(wait_load=False)
            self.wait_for_error_view(NO_ANSWER, timeout=START_TIMEOUT, server_up=False)
        finally:
            self.server.start()
        self.assertIn("Could not load Velvinor: the server does not answer", self.app.stderr())
        self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE, timeout=40,
                            what="the app after the server came back")
        self.assert_no_error_view()

    def test_server_error_shows_the_error_view_refresh_and_retry_load_again(self):
        self.server.outage(500)
        self.start_app(wait_load=False)
        self.wait_for_error_view("Сервер ответил ошибкой 500.", timeout=START_TIMEOUT)
        self.assertIn("Could not load Velvinor: the server answered with error 500", self.app.stderr())
        # Tries after 2 and 4 s; the next one would come 8 s after the third.
        wait_until(lambda: len(self.page_requests()) >= 3, 20, "two automatic retries")
        time.sleep(0.5)
        before = len(self.page_requests())
        self.key(self.wait_for_window(), "ctrl+r")
        wait_until(lambda: len(self.page_requests()) > before, 3, "the load Обновить экран asks for")

        self.server.outage(None)
        since = self.last_seq()
        self.press_retry()
        self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE, since=since,
                            what="the app after Повторить")
        self.assert_no_error_view()
        self.assert_no_event(lambda e: e["kind"] == "server-error-page", "the server's own error page")

    def test_network_coming_back_retries_at_once(self):
        # The file's network namespace holds only loopback and no default
        # route, which the system's network monitor counts as no network; a
        # default route is the network coming back. Never on the machine's
        # own network.
        self.require_own_network()
        self.server.outage(500)
        self.start_app(wait_load=False)
        self.wait_for_error_view("Сервер ответил ошибкой 500.", timeout=START_TIMEOUT)
        # After the first try and the retries 2 and 4 s later the next one is
        # 8 s away.
        wait_until(lambda: len(self.page_requests()) >= 3, 20, "two automatic retries")
        time.sleep(0.5)
        before = len(self.page_requests())
        run(["ip", "route", "add", "default", "dev", "lo"])
        self.addCleanup(run, ["ip", "route", "del", "default", "dev", "lo"], check=False)
        wait_until(lambda: len(self.page_requests()) > before, 3, "the retry the network's return starts")
        self.server.outage(None)
        since = self.last_seq()
        self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE, since=since, timeout=40,
                            what="the app once the server answers again")

    def test_server_that_never_answers_is_given_up_shown_loading_and_retried(self):
        self.server.outage("hang")
        self.start_app(wait_load=False)
        try:
            wait_until(lambda: any(role == "progress" for role, _ in self.shown()),
                       START_TIMEOUT, "the loading bar", interval=0.3)
        except HarnessError as exc:
            self.fail("%s; shown: %s" % (exc, self.shown()))
        self.wait_for_error_view(NO_ANSWER, timeout=40)
        self.assertIn("no answer within 20 s", self.app.stderr())
        self.server.outage(None)
        self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE, timeout=40,
                            what="the app after the server answered again")
        self.assert_no_error_view()


if __name__ == "__main__":
    main()
