#!/usr/bin/env python3
"""The window's own buttons and its identity on the desktop, in the real
program: the buttons sit where the desktop's decoration layout says and read
over a white and a black page in the light and the dark theme; the window's
class is the application id the desktop entry names, and it carries the
app's icon.

The toolkit's settings come from a settings.ini in each run's own
XDG_CONFIG_HOME; where the buttons are is read from the accessibility tree
(tests/e2e/a11y_chrome.py), how they read from a screenshot. Run through
CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_window_identity.py [-k PATTERN]
"""

import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import EVENT_TIMEOUT, AppTestCase, main  # noqa: E402
from desktop_session import HERE, REPO, HarnessError, need_tools, page, run, wait_until  # noqa: E402
import menu_navigation  # noqa: E402

A11Y_CHROME = os.path.join(HERE, "a11y_chrome.py")
# The toolkit's names of its window buttons under the C locale the tests
# run in.
BUTTON_NAMES = {"Close": "close", "Minimize": "minimize", "Maximize": "maximize"}
MENU_NAMES = ("Меню", "Menu")
# WCAG's least contrast for the parts of a control one has to see.
LEAST_CONTRAST = 3.0


def luminance(rgb):
    def channel(c):
        c = c / 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    high, low = max(a, b), min(a, b)
    return (high + 0.05) / (low + 0.05)


