#!/usr/bin/env python3
"""The window's own keys and mouse buttons in the real program: the find
bar (Ctrl+F, Ctrl+G, Shift+Ctrl+G, Enter, Shift+Enter, Escape), printing
(Ctrl+P and the page's window.print()), history within the app (Alt+Left,
Alt+Right, mouse buttons 8 and 9), F5, and the zoom from the keypad and
from Ctrl with the wheel.

Keys go through XTEST with xdotool while the page has the keyboard focus.
The find bar is read from the accessibility tree (tests/e2e/a11y_view.py),
the print dialog is found as a new window of the program that the window
manager holds, the page's loads and sizes from its reports, and the zoom's
remembered value from the settings file. Run through CTest (label e2e),
or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_keys.py [-k PATTERN]

Needs what test_view_menu.py needs (at-spi2-core, python3-gi,
gir1.2-atspi-2.0), x11-utils' xprop and x11-xkb-utils' setxkbmap.
"""

import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import AppTestCase, main  # noqa: E402
from desktop_session import APP_BASE, HarnessError, page, run, wait_until  # noqa: E402
import menu_navigation  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
A11Y_VIEW = os.path.join(HERE, "a11y_view.py")

NEXT = "Следующее совпадение"
PREVIOUS = "Предыдущее совпадение"
CLOSE = "Закрыть поиск"
NOT_FOUND = "Не найдено"
# The window's page is 1200 px wide; zoomed, the page sees 1200 / factor.
PAGE_WIDTH = 1200


def width_at(percent):
    return PAGE_WIDTH * 100 / percent


def shown(href):
    """A top document at href loaded, or brought back from the engine's
    back-forward cache."""
    return lambda e: e["kind"] in ("load", "restored") and not e.get("in_frame") and e["href"] == href


