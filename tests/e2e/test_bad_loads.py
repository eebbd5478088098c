#!/usr/bin/env python3
"""Loads of the app that never end, and how the window holds against them: a
document whose script never arrives, an answer without end. Run through CTest
(label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_bad_loads.py [-k PATTERN]
"""

import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import main  # noqa: E402
from desktop_session import APP_BASE, HarnessError, argv0, children_of, page, scaled, wait_until  # noqa: E402
from program import START_TIMEOUT  # noqa: E402
from test_recovery import ErrorViewCase, top_load  # noqa: E402

TOO_LARGE = "Сервер прислал слишком большую страницу."
INCOMPLETE = "Страница загружается слишком долго."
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


class BadLoadTest(ErrorViewCase):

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
        self.wait_for_error_view(INCOMPLETE, timeout=45)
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
            # Whichever bound trips first: the document's size, which the web
            # process reports late while it is flooded, or the 30 s after the
            # answer.
            try:
                wait_until(lambda: any(("label", reason) in self.shown() for reason in (TOO_LARGE, INCOMPLETE)),
                           START_TIMEOUT, "the error view", interval=0.3)
            except HarnessError as exc:
                self.fail("%s; shown: %s" % (exc, self.shown()))
            stopped_after = time.monotonic() - started
            # Before the retry 2 s after the stop, so that it finds the app.
            self.server.outage(None)
            since = self.last_seq()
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
        self.assertRegex(self.app.stderr(), r"Could not load Velvinor: (the page is too large \(\d+ bytes received, "
                         r"more than the 64 MiB a page may have\)|the page did not finish loading \(not finished "
                         r"within 30 s of its answer\)) at %s; trying again in 2 s" % APP_BASE)
        # The page's document is held to 64 MiB, but WebKit buffers what the
        # page has not taken yet in its network and web processes; the
        # network process is held to 512 MiB (gtk_ui_backend.cpp), and with
        # it what reaches the web process. Under the sanitizers here the tree
        # grew by about 1.9 GiB; without the bounds by 10 GiB in 30 s, and on.
        self.assertLess(peak - settled, 3072 * MIB,
                        "the tree grew from %.0f to %.0f MiB" % (settled / MIB, peak / MIB))
        # Should the retry have come first all the same, the bounds stop it
        # once more and the next one finds the app.
        self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE, since=since, timeout=60,
                            what="the app on the retry")


if __name__ == "__main__":
    main()