def read_ppm(data):
    """(width, height, rows of (r, g, b)) of a binary PPM (P6, 8 bits)."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise HarnessError("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


class WindowIdentityTest(AppTestCase):

    @classmethod
    def setUpClass(cls):
        menu_navigation.check_atspi_python()
        need_tools("xprop", "import", "convert")
        super().setUpClass()

    # -- helpers -------------------------------------------------------------

    def gtk_settings(self, **values):
        """Writes the toolkit's settings.ini of the next start."""
        folder = os.path.join(self.workdir, "home", ".config", "gtk-4.0")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.ini"), "w", encoding="utf-8") as f:
            f.write("[Settings]\n")
            for key, value in values.items():
                f.write("%s=%s\n" % (key.replace("_", "-"), value))

    def chrome(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        found = json.loads(run([menu_navigation.ATSPI_PYTHON, A11Y_CHROME, str(self.app.pid)], env=env,
                               timeout=30))
        return [b for b in found or [] if b["visible"]]

    def buttons(self, kinds):
        """The boxes of the window's buttons and of the menu button, by kind
        ("close", "minimize", "maximize", "menu"), once at least those show."""
        seen = [None]

        def look():
            seen[0] = {}
            for b in self.chrome():
                kind = BUTTON_NAMES.get(b["name"]) or ("menu" if b["name"] in MENU_NAMES else None)
                # A button and the image in it both carry the name.
                if kind and b["width"] * b["height"] > seen[0].get(kind, {"width": 0, "height": 0})["width"] * \
                        seen[0].get(kind, {"width": 0, "height": 0})["height"]:
                    seen[0][kind] = b
            return set(kinds) <= set(seen[0])
        try:
            wait_until(look, EVENT_TIMEOUT, "the buttons %s over the page" % sorted(kinds), interval=0.3)
        except HarnessError as exc:
            self.fail("%s; seen: %s\n%s" % (exc, seen[0], self._describe()))
        return seen[0]

    def start_plain(self, colour="white", **settings):
        """Starts the program on a page of one colour with the toolkit's
        settings; returns the window and the page's load report."""
        if settings:
            self.gtk_settings(**settings)
        self.start_app(plan=page("/plain.html", colour=colour))
        load = self.wait_for_event(lambda e: e["kind"] == "load" and "/plain.html" in e["href"],
                                   what="the plain page")
        return self.wait_for_window(), load

    def screen_part(self, x, y, width, height):
        """The pixels of a part of the screen, as rows of (r, g, b)."""
        shot = os.path.join(self.workdir, "screen.png")
        self.desktop.screenshot(shot)
        data = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                               "ppm:-"], check=True, capture_output=True, timeout=30).stdout
        return read_ppm(data)[2]

    # -- the buttons ---------------------------------------------------------

    def test_buttons_sit_where_the_decoration_layout_says(self):
        for layout in ("close:", "menu:minimize,maximize,close"):
            with self.subTest(layout=layout):
                self.fresh_run()
                wid, _ = self.start_plain(gtk_decoration_layout=layout)
                middle = self.geometry(wid)["width"] / 2
                if layout == "close:":
                    found = self.buttons({"close", "menu"})
                    self.assertEqual(set(found), {"close", "menu"})
                    # Alone on the left, the menu beside it.
                    self.assertLess(found["close"]["x"] + found["close"]["width"], middle, found)
                    self.assertLess(found["close"]["x"], found["menu"]["x"], found)
                    self.assertLess(found["menu"]["x"] + found["menu"]["width"], middle, found)
                else:
                    found = self.buttons({"close", "minimize", "maximize", "menu"})
                    self.assertLess(found["menu"]["x"] + found["menu"]["width"], middle, found)
                    order = [found[k]["x"] for k in ("minimize", "maximize", "close")]
                    self.assertGreater(order[0], middle, found)
                    self.assertEqual(order, sorted(order), found)
                # All along the top edge.
                for box in found.values():
                    self.assertLess(box["y"], 40, found)

    def test_buttons_read_over_a_white_and_a_black_page_in_both_themes(self):
        for dark in (False, True):
            for colour in ("white", "black"):
                with self.subTest(dark=dark, colour=colour):
                    self.fresh_run()
                    wid, load = self.start_plain(colour, gtk_decoration_layout="close:",
                                                 gtk_theme_name="Adwaita",
                                                 gtk_application_prefer_dark_theme=int(dark))
                    close = self.buttons({"close"})["close"]
                    geo = self.geometry(wid)
                    # The tree's positions leave out the frame the toolkit
                    # draws around the content, which is the same on every side.
                    frame = (geo["width"] - load["innerWidth"]) // 2
                    pixels = self.screen_part(geo["x"] + frame + close["x"], geo["y"] + frame + close["y"],
                                              close["width"], close["height"])
                    lights = sorted(luminance(p) for row in pixels for p in row)
                    # The backdrop is most of the button; its sign the pixel
                    # that differs most from it.
                    backdrop = lights[len(lights) // 2]
                    sign = max(lights, key=lambda v: abs(v - backdrop))
                    self.assertGreaterEqual(contrast(backdrop, sign), LEAST_CONTRAST,
                                            "backdrop %.3f, sign %.3f" % (backdrop, sign))

    # -- the window's identity -----------------------------------------------

    def test_window_class_is_the_application_id_and_the_window_has_the_icon(self):
        app_id = os.environ.get("VELVINOR_E2E_APP_ID", "com.velvinor.desktop")
        wid, _ = self.start_plain()
        entry = os.path.join(os.path.dirname(self.binary), "packaging", app_id + ".desktop")
        with open(entry, encoding="utf-8") as f:
            startup_class = re.search(r"(?m)^StartupWMClass=(.*)$", f.read()).group(1)
        self.assertEqual(startup_class, app_id)
        wm_class = run(["xprop", "-id", str(wid), "WM_CLASS"], env=self.desktop.tool_env())
        self.assertEqual(re.findall(r'"([^"]*)"', wm_class), [app_id, app_id], wm_class)
        # As numbers rather than xprop's picture of it.
        icon = run(["xprop", "-id", str(wid), "-notype", "-f", "_NET_WM_ICON", "32c", " = $0+", "_NET_WM_ICON"],
                   env=self.desktop.tool_env())
        # Width, height, then that many ARGB pixels, for each size given.
        numbers = [int(n) for n in re.findall(r"\b\d+\b", icon.split("=", 1)[-1])]
        icons = {}
        while len(numbers) >= 2:
            width, height = numbers[0], numbers[1]
            pixels = numbers[2:2 + width * height]
            self.assertEqual(len(pixels), width * height, "a cut-off icon of %dx%d" % (width, height))
            if width == height:
                icons[width] = pixels
            numbers = numbers[2 + width * height:]
        shipped = [n for n in icons
                   if os.path.isfile(os.path.join(REPO, "icons", "hicolor", "%dx%d" % (n, n), "apps", "velvinor.png"))]
        self.assertTrue(shipped, "no icon of a size the app ships among %s" % sorted(icons))
        # The largest, which the toolkit draws from its own file rather than
        # scaled from another size: the app's picture, not a stand-in.
        size = max(shipped)
        ours = os.path.join(REPO, "icons", "hicolor", "%dx%d" % (size, size), "apps", "velvinor.png")
        rgba = subprocess.run(["convert", ours, "-depth", "8", "rgba:-"], check=True, capture_output=True,
                              timeout=30).stdout
        difference = 0
        for i, argb in enumerate(icons[size]):
            r, g, b, a = rgba[i * 4:i * 4 + 4]
            shown = ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255)
            # Colour counts only where the pixel is not clear.
            difference += abs(((argb >> 24) & 255) - a)
            if a > 0:
                difference += sum(abs(x - y) for x, y in zip(shown, (r, g, b)))
        self.assertLess(difference / (size * size * 4), 4, "the %dx%d icon is not the app's" % (size, size))

if __name__ == "__main__":
    main()
