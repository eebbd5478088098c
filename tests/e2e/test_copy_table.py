#!/usr/bin/env python3
"""The table copy command of the real program, from the page to the X
clipboard.

The page tests/e2e/pages/copy.html calls copy_telegram_table through the web
app's own helper (demo/velvinor-bridge.js, linked into the pages folder);
the test hands it its steps through the fixture server (pages/copy.js) and
reads the clipboard with xclip, another process, while the program runs.
Callers that must be refused are checked against a marker text that the test
puts on the clipboard first: it must still be there afterwards. Run through
CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_copy_table.py [-k PATTERN]

Needs xclip besides the harness's tools.
"""

import itertools
import json
import os
import re
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import EVENT_TIMEOUT, AppTestCase, main  # noqa: E402
from desktop_session import (APP_BASE, APP_ORIGIN, OTHER_ORIGIN, HarnessError,  # noqa: E402
                             need_tools, page, scaled, spawn, stop_process, wait_until)
from program import START_TIMEOUT  # noqa: E402

TABLE_TYPE = "application/x-velvinor-telegram-table+json"
TEXT_TYPES = ("text/plain;charset=utf-8", "text/plain")
SIZE_TEXT = "Некорректный размер таблицы"
COMMAND = "copy_telegram_table"
UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
# How long a frame waits for an answer that must not come.
SILENCE_MS = 2000

# The largest table the command takes: 500 x 20 cells, 2,000,000 bytes.
LARGEST = {"rows": 500, "cols": 20, "bytes": 2000000,
           "widths": [40 + 7 * j for j in range(20)]}

# One cell of 450,000 characters outside the Basic Multilingual Plane, two
# UTF-16 code units each, so that a call this large, which the bridge sends
# in pieces, has every cut between pieces fall into that run of pairs; the
# lead shifts the run by one code unit, so that of the two tables one has
# its cuts between pairs and the other in the middle of them.
ASTRAL = {"rows": 1, "cols": 1, "bytes": 1800000, "fill": "astral"}
ASTRAL_SHIFTED = dict(ASTRAL, lead="a")

# Every character the document and the plain text treat specially.
AWKWARD = {"args": {
    "rows": [
        ["Задача", "Срок", ""],
        ["tab\there", "line\nbreak", "crlf\r\nend"],
        ['"quoted" \\ back', "\x01 ctl /slash \x7f", "emoji 😀 ж"],
    ],
    "widths": [120, 4294967295, 1],
}}


# -- what the page builds, rebuilt here from the same recipe (pages/copy.js) --

def table_of(recipe):
    """rows and widths of a recipe, as the page builds them."""
    if "args" in recipe:
        return recipe["args"]["rows"], recipe["args"]["widths"]
    rows, cols = recipe["rows"], recipe["cols"]
    widths = recipe.get("widths") or [recipe.get("width", 100)] * cols
    fill = recipe.get("fill")
    unit = {"cyrillic": 2, "astral": 4}.get(fill, 1)
    total = None if "bytes" not in recipe else recipe["bytes"] // unit
    cells = rows * cols
    base, extra = (0, 0) if total is None else divmod(total, cells)

    def text(i, j):
        if total is None:
            return "r%dc%d" % (i, j)
        length = base + (1 if i * cols + j < extra else 0)
        if fill == "cyrillic":
            return "ж" * length
        if fill == "astral":
            return (recipe.get("lead", "") if i == j == 0 else "") + "\U0001F600" * length
        return ("r%dc%d." % (i, j) + "x" * length)[:length]
    return [[text(i, j) for j in range(cols)] for i in range(rows)], widths


def plain_text_of(rows):
    def clean(text):
        return text.replace("\t", " ").replace("\r", " ").replace("\n", " ")
    return "\n".join("\t".join(clean(cell) for cell in row) for row in rows)


def document_of(rows, widths, ids):
    """The document the command must write, with the identifiers taken in
    order from ids; members are written in the order of the text, so that
    the identifiers are drawn in the order in which they appear there."""
    ids = iter(ids)

    def cell(text):
        return {
            "blocks": [{"type": "paragraph", "value": {
                "id": next(ids),
                "paragraph": {"alignment": "natural", "firstLineIndent": 0, "headIndent": 0,
                              "lineHeightMultiple": 1, "paragraphSpacingAfter": 0,
                              "paragraphSpacingBefore": 0},
                "runs": [{"attributes": {}, "text": text}],
                "style": "body",
            }}],
            "colspan": 1, "horizontalAlignment": "natural", "id": next(ids),
            "isHeader": False, "rowspan": 1, "verticalAlignment": "top",
        }

    def row(texts):
        return {"cells": [cell(text) for text in texts], "id": next(ids)}

    table = {"bordered": True, "columns": [{"width": w} for w in widths], "compact": True,
             "id": next(ids), "rows": [row(texts) for texts in rows]}
    return {"blocks": [{"type": "table", "value": table}], "layoutDirection": "auto",
            "schemaVersion": 1}


