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

import sys

import atspi_tree
from atspi_tree import Atspi

WANTED = {
    Atspi.Role.LABEL: "label",
    Atspi.Role.PUSH_BUTTON: "button",
    Atspi.Role.PROGRESS_BAR: "progress",
}


def read(node, role):
    states = node.get_state_set()
    return node, {
        "role": WANTED[role],
        "name": node.get_name(),
        "visible": states.contains(Atspi.StateType.VISIBLE),
    }


def answer(application, press):
    found = atspi_tree.window_widgets(application, WANTED, read)
    if press is None:
        return [entry for _, entry in found]
    for node, entry in found:
        if entry["role"] == "button" and entry["name"] == press and entry["visible"]:
            return {"pressed": atspi_tree.activate(node)}
    return {"pressed": False}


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
    return atspi_tree.print_answer(int(argv[1]), lambda app: answer(app, press))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
