#!/usr/bin/env python3
"""No work lost on quit or close: Ctrl+Q and the window's close button give
the page its beforeunload first; a page with unsaved work has the user
asked "Покинуть Velvinor?" in a native dialog (read from the accessibility
tree, tests/e2e/a11y_dialog.py) and the program stays when the user says
so; a page that hangs in its handler cannot keep the program for longer
than the bound; without a handler quitting does not wait.

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_quit.py [-k PATTERN]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import main  # noqa: E402
from desktop_session import page, scaled  # noqa: E402
from test_dialogs import DialogCase  # noqa: E402

QUESTION = "Покинуть Velvinor? Изменения могут не сохраниться."
# The host's bound on a page's answer (host/close_flow.hpp).
PAGE_CLOSE_BOUND = 3.0
# What the host says when it closes the window without the page's answer;
# WebKitGTK stops waiting for a page that does not answer its close by
# itself, well within the bound.
SILENT_LINE = "the page did not answer within"


class QuitTest(DialogCase):

    def start_with_work(self, handler):
        """Starts the program on quit.html and types into its field, which
        sets the page's handler; returns the window."""
        self.start_app(plan=page("/quit.html", handler=handler))
        self.wait_for_event(lambda e: e["kind"] == "load" and "quit.html" in e["href"],
                            what="quit.html")
        wid = self.wait_for_window()
        self.key(wid, "x")
        self.xdotool("type", "--delay", "30", "задача")
        self.wait_for_event(lambda e: e["kind"] == "typed", what="the page to see the typing")
        return wid

    def quit_by(self, how, wid):
        if how == "Ctrl+Q":
            self.key(wid, "ctrl+q")
        else:
            self.close_window(wid)

    def test_the_user_stays_or_leaves(self):
        for how in ("Ctrl+Q", "close button"):
            with self.subTest(how=how):
                self.fresh_run()
                wid = self.start_with_work("ask")
                self.quit_by(how, wid)
                dialog = self.wait_for_dialog("the question before leaving", lambda d: QUESTION in d["labels"])
                self.assertEqual(dialog["title"], "Velvinor")
                self.assertEqual(dialog["buttons"], ["Остаться", "Покинуть"])
                doc = self.events("typed")[-1]["doc"]
                since = self.server.events()[-1]["seq"]
                self.press("Остаться")
                self.wait_for_no_dialog()
                # The program, its window and the typed page stay.
                self.assert_document_stays(doc, since)
                self.assertTrue(self.app.running())
                self.assertIn(wid, self.window_ids())

                self.quit_by(how, wid)
                self.wait_for_dialog("the question again", lambda d: QUESTION in d["labels"])
                self.press("Покинуть")
                self.assertEqual(self.app.wait(timeout=15), 0)
                self.assertNotIn(SILENT_LINE, self.app.stderr())

    def test_a_page_that_hangs_in_its_handler_cannot_keep_the_program(self):
        for how in ("Ctrl+Q", "close button"):
            with self.subTest(how=how):
                self.fresh_run()
                wid = self.start_with_work("loop")
                asked = time.monotonic()
                self.quit_by(how, wid)
                self.assertEqual(self.app.wait(timeout=PAGE_CLOSE_BOUND + 10), 0)
                took = time.monotonic() - asked
                self.assertLess(took, scaled(PAGE_CLOSE_BOUND + 5), "the program ended %.1f s after %s" % (took, how))

    def test_without_a_handler_quitting_does_not_wait_for_the_page(self):
        for handler, how in (("none", "Ctrl+Q"), ("none", "close button")):
            with self.subTest(how=how):
                self.fresh_run()
                wid = self.start_with_work(handler)
                self.quit_by(how, wid)
                self.assertEqual(self.app.wait(timeout=15), 0)
                # It was the page's answer, not the bound, that let it go.
                self.assertNotIn(SILENT_LINE, self.app.stderr())
                self.assertEqual(self.events("beforeunload"), [])


if __name__ == "__main__":
    main()
