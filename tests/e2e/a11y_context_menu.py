#!/usr/bin/env python3
"""Prints the context menu a running program shows, as its accessibility
tree tells it; can choose one of its items.

  a11y_context_menu.py PID [--choose NAME]

Prints one JSON array of the names of the items of every menu under the
windows of the application whose process is PID that is on screen now,
in order, leaving out the menu bar's menu, which hangs under
the menu button. With --choose NAME it activates the showing item NAME
through its accessible action and prints {"chosen": true} or
{"chosen": false} instead. Prints null when the application is not (yet)
in the tree.

Runs under a Python that has PyGObject and the Atspi typelib, like
a11y_menu.py.
"""

import sys

import atspi_tree
from atspi_tree import Atspi, GLib


# GTK 4 marks its widgets visible but not showing, and leaves hidden ones
# out of the tree.
def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.VISIBLE)
    except GLib.Error:
        return False


def showing_items(application):
    found = []

    def visit(parent, child):
        role = atspi_tree.role_of(child)
        if role is None:
            return False
        # The menu bar's popover lives under its button.
        if role == Atspi.Role.TOGGLE_BUTTON or role == Atspi.Role.PUSH_BUTTON:
            return False
        if role == Atspi.Role.MENU_ITEM and showing(child):
            found.append(child)
            return False
        return True
    atspi_tree.walk(application, visit, 40)
    return found


def answer(application, choose):
    found = showing_items(application)
    if choose is None:
        return [item.get_name() for item in found]
    for item in found:
        if item.get_name() == choose:
            return {"chosen": atspi_tree.activate(item)}
    return {"chosen": False}


def main(argv):
    choose = None
    if len(argv) == 4 and argv[2] == "--choose":
        choose = argv[3]
    elif len(argv) != 2:
        print("usage: a11y_context_menu.py PID [--choose NAME]", file=sys.stderr)
        return 2
    if not argv[1].isdigit():
        print("usage: a11y_context_menu.py PID [--choose NAME]", file=sys.stderr)
        return 2
    return atspi_tree.print_answer(int(argv[1]), lambda app: answer(app, choose))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
