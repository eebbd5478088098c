#!/usr/bin/env python3
"""The Debian package of the build under test, installed as a user's system
would have it: scripts/package-deb.sh makes the package from the build's
install rules, dpkg installs it into a scratch root, and that root's /usr is
laid over the machine's in a mount namespace of this file's own, so that
/usr/bin/velvinor, its module in /usr/lib/velvinor and the files in
/usr/share are the package's and nothing outside this process sees them.
Then a task link goes the way the desktop sends one: `gio open` finds the
scheme's handler in the installed desktop entry, and the bus starts the
installed program from the installed D-Bus service.

Run like the other files (CTest label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_package.py

The package is made from VELVINOR_E2E_BUILD_DIR, else from the folder that
holds VELVINOR_BIN. Needs root (or the capability to make mount namespaces),
dpkg-dev, gio and gdbus (libglib2.0-bin) and desktop-file-utils.
"""

import contextlib
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import APP_BASE, REPO  # noqa: E402

APP_ID = os.environ.get("VELVINOR_E2E_APP_ID") or "com.velvinor.desktop"
INSTALLED_PROGRAM = "/usr/bin/velvinor"
INSTALLED_MODULE = "/usr/lib/velvinor/velvinor-gtk.so"
ENTRY = "/usr/share/applications/%s.desktop" % APP_ID

_CLONE_NEWNS = 0x00020000
_MS_REC = 0x4000
_MS_PRIVATE = 0x40000


def opened_task(event, number):
    """The page was asked to open task `number`, or loaded its address."""
    return (event["kind"] == "open-task" and event["id"] == number) or \
        (event["kind"] == "load" and not event.get("in_frame")
         and event["href"] == "%s?task=%d" % (APP_BASE, number))


def make_package(out):
    build = os.environ.get("VELVINOR_E2E_BUILD_DIR") or \
        os.path.dirname(harness.program_path())
    # gzip: the sanitized program is large, and xz would take most of the
    # file's time to pack a package that is unpacked once.
    env = dict(os.environ, VELVINOR_DEB_COMPRESSION="gzip")
    done = subprocess.run(["bash", os.path.join(REPO, "scripts", "package-deb.sh"), build, out],
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=harness.scaled(300))
    if done.returncode != 0:
        raise harness.HarnessError("package-deb.sh failed (%d):\n%s%s"
                                   % (done.returncode, done.stdout, done.stderr))
    return done.stdout.strip().splitlines()[-1]


def install_into(package, root):
    """What apt does with the package, into a scratch root of its own."""
    for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
        os.makedirs(os.path.join(root, folder))
    for name in ("status", "available"):
        open(os.path.join(root, "var/lib/dpkg", name), "w").close()
    # The libraries it depends on are the machine's, not the scratch root's.
    harness.run(["dpkg", "--root=" + root, "--log=/dev/null", "--force-depends", "-i", package],
                timeout=60)


