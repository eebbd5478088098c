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

import sys

import atspi_tree
from atspi_tree import Atspi

WANTED = {
    Atspi.Role.PUSH_BUTTON: "button",
    Atspi.Role.TOGGLE_BUTTON: "toggle",
}


def read(node, role):
    states = node.get_state_set()
    box = node.get_extents(Atspi.CoordType.WINDOW)
    return {
        "role": WANTED[role],
        "name": node.get_name(),
        "visible": states.contains(Atspi.StateType.VISIBLE),
        "x": box.x, "y": box.y, "width": box.width, "height": box.height,
    }


def main(argv):
    if len(argv) != 2 or not argv[1].isdigit():
        print("usage: a11y_chrome.py PID", file=sys.stderr)
        return 2
    return atspi_tree.print_answer(int(argv[1]), lambda app: atspi_tree.window_widgets(app, WANTED, read))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
