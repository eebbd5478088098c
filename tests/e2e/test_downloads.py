#!/usr/bin/env python3
"""Downloads in the real program: the app's own page asks where to save, a
frame's download is refused, and nothing reaches the disk but the file the
user chose.

The save dialog is GTK's own here (no desktop portal on the test bus); the
tests answer it with the keyboard as a user would; the shell's notice over
the page is read from the accessibility tree (tests/e2e/a11y_view.py, with
what test_view_menu.py needs), and a full disk is a small tmpfs in the
file's own mount namespace. Run through CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_downloads.py [-k PATTERN]
"""

import ctypes
import json
import os
import sys
import unittest
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import EVENT_TIMEOUT, AppTestCase, main  # noqa: E402
from desktop_session import HERE, OTHER_ORIGIN, HarnessError, page, run, scaled, wait_until  # noqa: E402
import menu_navigation  # noqa: E402

A11Y_VIEW = os.path.join(HERE, "a11y_view.py")

DIALOG_TITLE = "Сохранить файл"
BODY = "velvinor download\n"
# The program's own folders in its HOME (settings, engine data, caches):
# a download has no business there either, but they hold files of their own.
OWN_FOLDERS = (".cache", ".config", ".local")
# How long a refused or cancelled download gets to show up anywhere after
# the page tried it.
SETTLE = 1.5


def download_page(*steps, frame=None, gap=None, size=None):
    """download.html starting one download per (how, name) step, gap ms
    apart (blobs of size bytes), or holding frame in an iframe."""
    query = {"do": [how for how, _ in steps], "name": [name for _, name in steps]}
    if size is not None:
        query["size"] = str(size)
    if frame is not None:
        query["frame"] = frame
    if gap is not None:
        query["gap"] = str(gap)
    return page("/download.html", **query)


def frame_page(*steps):
    return OTHER_ORIGIN + "/download.html?" + urllib.parse.urlencode(
        {"do": [how for how, _ in steps], "name": [name for _, name in steps]}, doseq=True)


_libc = ctypes.CDLL(None, use_errno=True)
_libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong, ctypes.c_char_p]
_libc.umount2.argtypes = [ctypes.c_char_p, ctypes.c_int]


def mount_small_tmpfs(path, size):
    """A file system of size bytes at path, seen by this process and what it
    starts (the harness gave the file a mount namespace of its own); the
    test is skipped where it has none."""
    if os.environ.get("VELVINOR_E2E_SHARED_NETWORK") == "1" or os.geteuid() != 0:
        raise unittest.SkipTest("no mount namespace of the test's own")
    if _libc.mount(b"tmpfs", path.encode(), b"tmpfs", 0, b"size=%d,mode=0700" % size) != 0:
        raise OSError(ctypes.get_errno(), "mounting a small tmpfs on " + path)


def unmount(path):
    _libc.umount2(path.encode(), 2)  # MNT_DETACH


