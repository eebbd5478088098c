#!/usr/bin/env python3
"""Servers that misbehave on purpose, and how the window holds against them:
a connection closed before TLS, a Retry-After, a first load sent to another
origin, a document whose parts never arrive, an answer without end.

What the shell shows of its own is read from the accessibility tree, as in
test_recovery.py. Run through CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_bad_server.py [-k PATTERN]
"""

import os
import sys
import threading
import time
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import main  # noqa: E402
from desktop_session import APP_BASE, OTHER_ORIGIN, OTHER_PORT, HarnessError, argv0, children_of, need_tools, page, run, scaled, wait_until  # noqa: E402
from program import START_TIMEOUT  # noqa: E402
from test_recovery import NO_ANSWER, ErrorViewCase, top_load  # noqa: E402

INSECURE = "Соединение с сервером не защищено."
TOO_LARGE = "Сервер прислал слишком большую страницу."
MIB = 1024 * 1024


def process_rss(pid):
    """The resident memory of each of pid and its descendants (the WebKit
    helpers), in bytes, by program name."""
    found = {}
    for each in [pid] + children_of(pid):
        try:
            with open("/proc/%d/status" % each, encoding="ascii") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        name = os.path.basename(argv0(each)) or str(each)
                        found[name] = found.get(name, 0) + int(line.split()[1]) * 1024
        except OSError:
            pass
    return found


def tree_rss(pid):
    return sum(process_rss(pid).values())


