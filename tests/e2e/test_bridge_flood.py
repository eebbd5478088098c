#!/usr/bin/env python3
"""A page that floods the command bridge, against the real program: the
calls it may have waiting for answers are bounded, the rest are answered at
once with the shell's error, and the window goes on with its own work
meanwhile: a second start's task reaches the page, and the page's own reload
loads. The page is tests/e2e/pages/flood.html; the figures of the same
scene are bench/bridge_flood. Run like test_window.py (CTest label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_bridge_flood.py [-k PATTERN]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import EVENT_TIMEOUT, AppTestCase, main  # noqa: E402
from desktop_session import APP_BASE  # noqa: E402
from program import START_TIMEOUT  # noqa: E402

IN_FLIGHT = 64
TOO_MANY = "Too many command calls at once"
REFUSED = "Command flood_probe is not allowed for this page"


class BridgeFloodTest(AppTestCase):
    def open_flood(self, query):
        address = APP_BASE + "flood.html?" + query
        self.start_app(plan=address, wait_load=False)
        return self.wait_for_event(lambda e: e["kind"] == "load" and e["href"] == address,
                                   timeout=START_TIMEOUT, what="the flood page's load")

    def test_calls_beyond_the_bound_are_answered_at_once(self):
        """500 calls in one go: the first 64 reach the shell (which refuses
        the command), the others are answered at once with the shell's own
        error; every call gets its answer."""
        # The burst goes out from the page's load handler, and its report may
        # come before the load's own.
        self.open_flood("once=500&burst=0")
        burst = self.wait_for_event(lambda e: e["kind"] == "burst", what="the burst's answers")
        self.assertEqual(burst["errors"], {REFUSED: IN_FLIGHT, TOO_MANY: 500 - IN_FLIGHT})
        self.assertEqual(self.app.own_stderr(), "")

    def test_window_keeps_its_work_going_during_a_flood(self):
        """About 5,000 calls a second: a second start's task reaches the
        page, and the page's own reload after 5 s of flood loads again,
        without the server being blamed for the wait. All along, no more
        than the bound of calls waits for its answer."""
        loaded = self.open_flood("burst=50&every=10&reload_after=5000")
        self.wait_for_event(lambda e: e["kind"] == "flood" and e["answered"] > 1000,
                            what="the flood under way", since=loaded["seq"])
        second = self.start_program(args=["velvinor://task/77"], name="second")
        self.assertEqual((second.wait(timeout=15), second.stderr()), (0, ""))
        self.wait_for_event(lambda e: e["kind"] == "open-task" and e["id"] == 77,
                            what="task 77 in the page", since=loaded["seq"])
        gone = self.wait_for_event(lambda e: e["kind"] == "reloading", what="the page's reload",
                                   since=loaded["seq"])
        self.wait_for_event(lambda e: e["kind"] == "load" and e["seq"] > gone["seq"],
                            timeout=EVENT_TIMEOUT, what="the load after the reload", since=gone["seq"])
        self.assertTrue(self.app.running())
        self.assertEqual(self.app.own_stderr(), "")
        waiting = [e["sent"] - e["answered"] for e in self.server.events(loaded["seq"])
                   if e["kind"] == "flood" and e["seq"] < gone["seq"]]
        self.assertGreaterEqual(len(waiting), 3, "flood reports")
        self.assertLessEqual(max(waiting), IN_FLIGHT, "calls waiting for their answers: %s" % waiting)


if __name__ == "__main__":
    main()
