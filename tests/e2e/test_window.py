#!/usr/bin/env python3
"""The main window of the real program against the loopback fixture pages.

The test build loads https://127.0.0.1:18443/ (tests/e2e/pages/index.html),
pins the certificate of scripts/gen-dev-cert.sh for 127.0.0.1 and hands
foreign links to tests/e2e/opener-recorder. Run through CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_window.py [-k PATTERN]
"""

import glob
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import AppTestCase, main, top_load  # noqa: E402
from desktop_session import (APP_ORIGIN, APP_PORT, HTTP_ORIGIN, HTTP_PORT,  # noqa: E402
                             OTHER_HOST_ORIGIN, OTHER_ORIGIN, OTHER_PORT, nav_page, page, redirect,
                             reporting_data_url, scaled)
from program import START_TIMEOUT  # noqa: E402

FLAG_NAMES = ("__VELVINOR_DESKTOP__", "__VELVINOR_WINDOW_NAV__", "__VELVINOR_TELEGRAM_TABLE__")


class MainWindowTest(AppTestCase):

    # -- helpers -------------------------------------------------------------

    def assert_no_failure_lines(self, program=None):
        program = program or self.app
        bad = [line for line in program.stderr().splitlines() if line.startswith("Could not ")]
        self.assertEqual(bad, [], "failure reports on stderr")

    def start_on_nav(self, go, how, **extra):
        """Starts the program and sends it to nav.html; returns its nav-ready report."""
        self.start_app(plan=nav_page(go, how, **extra))
        return self.wait_for_event(lambda e: e["kind"] == "nav-ready" and e["go"] == go,
                                   timeout=START_TIMEOUT, what="nav.html for " + go)

    def latest_size(self, settle=0.6, timeout=10.0):
        """The view size the top document reported last, once no report has come
        for settle seconds."""
        deadline = time.monotonic() + scaled(timeout)
        while True:
            sized = [e for e in self.events() if e["kind"] in ("load", "resize")
                     and not e.get("in_frame")]
            if sized and (time.time() * 1000 - sized[-1]["server_ms"]) >= settle * 1000:
                return sized[-1]
            if time.monotonic() > deadline:
                self.fail("the view size did not settle\n" + self._describe())
            time.sleep(0.1)

    # -- page bootstrap ------------------------------------------------------

    def test_flags_are_set_for_every_top_document_and_for_no_frame(self):
        host = page("/iframe-host.html", src=["/frame.html", OTHER_ORIGIN + "/frame.html"])
        self.start_app(plan=host)
        # The start page and then the page it went on to: the flags come with
        # every document of the window, not only the first.
        for href in (APP_ORIGIN + "/", host):
            flags = self.wait_for_event(lambda e: e["kind"] == "flags" and e["href"] == href,
                                        what="the flags seen at " + href)
            self.assertEqual((flags["desktop"], flags["nav"], flags["table"]), (True, True, True),
                             "flags seen by the first script of " + href)
            for name in FLAG_NAMES:
                self.assertIn(name, flags["globals"])
        for origin, port in ((APP_ORIGIN, APP_PORT), (OTHER_ORIGIN, OTHER_PORT)):
            frame = self.wait_for_event(
                lambda e: e["kind"] == "frame-flags" and e["port"] == port,
                what="the flags seen in a frame of " + origin)
            self.assertEqual((frame["desktop"], frame["nav"], frame["table"]), (None, None, None),
                             "flags leaked into a frame of " + origin)
            self.assertEqual([n for n in FLAG_NAMES if n in frame["globals"]], [])

    # -- size ------------------------------------------------------------------

    def test_window_opens_at_1200_by_800_with_one_window(self):
        self.start_app()
        load = self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_ORIGIN + "/",
                                   what="the start page")
        wid = self.wait_for_window()
        size = self.latest_size()
        self.assertEqual(size["devicePixelRatio"], 1)
        self.assertEqual((size["innerWidth"], size["innerHeight"]), (1200, 800),
                         "the page spans the whole 1200x800 window, title strip included")
        geo = self.geometry(wid)
        # Whatever frame the toolkit draws around the view, it is the same
        # on every side and small.
        frame_w, frame_h = geo["width"] - 1200, geo["height"] - 800
        self.assertEqual(frame_w, frame_h, geo)
        self.assertTrue(0 <= frame_w <= 20, geo)
        self.assertEqual(len(self.window_ids()), 1)
        self.assertEqual(len(self.managed_windows_of(self.app.pid)), 1)
        self.assertEqual(load["href"], APP_ORIGIN + "/")

    def test_window_does_not_shrink_below_375_by_480(self):
        self.start_app()
        wid = self.wait_for_window()
        self.latest_size()
        # A size above the floor first, so that a window manager or toolkit
        # that ignores the request entirely cannot pass the floor check.
        self.xdotool("windowsize", str(wid), "700", "700")
        self.wait_for_event(lambda e: e["kind"] == "resize" and not e.get("in_frame")
                            and e["innerWidth"] < 700 and e["innerHeight"] < 700,
                            what="the view to follow a resize to 700x700")
        self.xdotool("windowsize", str(wid), "200", "200")
        self.wait_for_event(lambda e: e["kind"] == "resize" and not e.get("in_frame")
                            and e["innerWidth"] < 600,
                            what="the view to shrink towards 200x200")
        size = self.latest_size()
        self.assertGreaterEqual(size["innerWidth"], 375, size)
        self.assertGreaterEqual(size["innerHeight"], 480, size)
        self.assertEqual(size["devicePixelRatio"], 1)

    # -- navigation ------------------------------------------------------------

    def test_navigations_within_the_app_origin_stay(self):
        cases = [
            # (what, how, go, the address that must load)
            ("other path", "assign", "/index.html?case=path", APP_ORIGIN + "/index.html?case=path"),
            ("same path, other query", "link", "/nav.html?case=query",
             APP_ORIGIN + "/nav.html?case=query"),
            ("form", "form", APP_ORIGIN + "/index.html?case=form",
             APP_ORIGIN + "/index.html?case=form"),
            ("redirect within the origin", "assign", redirect("/index.html?case=redirect"),
             APP_ORIGIN + "/index.html?case=redirect"),
        ]
        for what, how, go, lands in cases:
            with self.subTest(what):
                self.fresh_run()
                self.start_on_nav(go, how)
                self.wait_for_event(lambda e: top_load(e) and e["href"] == lands,
                                    what="the load of " + lands)
                self.assertEqual(self.settled_opener_lines(), [])
                self.assert_no_failure_lines()

    def test_fragment_navigation_stays_in_the_document(self):
        ready = self.start_on_nav("#section-2", "link")
        change = self.wait_for_event(lambda e: e["kind"] == "hashchange", what="a hashchange")
        self.assertEqual(change["doc"], ready["doc"])
        self.assertTrue(change["new_url"].endswith("#section-2"), change)
        self.assert_document_stays(ready["doc"], since=ready["seq"])
        self.assertEqual(self.opener_lines(), [])

    def test_foreign_addresses_are_refused_and_handed_to_the_opener(self):
        cases = [
            # (what, how, go, what the opener receives)
            ("other port", "assign", OTHER_ORIGIN + "/index.html?case=port", None),
            ("plain http", "link", HTTP_ORIGIN + "/index.html?case=http", None),
            # The certificate is pinned for 127.0.0.1 only, so this load fails
            # TLS; the refusal must not depend on the load getting that far.
            ("other host", "assign", OTHER_HOST_ORIGIN + "/index.html?case=host", None),
            ("form to another origin", "form", OTHER_ORIGIN + "/index.html?case=form", None),
            ("redirect to another origin", "assign",
             redirect(OTHER_ORIGIN + "/index.html?case=redirect"),
             OTHER_ORIGIN + "/index.html?case=redirect"),
            ("telegram", "link", "tg://resolve?domain=velvinor", None),
            ("mail", "assign", "mailto:team@velvinor.example", None),
        ]
        for what, how, go, opened in cases:
            opened = opened or go
            with self.subTest(what):
                self.fresh_run()
                ready = self.start_on_nav(go, how)
                self.assertEqual(self.wait_for_opener(), [opened])
                self.assert_document_stays(ready["doc"], since=ready["seq"])
                self.assert_no_event(lambda e: e["kind"] in ("load", "flags")
                                     and e["port"] != APP_PORT, "a page shown on another port")
                self.assertEqual(self.settled_opener_lines(), [opened], "the opener ran once")
                self.assert_no_failure_lines()

    def test_addresses_of_other_schemes_are_refused_silently(self):
        cases = [
            ("file", "file:///etc/hostname"),
            ("data", reporting_data_url("top-data")),
            ("about", "about:blank"),
            # Loopback, so that nothing leaves the machine if it were tried.
            ("ftp", "ftp://127.0.0.1:%d/" % HTTP_PORT),
        ]
        for what, go in cases:
            with self.subTest(what):
                self.fresh_run()
                ready = self.start_on_nav(go, "assign")
                # Refused without a word: the attempt is the only sign.
                self.wait_for_event(lambda e: e["kind"] == "nav-attempt"
                                    and e["doc"] == ready["doc"], what="the attempt")
                self.assert_document_stays(ready["doc"], since=ready["seq"])
                self.assertEqual(self.settled_opener_lines(), [])
                self.assert_no_failure_lines()

    def test_blob_address_of_the_app_origin_stays(self):
        self.start_app(plan=page("/blob.html"))
        attempt = self.wait_for_event(lambda e: e["kind"] == "nav-attempt" and e["how"] == "blob",
                                      what="blob.html to make its blob")
        self.assertTrue(attempt["go"].startswith("blob:" + APP_ORIGIN + "/"), attempt)
        self.wait_for_event(lambda e: top_load(e) and e["href"] == attempt["go"],
                            what="the blob document to load in the window")
        self.assertEqual(self.settled_opener_lines(), [])

    def test_cross_origin_iframes_load_in_place_and_open_nothing(self):
        sources = [
            OTHER_ORIGIN + "/frame.html?case=cross",
            # A frame that the app origin redirects away: frames may go anywhere.
            redirect(OTHER_ORIGIN + "/frame.html?case=redirected"),
            # A frame of the app origin that sends itself to the other origin.
            page("/frame.html", case="self", go=OTHER_ORIGIN + "/frame.html?case=self-navigated"),
        ]
        host = page("/iframe-host.html", src=sources)
        self.start_app(plan=host)
        ready = self.wait_for_event(lambda e: e["kind"] == "flags" and e["href"] == host,
                                    what="the frame host")
        for case in ("cross", "redirected", "self-navigated"):
            self.wait_for_event(lambda e: e["kind"] == "frame-flags" and e["port"] == OTHER_PORT
                                and e["href"].endswith("case=" + case),
                                what="the %s frame to run on the other origin" % case)
        for index in range(len(sources)):
            self.wait_for_event(lambda e: e["kind"] == "iframe-loaded" and e["index"] == index,
                                what="iframe %d to load" % index)
        self.assert_document_stays(ready["doc"], since=ready["seq"])
        self.assertEqual(self.settled_opener_lines(), [])
        self.assert_no_failure_lines()

    # -- new windows -----------------------------------------------------------

    def test_new_window_requests_add_no_window_and_go_to_the_opener(self):
        cases = [
            # (what, how, go, opened)
            ("link to the app origin", "blank", page("/index.html", case="blank"), True),
            ("window.open of the app origin", "open", page("/index.html", case="open"), True),
            ("window.open of another origin", "open", OTHER_ORIGIN + "/index.html?case=open",
             True),
            ("telegram link", "blank", "tg://resolve?domain=velvinor", True),
            ("window.open of about:blank", "open", "about:blank", False),
        ]
        for what, how, go, opened in cases:
            with self.subTest(what):
                self.fresh_run()
                ready = self.start_on_nav(go, how)
                wid = self.wait_for_window()
                self.click_center(wid)
                self.wait_for_event(lambda e: e["kind"] == "click" and e["doc"] == ready["doc"],
                                    what="the click to reach the page")
                if opened:
                    self.assertEqual(self.wait_for_opener(), [go])
                elif how == "open":
                    # window.open returns once the program has answered it.
                    self.wait_for_event(lambda e: e["kind"] == "open-result"
                                        and e["doc"] == ready["doc"], what="window.open to return")
                self.assert_document_stays(ready["doc"], since=ready["seq"])
                self.assertEqual(self.settled_opener_lines(), [go] if opened else [])
                self.assertEqual(self.window_ids(), [wid])
                self.assertEqual(len(self.managed_windows_of(self.app.pid)), 1)
                self.assert_no_failure_lines()

    # -- refresh -----------------------------------------------------------------

    def test_refresh_shortcut_hands_the_page_its_event_without_reloading(self):
        self.start_app()
        start = self.wait_for_event(lambda e: top_load(e) and e["href"] == APP_ORIGIN + "/",
                                    what="the start page")
        wid = self.wait_for_window()
        for count in (1, 2):
            self.key(wid, "ctrl+r")
            refresh = self.wait_for_event(lambda e: e["kind"] == "refresh" and e["count"] == count,
                                          what="velvinor-refresh number %d" % count)
            self.assertEqual(refresh["doc"], start["doc"])
        # No reload along with the event.
        self.assert_document_stays(start["doc"], since=start["seq"])
        self.assertEqual(len(self.events("refresh")), 2)

    # -- end ---------------------------------------------------------------------

    def test_closing_the_window_quits_with_status_0_and_a_quiet_stderr(self):
        self.start_app()
        wid = self.wait_for_window()
        self.close_window(wid)
        self.assertEqual(self.app.wait(timeout=15), 0)
        self.assertEqual(self.app.own_stderr(), "")
        self.assertEqual(self.window_ids(visible=False), [])

    def test_without_a_gpu_the_program_itself_loads_no_gl_driver(self):
        # The web process draws in software and the window with cairo, so
        # nothing in the program's own process draws with GL; a Mesa driver
        # there (loaded when the engine opens an EGL display to look for a
        # render device) is some 50 MiB of the process for nothing.
        if glob.glob("/dev/dri/renderD*"):
            self.skipTest("this machine has a GPU render node")
        self.start_app()
        self.wait_for_window()
        with open("/proc/%d/maps" % self.app.pid, encoding="utf-8") as maps:
            loaded = {os.path.basename(line.split()[-1]) for line in maps if "/" in line}
        gl = sorted(name for name in loaded
                    if name.endswith("_dri.so") or name.startswith(("libEGL_mesa", "libLLVM")))
        self.assertEqual(gl, [])


if __name__ == "__main__":
    main()
