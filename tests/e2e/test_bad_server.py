#!/usr/bin/env python3
"""Servers that misbehave on purpose, and how the window holds against them:
a connection closed before TLS, a Retry-After, a network that comes and
goes, a first load sent to another origin (test_bad_loads.py has the loads
that never end).

What the shell shows of its own is read from the accessibility tree, as in
test_recovery.py. Run through CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_bad_server.py [-k PATTERN]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import main  # noqa: E402
from desktop_session import APP_BASE, OTHER_ORIGIN, OTHER_PORT, run  # noqa: E402
from program import START_TIMEOUT  # noqa: E402
from test_recovery import NO_ANSWER, ErrorViewCase, top_load  # noqa: E402

INSECURE = "Соединение с сервером не защищено."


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
        self.require_own_network()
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


if __name__ == "__main__":
    main()
