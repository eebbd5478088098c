#!/usr/bin/env python3
"""The two ways the program's files reach a desktop, without a display:

- `cmake --install BUILD --prefix P` lays out the program, its module, the
  launchers naming P/bin/velvinor (quoted where P needs it) and the data
  files;
- packaging/install-desktop-entry.sh installs a build for a user and
  --uninstall leaves that user's folders exactly as they were.

usage: install_test.py BUILD_DIR
"""

import os
import shlex
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(REPO, "packaging", "install-desktop-entry.sh")
BUILD = None
APP_ID = os.environ.get("VELVINOR_APP_ID") or "com.velvinor.desktop"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def snapshot(top):
    """Every path under top, with each file's bytes."""
    found = {}
    for folder, dirs, files in os.walk(top):
        for d in dirs:
            found[os.path.relpath(os.path.join(folder, d), top) + "/"] = None
        for f in files:
            path = os.path.join(folder, f)
            with open(path, "rb") as stream:
                found[os.path.relpath(path, top)] = stream.read()
    return found


def field(path, key):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(key + "="):
                return line[len(key) + 1:].rstrip("\n")
    raise AssertionError("%s has no %s" % (path, key))


class InstallRules(unittest.TestCase):

    def test_prefix_with_a_blank_gets_every_file_and_launchers_that_start_it(self):
        with tempfile.TemporaryDirectory() as tmp:
            prefix = os.path.join(tmp, "my prefix")
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                           stdout=subprocess.DEVNULL)
            expected = {"bin/velvinor", "lib/velvinor/velvinor-gtk.so",
                        "share/applications/%s.desktop" % APP_ID,
                        "share/dbus-1/services/%s.service" % APP_ID,
                        "share/metainfo/%s.metainfo.xml" % APP_ID,
                        "share/icons/hicolor/scalable/apps/velvinor.svg",
                        "share/icons/hicolor/symbolic/apps/velvinor-symbolic.svg",
                        "share/man/man1/velvinor.1"}
            expected |= {"share/icons/hicolor/%dx%d/apps/velvinor.png" % (n, n)
                         for n in ICON_SIZES}
            self.assertEqual({p for p, data in snapshot(prefix).items() if data is not None},
                             expected)
            program = os.path.join(prefix, "bin", "velvinor")
            self.assertTrue(os.access(program, os.X_OK))
            # Each format's own quoting, undone as its reader does.
            entry_exec = field(os.path.join(prefix, "share/applications/%s.desktop" % APP_ID),
                               "Exec").replace("\\\\", "\\")
            self.assertEqual(shlex.split(entry_exec), [program, "%U"])
            service_exec = field(os.path.join(prefix, "share/dbus-1/services/%s.service" % APP_ID),
                                 "Exec")
            self.assertEqual(shlex.split(service_exec), [program, "--gapplication-service"])


class DevelopmentInstall(unittest.TestCase):

    def run_script(self, env, *args):
        done = subprocess.run(["sh", SCRIPT, *args], env=env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def user(self, tmp):
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"))
        return home, env

    def check_installed(self, env):
        data = env["XDG_DATA_HOME"]
        entry = os.path.join(data, "applications", APP_ID + ".desktop")
        self.assertEqual(shlex.split(field(entry, "Exec"))[0],
                         os.path.join(os.path.realpath(BUILD), "velvinor"))
        self.assertTrue(os.path.isfile(os.path.join(data, "dbus-1", "services",
                                                    APP_ID + ".service")))
        for n in ICON_SIZES:
            self.assertTrue(os.path.isfile(os.path.join(
                data, "icons", "hicolor", "%dx%d" % (n, n), "apps", "velvinor.png")))
        for name in ("scalable/apps/velvinor.svg", "symbolic/apps/velvinor-symbolic.svg"):
            self.assertTrue(os.path.isfile(os.path.join(data, "icons", "hicolor", name)))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), encoding="utf-8") as f:
            self.assertIn("x-scheme-handler/velvinor=%s.desktop" % APP_ID, f.read().splitlines())

    def test_uninstall_leaves_an_empty_home_empty(self):
        with tempfile.TemporaryDirectory() as tmp:
            home, env = self.user(tmp)
            before = snapshot(home)
            self.run_script(env, BUILD)
            self.check_installed(env)
            self.run_script(env, "--uninstall", BUILD)
            self.assertEqual(snapshot(home), before)

    def test_uninstall_keeps_what_was_there_and_undoes_a_repeated_install(self):
        with tempfile.TemporaryDirectory() as tmp:
            home, env = self.user(tmp)
            apps = os.path.join(env["XDG_DATA_HOME"], "applications")
            icons = os.path.join(env["XDG_DATA_HOME"], "icons", "hicolor", "48x48", "apps")
            os.makedirs(apps)
            os.makedirs(icons)
            os.makedirs(env["XDG_CONFIG_HOME"])
            with open(os.path.join(apps, "other.desktop"), "w", encoding="utf-8") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=other %U\n"
                        "MimeType=x-scheme-handler/other;\n")
            subprocess.run(["update-desktop-database", apps], check=True)
            with open(os.path.join(icons, "other.png"), "wb") as f:
                f.write(b"not really a picture")
            with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w",
                      encoding="utf-8") as f:
                f.write("[Default Applications]\nx-scheme-handler/other=other.desktop\n")
            before = snapshot(home)
            self.run_script(env, BUILD)
            self.run_script(env, BUILD)
            self.check_installed(env)
            # Without a build folder it removes every build it installed.
            self.run_script(env, "--uninstall")
            after = snapshot(home)
            # xdg-mime writes the file anew; its lines are what counts.
            mimeapps = ".config/mimeapps.list"
            self.assertEqual(after.pop(mimeapps).decode().split(),
                             before.pop(mimeapps).decode().split())
            self.assertEqual(after, before)

    def test_uninstall_of_a_build_that_was_not_installed_fails_and_changes_nothing(self):
        with tempfile.TemporaryDirectory() as tmp:
            home, env = self.user(tmp)
            done = subprocess.run(["sh", SCRIPT, "--uninstall", BUILD], env=env,
                                  capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn("is not installed", done.stderr)
            self.assertEqual(snapshot(home), {})


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isdir(sys.argv[1]):
        sys.exit("usage: install_test.py BUILD_DIR")
    BUILD = sys.argv.pop(1)
    unittest.main(verbosity=2)