def lay_over_usr(root, scratch):
    """Shows root/usr on top of /usr in a new mount namespace of this
    process; what is written there afterwards goes to a tmpfs."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                           ctypes.c_char_p]
    if libc.unshare(_CLONE_NEWNS) != 0:
        raise unittest.SkipTest("no mount namespace for the installed files (%s); run as root"
                                % os.strerror(ctypes.get_errno()))
    # From here on nothing mounted reaches the machine's namespace.
    if libc.mount(b"none", b"/", None, _MS_REC | _MS_PRIVATE, None) != 0:
        raise OSError(ctypes.get_errno(), "making the mounts private")
    harness.run(["mount", "-t", "tmpfs", "tmpfs", scratch])
    os.makedirs(os.path.join(scratch, "upper"))
    os.makedirs(os.path.join(scratch, "work"))
    harness.run(["mount", "-t", "overlay", "overlay", "-o",
                 "lowerdir=%s:/usr,upperdir=%s,workdir=%s"
                 % (os.path.join(root, "usr"), os.path.join(scratch, "upper"),
                    os.path.join(scratch, "work")), "/usr"])


class PackageTest(harness.AppTestCase):

    @classmethod
    def setUpClass(cls):
        harness.need_tools("dpkg", "gio", "gdbus", "update-desktop-database", "xprop")
        cls.tmp = tempfile.mkdtemp(prefix="velvinor-package-")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        root = os.path.join(cls.tmp, "root")
        scratch = os.path.join(cls.tmp, "mounts")
        os.makedirs(scratch)
        cls.package = make_package(cls.tmp)
        install_into(cls.package, root)
        lay_over_usr(root, scratch)
        # Before the folders go: the tmpfs would keep its mount point behind.
        cls.addClassCleanup(harness.run, ["umount", "/usr", scratch], check=False)
        # What desktop-file-utils' trigger does when apt installs an entry:
        # the cache through which GLib finds a scheme's handler.
        harness.run(["update-desktop-database", "/usr/share/applications"])
        super().setUpClass()
        # start_program and second starts run the installed program.
        cls.binary = INSTALLED_PROGRAM

    def program_env(self):
        env = harness.Program(self.binary, self.workdir, display=self.desktop.display,
                              bus_address=self.bus.address).env
        env.pop("XDG_DATA_DIRS", None)  # the system's folders: /usr/share among them
        return env

    def bus_call(self, method, *args, check=True):
        return harness.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                            "--object-path", "/org/freedesktop/DBus",
                            "--method", "org.freedesktop.DBus." + method, *args],
                           env=self.program_env(), check=check)

    def bus_owner_pid(self):
        found = re.search(r"uint32 (\d+)",
                          self.bus_call("GetConnectionUnixProcessID", APP_ID, check=False))
        return int(found.group(1)) if found else None

    def gio_open(self, uri):
        done = subprocess.run(["gio", "open", uri], env=self.program_env(),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=harness.scaled(30))
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""),
                         "gio open " + uri)

    def stop_activated(self):
        pid = self.bus_owner_pid()
        if pid is None:
            return
        for p in [pid] + harness.children_of(pid):
            with contextlib.suppress(ProcessLookupError):
                os.kill(p, signal.SIGTERM)
        with contextlib.suppress(harness.HarnessError):
            harness.wait_until(lambda: self.bus_owner_pid() is None, 10,
                               "the started program to end")

    def test_task_link_starts_the_installed_program_and_reaches_its_page(self):
        with open(ENTRY, encoding="utf-8") as f:
            entry = f.read()
        self.assertRegex(entry, r"(?m)^Exec=%s %%U$" % re.escape(INSTALLED_PROGRAM))
        window_class = re.search(r"(?m)^StartupWMClass=(.*)$", entry).group(1)
        # The bus read its service folders as it started, after /usr was laid over.
        self.assertIn("'%s'" % APP_ID, self.bus_call("ListActivatableNames"),
                      "the bus does not offer the installed service")
        self.bus_call("UpdateActivationEnvironment",
                      "{'DISPLAY': '%s', 'GDK_BACKEND': 'x11', 'VELVINOR_OPENER_LOG': '%s'}"
                      % (self.desktop.display, os.path.join(self.workdir, "opener.log")))
        self.addCleanup(self.stop_activated)

        self.gio_open("velvinor://task/7")
        opened = self.wait_for_event(lambda e: opened_task(e, 7), timeout=harness.START_TIMEOUT,
                                     what="the installed program to open task 7")
        pid = self.bus_owner_pid()
        self.assertIsNotNone(pid, "nobody owns %s" % APP_ID)
        # The package's files, not the build folder's: the program and the
        # module it found from its own path.
        self.assertEqual(os.readlink("/proc/%d/exe" % pid), INSTALLED_PROGRAM)
        with open("/proc/%d/maps" % pid, encoding="utf-8") as f:
            self.assertIn(INSTALLED_MODULE, f.read())
        windows = self.managed_windows_of(pid)
        self.assertEqual(len(windows), 1, windows)
        # The launcher ties the window to its entry through the X11 class.
        wm_class = harness.run(["xprop", "-id", str(windows[0][0]), "WM_CLASS"],
                               env=self.desktop.tool_env())
        self.assertIn('"%s"' % window_class, wm_class)

        # The next link reaches the running copy's page.
        since = opened["seq"]
        self.gio_open("velvinor://task/8")
        self.wait_for_event(lambda e: e["kind"] == "open-task" and e["id"] == 8,
                            what="the running copy's page to open task 8", since=since)
        self.assertEqual(self.bus_owner_pid(), pid)
        self.assertEqual(len(self.managed_windows_of(pid)), 1)


if __name__ == "__main__":
    harness.main()