class PeakMemory(threading.Thread):
    """Samples tree_rss(pid) every 0.1 s until stopped; keeps the highest."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak, self._halt = pid, 0, threading.Event()

    def run(self):
        self.each = {}
        while not self._halt.is_set():
            each = process_rss(self.pid)
            self.peak = max(self.peak, sum(each.values()))
            for name, rss in each.items():
                self.each[name] = max(self.each.get(name, 0), rss)
            self._halt.wait(0.1)

    def stop(self):
        self._halt.set()
        self.join()
        return self.peak


class BadServerTest(ErrorViewCase):

    # -- the connection ---------------------------------------------------------

    def test_a_connection_closed_before_tls_is_no_answer_never_insecure(self):
        for mode in ("close", "reset"):
            with self.subTest(mode):
                if mode != "close":
                    self.fresh_run()
                self.server.outage(mode)
                self.start_app(wait_load=False)
                self.wait_for_error_view(NO_ANSWER, timeout=START_TIMEOUT)
                self.assertNotIn(("label", INSECURE), self.shown())
                self.assertIn("Could not load Velvinor: the server does not answer", self.app.stderr())
                self.assertNotIn("not secure", self.app.stderr())
                self.server.outage(None)
                self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE, timeout=40,
                                    what="the app once the server accepts again")
                self.assert_no_error_view()

    # -- the schedule ---------------------------------------------------------

    def test_retry_after_is_honoured(self):
        self.server.outage(503, retry_after=7)
        self.start_app(wait_load=False)
        self.wait_for_error_view("Сервер ответил ошибкой 503.", timeout=START_TIMEOUT)
        first = self.page_requests()
        self.assertEqual(len(first), 1, first)
        self.assertIn("trying again in 7 s, as the server asked", self.app.stderr())
        # The schedule alone would have tried after 2 s and again after 4.
        time.sleep(max(0.0, first[0]["server_ms"] / 1000.0 + 6.0 - time.time()))
        self.assertEqual(len(self.page_requests()), 1, "a try before the 7 s the server asked for")
        self.server.outage(None)
        since = self.last_seq()
        self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE, since=since, timeout=15,
                            what="the try 7 s after the answer")
        tried = self.page_requests()[1]["server_ms"] - first[0]["server_ms"]
        self.assertGreaterEqual(tried, 6900, "the second try %d ms after the first" % tried)
        self.assert_no_error_view()

    def test_a_network_that_comes_and_goes_gets_one_early_try_per_step(self):
        # As in test_recovery.py: a default route in the file's own network
        # namespace is the network coming back, its removal the network gone.
        if os.readlink("/proc/self/ns/net") == os.readlink("/proc/%d/ns/net" % os.getppid()):
            self.skipTest("needs the private network namespace of the harness")
        need_tools("ip")
        self.server.outage(500)
        self.start_app(wait_load=False)
        self.wait_for_error_view("Сервер ответил ошибкой 500.", timeout=START_TIMEOUT)
        self.addCleanup(run, ["ip", "route", "del", "default", "dev", "lo"], check=False)
        before = len(self.page_requests())
        started = time.monotonic()
        flaps = 0
        while time.monotonic() - started < 7.0:
            run(["ip", "route", "add", "default", "dev", "lo"])
            time.sleep(0.25)
            run(["ip", "route", "del", "default", "dev", "lo"])
            time.sleep(0.25)
            flaps += 1
        loads = len(self.page_requests()) - before
        print("\nloads while the route came and went %d times in 7 s: %d" % (flaps, loads), file=sys.stderr)
        # 2, 4 and 8 s of schedule with one early try each: at most five.
        self.assertGreaterEqual(loads, 1, "no early try at all")
        self.assertLessEqual(loads, 5, "loads while the route came and went %d times" % flaps)

    # -- where the first load goes ---------------------------------------------------

    def test_a_first_load_sent_to_another_origin_shows_the_error_view_and_opens_nothing(self):
        elsewhere = OTHER_ORIGIN + "/index.html?login=1"
        self.server.outage("redirect", to=elsewhere)
        self.start_app(wait_load=False)
        host = OTHER_ORIGIN.split("//", 1)[1]
        self.wait_for_error_view("Сервер отправил окно на другой сайт: %s." % host, timeout=START_TIMEOUT)
        self.assertIn("Could not load Velvinor: the server sent the window to another origin, %s at %s; "
                      "trying again in 2 s" % (host, APP_BASE), self.app.stderr())
        # Refused before its request left: the other server never heard of it.
        self.assertEqual([r for r in self.server.requests() if r["port"] == OTHER_PORT], [])
        self.server.outage(None)
        since = self.last_seq()
        self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE, since=since, timeout=15,
                            what="the app on the retry")
        self.assert_no_error_view()
        self.assertEqual(self.app.opener_lines(), [], "the opener, without the user")

    # -- the whole load -----------------------------------------------------------

    def test_a_document_whose_script_never_arrives_reloads_on_ctrl_r_and_is_given_up(self):
        self.start_app(plan=page("/stalled.html"))
        self.wait_for_event(lambda e: e["kind"] == "stalled-page", what="the stalled page's answer")
        self.assertEqual(len(self.page_requests("/stalled.html")), 1)
        # The page's refresh handler never loaded: Обновить экран loads the
        # page again instead of handing it an event nobody hears.
        self.key(self.wait_for_window(), "ctrl+r")
        try:
            wait_until(lambda: len(self.page_requests("/stalled.html")) == 2, scaled(5),
                       "the load Ctrl+R asks for while the page has not finished loading")
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))
        self.assert_no_event(lambda e: e["kind"] == "refresh", "a refresh event")
        answered = self.page_requests("/stalled.html")[1]["server_ms"]
        self.wait_for_error_view("Страница загружается слишком долго.", timeout=45)
        given_up = (time.time() * 1000.0 - answered) / 1000.0
        self.assertGreater(given_up, 29.0, "given up %.1f s after the answer" % given_up)
        self.assertIn("Could not load Velvinor: the page did not finish loading "
                      "(not finished within 30 s of its answer) at %sstalled.html" % APP_BASE, self.app.stderr())

    def test_an_answer_without_end_is_stopped_at_the_size_limit_with_the_memory_bounded(self):
        self.start_app()
        time.sleep(2)
        settled = tree_rss(self.app.pid)
        self.fresh_run()
        self.server.outage("endless")
        self.start_app(wait_load=False)
        sampler = PeakMemory(self.app.pid)
        sampler.start()
        started = time.monotonic()
        stopped_after = None
        try:
            self.wait_for_error_view(TOO_LARGE, timeout=START_TIMEOUT)
            stopped_after = time.monotonic() - started
            time.sleep(2)
        finally:
            peak = sampler.stop()
            after = tree_rss(self.app.pid)
            print("\nendless answer: the tree's RSS %.0f MiB settled on the app, peak %.0f MiB, %.0f MiB at the end "
                  "(%s); the server wrote %.0f MiB; peak of each: %s"
                  % (settled / MIB, peak / MIB, after / MIB,
                     "the error view %.1f s after the start" % stopped_after if stopped_after is not None
                     else "no error view",
                     self.server.endless_sent() / MIB,
                     ", ".join("%s %.0f MiB" % (name, rss / MIB) for name, rss in sorted(sampler.each.items()))),
                  file=sys.stderr)
        self.assertRegex(self.app.stderr(), r"Could not load Velvinor: the page is too large \(\d+ bytes received, "
                         r"more than the 64 MiB a page may have\) at %s; trying again in 2 s" % APP_BASE)
        # The page's document is held to 64 MiB, but WebKit buffers what the
        # page has not taken yet in its network and web processes; the
        # network process is held to 512 MiB (gtk_ui_backend.cpp), and with
        # it what reaches the web process. Under the sanitizers here the tree
        # grew by about 1.9 GiB; without the bounds by 10 GiB in 30 s, and on.
        self.assertLess(peak - settled, 3072 * MIB,
                        "the tree grew from %.0f to %.0f MiB" % (settled / MIB, peak / MIB))
        self.server.outage(None)
        since = self.last_seq()
        self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE, since=since, timeout=15,
                            what="the app on the retry")


if __name__ == "__main__":
    main()
