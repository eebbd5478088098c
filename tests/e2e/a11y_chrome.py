#!/usr/bin/env python3
"""Prints the buttons a program's windows show over the page, with where
they are, as the accessibility tree tells it.

  a11y_chrome.py PID

Prints one JSON array of {"role", "name", "visible", "x", "y", "width",
"height"} for every push and toggle button under the windows of the
application whose process is PID, leaving out the page's own content; the
position is in the window's coordinates. Prints null when the application
is not (yet) in the tree.

Runs under a Python that has PyGObject and the Atspi typelib, like
a11y_menu.py.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

WANTED = {
    Atspi.Role.PUSH_BUTTON: "button",
    Atspi.Role.TOGGLE_BUTTON: "toggle",
}
SKIPPED = {Atspi.Role.DOCUMENT_WEB, Atspi.Role.DOCUMENT_FRAME, Atspi.Role.MENU_BAR, Atspi.Role.MENU}


def walk(node, found, depth=0):
    if depth > 40:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        try:
            role = child.get_role()
        except GLib.Error:
            continue
        if role in SKIPPED:
            continue
        if role in WANTED:
            states = child.get_state_set()
            box = child.get_extents(Atspi.CoordType.WINDOW)
            found.append({
                "role": WANTED[role],
                "name": child.get_name(),
                "visible": states.contains(Atspi.StateType.VISIBLE),
                "x": box.x, "y": box.y, "width": box.width, "height": box.height,
            })
        walk(child, found, depth + 1)


def main(argv):
    if len(argv) != 2 or not argv[1].isdigit():
        print("usage: a11y_chrome.py PID", file=sys.stderr)
        return 2
    pid = int(argv[1])
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        try:
            if application is None or application.get_process_id() != pid:
                continue
        except GLib.Error:
            continue
        found = []
        walk(application, found)
        print(json.dumps(found, ensure_ascii=False))
        return 0
    print("null")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