class KeysTest(AppTestCase):

    @classmethod
    def setUpClass(cls):
        menu_navigation.check_atspi_python()
        super().setUpClass()

    # -- helpers -------------------------------------------------------------

    def a11y(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        return json.loads(run([menu_navigation.ATSPI_PYTHON, A11Y_VIEW, str(self.app.pid)],
                              env=env, timeout=30)) or []

    def find_bar(self):
        """The find bar's buttons and its count as the accessibility tree
        shows them; None while the bar is hidden."""
        nodes = self.a11y()
        buttons = [n["name"] for n in nodes if n["role"] == "button"]
        if NEXT not in buttons:
            return None
        labels = [n["name"] for n in nodes if n["role"] == "label"]
        return {"buttons": buttons, "labels": labels}

    def wait_for_count(self, text, what):
        try:
            return wait_until(lambda: (self.find_bar() or {}).get("labels") and text in self.find_bar()["labels"],
                              15, what)
        except HarnessError:
            self.fail("%s: the find bar shows %s" % (what, self.find_bar()))

    def see_width(self, since, percent, what):
        self.wait_for_event(
            lambda e: e["kind"] == "width" and abs(e["innerWidth"] - width_at(percent)) <= 1,
            what="the page at %d%% after %s" % (percent, what), since=since)

    def other_windows(self, main_wid):
        return [w for w, _ in self.managed_windows_of(self.app.pid) if w != main_wid]

    def transient_for(self, wid):
        out = run(["xprop", "-id", str(wid), "WM_TRANSIENT_FOR"], env=self.desktop.tool_env())
        # "WM_TRANSIENT_FOR(WINDOW): window id # 0x400007"
        return int(out.rsplit("#", 1)[1].strip(), 16) if "#" in out else None

    def assert_print_dialog_for(self, main_wid, what):
        try:
            dialogs = wait_until(lambda: self.other_windows(main_wid), 30, "the print dialog after " + what)
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))
        self.assertEqual(len(dialogs), 1, "one dialog after %s" % what)
        # The X window the window manager holds is GTK's toplevel; its
        # transient parent is the main window's.
        self.assertEqual(self.transient_for(dialogs[0]), main_wid, "the dialog's parent after " + what)
        self.key(dialogs[0], "Escape")
        wait_until(lambda: not self.other_windows(main_wid), 15, "the dialog closed by Escape")

    # -- find ------------------------------------------------------------------

    def test_find_bar_counts_the_matches_steps_round_them_and_escape_gives_the_page_back(self):
        target = page("/keys.html")
        _, wid = self.start_on_page(target)
        self.assert_page_has_keys(wid)
        self.assertIsNone(self.find_bar(), "a find bar before Ctrl+F")

        self.key(wid, "ctrl+f")
        wait_until(self.find_bar, 15, "the find bar after Ctrl+F")
        self.assertEqual([b for b in self.find_bar()["buttons"] if b in (PREVIOUS, NEXT, CLOSE)],
                         [PREVIOUS, NEXT, CLOSE])
        since = self.last_seq()
        self.xdotool("type", "--delay", "30", "kiwi")
        self.wait_for_count("1 из 3", "typing kiwi")
        # The typing went to the field, not to the page.
        self.assert_no_event(lambda e: e["kind"] == "keydown", "a key of the field in the page", since=since)

        for keys, count in (("ctrl+g", "2 из 3"), ("Return", "3 из 3"), ("ctrl+g", "1 из 3"),
                            ("ctrl+shift+g", "3 из 3"), ("shift+Return", "2 из 3")):
            self.key(wid, keys)
            self.wait_for_count(count, "%s in the find bar" % keys)

        self.key(wid, "ctrl+a")
        self.xdotool("type", "--delay", "30", "zzz")
        self.wait_for_count(NOT_FOUND, "a text the page does not hold")

        self.key(wid, "Escape")
        wait_until(lambda: self.find_bar() is None, 15, "the find bar closed by Escape")
        self.assert_page_has_keys(wid)

        # Opened again, it holds the last text and looks for it at once.
        self.key(wid, "ctrl+f")
        self.wait_for_count(NOT_FOUND, "the find bar opened again")

    def test_the_keys_work_with_a_russian_layout_active(self):
        # The layout a Russian user types in: us and ru, ru active. xdotool
        # switches to the group that has the symbol it is asked for, so
        # Ctrl+Cyrillic_a is the F key pressed with the ru layout on.
        run(["setxkbmap", "-layout", "us,ru"], env=self.desktop.tool_env())
        self.addCleanup(run, ["setxkbmap", "-layout", "us"], env=self.desktop.tool_env())
        _, wid = self.start_on_page(page("/keys.html"))
        self.assert_page_has_keys(wid)
        self.key(wid, "ctrl+Cyrillic_a")
        wait_until(self.find_bar, 15, "the find bar after Ctrl+F on the ru layout")
        self.key(wid, "Escape")
        wait_until(lambda: self.find_bar() is None, 15, "the find bar closed by Escape")
        self.key(wid, "ctrl+Cyrillic_ze")
        self.assert_print_dialog_for(wid, "Ctrl+P on the ru layout")

    # -- print -------------------------------------------------------------------

    def test_ctrl_p_and_window_print_open_the_print_dialog_for_the_window(self):
        target = page("/keys.html", print="1")
        _, wid = self.start_on_page(target)
        self.assert_page_has_keys(wid)
        self.assertEqual(self.other_windows(wid), [])

        self.key(wid, "ctrl+p")
        self.assert_print_dialog_for(wid, "Ctrl+P")
        self.assert_page_has_keys(wid)

        since = self.last_seq()
        self.click_center(wid)
        self.wait_for_event(lambda e: e["kind"] == "print-called", what="the page's window.print()", since=since)
        self.assert_print_dialog_for(wid, "window.print()")
        self.assert_page_has_keys(wid)

    # -- history -----------------------------------------------------------------

    def test_history_keys_and_buttons_step_within_the_app_and_stop_at_its_first_page(self):
        first = page("/keys.html", n="1", next=page("/keys.html", n="2"))
        second = page("/keys.html", n="2")
        _, wid = self.start_on_page(first)
        since = self.last_seq()
        self.click_center(wid)
        self.wait_for_event(shown(second), what="the second page", since=since)

        geo = self.geometry(wid)
        middle = (str(geo["width"] // 2), str(geo["height"] // 2))

        def press(what):
            if what in ("8", "9"):
                self.xdotool("mousemove", "--window", str(wid), *middle, "click", what)
            else:
                self.key(wid, what)

        # The start page (the base address, which sent the window on to the
        # first page) is the first entry of the history.
        for what, target in (("alt+Left", first), ("8", APP_BASE), ("9", first), ("alt+Right", second)):
            since = self.last_seq()
            press(what)
            self.wait_for_event(shown(target), what="%s after %s" % (target, what), since=since)

        # Back to the first entry; a step back from there does nothing.
        for what, target in (("alt+Left", first), ("alt+Left", APP_BASE)):
            since = self.last_seq()
            press(what)
            self.wait_for_event(shown(target), what="%s after %s" % (target, what), since=since)
        since = self.last_seq()
        press("alt+Left")
        press("8")
        time.sleep(1.5)
        self.assert_no_event(lambda e: e["kind"] in ("load", "restored", "flags") and not e.get("in_frame"),
                             "a page shown after a step back from the first entry", since=since)

    # -- F5 and the zoom -----------------------------------------------------------

    def test_f5_is_the_refresh_of_the_view_menu(self):
        ready, wid = self.start_on_page(page("/keys.html"))
        self.assert_page_has_keys(wid)
        since = self.last_seq()
        self.key(wid, "F5")
        self.wait_for_event(lambda e: e["kind"] == "refresh", what="the refresh event after F5", since=since)
        self.assert_page_has_keys(wid)
        self.assertEqual([(e["doc"], e["count"]) for e in self.events("refresh", since)], [(ready["doc"], 1)])
        self.assert_no_event(lambda e: e["kind"] in ("load", "flags") and not e.get("in_frame"),
                             "a page load after F5", since=since)

    def test_keypad_and_ctrl_wheel_step_the_remembered_zoom(self):
        _, wid = self.start_on_page(page("/keys.html"))
        self.assert_page_has_keys(wid)
        geo = self.geometry(wid)
        middle = (str(geo["width"] // 2), str(geo["height"] // 2))

        def wheel(button):
            self.xdotool("mousemove", "--window", str(wid), *middle)
            self.xdotool("keydown", "ctrl", "click", button, "keyup", "ctrl")

        steps = (
            (lambda: self.key(wid, "ctrl+KP_Add"), "Ctrl+KP_Add", 110),
            (lambda: self.key(wid, "ctrl+KP_Add"), "Ctrl+KP_Add", 120),
            (lambda: self.key(wid, "ctrl+KP_Subtract"), "Ctrl+KP_Subtract", 110),
            (lambda: self.key(wid, "ctrl+KP_0"), "Ctrl+KP_0", 100),
            (lambda: wheel("4"), "Ctrl+wheel up", 110),
            (lambda: wheel("4"), "Ctrl+wheel up", 120),
            (lambda: wheel("5"), "Ctrl+wheel down", 110),
        )
        for act, what, percent in steps:
            with self.subTest(what, percent=percent):
                since = self.last_seq()
                act()
                self.see_width(since, percent, what)
                # The page sees its width before the settings file may be
                # written; a key typed now reaches it after the step is done.
                self.assert_page_has_keys(wid)
                self.assertEqual(self.settings().get("InterfaceZoomPercent"), str(percent))
        # One notch is one step: the width stays at that of 110 %, which it
        # would not if the engine zoomed by itself as well.
        time.sleep(0.5)
        widths = [e["innerWidth"] for e in self.events("width")]
        self.assertAlmostEqual(widths[-1], width_at(110), delta=1)
        bad = [line for line in self.app.stderr().splitlines() if line.startswith("Could not ")]
        self.assertEqual(bad, [], "failure reports on stderr")


if __name__ == "__main__":
    main()
