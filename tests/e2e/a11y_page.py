#!/usr/bin/env python3
"""Prints what the accessibility tree shows of the web view of a running
program and of the page under it.

  a11y_page.py PID

Prints one JSON object for the application whose process is PID:
{"view": {"name", "description"}, "headings": [...], "menus": [...]},
where "view" is the web view (null when it is not found), "headings" the
names of every heading found under the windows (the page's own when the
engine joined its tree to the window's) and "menus" the names of every menu
(a popover menu joins the tree once it has been opened). Prints null when
the application is not (yet) in the tree.

Runs under a Python that has PyGObject and the Atspi typelib, like
a11y_menu.py.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The window's content: the web view is the overlay's first filler (GTK
# names a node without a name of its own after its class).
OVERLAY = "GtkOverlay"


def children(node):
    found = []
    try:
        count = node.get_child_count()
    except GLib.Error:
        return found
    for i in range(count):
        child = node.get_child_at_index(i)
        if child is not None:
            found.append(child)
    return found


def walk(node, seen, depth=0):
    if depth > 60:
        return
    for child in children(node):
        try:
            role = child.get_role()
            name = child.get_name()
        except GLib.Error:
            continue
        if role == Atspi.Role.HEADING:
            seen["headings"].append(name)
        if role == Atspi.Role.MENU:
            seen["menus"].append(name)
        if seen["view"] is None and role == Atspi.Role.FILLER and node.get_name() == OVERLAY:
            seen["view"] = {"name": name, "description": child.get_description()}
        walk(child, seen, depth + 1)


def main(argv):
    if len(argv) != 2 or not argv[1].isdigit():
        print("usage: a11y_page.py PID", file=sys.stderr)
        return 2
    pid = int(argv[1])
    desktop = Atspi.get_desktop(0)
    for application in children(desktop):
        try:
            if application.get_process_id() != pid:
                continue
        except GLib.Error:
            continue
        seen = {"view": None, "headings": [], "menus": []}
        walk(application, seen)
        print(json.dumps(seen, ensure_ascii=False))
        return 0
    print("null")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
