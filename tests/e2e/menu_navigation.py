"""Working the program's menu with the keyboard, as a user would, while
watching where the keyboard focus is through the accessibility tree
(a11y_menu.py). Going by the focus rather than by counting key presses, a
menu whose entries moved makes a test fail with the menu it saw instead of
choosing the wrong entry.
"""

import json
import os

from desktop_session import HERE, HarnessError, run, wait_until

ATSPI_PYTHON = os.environ.get("VELVINOR_E2E_ATSPI_PYTHON") or "/usr/bin/python3"
A11Y_MENU = os.path.join(HERE, "a11y_menu.py")


def check_atspi_python():
    """Fails with what to install when the accessibility tree cannot be read."""
    probe = [ATSPI_PYTHON, "-c",
             "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"]
    try:
        run(probe, timeout=30)
    except (HarnessError, OSError) as exc:
        raise HarnessError(
            "%s cannot read the accessibility tree (apt-get install at-spi2-core python3-gi "
            "gir1.2-atspi-2.0, or set VELVINOR_E2E_ATSPI_PYTHON): %s" % (ATSPI_PYTHON, exc))


def focused_path(entries, above=()):
    """The titles from the top of the menu down to the entry that has the
    keyboard focus, or None."""
    for entry in entries or []:
        path = list(above) + [entry["name"]]
        if entry["focused"]:
            return path
        inner = focused_path(entry["items"], path)
        if inner:
            return inner
    return None


def entry_named(entries, name):
    for entry in entries or []:
        if entry["name"] == name:
            return entry
    return None


class MenuKeys:
    """The menu of one running program.

    pid is the program's process, bus_address its session bus (the
    accessibility bus is found through it), tool_env the environment in
    which xdotool reaches its display.
    """

    def __init__(self, pid, bus_address, tool_env):
        self.pid = pid
        self.bus_address = bus_address
        self.tool_env = tool_env

    def entries(self):
        """The menu as the accessibility tree shows it (see a11y_menu.py)."""
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        # Over the program's own session bus, never through the display,
        # which other runs may share.
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return json.loads(run([ATSPI_PYTHON, A11Y_MENU, str(self.pid)], env=env,
                              timeout=30))

    def key(self, key):
        # To whatever has the keyboard: activating the main window again
        # could take it from the open menu.
        run(["xdotool", "key", "--clearmodifiers", key], env=self.tool_env)

    def wait_for_focus(self, accept, what, timeout=10):
        """Polls the tree until the focused entry's path satisfies accept;
        returns (path, entries)."""
        seen = [None]

        def check():
            seen[0] = self.entries()
            path = focused_path(seen[0])
            return path if path and accept(path) else None
        try:
            path = wait_until(check, timeout, what, interval=0.2)
        except HarnessError as exc:
            raise HarnessError("%s; the menu: %s"
                               % (exc, json.dumps(seen[0], ensure_ascii=False)))
        return path, seen[0]

    def move_focus_to(self, path, entries):
        """Presses Down until the entry at path has the focus; the focus must
        already be on that entry's level. Returns the entries seen last."""
        level = entry_named(entries, path[0])["items"] if len(path) > 1 else entries
        current = focused_path(entries)
        for _ in range(len(level) + 1):
            if current == path:
                return entries
            self.key("Down")
            before = current
            current, entries = self.wait_for_focus(
                lambda p: p != before, "the focus to move on from %s" % before)
        raise HarnessError("Down never reached %s; the menu: %s"
                           % (path, json.dumps(entries, ensure_ascii=False)))

    def open_submenu(self, wid, title):
        """Opens the menu with F10 and its submenu `title` with Down and
        Right. Returns the entries, the submenu's among them."""
        run(["xdotool", "windowactivate", "--sync", str(wid)], env=self.tool_env,
            check=False)
        self.key("F10")
        _, entries = self.wait_for_focus(lambda p: len(p) == 1, "F10 to open the menu")
        entries = self.move_focus_to([title], entries)
        self.key("Right")
        _, entries = self.wait_for_focus(lambda p: len(p) == 2 and p[0] == title,
                                         "Right to open the submenu %s" % title)
        return entries
