#!/usr/bin/env python3
"""What a screen reader finds of the real program: every control of the
shell's own named in Russian (the menu button and its menu, the loading bar,
the error view), and the page's own tree under the window where the
toolkit can join it (GTK 4.14 and later), or else a web view that says why
its page cannot be read. Read through the accessibility tree
(tests/e2e/a11y_view.py, a11y_page.py). Run through CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_accessibility.py [-k PATTERN]

Needs what test_view_menu.py needs.
"""

import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import AppTestCase, main  # noqa: E402
from desktop_session import HERE, HarnessError, run, wait_until  # noqa: E402
from program import START_TIMEOUT  # noqa: E402
import menu_navigation  # noqa: E402

A11Y_VIEW = os.path.join(HERE, "a11y_view.py")
A11Y_PAGE = os.path.join(HERE, "a11y_page.py")
# GTK's own window buttons, named by the toolkit in the user's language.
TOOLKIT_BUTTONS = {"Close", "Minimize", "Maximize"}
LATIN_WORD = re.compile(r"[A-Za-z]+")
PAGE_HEADING = "Fixture app start page"


def russian(name):
    return bool(name) and all(w == "Velvinor" or w == "GTK" for w in LATIN_WORD.findall(name))


def toolkit_version():
    """The GTK 4 the program runs with, as (major, minor)."""
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libgtk-4-1"], capture_output=True,
                         text=True, check=True).stdout
    major, minor = re.match(r"(\d+)\.(\d+)", out).groups()
    return int(major), int(minor)


class AccessibilityTest(AppTestCase):

    @classmethod
    def setUpClass(cls):
        menu_navigation.check_atspi_python()
        super().setUpClass()

    def read(self, script):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        return json.loads(run([menu_navigation.ATSPI_PYTHON, script, str(self.app.pid)], env=env, timeout=30))

    def ours(self):
        """The shell's own labels, buttons and bars on screen, (role, name)."""
        return [(e["role"], e["name"]) for e in self.read(A11Y_VIEW) or []
                if e["visible"] and e["name"] not in TOOLKIT_BUTTONS]

    def wait_for_shown(self, accept, what):
        seen = [None]

        def check():
            seen[0] = self.ours()
            return accept(seen[0])
        try:
            wait_until(check, START_TIMEOUT, what, interval=0.3)
        except HarnessError as exc:
            self.fail("%s; shown: %s" % (exc, seen[0]))
        return seen[0]

    def test_every_control_of_the_shell_is_named_in_russian(self):
        # A load that hangs shows the loading bar, and the error view once
        # it is given up.
        self.server.outage("hang")
        self.start_app(wait_load=False)
        shown = self.wait_for_shown(lambda s: any(role == "progress" for role, _ in s), "the loading bar")
        self.assertIn(("progress", "Загрузка страницы"), shown)
        self.assertIn(("button", "Меню"), shown)
        self.assertEqual([c for c in shown if not russian(c[1])], [], "controls without a Russian name")

        shown = self.wait_for_shown(lambda s: ("button", "Повторить") in s, "the error view")
        self.assertEqual([c for c in shown if not russian(c[1])], [], "controls without a Russian name")
        self.server.outage(None)

    def test_the_menu_buttons_menu_is_named(self):
        self.start_app()
        wid = self.wait_for_window()
        menu = menu_navigation.MenuKeys(self.app.pid, self.bus.address, self.desktop.tool_env())
        try:
            menu.open_submenu(wid, "Вид")
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))
        # The bar's popover comes first; the popovers GTK makes by itself for
        # the nested submenus carry the toolkit's class name.
        menus = self.read(A11Y_PAGE)["menus"]
        self.assertEqual(menus[:1], ["Меню"], menus)

    def test_the_page_joins_the_windows_tree_where_the_toolkit_can(self):
        self.start_app()
        seen = [None]

        def view_found():
            seen[0] = self.read(A11Y_PAGE)
            return seen[0] and seen[0]["view"]
        try:
            wait_until(view_found, START_TIMEOUT, "the web view in the tree", interval=0.3)
        except HarnessError as exc:
            self.fail("%s; seen: %s" % (exc, seen[0]))
        version = toolkit_version()
        if version < (4, 14):
            # The tree stops at the view, which says so.
            self.assertEqual(seen[0]["view"]["name"], "Страница Velvinor")
            self.assertIn("GTK 4.14", seen[0]["view"]["description"])
            self.skipTest("GTK %d.%d has no AT-SPI socket for the page's tree (4.14 and later)" % version)
        try:
            wait_until(lambda: PAGE_HEADING in (self.read(A11Y_PAGE) or {}).get("headings", []),
                       START_TIMEOUT, "the page's heading under the window", interval=0.5)
        except HarnessError as exc:
            self.fail("%s; seen: %s" % (exc, self.read(A11Y_PAGE)))


if __name__ == "__main__":
    main()