def ids_in(value):
    """Every "id" member of a parsed document, in the order of the text."""
    if isinstance(value, dict):
        for key, member in value.items():
            if key == "id":
                yield member
            else:
                yield from ids_in(member)
    elif isinstance(value, list):
        for member in value:
            yield from ids_in(member)


def first_difference(got, want):
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return "first difference at byte %d of %d (expected %d): got %r, expected %r" % (
        at, len(got), len(want), got[max(0, at - 60):at + 60], want[max(0, at - 60):at + 60])



def vm_hwm_kib(pid):
    """The process's peak resident memory, in KiB."""
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM for process %d" % pid)

class CopyTableTest(AppTestCase):

    @classmethod
    def setUpClass(cls):
        need_tools("xclip")
        super().setUpClass()

    def setUp(self):
        super().setUp()
        self._steps = itertools.count(1)
        self._markers = itertools.count(1)

    # -- the page ------------------------------------------------------------

    def start_copy_page(self, frames=()):
        """Starts the program on copy.html with the given frames (role ->
        address); returns the top page's ready report."""
        url = page("/copy.html", frame=["%s?role=%s" % (src, role) for role, src in frames])
        self.start_app(plan=url)
        ready = self.wait_for_event(lambda e: e["kind"] == "copy-ready" and e["role"] == "top",
                                    timeout=START_TIMEOUT, what="copy.html")
        for role, _ in frames:
            self.wait_for_event(lambda e: e["kind"] == "copy-ready" and e["role"] == role,
                                what="the %s frame" % role)
        return ready

    def step(self, role, action, timeout=EVENT_TIMEOUT, **fields):
        """Has the page of role carry out one step; returns its report."""
        number = next(self._steps)
        event = dict(fields, kind="do", role=role, step=number, action=action)
        request = urllib.request.Request(self.server.control + "/__report",
                                         data=json.dumps(event).encode("utf-8"), method="POST",
                                         headers={"Content-Type": "text/plain;charset=UTF-8"})
        with urllib.request.urlopen(request, timeout=scaled(5)) as answer:
            answer.read()
        return self.wait_for_event(
            lambda e: e["kind"] == "done" and e["role"] == role and e["step"] == number,
            timeout=timeout, what="step %d (%s of %s)" % (number, action, role))

    def copy(self, recipe):
        return self.step("top", "invoke", table=recipe)

    # -- the clipboard -------------------------------------------------------

    def xclip_out(self, target=None):
        """The clipboard's content for target as bytes; None when xclip gets none."""
        argv = ["xclip", "-o", "-selection", "clipboard"] + (["-t", target] if target else [])
        try:
            done = subprocess.run(argv, env=self.desktop.tool_env(), stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=scaled(20))
        except subprocess.TimeoutExpired:
            self.fail("xclip did not read %s in time" % (target or "the text"))
        return done.stdout if done.returncode == 0 else None

    def targets(self):
        out = self.xclip_out("TARGETS")
        return [] if out is None else out.decode("utf-8", "replace").split()

    def put_marker(self):
        """Puts a text of the test's own on the clipboard; returns it."""
        marker = "marker %d of %s" % (next(self._markers), self.id())
        path = os.path.join(self.workdir, "marker.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(marker)
        # In the foreground, so that it is ours to stop; it ends by itself
        # once the program takes the clipboard over.
        owner = spawn(["xclip", "-selection", "clipboard", "-quiet", path],
                      env=self.desktop.tool_env())
        self.addCleanup(stop_process, owner)
        wait_until(lambda: self.xclip_out() == marker.encode(), 10,
                   "xclip to own the clipboard")
        return marker

    def assert_clipboard_holds_marker(self, marker, what):
        self.assertEqual(self.xclip_out(), marker.encode(), "%s: the clipboard changed" % what)
        self.assertNotIn(TABLE_TYPE, self.targets(), what)

    def assert_clipboard_holds(self, rows, widths, check_document=True):
        """Both forms of the table are on the clipboard; the document is read
        and checked whole unless told otherwise."""
        targets = self.targets()
        for name in (TABLE_TYPE,) + TEXT_TYPES:
            self.assertIn(name, targets)
        text = plain_text_of(rows).encode("utf-8")
        for name in TEXT_TYPES:
            got = self.xclip_out(name)
            self.assertTrue(got == text, "%s: %s" % (name, first_difference(got or b"", text)))
        if not check_document:
            return
        raw = self.xclip_out(TABLE_TYPE)
        self.assertIsNotNone(raw, "the document could not be read")
        document = json.loads(raw.decode("utf-8"))
        ids = list(ids_in(document))
        self.assertEqual(len(ids), 1 + len(rows) + 2 * len(rows) * len(widths),
                         "one identifier for the table, each row and twice for each cell")
        self.assertEqual([i for i in ids if not isinstance(i, str) or not UUID4.match(i)], [],
                         "identifiers that are no version 4 UUID")
        self.assertEqual(len(set(ids)), len(ids), "identifiers repeat")
        # The expected document, written compactly with its members in
        # order, must be the clipboard's bytes exactly: this also holds the
        # JSON types (1, not 1.0 or true), the escapes and the raw UTF-8.
        want = json.dumps(document_of(rows, widths, ids), ensure_ascii=False,
                          separators=(",", ":"), sort_keys=True).encode("utf-8")
        self.assertTrue(raw == want, first_difference(raw, want))

    # -- successful copies -------------------------------------------------

    def test_copied_table_reaches_the_clipboard_in_both_forms(self):
        self.start_copy_page()
        for what, recipe in (("awkward characters", AWKWARD),
                             ("the largest table, 500 x 20 with 2,000,000 bytes", LARGEST),
                             ("a large cell of surrogate pairs", ASTRAL),
                             ("the same, one code unit further on", ASTRAL_SHIFTED)):
            with self.subTest(what):
                self.put_marker()
                done = self.copy(recipe)
                self.assertEqual((done["ok"], done.get("value"), done.get("error")), (True, None, None))
                self.assert_clipboard_holds(*table_of(recipe))
        self.assertEqual([line for line in self.app.stderr().splitlines()
                          if line.startswith("Could not ")], [])

    def test_table_limits_in_the_page(self):
        def arguments(name):
            return ("argument", name)

        two = [["a", "b"]]
        cases = [
            # (what, recipe, outcome: None for success, a text, or the argument named)
            ("500 x 20 = 10000 cells", {"rows": 500, "cols": 20}, None),
            ("156 x 64 = 9984 cells", {"rows": 156, "cols": 64}, None),
            ("2,000,000 bytes", {"rows": 10, "cols": 10, "bytes": 2000000}, None),
            ("1,000,000 two-byte letters", {"rows": 10, "cols": 10, "bytes": 2000000,
                                            "fill": "cyrillic"}, None),
            ("width 4294967295", {"rows": 1, "cols": 2, "widths": [1, 4294967295]}, None),
            ("500 x 21", {"rows": 500, "cols": 21}, SIZE_TEXT),
            ("501 x 1", {"rows": 501, "cols": 1}, SIZE_TEXT),
            ("1 x 65", {"rows": 1, "cols": 65}, SIZE_TEXT),
            ("2,000,001 bytes", {"rows": 10, "cols": 10, "bytes": 2000001}, SIZE_TEXT),
            # Counted in characters this would be 1,000,001 and pass.
            ("1,000,001 two-byte letters", {"rows": 10, "cols": 10, "bytes": 2000002,
                                            "fill": "cyrillic"}, SIZE_TEXT),
            ("no rows", {"args": {"rows": [], "widths": [100]}}, SIZE_TEXT),
            ("no widths", {"args": {"rows": [["a"]], "widths": []}}, SIZE_TEXT),
            ("width 0", {"rows": 2, "cols": 3, "widths": [100, 0, 100]}, SIZE_TEXT),
            ("a row one cell short", {"args": {"rows": [["a", "b"], ["c"]], "widths": [1, 1]}},
             SIZE_TEXT),
            ("a row one cell long", {"args": {"rows": [["a", "b", "c"]], "widths": [1, 1]}},
             SIZE_TEXT),
            ("width as a string", {"args": {"rows": two, "widths": ["100", 100]}}, arguments("widths")),
            ("width 1.5", {"args": {"rows": two, "widths": [1.5, 100]}}, arguments("widths")),
            ("width -1", {"args": {"rows": two, "widths": [100, -1]}}, arguments("widths")),
            ("width 4294967296", {"args": {"rows": two, "widths": [100, 4294967296]}},
             arguments("widths")),
            # The arguments are read before any limit: the size fault here
            # must not hide the cell that is no text.
            ("a cell as a number", {"args": {"rows": [["a"], [1]], "widths": []}},
             arguments("rows")),
        ]
        self.start_copy_page()
        for what, recipe, outcome in cases:
            with self.subTest(what):
                marker = self.put_marker()
                done = self.copy(recipe)
                if outcome is None:
                    self.assertEqual((done["ok"], done.get("value"), done.get("error")),
                                     (True, None, None))
                    self.assert_clipboard_holds(*table_of(recipe), check_document=False)
                    continue
                self.assertFalse(done["ok"], done)
                if isinstance(outcome, tuple):
                    # The shell's own wording; it names the command and the member.
                    self.assertIn(COMMAND, done["error"])
                    self.assertIn("`%s`" % outcome[1], done["error"])
                    self.assertNotEqual(done["error"], SIZE_TEXT)
                else:
                    self.assertEqual(done["error"], outcome)
                self.assert_clipboard_holds_marker(marker, what)

    # -- refused callers -----------------------------------------------------

    def test_call_too_large_for_any_table_is_refused_in_the_page(self):
        """A call whose detail is larger than the largest table could be is
        answered without being parsed, and the shell's own process never
        holds it: its peak memory stays where it was."""
        self.start_copy_page()
        marker = self.put_marker()
        peak = vm_hwm_kib(self.app.pid)
        # One cell of 40,000,000 bytes: a detail far above the bound.
        done = self.step("top", "raw", table={"rows": 1, "cols": 1, "bytes": 40000000},
                         wait_ms=20000, timeout=60)
        self.assertTrue(done["answered"], done)
        self.assertEqual((done["reply"]["ok"], done["reply"].get("error")),
                         (False, "The command call is too large"))
        self.assertLess(vm_hwm_kib(self.app.pid) - peak, 30 * 1024,
                        "the shell's process grew with the call")
        self.assert_clipboard_holds_marker(marker, "a call too large")
        # The bridge still serves the next call.
        done = self.copy({"rows": 2, "cols": 2})
        self.assertTrue(done["ok"], done)

    def test_callers_other_than_the_app_page_leave_the_clipboard_alone(self):
        frames = (("same-frame", APP_ORIGIN + "/copy-frame.html"),
                  ("cross-frame", OTHER_ORIGIN + "/copy-frame.html"))
        self.start_copy_page(frames)
        small = {"rows": 2, "cols": 2}
        forged = {"href": APP_BASE, "origin": APP_ORIGIN, "location": APP_BASE}
        no_handler = {"bridge": "undefined"}
        cases = [
            # (what, role, step, what its report must show)
            ("cross-origin frame, its own document", "cross-frame",
             dict(action="raw", table=small), {"dispatched": True, "answered": False}),
            ("cross-origin frame claiming the app's address", "cross-frame",
             dict(action="raw", table=small, forge=forged), {"dispatched": True, "answered": False}),
            ("cross-origin frame, the top document", "cross-frame",
             dict(action="raw", table=small, on="top"),
             {"dispatched": False, "error_name": "SecurityError"}),
            ("cross-origin frame, a native handler", "cross-frame",
             dict(action="native", table=small, href=APP_BASE), no_handler),
            ("same-origin frame, its own document", "same-frame",
             dict(action="raw", table=small), {"dispatched": True, "answered": False}),
            ("same-origin frame claiming the top's address", "same-frame",
             dict(action="raw", table=small, forge=forged), {"dispatched": True, "answered": False}),
            ("same-origin frame, a native handler", "same-frame",
             dict(action="native", table=small), no_handler),
            ("the app page, a native handler", "top", dict(action="native", table=small), no_handler),
        ]
        for what, role, fields, shown in cases:
            with self.subTest(what):
                marker = self.put_marker()
                done = self.step(role, wait_ms=SILENCE_MS, **fields)
                self.assertEqual({k: done.get(k) for k in shown}, shown, done)
                self.assert_clipboard_holds_marker(marker, what)

        # The same page's own calls do go through, so the bridge was there
        # all along; the addresses a call claims in its detail count for
        # nothing, in either direction.
        for what, forge in (("the app page's own call", {}),
                            ("the app page claiming another origin",
                             {"href": OTHER_ORIGIN + "/", "origin": OTHER_ORIGIN,
                              "location": OTHER_ORIGIN + "/copy.html"})):
            with self.subTest(what):
                self.put_marker()
                done = self.step("top", "raw", table=small, forge=forge, wait_ms=10000)
                self.assertTrue(done["answered"], done)
                self.assertEqual(done["reply"].get("ok"), True, done)
                self.assertIsNone(done["reply"].get("value"), done)
                self.assert_clipboard_holds(*table_of(small))

    # -- drag regions --------------------------------------------------------

    def page_width(self, wid, settle=0.6):
        """The top document's width as it reported it last, once no report
        has come for settle seconds and the width fits the window's: a
        window manager changes the window before the page hears of it."""
        deadline = time.monotonic() + scaled(10)
        while True:
            sized = [e for e in self.events() if e["kind"] in ("load", "resize")
                     and not e.get("in_frame") and e["href"].startswith(APP_ORIGIN + "/copy.html")]
            if sized and time.time() * 1000 - sized[-1]["server_ms"] >= settle * 1000:
                width = sized[-1]["innerWidth"]
                if 0 <= self.geometry(wid)["width"] - width <= 20:
                    return width
            if time.monotonic() > deadline:
                self.fail("the page's size did not settle\n" + self._describe())
            time.sleep(0.1)

    def to_window(self, wid, x, y):
        """Window coordinates of a point of the page: the toolkit's frame is
        the same on every side."""
        frame = (self.geometry(wid)["width"] - self.page_width(wid)) // 2
        return int(x) + frame, int(y) + frame

    def region_spot(self, wid, ready):
        """A point in the region's strip, right of the middle: clear of the
        button and of the window's controls on the left, however wide the
        window is."""
        region = ready["region"]
        return self.to_window(wid, self.page_width(wid) * 0.75, region["top"] + region["height"] / 2)

    def drag(self, wid, x, y, dx=12, steps=8):
        self.xdotool("mousemove", "--window", str(wid), str(x), str(y))
        self.xdotool("mousedown", "1")
        for _ in range(steps):
            time.sleep(0.05)
            self.xdotool("mousemove_relative", "--", str(dx), str(dx))
        time.sleep(0.2)
        self.xdotool("mouseup", "1")

    def test_drag_region_moves_the_window_and_double_click_maximises(self):
        ready = self.start_copy_page()
        wid = self.wait_for_window()
        button = ready["button"]
        start = self.settled_position(wid)
        self.assertFalse(self.maximised(wid))

        with self.subTest("synthetic events from the page"):
            self.step("top", "synthetic-drag")
            time.sleep(1.0)
            self.assertEqual(self.settled_position(wid), start)
            self.assertFalse(self.maximised(wid))

        with self.subTest("a button inside the region"):
            x, y = self.to_window(wid, button["left"] + button["width"] / 2,
                                  button["top"] + button["height"] / 2)
            self.drag(wid, x, y)
            self.wait_for_event(lambda e: e["kind"] == "press" and e["on_button"] and e["trusted"],
                                what="the press on the button")
            self.assertEqual(self.settled_position(wid), start)

        with self.subTest("a drag on the region"):
            x, y = self.region_spot(wid, ready)
            self.drag(wid, x, y, dx=12, steps=8)
            moved = self.settled_position(wid)
            # The pointer went 96 px right and down; a window manager may
            # lag behind the last step or two.
            self.assertGreater(moved[0] - start[0], 48, (start, moved))
            self.assertGreater(moved[1] - start[1], 48, (start, moved))
            self.assertFalse(self.maximised(wid))

        for what, maximised in (("double click maximises", True), ("double click restores", False)):
            with self.subTest(what):
                x, y = self.region_spot(wid, ready)
                self.xdotool("mousemove", "--window", str(wid), str(x), str(y))
                self.xdotool("click", "--repeat", "2", "--delay", "80", "1")
                try:
                    wait_until(lambda: self.maximised(wid) == maximised, 10,
                               "the window to be %s" % ("maximised" if maximised
                                                        else "restored"))
                except HarnessError as exc:
                    self.fail("%s; _NET_WM_STATE %s\n%s" % (exc, self.window_state(wid),
                                                            self._describe()))


if __name__ == "__main__":
    main()
