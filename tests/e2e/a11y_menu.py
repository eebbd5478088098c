#!/usr/bin/env python3
"""Prints the menu of a running program as its accessibility tree shows it.

  a11y_menu.py PID

Reads the AT-SPI tree of the application whose process is PID (through the
accessibility bus of the session bus in DBUS_SESSION_BUS_ADDRESS) and prints
one JSON array: the entries of the first menu found under its windows, each
{"name", "checked", "focused", "items"}, where "items" are the entries of the
entry's own submenu. A submenu shows up in the tree only once the toolkit
has built it, which is when the menu was first opened. Prints null when the
application or its menu is not (yet) in the tree.

Runs under a Python that has PyGObject and the Atspi typelib (Debian:
python3-gi gir1.2-atspi-2.0), which need not be the one running the tests.
"""

import sys

import atspi_tree
from atspi_tree import Atspi


def entries_under(node):
    found = []
    for child in atspi_tree.children(node):
        if child.get_role() == Atspi.Role.MENU_ITEM:
            states = child.get_state_set()
            found.append({
                "name": child.get_name(),
                "checked": states.contains(Atspi.StateType.CHECKED),
                "focused": states.contains(Atspi.StateType.FOCUSED),
                "items": entries_under(child),
            })
        else:
            found.extend(entries_under(child))
    return found


def read_menu(application):
    menu = atspi_tree.first(application, lambda node: node.get_role() == Atspi.Role.MENU)
    return None if menu is None else entries_under(menu)


def main(argv):
    if len(argv) != 2 or not argv[1].isdigit():
        print("usage: a11y_menu.py PID", file=sys.stderr)
        return 2
    return atspi_tree.print_answer(int(argv[1]), read_menu)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
