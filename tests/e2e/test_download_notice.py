#!/usr/bin/env python3
"""What the real program says of a download: the save dialog opens in the
user's download folder, and a finished download is told in a notice over the
page that names the file, whose button shows the file in its folder.

The save dialog is GTK's own (no desktop portal on the test bus), answered
with the keyboard; the download folder comes from a user-dirs.dirs in the
run's own XDG_CONFIG_HOME. The notice is read and its button pressed
through the accessibility tree (tests/e2e/a11y_view.py); the file manager is
tests/e2e/fake_file_manager.py on the run's session bus, or absent, and
then the folder goes to the opener recorder. Run through CTest (label e2e),
or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_download_notice.py [-k PATTERN]
"""

import json
import os
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import EVENT_TIMEOUT, AppTestCase, main  # noqa: E402
from desktop_session import HERE, HarnessError, page, run, scaled, spawn, stop_process, wait_until  # noqa: E402
import menu_navigation  # noqa: E402

A11Y_VIEW = os.path.join(HERE, "a11y_view.py")
A11Y_CHROME = os.path.join(HERE, "a11y_chrome.py")
FAKE_FILE_MANAGER = os.path.join(HERE, "fake_file_manager.py")
DIALOG_TITLE = "Сохранить файл"
SHOW_IN_FOLDER = "Показать в папке"
BODY = "velvinor download\n"


def download_page(how, name):
    return page("/download.html", do=[how], name=[name])


