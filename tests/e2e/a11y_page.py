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

import sys

import atspi_tree
from atspi_tree import Atspi, GLib

# The window's content: the web view is the overlay's first filler (GTK
# names a node without a name of its own after its class).
OVERLAY = "GtkOverlay"


def read_page(application):
    seen = {"view": None, "headings": [], "menus": []}

    def visit(parent, child):
        try:
            role = child.get_role()
            name = child.get_name()
        except GLib.Error:
            return False
        if role == Atspi.Role.HEADING:
            seen["headings"].append(name)
        if role == Atspi.Role.MENU:
            seen["menus"].append(name)
        if seen["view"] is None and role == Atspi.Role.FILLER and parent.get_name() == OVERLAY:
            seen["view"] = {"name": name, "description": child.get_description()}
        return True
    # Nodes go while the page changes; one that went is read as empty.
    atspi_tree.walk(application, visit, 60, missing_ok=True)
    return seen


def main(argv):
    if len(argv) != 2 or not argv[1].isdigit():
        print("usage: a11y_page.py PID", file=sys.stderr)
        return 2
    return atspi_tree.print_answer(int(argv[1]), read_page)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
