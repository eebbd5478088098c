#!/usr/bin/env python3
"""Downloads in the real program: the app's own page asks where to save, a
frame's download is refused, and nothing reaches the disk but the file the
user chose.

The save dialog is GTK's own here (no desktop portal on the test bus); the
tests answer it with the keyboard as a user would. Run through CTest (label
e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_downloads.py [-k PATTERN]
"""

import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import EVENT_TIMEOUT, AppTestCase, main  # noqa: E402
from desktop_session import OTHER_ORIGIN, HarnessError, page, scaled, wait_until  # noqa: E402

DIALOG_TITLE = "Сохранить файл"
BODY = "velvinor download\n"
# The program's own folders in its HOME (settings, engine data, caches):
# a download has no business there either, but they hold files of their own.
OWN_FOLDERS = (".cache", ".config", ".local")
# How long a refused or cancelled download gets to show up anywhere after
# the page tried it.
SETTLE = 1.5


def download_page(*steps, frame=None, gap=None):
    """download.html starting one download per (how, name) step, gap ms
    apart, or holding frame in an iframe."""
    query = {"do": [how for how, _ in steps], "name": [name for _, name in steps]}
    if frame is not None:
        query["frame"] = frame
    if gap is not None:
        query["gap"] = str(gap)
    return page("/download.html", **query)


def frame_page(*steps):
    return OTHER_ORIGIN + "/download.html?" + urllib.parse.urlencode(
        {"do": [how for how, _ in steps], "name": [name for _, name in steps]}, doseq=True)


class DownloadsTest(AppTestCase):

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
