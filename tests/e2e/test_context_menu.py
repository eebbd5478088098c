#!/usr/bin/env python3
"""The page's context menu in the real program: opened with the mouse's
right button (xdotool), read and chosen through the accessibility tree
(tests/e2e/a11y_context_menu.py). No item opens a second window, every
item is Russian, "Открыть ссылку" follows a link as a click does (an app
link in the window, a foreign one to the system's opener) and the page's
reload is the View menu's refresh. Run through CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_context_menu.py [-k PATTERN]

Needs what test_view_menu.py needs.
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import AppTestCase, main, top_load  # noqa: E402
from desktop_session import HERE, OTHER_ORIGIN, HarnessError, page, run, wait_until  # noqa: E402
from program import START_TIMEOUT  # noqa: E402
import menu_navigation  # noqa: E402

A11Y_CONTEXT_MENU = os.path.join(HERE, "a11y_context_menu.py")
OPEN_LINK = "Открыть ссылку"
LINK_ITEMS = [OPEN_LINK, "Скопировать адрес ссылки"]
# The engine adds its Stop while it counts the page as loading.
PAGE_ITEMS = (["Назад", "Вперёд", "Обновить экран"], ["Назад", "Вперёд", "Остановить", "Обновить экран"])
LATIN = re.compile(r"[A-Za-z]")


class ContextMenuTest(AppTestCase):

    @classmethod
    def setUpClass(cls):
        menu_navigation.check_atspi_python()
        super().setUpClass()

    def reader(self, *args):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        return json.loads(run([menu_navigation.ATSPI_PYTHON, A11Y_CONTEXT_MENU, str(self.app.pid)] + list(args),
                              env=env, timeout=30))

    def open_context_menu(self, wid, x, y):
        """Right-clicks at x, y of the window; returns the menu's item names."""
        self.xdotool("windowactivate", "--sync", str(wid), check=False)
        self.click(wid, x, y, button=3)
        try:
            return wait_until(lambda: self.reader() or None, 10, "the context menu to show", interval=0.2)
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))

    def choose(self, name):
        self.assertEqual(self.reader("--choose", name), {"chosen": True}, "choosing " + name)

    def start_on_links(self, go):
        target = page("/links.html", go=go)
        self.start_app(plan=target)
        ready = self.wait_for_event(lambda e: e["kind"] == "links-ready" and e["go"] == go,
                                    timeout=START_TIMEOUT, what="links.html for " + go)
        wid = self.wait_for_window()
        geo = self.geometry(wid)
        return ready, wid, geo["width"] // 2, geo["height"] // 2

    def assert_russian(self, names):
        self.assertEqual([n for n in names if LATIN.search(n)], [], "items with Latin letters: %s" % names)

    def test_an_app_links_open_stays_in_the_window(self):
        go = page("/index.html", case="context-open")
        ready, wid, x, y = self.start_on_links(go)
        names = self.open_context_menu(wid, x, y)
        self.assertEqual(names, LINK_ITEMS)
        self.assert_russian(names)
        since = self.last_seq()
        self.choose(OPEN_LINK)
        self.wait_for_event(lambda e: top_load(e) and e["href"] == go, what="the link's page in the window",
                            since=since)
        self.assertEqual(self.settled_opener_lines(), [])
        self.assertEqual(len(self.window_ids()), 1, "one window")

    def test_a_foreign_links_open_goes_to_the_systems_opener(self):
        go = OTHER_ORIGIN + "/index.html?case=context-open"
        ready, wid, x, y = self.start_on_links(go)
        names = self.open_context_menu(wid, x, y)
        self.assertEqual(names, LINK_ITEMS)
        since = self.last_seq()
        self.choose(OPEN_LINK)
        self.assertEqual(self.wait_for_opener(), [go])
        self.assert_document_stays(ready["doc"], since)
        self.assertEqual(self.settled_opener_lines(), [go])

    def test_a_text_fields_menu_is_russian_and_keeps_its_editing_items(self):
        # A misspelt word under the pointer adds the spelling items.
        target = page("/spelling.html", text="малако")
        self.start_app(plan=target)
        self.wait_for_event(lambda e: e["kind"] == "typed", timeout=START_TIMEOUT, what="the typed word")
        wid = self.wait_for_window()
        names = self.open_context_menu(wid, 40, 90)
        self.assert_russian(names)
        for kept in ("Вырезать", "Скопировать", "Вставить", "Выбрать все"):
            self.assertIn(kept, names)

    def test_the_pages_reload_is_the_view_menus_refresh(self):
        ready, wid = self.start_on_page(page("/view.html"))
        geo = self.geometry(wid)
        names = self.open_context_menu(wid, geo["width"] // 2, geo["height"] // 2)
        self.assertIn(names, PAGE_ITEMS)
        self.assert_russian(names)
        since = self.last_seq()
        self.choose("Обновить экран")
        self.wait_for_event(lambda e: e["kind"] == "refresh" and e["doc"] == ready["doc"],
                            what="the page's refresh event", since=since)
        self.assert_no_event(lambda e: top_load(e) or e["kind"] == "flags", "a page load after the refresh",
                             since=since)


if __name__ == "__main__":
    main()