class DownloadNoticeTest(AppTestCase):

    @classmethod
    def setUpClass(cls):
        menu_navigation.check_atspi_python()
        super().setUpClass()

    # -- helpers -------------------------------------------------------------

    @property
    def home(self):
        return os.path.join(self.workdir, "home")

    def user_dirs(self, download_dir):
        """Names the user's download folder for the next start, as
        xdg-user-dirs writes it."""
        folder = os.path.join(self.home, ".config")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write('XDG_DOWNLOAD_DIR="%s"\n' % download_dir)

    def dialogs(self):
        out = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % DIALOG_TITLE, check=False)
        return [int(w) for w in out.split()]

    def save(self, path=None):
        """Answers the save dialog: under path, or under the name and in the
        folder it offers."""
        try:
            dialog = wait_until(self.dialogs, EVENT_TIMEOUT, "the save dialog")[0]
        except HarnessError as exc:
            self.fail("%s\n%s" % (exc, self._describe()))
        if path is not None:
            self.key(dialog, "ctrl+a")
            self.xdotool("type", "--delay", "15", path)
        self.key(dialog, "Return")
        wait_until(lambda: dialog not in self.dialogs(), EVENT_TIMEOUT, "the save dialog to close")

    def wait_for_file(self, path):
        def written():
            return os.path.isfile(path) and os.path.getsize(path) == len(BODY)
        try:
            wait_until(written, EVENT_TIMEOUT, "the download at " + path)
        except HarnessError as exc:
            found = []
            for base, dirs, files in os.walk(self.home):
                # The program's own folders (.config, .cache, .local).
                dirs[:] = [d for d in dirs if not d.startswith(".")]
                found.extend(os.path.relpath(os.path.join(base, f), self.home) for f in files)
            self.fail("%s; HOME holds %s\n%s" % (exc, found, self._describe()))

    def a11y_view(self, *args):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        return json.loads(run([menu_navigation.ATSPI_PYTHON, A11Y_VIEW, str(self.app.pid)] + list(args),
                              env=env, timeout=30))

    def shown(self):
        """The shell's own labels and buttons on screen, as (role, name)."""
        return [(e["role"], e["name"]) for e in self.a11y_view() or [] if e["visible"]]

    def wait_for_notice(self, text):
        seen = [None]

        def check():
            seen[0] = self.shown()
            return ("label", text) in seen[0]
        try:
            wait_until(check, EVENT_TIMEOUT, "the notice %r" % text, interval=0.3)
        except HarnessError as exc:
            self.fail("%s; shown: %s\n%s" % (exc, seen[0], self._describe()))
        return seen[0]

    def press(self, name):
        """Presses the shell's button `name` through the accessibility tree."""
        self.assertEqual(self.a11y_view("--press", name), {"pressed": True}, "pressing %r" % name)

    def click_button(self, name):
        """Clicks the shell's button `name` with the pointer, as a user would."""
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        found = json.loads(run([menu_navigation.ATSPI_PYTHON, A11Y_CHROME, str(self.app.pid)], env=env,
                               timeout=30))
        boxes = [b for b in found or [] if b["name"] == name and b["visible"]]
        self.assertTrue(boxes, "no button %r in %s" % (name, found))
        box = boxes[0]
        wid = self.wait_for_window()
        load = [e for e in self.events() if e["kind"] == "load" and not e.get("in_frame")][-1]
        # The tree's positions leave out the frame the toolkit draws around
        # the content, which is the same on every side.
        frame = (self.geometry(wid)["width"] - load["innerWidth"]) // 2
        self.click(wid, frame + box["x"] + box["width"] // 2, frame + box["y"] + box["height"] // 2)

    def start_file_manager(self):
        """The fake file manager on this run's bus; returns its log's path."""
        log = os.path.join(self.workdir, "file-manager.log")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus.address)
        manager = spawn([menu_navigation.ATSPI_PYTHON, FAKE_FILE_MANAGER, log], env=env, stdout=subprocess.PIPE)
        self.addCleanup(stop_process, manager)
        line = manager.stdout.readline().decode().strip()
        self.assertEqual(line, "ready", "the fake file manager did not start")
        return log

    def file_manager_calls(self, log):
        try:
            with open(log, encoding="utf-8") as f:
                return [json.loads(line) for line in f]
        except FileNotFoundError:
            return []

    # -- the save dialog's folder --------------------------------------------

    def test_save_dialog_opens_in_the_download_folder_when_there_is_one(self):
        for named, exists, saved_in in (("Загрузки", True, "Загрузки"), ("Загрузки", False, ""),
                                        (None, False, "")):
            with self.subTest(named=named, exists=exists):
                self.fresh_run()
                if named is not None:
                    self.user_dirs("$HOME/" + named)
                    if exists:
                        os.makedirs(os.path.join(self.home, named))
                self.start_app(plan=download_page("attachment", "report.csv"))
                self.save()
                self.wait_for_file(os.path.join(self.home, saved_in, "report.csv"))

    # -- the notice of a finished download -----------------------------------

    def test_finished_download_is_told_and_its_button_shows_the_file(self):
        for manager in (True, False):
            with self.subTest(file_manager=manager):
                self.fresh_run()
                log = self.start_file_manager() if manager else None
                chosen = os.path.join(self.workdir, "chosen")
                os.makedirs(chosen)
                target = os.path.join(chosen, "Мой отчёт.csv")
                self.start_app(plan=download_page("attachment", "report.csv"))
                self.save(target)
                self.wait_for_file(target)
                shown = self.wait_for_notice("Файл «Мой отчёт.csv» сохранён.")
                self.assertIn(("button", SHOW_IN_FOLDER), shown)
                # Through the accessibility tree once, with the pointer once.
                if manager:
                    self.press(SHOW_IN_FOLDER)
                else:
                    self.click_button(SHOW_IN_FOLDER)
                if manager:
                    calls = wait_until(lambda: self.file_manager_calls(log), EVENT_TIMEOUT,
                                       "the file manager's call")
                    self.assertEqual([(c["method"], c["uris"]) for c in calls],
                                     [("ShowItems", [pathlib.Path(target).as_uri()])])
                    time.sleep(scaled(1.0))
                    self.assertEqual(self.opener_lines(), [], "the opener as well as the file manager")
                else:
                    self.assertEqual(self.wait_for_opener(1), [pathlib.Path(chosen).as_uri()])
                # The notice has gone with the press.
                self.assertNotIn(("button", SHOW_IN_FOLDER), self.shown())

    def test_a_cancelled_download_tells_nothing(self):
        self.start_app(plan=download_page("attachment", "report.csv"))
        dialog = wait_until(self.dialogs, EVENT_TIMEOUT, "the save dialog")[0]
        self.key(dialog, "Escape")
        wait_until(lambda: not self.dialogs(), EVENT_TIMEOUT, "the save dialog to close")
        time.sleep(scaled(1.5))
        self.assertEqual([name for role, name in self.shown() if role == "label"], [])


if __name__ == "__main__":
    main()
