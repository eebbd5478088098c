#!/usr/bin/env python3
"""Prints what the program's windows show of their own, outside the page, as
the accessibility tree tells it; can press one of its buttons.

  a11y_view.py PID [--press NAME]

Prints one JSON array of {"role", "name", "visible"} for every label, push
button and progress bar under the windows of the application whose process
is PID, leaving out the page's own content. GTK 4 marks its widgets visible
but not showing, and leaves hidden ones out of the tree. With --press NAME
it activates the visible push button NAME, and prints {"pressed": true} or
{"pressed": false} instead. Prints null when the application is not (yet)
in the tree.

Runs under a Python that has PyGObject and the Atspi typelib, like
a11y_menu.py.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

WANTED = {
    Atspi.Role.LABEL: "label",
    Atspi.Role.PUSH_BUTTON: "button",
    Atspi.Role.PROGRESS_BAR: "progress",
}
# The page's own tree, which can be large and is the page's business.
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
            found.append((child, {
                "role": WANTED[role],
                "name": child.get_name(),
                "visible": states.contains(Atspi.StateType.VISIBLE),
            }))
        walk(child, found, depth + 1)


def main(argv):
    press = None
    if len(argv) == 4 and argv[2] == "--press":
        press = argv[3]
    elif len(argv) != 2:
        print("usage: a11y_view.py PID [--press NAME]", file=sys.stderr)
        return 2
    if not argv[1].isdigit():
        print("usage: a11y_view.py PID [--press NAME]", file=sys.stderr)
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
        if press is None:
            print(json.dumps([entry for _, entry in found], ensure_ascii=False))
            return 0
        for node, entry in found:
            if entry["role"] == "button" and entry["name"] == press and entry["visible"]:
                action = node.get_action_iface()
                pressed = action is not None and action.do_action(0)
                print(json.dumps({"pressed": bool(pressed)}))
                return 0
        print(json.dumps({"pressed": False}))
        return 0
    print("null")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
