#!/usr/bin/env python3
"""The window's size, place and maximised state across starts of the real
program, and a kept value that does not fit the screen.

Each run's settings file is $XDG_CONFIG_HOME/<application id>/settings.ini
in its own work folder, which the runs of one test share; the window manager
is openbox on a 1920×1080 Xvfb screen without panels, so the work area is
the whole screen. Run through CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_window_geometry.py [-k PATTERN]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import EVENT_TIMEOUT, AppTestCase, main  # noqa: E402
from desktop_session import HarnessError, run, scaled, wait_until  # noqa: E402
from program import START_TIMEOUT  # noqa: E402

APP_ID = os.environ.get("VELVINOR_E2E_APP_ID", "com.velvinor.desktop")
SCREEN = (1920, 1080)
LEAST = (375, 480)
# The window keeps a change once it has stood for half a second.
SETTLE = 1.5


def top_sized(event):
    return event["kind"] in ("load", "resize") and not event.get("in_frame")


class WindowGeometryTest(AppTestCase):

    # -- helpers -------------------------------------------------------------

    @property
    def settings_file(self):
        return os.path.join(self.workdir, "home", ".config", APP_ID, "settings.ini")

    def kept(self):
        """The window's keys in the settings file."""
        values = {}
        try:
            with open(self.settings_file, encoding="utf-8") as f:
                for line in f:
                    key, sep, value = line.strip().partition("=")
                    if sep and key.startswith("Window"):
                        values[key] = value
        except FileNotFoundError:
            pass
        return values

    def page_size(self, since=0):
        """The page's last reported size once no report has come for a
        while, as (innerWidth, innerHeight)."""
        def settled():
            sized = [e for e in self.events(since=since) if top_sized(e)]
            if sized and time.time() * 1000 - sized[-1]["server_ms"] >= 700:
                return sized[-1]
            return None
        try:
            event = wait_until(settled, EVENT_TIMEOUT, "the page's size to settle", interval=0.1)
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))
        return event["innerWidth"], event["innerHeight"]

    def wm(self, *args):
        return run(["wmctrl"] + list(args), env=self.desktop.tool_env())

    def restart(self):
        """Closes the window as a user would and starts the program again on
        the same settings; returns the new window."""
        self.close_window(self.wait_for_window())
        self.assertEqual(self.app.wait(timeout=15), 0)
        self.server.reset()
        self.app = self.start_program(name="app%d" % len(self.programs))
        self.wait_for_event(top_sized, timeout=START_TIMEOUT, what="the load after a restart")
        return self.wait_for_window()

    # -- across starts -------------------------------------------------------

    def test_size_place_and_maximised_state_come_back_at_the_next_start(self):
        self.start_app()
        wid = self.wait_for_window()
        first = self.page_size()
        self.assertEqual(first, (1200, 800), "the first start's default size")

        since = self.last_seq()
        self.xdotool("windowsize", str(wid), "900", "700")
        self.xdotool("windowmove", str(wid), "150", "120")
        resized = self.page_size(since)
        self.assertNotEqual(resized, first)
        placed = self.settled_position(wid)
        time.sleep(scaled(SETTLE))

        with self.subTest("resized and moved"):
            wid = self.restart()
            self.assertEqual(self.page_size(), resized, self.kept())
            got = self.settled_position(wid)
            self.assertLessEqual(abs(got[0] - placed[0]), 2, (got, placed, self.kept()))
            self.assertLessEqual(abs(got[1] - placed[1]), 2, (got, placed, self.kept()))
            self.assertFalse(self.maximised(wid))

        with self.subTest("maximised"):
            self.wm("-i", "-r", "0x%x" % wid, "-b", "add,maximized_vert,maximized_horz")
            wait_until(lambda: self.maximised(wid), EVENT_TIMEOUT, "the window to maximise")
            time.sleep(scaled(SETTLE))
            wid = self.restart()
            wait_until(lambda: self.maximised(wid), EVENT_TIMEOUT, "the window to come back maximised")
            since = self.last_seq()
            self.wm("-i", "-r", "0x%x" % wid, "-b", "remove,maximized_vert,maximized_horz")
            wait_until(lambda: not self.maximised(wid), EVENT_TIMEOUT, "the window to unmaximise")
            # Back to the size it had before it was maximised.
            self.assertEqual(self.page_size(since), resized, self.kept())

    def write_kept(self, values):
        os.makedirs(os.path.dirname(self.settings_file), exist_ok=True)
        with open(self.settings_file, "w", encoding="utf-8") as f:
            f.write("[Settings]\n" + "".join("%s=%s\n" % kv for kv in values.items()))

    def full_screen(self, wid):
        return "_NET_WM_STATE_FULLSCREEN" in self.window_state(wid)

    def test_full_screen_comes_back_and_leaves_to_the_kept_size(self):
        self.write_kept({"WindowWidth": "900", "WindowHeight": "700", "WindowFullScreen": "true"})
        self.start_app()
        wid = self.wait_for_window()
        wait_until(lambda: self.full_screen(wid), EVENT_TIMEOUT, "the window to come back full screen")
        # The whole screen, less the toolkit's own frame under Xvfb (5 px a
        # side without a compositor).
        width, height = self.page_size()
        self.assertGreaterEqual(width, SCREEN[0] - 10)
        self.assertGreaterEqual(height, SCREEN[1] - 10)
        since = self.last_seq()
        self.wm("-i", "-r", "0x%x" % wid, "-b", "remove,fullscreen")
        wait_until(lambda: not self.full_screen(wid), EVENT_TIMEOUT, "the window to leave full screen")
        self.assertEqual(self.page_size(since), (900, 700))
        time.sleep(scaled(SETTLE))
        self.assertEqual(self.kept().get("WindowFullScreen"), "false", self.kept())

    def test_kept_values_that_do_not_fit_come_back_within_the_screen(self):
        cases = (
            ("larger than the screen, off every screen",
             {"WindowWidth": "99999", "WindowHeight": "100", "WindowPlaced": "true", "WindowX": "-50000",
              "WindowY": "20"},
             lambda size: size[0] <= SCREEN[0] and size[0] > SCREEN[0] - 40 and size[1] == LEAST[1]),
            ("not numbers",
             {"WindowWidth": "wide", "WindowHeight": "800px", "WindowMaximized": "perhaps"},
             lambda size: size == (1200, 800)),
            ("smaller than the least size",
             {"WindowWidth": "10", "WindowHeight": "-30"},
             lambda size: size == (1200, 800)),
            ("a sliver of a size",
             {"WindowWidth": "10", "WindowHeight": "20"},
             lambda size: size == LEAST),
        )
        for what, values, fits in cases:
            with self.subTest(what):
                self.fresh_run()
                self.write_kept(values)
                self.start_app()
                wid = self.wait_for_window()
                size = self.page_size()
                self.assertTrue(fits(size), "%s came back as %s" % (values, size))
                x, y = self.settled_position(wid)
                geo = self.geometry(wid)
                self.assertTrue(0 <= x and x + geo["width"] <= SCREEN[0] + 10, (x, geo))
                self.assertTrue(0 <= y and y + geo["height"] <= SCREEN[1] + 10, (y, geo))
                self.assertFalse(self.maximised(wid))


if __name__ == "__main__":
    main()
