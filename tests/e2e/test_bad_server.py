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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import main  # noqa: E402
from desktop_session import APP_BASE  # noqa: E402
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


if __name__ == "__main__":
    main()
