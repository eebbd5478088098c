#!/usr/bin/env python3
"""The page's alert, confirm and prompt as the desktop's own dialogs, read
from the accessibility tree (tests/e2e/a11y_dialog.py): the title names the
program, and the asking frame's origin when that is not the app's; Russian
buttons; the prompt's field has the keyboard; the page gets the user's
answer back; a dialog that goes away unanswered is a cancel.

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_dialogs.py [-k PATTERN]
"""

import json
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import menu_navigation  # noqa: E402
from case import AppTestCase, main  # noqa: E402
from desktop_session import (APP_ORIGIN, HERE, OTHER_ORIGIN, HarnessError, alive, argv0,  # noqa: E402
                             children_of, page, run, wait_until)

A11Y_DIALOG = os.path.join(HERE, "a11y_dialog.py")
TEXT = "Сохранить задачу №42?"


class DialogCase(AppTestCase):
    """What the dialog tests share (test_quit.py too)."""

    @classmethod
    def setUpClass(cls):
        menu_navigation.check_atspi_python()
        super().setUpClass()

    def a11y_dialogs(self, *args):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        return json.loads(run([menu_navigation.ATSPI_PYTHON, A11Y_DIALOG, str(self.app.pid)] + list(args),
                              env=env, timeout=30))

    def wait_for_dialog(self, what, check=lambda d: True, timeout=20):
        """The one dialog on screen, once there is one that passes check."""
        seen = [None]

        def found():
            seen[0] = self.a11y_dialogs() or []
            return [d for d in seen[0] if check(d)]
        try:
            return wait_until(found, timeout, what, interval=0.3)[0]
        except HarnessError as exc:
            self.fail("%s; dialogs: %s\n%s" % (exc, seen[0], self._describe()))

    def wait_for_no_dialog(self, timeout=10):
        try:
            wait_until(lambda: self.a11y_dialogs() == [], timeout, "the dialog to go", interval=0.3)
        except HarnessError as exc:
            self.fail("%s: %s" % (exc, self.a11y_dialogs()))

    def main_window(self):
        """The program's window, told from its dialogs (which carry the same
        title) by its size."""
        wid = self.wait_for_window()
        ids = self.window_ids() or [wid]
        return max(ids, key=lambda w: self.geometry(w).get("width", 0))

    def press(self, name):
        self.assertEqual(self.a11y_dialogs("--press", name), {"pressed": True}, "pressing " + name)


class DialogsTest(DialogCase):

    def answer_of(self, number):
        return self.wait_for_event(lambda e: e["kind"] == "dialog-answer" and e["number"] == number,
                                   what="the page's answer %d" % number)

    def test_alert_confirm_and_prompt_are_russian_desktop_dialogs(self):
        self.start_app(plan=page("/dialogs.html", ask="alert,confirm,confirm,prompt,prompt",
                                 text=TEXT, default="Отчёт"))
        wid = self.wait_for_window()
        # Each: the buttons in the desktop's order, which one is pressed
        # (None: keys only), and what the page gets back.
        steps = [
            ("alert", ["ОК"], "ОК", "null"),
            ("confirm", ["Отмена", "ОК"], "ОК", "true"),
            ("confirm", ["Отмена", "ОК"], "Отмена", "false"),
            ("prompt", ["Отмена", "ОК"], None, json.dumps("Отчёт за май", ensure_ascii=False)),
            ("prompt", ["Отмена", "ОК"], "Отмена", "null"),
        ]
        for number, (ask, buttons, pressed, got) in enumerate(steps):
            with self.subTest(number=number, ask=ask):
                self.wait_for_event(lambda e: e["kind"] == "dialog-asking" and e["number"] == number,
                                    what="the page to ask %s" % ask)
                dialog = self.wait_for_dialog("the %s dialog" % ask, lambda d: d["buttons"] == buttons)
                self.assertEqual(dialog["title"], "Velvinor")
                self.assertIn(TEXT, dialog["labels"])
                if ask == "prompt":
                    self.assertEqual(dialog["entries"], [{"text": "Отчёт", "focused": True}],
                                     "the prompt's field holds the default text and has the keyboard")
                else:
                    self.assertEqual(dialog["entries"], [])
                if pressed is None:
                    # Typed into the focused field, Enter answers OK.
                    self.xdotool("key", "--clearmodifiers", "End")
                    self.xdotool("type", "--delay", "30", " за май")
                    self.xdotool("key", "--clearmodifiers", "Return")
                else:
                    self.press(pressed)
                self.assertEqual(self.answer_of(number)["got"], got)
        self.wait_for_no_dialog()
        self.assertIn(wid, self.window_ids())

    def test_escape_cancels(self):
        self.start_app(plan=page("/dialogs.html", ask="prompt", text=TEXT, default="x"))
        self.wait_for_dialog("the prompt")
        self.xdotool("key", "--clearmodifiers", "Escape")
        self.assertEqual(self.answer_of(0)["got"], "null")

    def test_a_frame_of_another_origin_is_named_and_the_apps_own_frame_is_not(self):
        for origin, title in ((OTHER_ORIGIN, "Velvinor — " + OTHER_ORIGIN), (APP_ORIGIN, "Velvinor")):
            with self.subTest(origin=origin):
                self.fresh_run()
                frame = origin + "/dialogs.html?" + "ask=confirm&text=" + "Frame"
                self.start_app(plan=page("/dialogs.html", frame=frame))
                dialog = self.wait_for_dialog("the frame's dialog", lambda d: "Frame" in d["labels"])
                self.assertEqual(dialog["title"], title)
                self.press("ОК")
                answer = self.answer_of(0)
                self.assertEqual((answer["got"], answer["in_frame"], answer["origin"]), ("true", True, origin))

    def test_a_dialog_left_open_goes_with_the_pages_process(self):
        self.start_app(plan=page("/dialogs.html", ask="confirm", text=TEXT))
        self.wait_for_dialog("the confirm dialog")
        since = self.server.events()[-1]["seq"]
        web = [pid for pid in children_of(self.app.pid)
               if os.path.basename(argv0(pid)) == "WebKitWebProcess" and alive(pid)]
        self.assertTrue(web, "the page's process")
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        # The window loads the page again, and the dialog of the page that
        # went is gone, not left waiting for an answer nobody takes.
        self.wait_for_event(lambda e: e["kind"] == "dialog-asking", since=since,
                            what="the page loaded again to ask again")
        dialog = self.wait_for_dialog("the new page's dialog")
        self.assertEqual(dialog["buttons"], ["Отмена", "ОК"])
        self.assertEqual(len(self.a11y_dialogs()), 1, "the first dialog went with its page")
        self.press("ОК")
        self.wait_for_event(lambda e: e["kind"] == "dialog-answer" and e["got"] == "true", since=since,
                            what="the new page's answer")

if __name__ == "__main__":
    main()
