#!/usr/bin/env python3
"""Spelling in the page's text fields: checked in the user's languages and
in Russian, the app's, as a user sees it: the engine marks a misspelt word
in red.

Run through CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_spelling.py [-k PATTERN]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import AppTestCase, main  # noqa: E402
from desktop_session import page, run, scaled  # noqa: E402
from program import START_TIMEOUT, Program  # noqa: E402

# How long the engine gets to mark a word once it has been typed.
MARK_TIMEOUT = 5.0
# A misspelt word of 40 px text gets a line of a few hundred red pixels;
# anti-aliased black text has none.
MARKED_PIXELS = 40


def red_pixels(ppm):
    """The pixels of a binary PPM (P6) that are clearly red."""
    header = []
    at = 0
    while len(header) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        if ppm[at:at + 1] == b"#":
            at = ppm.index(b"\n", at)
            continue
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        header.append(ppm[at:end])
        at = end
    if header[0] != b"P6" or header[3] != b"255":
        raise AssertionError("not an 8-bit PPM: %r" % header)
    pixels = ppm[at + 1:]
    return sum(1 for i in range(0, len(pixels) - 2, 3)
               if pixels[i] > 150 and pixels[i + 1] < 100 and pixels[i + 2] < 100)


class SpellingTest(AppTestCase):

    def start_typing(self, language, text):
        """Starts the program with LANGUAGE (None: unset) in a C.UTF-8
        locale, on the spelling page that types text into its field."""
        program = Program(self.binary, self.workdir, display=self.desktop.display,
                          bus_address=self.bus.address, name="app")
        for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            program.env.pop(name, None)
        program.env["LANG"] = "C.UTF-8"
        if language is not None:
            program.env["LANGUAGE"] = language
        self.server.plan(page("/spelling.html", text=text))
        self.programs.append(program)
        self.app = program.start()
        typed = self.wait_for_event(lambda e: e["kind"] == "typed", timeout=START_TIMEOUT,
                                    what="the spelling page")
        self.assertEqual(typed["value"], text)
        self.assertTrue(typed["focused"])

    def marks(self, wid):
        path = os.path.join(self.workdir, "window.ppm")
        run(["import", "-window", str(wid), "-depth", "8", "ppm:" + path],
            env=self.desktop.tool_env(), timeout=15)
        with open(path, "rb") as f:
            return red_pixels(f.read())

    def test_misspelt_words_are_marked_in_the_users_languages_and_russian(self):
        cases = [
            # The C locale names no language: the app's language alone.
            (None, "превед кросафчег ", True),
            (None, "привет мир ", False),
            # The user's language besides it; one without a dictionary on
            # this machine changes nothing.
            ("xx_XX:en_US", "helo wrold ", True),
            ("xx_XX:en_US", "hello world привет ", False),
        ]
        for index, (language, text, marked) in enumerate(cases):
            with self.subTest(language=language, text=text):
                if index:
                    self.fresh_run()
                self.start_typing(language, text)
                wid = self.wait_for_window()
                deadline = time.monotonic() + scaled(MARK_TIMEOUT)
                found = self.marks(wid)
                while marked and found < MARKED_PIXELS and time.monotonic() < deadline:
                    time.sleep(0.2)
                    found = self.marks(wid)
                if not marked:
                    time.sleep(scaled(1.0))
                    found = self.marks(wid)
                if marked:
                    self.assertGreaterEqual(found, MARKED_PIXELS, "no spelling mark under %r (%d red pixels)"
                                            % (text, found))
                else:
                    self.assertLess(found, MARKED_PIXELS, "a spelling mark under %r (%d red pixels)" % (text, found))


if __name__ == "__main__":
    main()