class DownloadsTest(AppTestCase):

    @classmethod
    def setUpClass(cls):
        menu_navigation.check_atspi_python()
        super().setUpClass()

    # -- helpers -------------------------------------------------------------

    @property
    def home(self):
        return self.app.env["HOME"]

    def files_under(self, folder, skip=()):
        found = []
        for base, dirs, files in os.walk(folder):
            if base == folder:
                dirs[:] = [d for d in dirs if d not in skip]
            found.extend(os.path.relpath(os.path.join(base, f), folder) for f in files)
        return sorted(found)

    def assert_nothing_saved(self, *folders):
        """No file in HOME outside the program's own folders, no file of the
        downloads' body anywhere in HOME, and nothing in folders."""
        self.assertEqual(self.files_under(self.home, skip=OWN_FOLDERS), [],
                         "files in HOME\n" + self._describe())
        for relative in self.files_under(self.home):
            path = os.path.join(self.home, relative)
            if os.path.getsize(path) == len(BODY):
                with open(path, encoding="utf-8", errors="replace") as f:
                    self.assertNotEqual(f.read(), BODY, "a download was written to " + path)
        for folder in folders:
            self.assertEqual(self.files_under(folder), [], "files in " + folder)

    def dialogs(self):
        out = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % DIALOG_TITLE, check=False)
        return [int(w) for w in out.split()]

    def wait_for_dialog(self, timeout=EVENT_TIMEOUT):
        try:
            return wait_until(self.dialogs, timeout, "the save dialog")[0]
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))

    def wait_for_no_dialog(self, dialog=None):
        """Until no save dialog is open, or with dialog, until that one has
        closed (the next download's may open at once)."""
        def closed():
            open_now = self.dialogs()
            return dialog not in open_now if dialog is not None else not open_now
        try:
            wait_until(closed, EVENT_TIMEOUT, "the save dialog to close")
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))

    def answer(self, dialog, path=None):
        """Saves under path, typed into the name field, or under the name
        the dialog offers when path is None."""
        if path is not None:
            self.key(dialog, "ctrl+a")
            self.xdotool("type", "--delay", "15", path)
        self.key(dialog, "Return")
        self.wait_for_no_dialog(dialog)

    def wait_for_file(self, path):
        def written():
            return os.path.isfile(path) and os.path.getsize(path) == len(BODY)
        try:
            wait_until(written, EVENT_TIMEOUT, "the download at " + path)
        except HarnessError as exc:
            self.fail("%s; HOME holds %s\n%s" % (exc, self.files_under(self.home, skip=OWN_FOLDERS),
                                                 self._describe()))
        with open(path, encoding="utf-8") as f:
            self.assertEqual(f.read(), BODY)

    def wait_for_tries(self, count):
        wait_until(lambda: len(self.events("download-tried")) >= count, EVENT_TIMEOUT,
                   "%d download attempt(s)" % count)

    def shown(self):
        """The names of the shell's own labels on screen, from the
        accessibility tree."""
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        found = json.loads(run([menu_navigation.ATSPI_PYTHON, A11Y_VIEW, str(self.app.pid)], env=env, timeout=30))
        return [e["name"] for e in found or [] if e["visible"] and e["role"] == "label"]

    def wait_for_notice(self, text):
        seen = [None]

        def check():
            seen[0] = self.shown()
            return text in seen[0]
        try:
            wait_until(check, EVENT_TIMEOUT, "the notice %r" % text, interval=0.3)
        except HarnessError as exc:
            self.fail("%s; shown: %s\n%s" % (exc, seen[0], self._describe()))

    def refusals(self):
        return [line for line in self.app.stderr().splitlines() if " refused: " in line
                and line.startswith("Velvinor: download of ")]

    # -- the app's own downloads ---------------------------------------------

    def test_app_download_waits_for_the_choice_and_goes_only_there(self):
        for how in ("attachment", "attribute", "blob"):
            with self.subTest(how=how):
                if how != "attachment":
                    self.fresh_run()
                chosen = os.path.join(self.workdir, "chosen")
                os.makedirs(chosen)
                self.start_app(plan=download_page((how, "report.csv")))
                dialog = self.wait_for_dialog()
                # The transfer has had all the time it needs: still nothing
                # on disk while the user decides.
                time.sleep(scaled(SETTLE))
                self.assert_nothing_saved(chosen)
                target = os.path.join(chosen, "Мой отчёт.csv")
                self.answer(dialog, target)
                self.wait_for_file(target)
                self.assertEqual(self.files_under(chosen), ["Мой отчёт.csv"])
                self.assert_nothing_saved()
                self.assertEqual(self.refusals(), [])

    def test_a_file_is_replaced_only_once_the_user_agrees(self):
        chosen = os.path.join(self.workdir, "chosen")
        os.makedirs(chosen)
        target = os.path.join(chosen, "report.csv")
        with open(target, "w", encoding="utf-8") as f:
            f.write("older file\n")
        self.start_app(plan=download_page(("attachment", "report.csv")))
        dialog = self.wait_for_dialog()
        self.key(dialog, "ctrl+a")
        self.xdotool("type", "--delay", "15", target)
        self.key(dialog, "Return")
        time.sleep(scaled(SETTLE))
        # The dialog asks before replacing, and nothing is written meanwhile.
        self.assertTrue(self.dialogs(), "the dialog went without asking about the existing file")
        with open(target, encoding="utf-8") as f:
            self.assertEqual(f.read(), "older file\n")
        # Its question takes the default answer, replace.
        self.xdotool("key", "--clearmodifiers", "Return")
        self.wait_for_no_dialog()
        self.wait_for_file(target)
        self.assertEqual(self.files_under(chosen), ["report.csv"])

    def test_cancelled_dialog_writes_nothing(self):
        chosen = os.path.join(self.workdir, "chosen")
        os.makedirs(chosen)
        self.start_app(plan=download_page(("attachment", "report.csv")))
        dialog = self.wait_for_dialog()
        self.key(dialog, "Escape")
        self.wait_for_no_dialog()
        time.sleep(scaled(SETTLE))
        self.assert_nothing_saved(chosen)
        # The page is still the app's and can download again.
        self.assertTrue(self.app.running())

    def test_downloads_started_meanwhile_wait_their_turn(self):
        chosen = os.path.join(self.workdir, "chosen")
        os.makedirs(chosen)
        self.start_app(plan=download_page(("attribute", "first.txt"), ("blob", "second.txt")))
        self.wait_for_tries(2)
        first = self.wait_for_dialog()
        time.sleep(scaled(SETTLE))
        self.assertEqual(len(self.dialogs()), 1, "one question at a time")
        self.answer(first, os.path.join(chosen, "1.txt"))
        second = self.wait_for_dialog()
        self.answer(second, os.path.join(chosen, "2.txt"))
        self.wait_for_file(os.path.join(chosen, "1.txt"))
        self.wait_for_file(os.path.join(chosen, "2.txt"))
        self.assert_nothing_saved()

    def test_a_burst_of_downloads_puts_one_question_at_a_time_and_only_a_few(self):
        self.start_app(plan=download_page(*[("blob", "f%d.txt" % i) for i in range(12)], gap=30))
        self.wait_for_tries(12)
        try:
            wait_until(self.refusals, EVENT_TIMEOUT, "the refusal of the downloads beyond the queue")
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))
        # The one asked now and the three waiting; the other eight are gone.
        for _ in range(4):
            dialog = self.wait_for_dialog()
            self.assertEqual(len(self.dialogs()), 1, "one question at a time")
            self.key(dialog, "Escape")
            self.wait_for_no_dialog(dialog)
        time.sleep(scaled(SETTLE))
        self.assertEqual(self.dialogs(), [], "a question beyond the few that may wait")
        self.assert_nothing_saved()
        # One line for the burst.
        self.assertEqual(len(self.refusals()), 1, self.refusals())
        self.assertIn(" refused: 3 downloads wait for the save dialog already", self.refusals()[0])

    def test_a_download_that_fails_on_a_full_disk_is_told_and_leaves_nothing(self):
        # A file system of 64 KiB in the test's own mount namespace, for a
        # file of 4 MiB: the write fails after the user chose the place.
        # The engine says so for a served file, and only that the transfer
        # was cancelled for a blob.
        for index, how in enumerate(("attachment", "blob")):
            with self.subTest(how=how):
                if index:
                    self.fresh_run()
                full = os.path.join(self.workdir, "full")
                os.makedirs(full)
                mount_small_tmpfs(full, 64 * 1024)
                self.addCleanup(unmount, full)
                self.start_app(plan=download_page((how, "big.bin"), size=4 * 1024 * 1024))
                self.answer(self.wait_for_dialog(), os.path.join(full, "отчёт.pdf"))
                try:
                    lines = wait_until(lambda: [l for l in self.app.stderr().splitlines() if " failed: " in l],
                                       EVENT_TIMEOUT, "the failure on stderr")
                except HarnessError as exc:
                    self.fail("%s\n%s" % (exc, self._describe()))
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("Velvinor: download of ") and
                                lines[0].endswith(" failed: the disk is full"), lines[0])
                self.wait_for_notice("Не удалось сохранить «отчёт.pdf»: на диске нет места.")
                self.assertEqual(self.files_under(full), [], "what was written of the download stays")
                self.assert_nothing_saved()

    def test_offered_names_are_plain_names(self):
        # The name the server or the page gives, and the one the dialog
        # offers; accepted as offered, it lands in HOME (the test's HOME has
        # no download folder). The engine turns controls and direction marks
        # into "_" before the name reaches the program.
        cases = [
            ("attachment", "../../.config/autostart/evil.desktop", "evil.desktop"),
            ("attachment", ".hidden.desktop", "hidden.desktop"),
            ("attachment", "tab\tand\x01control.desktop", "tab_and_control.desktop"),
            ("attribute", "invoice\u202efdp.desktop", "invoice_fdp.desktop"),
            ("attribute", "  ..  spaced.txt", "spaced.txt"),
            ("blob", "../.x/..\\.y\u0085.desktop", "y_.desktop"),
        ]
        for index, (how, name, offered) in enumerate(cases):
            with self.subTest(name=name):
                if index:
                    self.fresh_run()
                self.start_app(plan=download_page((how, name)))
                self.answer(self.wait_for_dialog())
                self.wait_for_file(os.path.join(self.home, offered))
                self.assertEqual(self.files_under(self.home, skip=OWN_FOLDERS), [offered])

    # -- refused downloads ---------------------------------------------------

    def test_frame_and_originless_downloads_are_refused(self):
        cases = [
            ("frame", ("attachment", "frame.desktop")),
            ("frame", ("attribute", "frame.desktop")),
            ("frame", ("blob", "frame.desktop")),
            ("frame", ("data", "frame.desktop")),
            # A frame of the app's own origin makes the same addresses as
            # the app; its link downloads are told apart all the same.
            ("own frame", ("attribute", "frame.desktop")),
            ("own frame", ("blob", "frame.desktop")),
            # A data: address shows nobody's origin, so the app's own is
            # refused as well.
            ("top", ("data", "top.desktop")),
        ]
        for index, (where, step) in enumerate(cases):
            with self.subTest(where=where, how=step[0]):
                if index:
                    self.fresh_run()
                if where == "frame":
                    self.start_app(plan=download_page(frame=frame_page(step)))
                elif where == "own frame":
                    self.start_app(plan=download_page(frame=download_page(step)))
                else:
                    self.start_app(plan=download_page(step))
                self.wait_for_tries(1)
                # Whichever comes first: the refusal, or a file or a dialog
                # that should never be.
                try:
                    wait_until(lambda: self.refusals() or self.dialogs()
                               or self.files_under(self.home, skip=OWN_FOLDERS),
                               EVENT_TIMEOUT, "the refusal on stderr")
                except HarnessError as exc:
                    self.fail("%s\n%s" % (exc, self._describe()))
                time.sleep(scaled(SETTLE))
                self.assertEqual(self.dialogs(), [], "no question for a refused download")
                self.assert_nothing_saved()
                self.assertEqual(len(self.refusals()), 1, self.refusals())


if __name__ == "__main__":
    main()
