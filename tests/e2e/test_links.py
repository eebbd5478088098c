#!/usr/bin/env python3
"""Links and navigations that would leave the app, decided before anything
leaves the machine, and kept from the page's frames and timers.

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_links.py [-k PATTERN]
"""

import os
import socket
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import EVENT_TIMEOUT, AppTestCase, main  # noqa: E402
from desktop_session import OTHER_ORIGIN, OTHER_PORT, page  # noqa: E402
from program import START_TIMEOUT  # noqa: E402

SLOW_FETCH_MS = 2500


class SilentServer:
    """Accepts connections on a loopback port of its own and never answers:
    a foreign server that hangs. Counts what it accepted."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.accepted = []
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        self.sock.settimeout(0.1)
        while not self._stop:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            self.accepted.append(conn)

    def stop(self):
        self._stop = True
        self._thread.join(timeout=2)
        for conn in self.accepted:
            conn.close()
        self.sock.close()


def links_page(go, **extra):
    return page("/links.html", go=go, **{k: str(v) for k, v in extra.items()})


class LinksTest(AppTestCase):

    def assert_no_failure_lines(self):
        bad = [line for line in self.app.stderr().splitlines() if line.startswith("Could not ")]
        self.assertEqual(bad, [], "failure reports on stderr")

    def open_links(self, go, **extra):
        self.start_app(plan=links_page(go, **extra))
        return self.wait_for_event(lambda e: e["kind"] == "links-ready" and e["go"] == go,
                                   timeout=START_TIMEOUT, what="links.html for " + go)

    def click_link(self, ready):
        """Clicks the page's big link; returns when the time (s since the
        epoch) right before the click was sent."""
        wid = self.wait_for_window()
        geo = self.geometry(wid)
        sent = time.time()
        self.click(wid, geo["width"] // 2, geo["height"] // 2)
        self.wait_for_event(lambda e: e["kind"] == "click" and e["doc"] == ready["doc"],
                            what="the click to reach the page")
        return sent

    def opener_delay_ms(self, sent):
        """Milliseconds from the moment the click was sent to the opener's
        line (the log's change time): the user's wait, plus the start of
        xdotool."""
        return os.stat(self.app.opener_log).st_mtime * 1000.0 - sent * 1000.0

    # -- clicks, decided before any request ------------------------------------

    def test_clicked_foreign_links_reach_the_opener_whatever_their_server_does(self):
        silent = SilentServer()
        self.addCleanup(silent.stop)
        cases = [
            ("a server that never answers", "http://127.0.0.1:%d/hangs?x=1" % silent.port),
            # Port 1 is on the engine's list of ports it refuses to load.
            ("a port the engine refuses", "https://127.0.0.1:1/"),
            ("another origin of the fixtures", OTHER_ORIGIN + "/index.html?case=clicked"),
        ]
        for what, go in cases:
            with self.subTest(what):
                self.fresh_run()
                ready = self.open_links(go)
                sent = self.click_link(ready)
                self.assertEqual(self.wait_for_opener(), [go])
                print("%s: click to opener %.0f ms" % (what, self.opener_delay_ms(sent)),
                      file=sys.stderr)
                self.assert_document_stays(ready["doc"], since=ready["seq"])
                self.assertEqual(self.settled_opener_lines(), [go])
                self.assert_no_failure_lines()
        # Not one connection reached the server the link named.
        self.assertEqual(len(silent.accepted), 0, "the hanging server was contacted")
        other = [r for r in self.server.requests()
                 if r["port"] == OTHER_PORT and "case=clicked" in r["query"]]
        self.assertEqual(other, [], "the other origin saw the clicked link's request")

    def test_a_request_in_flight_survives_a_click_on_a_link_that_leaves(self):
        for go in ("mailto:team@velvinor.example", "tg://resolve?domain=velvinor",
                   OTHER_ORIGIN + "/index.html?case=save"):
            with self.subTest(go):
                self.fresh_run()
                ready = self.open_links(go, fetch=SLOW_FETCH_MS)
                self.click_link(ready)
                self.assertEqual(self.wait_for_opener(), [go])
                done = self.wait_for_event(
                    lambda e: e["kind"] in ("fetch-done", "fetch-failed") and e["doc"] == ready["doc"],
                    timeout=EVENT_TIMEOUT, what="the request in flight to end")
                self.assertEqual(done["kind"], "fetch-done", done)
                self.assertEqual((done["ok"], done["body"]), (True, {"waited": SLOW_FETCH_MS}))
                self.assert_document_stays(ready["doc"], since=ready["seq"])

    def test_a_foreign_link_is_caught_however_the_page_arranges_its_handlers(self):
        # The page's own handler stops the click on its way up, or the link
        # sits in a closed shadow root (the click's path hides it), or the
        # user clicks with the middle button: the other server sees nothing,
        # the request in flight ends well, the opener gets the link.
        cases = [
            ("propagation stopped", {"stop": 1}, 1),
            ("in a closed shadow root", {"shadow": "closed"}, 1),
            ("middle button", {}, 2),
            ("middle button, propagation stopped", {"stop": 1}, 2),
            ("closed shadow root, propagation stopped", {"shadow": "closed", "stop": 1}, 1),
        ]
        for index, (what, arrangement, button) in enumerate(cases):
            with self.subTest(what):
                if index:
                    self.fresh_run()
                go = OTHER_ORIGIN + "/index.html?case=arranged-%d" % index
                ready = self.open_links(go, fetch=SLOW_FETCH_MS, **arrangement)
                wid = self.wait_for_window()
                geo = self.geometry(wid)
                self.click(wid, geo["width"] // 2, geo["height"] // 2, button=button)
                self.wait_for_event(lambda e: e["kind"] == "click" and e["doc"] == ready["doc"],
                                    what="the click to reach the page")
                self.assertEqual(self.wait_for_opener(), [go])
                done = self.wait_for_event(
                    lambda e: e["kind"] in ("fetch-done", "fetch-failed") and e["doc"] == ready["doc"],
                    timeout=EVENT_TIMEOUT, what="the request in flight to end")
                self.assertEqual(done["kind"], "fetch-done", done)
                self.assert_document_stays(ready["doc"], since=ready["seq"])
                self.assertEqual(self.settled_opener_lines(), [go])
                other = [r for r in self.server.requests()
                         if r["port"] == OTHER_PORT and "case=arranged-%d" % index in r["query"]]
                self.assertEqual(other, [], "the other origin saw the clicked link's request")

    def test_a_link_clicked_in_a_frame_still_loads_in_the_frame(self):
        # What the top document's clicks arm must not catch a frame's own
        # link: a click in a frame is no event of the top document.
        go = OTHER_ORIGIN + "/index.html?case=in-frame"
        inner = links_page(go, stop=1)
        host = page("/iframe-host.html", src=inner, fill=1)
        self.start_app(plan=host)
        top = self.wait_for_event(lambda e: e["kind"] == "flags" and e["href"] == host, what="the frame host")
        ready = self.wait_for_event(lambda e: e["kind"] == "links-ready" and e["go"] == go,
                                    what="links.html in the frame")
        self.click_link(ready)
        self.wait_for_event(lambda e: e["kind"] == "frame-flags" and e["href"] == go,
                            what="the frame to load the link")
        self.assert_document_stays(top["doc"], since=top["seq"])
        self.assertEqual(self.settled_opener_lines(), [])

    def test_a_click_the_page_cancelled_is_left_alone(self):
        go = OTHER_ORIGIN + "/index.html?case=cancelled"
        ready = self.open_links(go, prevent=1)
        self.click_link(ready)
        self.wait_for_event(lambda e: e["kind"] == "prevented", what="the page's own handler")
        self.assert_document_stays(ready["doc"], since=ready["seq"])
        self.assertEqual(self.settled_opener_lines(), [])

    def test_a_link_within_the_app_still_navigates_in_the_window(self):
        go = page("/index.html", case="inside")
        ready = self.open_links(go)
        self.click_link(ready)
        self.wait_for_event(lambda e: e["kind"] == "load" and not e.get("in_frame") and e["href"] == go,
                            what="the app page the link names")
        self.assertEqual(self.settled_opener_lines(), [])

    def test_one_click_opens_one_address_however_many_the_page_asks_for(self):
        go = OTHER_ORIGIN + "/index.html?case=many"
        ready = self.open_links(go, opens=20)
        for clicks in (1, 2):
            self.click_link(ready)
            self.assertEqual(self.wait_for_opener(clicks), [go + "&n=0"] * clicks)
            time.sleep(1.0)
            self.assertEqual(self.settled_opener_lines(), [go + "&n=0"] * clicks)
        self.assertIn("Velvinor did not open a link: the page asked for " + OTHER_ORIGIN +
                      " with a click or key press of the user that has opened a link already",
                      self.app.stderr())
        self.assert_document_stays(ready["doc"], since=ready["seq"])

    # -- no user ---------------------------------------------------------------

    def test_a_frame_of_another_origin_cannot_send_the_window_away(self):
        # The engine itself stops a frame that sends the window to another
        # site than the window's (the try throws); what it lets through, such
        # as another origin of the same site, the window refuses. The window
        # learns of the frame from the request's referrer, which a frame
        # sends by default to https (not to plain http: such a try is only
        # held to the pace of the next test).
        cases = [
            (OTHER_ORIGIN + "/index.html?case=from-frame", "window"),
            ("mailto:frame@example.org", "engine"),
        ]
        refused = "Velvinor kept the window on the app: a frame of " + OTHER_ORIGIN
        for go, refuser in cases:
            with self.subTest(go):
                self.fresh_run()
                frame = OTHER_ORIGIN + "/frame.html?" + urllib.parse.urlencode({"top": go})
                host = page("/iframe-host.html", src=frame)
                self.start_app(plan=host)
                ready = self.wait_for_event(lambda e: e["kind"] == "flags" and e["href"] == host,
                                            what="the frame host")
                attempt = self.wait_for_event(lambda e: e["kind"] == "frame-top-attempt",
                                              what="the frame's try")
                self.assert_document_stays(ready["doc"], since=ready["seq"])
                self.assertEqual(self.settled_opener_lines(), [])
                if refuser == "window":
                    self.assertIsNone(attempt["error"])
                    self.assertIn(refused, self.app.stderr())
                else:
                    self.assertIn("SecurityError", attempt["error"] or "")

    def test_a_page_that_leaves_by_timer_opens_at_most_one_link_a_second(self):
        go = OTHER_ORIGIN + "/index.html?case=timer"
        ready = self.open_links(go, every=300)
        self.wait_for_event(lambda e: len(self.events("nav-attempt")) >= 12, timeout=30,
                            what="a dozen tries of the timer")
        first = self.events("nav-attempt")[0]["server_ms"]
        last = self.events("nav-attempt")[-1]["server_ms"]
        opened = self.settled_opener_lines()
        self.assertTrue(all(line == go for line in opened), opened)
        span_s = (last - first) / 1000.0
        # One at the start and at most one a second after it; a timer of
        # 300 ms would have opened one each try.
        self.assertGreaterEqual(len(opened), 1)
        self.assertLessEqual(len(opened), int(span_s) + 2, "%d openings in %.1f s" % (len(opened), span_s))
        self.assertLess(len(opened), len(self.events("nav-attempt")) // 2)
        self.assertIn("Velvinor did not open a link: the page asked for " + OTHER_ORIGIN, self.app.stderr())
        self.assert_document_stays(ready["doc"], since=ready["seq"])


if __name__ == "__main__":
    main()
