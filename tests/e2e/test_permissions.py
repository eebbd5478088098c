#!/usr/bin/env python3
"""The page's other permissions and who may ask: frames of the app origin
and of another origin are refused without a question and nothing of theirs
reaches the desktop; the top frame's first geolocation request is asked
once and the answer is remembered.

Run through CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_permissions.py [-k PATTERN]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import STAY_GRACE, AppTestCase, main  # noqa: E402
from desktop_session import OTHER_ORIGIN, page, run, wait_until  # noqa: E402
from desktop_services import NotificationService, answer_question, question_texts  # noqa: E402
from program import START_TIMEOUT  # noqa: E402
import menu_navigation  # noqa: E402


def step(name, in_frame):
    return lambda e: e["kind"] == "notify-step" and e["step"] == name and e["in_frame"] == in_frame


class PermissionsTest(AppTestCase):

    @classmethod
    def setUpClass(cls):
        menu_navigation.check_atspi_python()
        super().setUpClass()

    def setUp(self):
        super().setUp()
        self.service = NotificationService(self.workdir, self.bus.address)
        self.service.start()
        self.addCleanup(self.service.stop)

    def test_frames_of_either_origin_are_refused_without_a_question(self):
        steps = "request,show:framed,geo,clip,badge:3"
        frames = [page("/notify.html", do=steps), OTHER_ORIGIN + "/notify.html?do=" + steps]
        self.start_app(plan=page("/notify.html", frame=frames))
        for name, expected in (("request", "denied"), ("geo", "error"), ("clip", "error")):
            outcomes = []
            for _ in frames:
                outcomes.append(self.wait_for_event(
                    lambda e, n=name, seen=len(outcomes): step(n, True)(e)
                    and len([x for x in self.events() if step(n, True)(x)]) > seen,
                    timeout=START_TIMEOUT, what="the frames' %s" % name))
            got = [e["value"] for e in self.events() if step(name, True)(e)]
            self.assertEqual(got, [expected, expected], name)
        time.sleep(STAY_GRACE)
        self.assertIsNone(question_texts(self.app.pid, self.bus.address))
        self.assertEqual(self.service.entries(call="Notify"), [])
        # The frames have no badge of the shell's.
        self.assertEqual([e["value"] for e in self.events() if step("badge:3", True)(e)], ["missing", "missing"])
        self.assertEqual(self.service.entries(call="launcher"), [])

    def test_the_top_frames_geolocation_is_asked_once_and_remembered(self):
        self.start_app(plan=page("/notify.html", do="geo"))
        texts = answer_question(self.app.pid, self.bus.address, "Запретить")
        self.assertIn("Разрешить Velvinor определять ваше местоположение?", texts)
        self.assertEqual(self.wait_for_event(step("geo", False))["code"], 1)
        self.close_window(self.wait_for_window())
        self.assertEqual(self.app.wait(timeout=15), 0)
        self.server.reset()
        self.server.plan(page("/notify.html", do="geo"))
        self.app = self.start_program(name="app1")
        self.assertEqual(self.wait_for_event(step("geo", False), timeout=START_TIMEOUT)["code"], 1)
        self.assertIsNone(question_texts(self.app.pid, self.bus.address))

    def test_a_question_closed_unanswered_is_asked_again(self):
        self.start_app(plan=page("/notify.html", do="geo"))
        question = "Разрешить Velvinor определять ваше местоположение?"
        texts = wait_until(lambda: question_texts(self.app.pid, self.bus.address), 20, "the first question")
        self.assertIn(question, texts)
        run(["xdotool", "key", "--clearmodifiers", "Escape"], env=self.desktop.tool_env())
        first = self.wait_for_event(step("geo", False))
        self.assertEqual(first["code"], 1)
        self.assertIsNone(self.stored("PermissionGeolocation"), "an unanswered question was kept")
        # The engine refuses the rest of that document's requests itself; the
        # next run asks again, and once allowed the engine looks for a
        # position, which this machine has none of.
        self.close_window(self.wait_for_window())
        self.assertEqual(self.app.wait(timeout=15), 0)
        self.server.reset()
        self.server.plan(page("/notify.html", do="geo"))
        self.app = self.start_program(name="app1")
        self.assertIn(question, answer_question(self.app.pid, self.bus.address, "Разрешить"))
        self.assertEqual(self.wait_for_event(step("geo", False), timeout=START_TIMEOUT)["code"], 2)
        self.assertEqual(self.stored("PermissionGeolocation"), "1")

    def stored(self, key):
        return self.settings().get(key)


if __name__ == "__main__":
    main()
