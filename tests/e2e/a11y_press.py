#!/usr/bin/env python3
"""Presses a button of a running program through its accessibility tree.

  a11y_press.py PID NAME     presses the button named NAME; prints the texts
                             of the window that holds it as a JSON array
  a11y_press.py PID          prints the names of the program's windows and,
                             for each, the texts of its labels and buttons

Prints null when the application or the button is not (yet) in the tree.
Runs under a Python that has PyGObject and the Atspi typelib (Debian:
python3-gi gir1.2-atspi-2.0).
"""

import sys

import atspi_tree
from atspi_tree import Atspi


def texts(node):
    found = []

    def visit(parent, child):
        if child.get_role() in (Atspi.Role.LABEL, Atspi.Role.PUSH_BUTTON):
            found.append(child.get_name())
        return True
    atspi_tree.walk(node, visit)
    return found


def button(node, name):
    return atspi_tree.first(node, lambda child: child.get_role() == Atspi.Role.PUSH_BUTTON
                            and child.get_name() == name)


def answer(application, name):
    windows = [w for w in atspi_tree.children(application)
               if w.get_state_set().contains(Atspi.StateType.VISIBLE)
               or w.get_state_set().contains(Atspi.StateType.SHOWING)]
    if name is None:
        return [{"name": w.get_name(), "texts": texts(w)} for w in windows]
    for window in windows:
        found = button(window, name)
        if found is not None:
            shown = texts(window)
            found.get_action_iface().do_action(0)
            return shown
    return None


def main(argv):
    if len(argv) not in (2, 3) or not argv[1].isdigit():
        print("usage: a11y_press.py PID [NAME]", file=sys.stderr)
        return 2
    return atspi_tree.print_answer(int(argv[1]), lambda app: answer(app, argv[2] if len(argv) == 3 else None))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
