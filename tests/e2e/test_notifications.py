#!/usr/bin/env python3
"""The page's notifications and unread count on the desktop: the standard
Notification of the top frame of the app origin reaches the test's
notification service (notification_daemon.py) on the run's private session
bus with the program's name and icon, after one question of the program's
that the test answers through the accessibility tree; a click raises the
window and reaches the page; a tag replaces; the answer outlives a restart
and is changed from the application menu; setAppBadge's count goes out as
the launcher entry signal.

Run through CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_notifications.py [-k PATTERN]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import APP_ID, STAY_GRACE, AppTestCase, main  # noqa: E402
from desktop_session import HarnessError, page, wait_until  # noqa: E402
from desktop_services import NotificationService, answer_question, question_texts  # noqa: E402
from program import START_TIMEOUT  # noqa: E402
import menu_navigation  # noqa: E402
from menu_navigation import entry_named  # noqa: E402

QUESTION = "Разрешить Velvinor показывать уведомления?"
APP_MENU = "Velvinor"
MENU_ITEM = "Показывать уведомления"


def step(name, in_frame=False):
    return lambda e: e["kind"] == "notify-step" and e["step"] == name and e["in_frame"] == in_frame


def heard(name, event):
    return lambda e: e["kind"] == "notification" and e["name"] == name and e["event"] == event


class NotificationsTest(AppTestCase):

    @classmethod
    def setUpClass(cls):
        menu_navigation.check_atspi_python()
        super().setUpClass()

    def setUp(self):
        super().setUp()
        self.start_service()

    def start_service(self):
        self.service = NotificationService(self.workdir, self.bus.address)
        self.service.start()
        self.addCleanup(self.service.stop)

    def start_on(self, **query):
        self.start_app(plan=page("/notify.html", **query))
        return self.wait_for_window()

    def restart_on(self, **query):
        self.close_window(self.wait_for_window())
        self.assertEqual(self.app.wait(timeout=15), 0)
        self.server.reset()
        self.server.plan(page("/notify.html", **query))
        self.app = self.start_program(name="app%d" % len(self.programs))
        return self.wait_for_window()

    def tap(self, wid):
        """Clicks the page when it waits for the user's click."""
        self.wait_for_event(lambda e: e["kind"] == "notify-tap", timeout=START_TIMEOUT, what="the page's tap step")
        self.click_center(wid)

    def answer(self, label):
        try:
            return answer_question(self.app.pid, self.bus.address, label)
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))

    def test_first_request_asks_once_and_the_notification_reaches_the_desktop_and_clicks_back(self):
        wid = self.start_on(**{"do": "perm,tap,request-cb,show:first:reminder",
                               "after_click": "second:reminder"})
        perm = self.wait_for_event(step("perm"), timeout=START_TIMEOUT)
        self.assertEqual(perm["value"], "default")
        self.tap(wid)
        texts = self.answer("Разрешить")
        self.assertIn(QUESTION, texts)
        self.assertEqual(self.wait_for_event(step("request-cb"))["value"], "granted")
        self.assertEqual(self.settings().get("PermissionNotifications"), "1")

        first = self.service.wait_for("Notify")[0]
        self.assertEqual((first["app_name"], first["app_icon"], first["summary"], first["body"]),
                         ("Velvinor", "velvinor", "Напоминание first", "Задача №42: first"))
        self.assertEqual(first["replaces_id"], 0)
        self.assertIn("default", first["actions"])
        self.assertEqual(first["hints"].get("desktop-entry"), APP_ID)
        self.wait_for_event(heard("first", "show"))

        # Out of sight first, so that the click has something to raise.
        self.xdotool("windowminimize", "--sync", str(wid))
        self.service.click(first["id"])
        click = self.wait_for_event(heard("first", "click"))
        wait_until(lambda: self.xdotool("getactivewindow", check=False).strip() == str(wid),
                   10, "the clicked notification to raise the window")
        self.assertTrue(click is not None)

        # The page answers the click with a notification of the same tag:
        # it takes the first one's place on the desktop. (The engine closes
        # the first for the page, which hears `close`.)
        second = self.service.wait_for("Notify", count=2)[1]
        self.assertEqual(second["summary"], "Напоминание second")
        self.assertEqual((second["replaces_id"], second["id"]), (first["id"], first["id"]))
        self.wait_for_event(heard("first", "close"))
        time.sleep(STAY_GRACE)
        self.assertEqual(self.service.entries(call="CloseNotification"), [])
        self.wait_for_event(heard("second", "show"))
        self.service.dismiss(second["id"])
        self.wait_for_event(heard("second", "close"))

    def test_a_denied_question_is_remembered_and_the_menu_grants_and_denies_later(self):
        wid = self.start_on(**{"do": "tap,request,show:denied"})
        self.tap(wid)
        self.answer("Запретить")
        self.assertEqual(self.wait_for_event(step("request"))["value"], "denied")
        self.wait_for_event(step("show:denied"))
        self.assertEqual(self.settings().get("PermissionNotifications"), "2")

        # The next run has the answer at the page's first request: no
        # question. (WebKitGTK 2.50 shows "default" in Notification.permission
        # until the page has asked, whatever the program initialised.)
        wid = self.restart_on(**{"do": "tap,request"})
        self.tap(wid)
        self.assertEqual(self.wait_for_event(step("request"))["value"], "denied")
        self.assertIsNone(question_texts(self.app.pid, self.bus.address))

        # The application menu's item turns it on ...
        menu = menu_navigation.MenuKeys(self.app.pid, self.bus.address, self.desktop.tool_env())
        entries = menu.open_submenu(wid, APP_MENU)
        item = entry_named(entry_named(entries, APP_MENU)["items"], MENU_ITEM)
        self.assertIsNotNone(item, "no %s in the menu: %s" % (MENU_ITEM, entries))
        self.assertFalse(item["checked"])
        menu.move_focus_to([APP_MENU, MENU_ITEM], entries)
        menu.key("Return")
        wait_until(lambda: self.settings().get("PermissionNotifications") == "1", 10,
                   "the menu's answer in the settings")

        # ... which the page's next request gets, and delivery with it.
        wid = self.restart_on(**{"do": "tap,request,show:later"})
        self.tap(wid)
        self.assertEqual(self.wait_for_event(step("request"))["value"], "granted")
        self.assertIsNone(question_texts(self.app.pid, self.bus.address))
        later = self.service.wait_for("Notify")[0]
        self.assertEqual(later["summary"], "Напоминание later")
        self.assertEqual(self.service.entries(call="Notify")[0]["summary"], "Напоминание later",
                         "a notification of the denied runs reached the desktop")

    def test_the_badge_count_goes_out_as_the_launcher_entry_signal(self):
        self.start_on(**{"do": "badge:7,badge:2.9,badge:-1,badge:\"x\",clear"})
        self.assertEqual(self.wait_for_event(step("badge:7"), timeout=START_TIMEOUT)["value"], "set")
        self.assertEqual(self.wait_for_event(step("badge:2.9"))["value"], "set")
        for bad in ("badge:-1", 'badge:"x"'):
            self.assertEqual(self.wait_for_event(step(bad))["error"], "TypeError", bad)
        self.assertEqual(self.wait_for_event(step("clear"))["value"], "cleared")
        signals = self.service.wait_for("launcher", count=3)
        self.assertEqual([(s["properties"]["count"], s["properties"]["count-visible"]) for s in signals],
                         [(7, True), (2, True), (0, False)])
        self.assertEqual({s["app_uri"] for s in signals}, {"application://%s.desktop" % APP_ID})
        self.assertEqual({s["path"] for s in signals}, {"/" + APP_ID.replace(".", "/") + "/UnityLauncher"})


if __name__ == "__main__":
    main()
