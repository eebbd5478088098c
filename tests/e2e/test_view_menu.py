#!/usr/bin/env python3
"""The View menu of the real program: its keys, its menu and the two view
settings that outlive a run.

Every test starts with a fresh configuration folder (the harness gives each
run its own HOME and XDG_CONFIG_HOME), presses the real keys with xdotool
while the page has the keyboard focus, and reads the results where a user
would meet them: the page's own size, the settings file and, for the menu
itself, the accessibility tree (tests/e2e/a11y_menu.py). Run through CTest
(label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_view_menu.py [-k PATTERN]

Besides the harness's tools this needs the Debian packages at-spi2-core,
python3-gi and gir1.2-atspi-2.0 (VELVINOR_E2E_ATSPI_PYTHON names the Python
that has them; /usr/bin/python3 unless told).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import AppTestCase, main, top_load  # noqa: E402
from desktop_session import APP_BASE, HarnessError, page  # noqa: E402
from program import START_TIMEOUT  # noqa: E402
import menu_navigation  # noqa: E402
from menu_navigation import entry_named  # noqa: E402


VIEW_TITLE = "Вид"
SWITCH = "Новый интерфейс"
VIEW_ENTRIES = [
    SWITCH,
    "Обновить экран",
    "Полноэкранный режим",
    "Увеличить масштаб",
    "Увеличить масштаб (альтернатива)",
    "Уменьшить масштаб",
    "Фактический размер",
]
# The window's page is 1200 px wide; zoomed, the page sees 1200 / factor.
PAGE_WIDTH = 1200


def width_at(percent):
    return PAGE_WIDTH * 100 / percent


class ViewMenuTest(AppTestCase):

    @classmethod
    def setUpClass(cls):
        menu_navigation.check_atspi_python()
        super().setUpClass()

    # -- helpers -------------------------------------------------------------

    def assert_stored(self, key, value):
        self.assertEqual(self.settings().get(key), value, "%s in the settings file" % key)

    def assert_no_failure_lines(self):
        bad = [line for line in self.app.stderr().splitlines() if line.startswith("Could not ")]
        self.assertEqual(bad, [], "failure reports on stderr")

    def start_on_view_page(self, **query):
        """Starts the program and sends it on to view.html with query;
        returns that page's load report and the window."""
        return self.start_on_page(page("/view.html", **query))

    def press_and_see_width(self, wid, keys, percent):
        """Presses keys and waits until the page has the width of that zoom
        and the program is done with the keys."""
        since = self.last_seq()
        self.key(wid, keys)
        self.wait_for_event(
            lambda e: e["kind"] == "width" and abs(e["innerWidth"] - width_at(percent)) <= 1,
            what="the page at %d%% (innerWidth %.1f) after %s" % (percent, width_at(percent), keys),
            since=since)
        # The page may see its new width before the program has written the
        # settings file (a durable write can take a while); a key typed now
        # reaches the page only after the program has handled the last one.
        self.assert_page_has_keys(wid)

    def restart(self):
        """Closes the window as a user would and starts the program again on
        the same configuration folder; returns the new window."""
        self.close_window(self.wait_for_window())
        self.assertEqual(self.app.wait(timeout=15), 0)
        self.server.reset()
        self.app = self.start_program(name="app%d" % len(self.programs))
        self.wait_for_event(top_load, timeout=START_TIMEOUT, what="the load after a restart")
        return self.wait_for_window()

    # -- the menu through the accessibility tree -----------------------------

    def menu(self):
        return menu_navigation.MenuKeys(self.app.pid, self.bus.address, self.desktop.tool_env())

    def open_view_menu(self, wid):
        try:
            return self.menu().open_submenu(wid, VIEW_TITLE)
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))

    def view_entries(self, entries):
        view = entry_named(entries, VIEW_TITLE)
        self.assertIsNotNone(view, "no %s in the menu: %s" % (VIEW_TITLE, entries))
        return view["items"]

    def switch_checked(self, wid):
        entries = self.open_view_menu(wid)
        mark = entry_named(self.view_entries(entries), SWITCH)["checked"]
        self.menu().key("Escape")
        self.menu().key("Escape")
        return mark

    def choose_switch(self, wid):
        entries = self.open_view_menu(wid)
        try:
            self.menu().move_focus_to([VIEW_TITLE, SWITCH], entries)
        except HarnessError as exc:
            self.fail(str(exc))
        since = self.last_seq()
        self.menu().key("Return")
        return since

    # -- zoom ------------------------------------------------------------------

    def test_zoom_out_stops_at_75_and_outlives_navigation_and_restart(self):
        _, wid = self.start_on_view_page(next=page("/view.html", case="after-zoom"))
        self.assertNotIn("InterfaceZoomPercent", self.settings())
        self.assert_page_has_keys(wid)
        for percent in (90, 80, 75):
            self.press_and_see_width(wid, "ctrl+minus", percent)
            self.assert_stored("InterfaceZoomPercent", str(percent))
        # At the bound a step applies 75 again.
        self.key(wid, "ctrl+minus")
        self.assert_page_has_keys(wid)
        self.assert_stored("InterfaceZoomPercent", "75")

        # A navigation of the page keeps the zoom.
        since = self.last_seq()
        self.click_center(wid)
        load = self.wait_for_event(
            lambda e: top_load(e) and e["href"] == page("/view.html", case="after-zoom"),
            what="the page the click went to", since=since)
        self.assertAlmostEqual(load["innerWidth"], width_at(75), delta=1)

        # So does a new run, which starts at the base address.
        self.restart()
        load = self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_BASE,
                                   what="the start page after the restart")
        self.assertAlmostEqual(load["innerWidth"], width_at(75), delta=1)
        self.assert_stored("InterfaceZoomPercent", "75")
        self.assert_no_failure_lines()

    def test_each_zoom_in_key_steps_once_and_ctrl_0_resets(self):
        _, wid = self.start_on_view_page()
        self.assert_page_has_keys(wid)
        # One step per press: a key that chose both zoom-in items would land
        # on 120 at the first press.
        for keys, percent in (("ctrl+shift+equal", 110), ("ctrl+equal", 120), ("ctrl+0", 100)):
            with self.subTest(keys):
                self.press_and_see_width(wid, keys, percent)
                self.assert_stored("InterfaceZoomPercent", str(percent))
        self.assert_no_failure_lines()

    # -- refresh -----------------------------------------------------------------

    def test_ctrl_r_sends_the_page_one_refresh_event_and_never_reloads(self):
        ready, wid = self.start_on_view_page()
        doc = ready["doc"]
        self.assert_page_has_keys(wid)
        since = self.last_seq()
        self.key(wid, "ctrl+r")
        self.wait_for_event(lambda e: e["kind"] == "refresh", what="the refresh event", since=since)
        # A second press reaches the same document with its count at 2: the
        # first press neither reloaded the page nor sent the event twice.
        self.key(wid, "ctrl+r")
        self.wait_for_event(lambda e: e["kind"] == "refresh" and e["count"] == 2,
                            what="the second refresh event", since=since)
        self.assert_page_has_keys(wid)
        refreshes = [(e["doc"], e["count"]) for e in self.events("refresh", since)]
        self.assertEqual(refreshes, [(doc, 1), (doc, 2)])
        self.assert_no_event(lambda e: e["kind"] in ("load", "flags") and not e.get("in_frame"),
                             "a page load after Ctrl+R", since=since)
        self.assertEqual(self.settings(), {}, "a refresh stores nothing")
        self.assert_no_failure_lines()

    # -- the menu and the interface switch ---------------------------------------

    def test_view_menu_holds_the_seven_entries_in_order(self):
        _, wid = self.start_on_view_page()
        entries = self.open_view_menu(wid)
        self.assertEqual([e["name"] for e in entries], ["Velvinor", "Файл", "Правка", VIEW_TITLE, "Окно"])
        view = self.view_entries(entries)
        self.assertEqual([e["name"] for e in view], VIEW_ENTRIES)
        self.assertEqual([e["name"] for e in view if e["checked"]], [], "checked without a stored flag")

    def test_interface_switch_goes_to_the_base_address_and_its_mark_outlives_a_restart(self):
        ready, wid = self.start_on_view_page(case="before-switch")
        self.assertFalse(self.switch_checked(wid), "the mark without a stored flag")

        since = self.choose_switch(wid)
        load = self.wait_for_event(lambda e: top_load(e) and e["doc"] != ready["doc"],
                                   what="the load the switch started", since=since)
        self.assertEqual(load["href"], APP_BASE)
        self.assert_stored("UseNewInterface", "true")
        self.assertTrue(self.switch_checked(wid), "the mark after switching on")

        wid = self.restart()
        self.assert_stored("UseNewInterface", "true")
        self.assertTrue(self.switch_checked(wid), "the mark after a restart")

        # And off again, from the stored flag of the earlier run.
        first = self.wait_for_event(top_load, what="the start page")
        since = self.choose_switch(wid)
        load = self.wait_for_event(lambda e: top_load(e) and e["doc"] != first["doc"],
                                   what="the load the second switch started", since=since)
        self.assertEqual(load["href"], APP_BASE)
        self.assert_stored("UseNewInterface", "false")
        self.assertFalse(self.switch_checked(wid), "the mark after switching off")
        self.assert_no_failure_lines()


if __name__ == "__main__":
    main()
