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

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def children(node):
    found = []
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            found.append(child)
    return found


# GTK 4 marks its widgets visible but not showing, and leaves hidden ones
# out of the tree.
def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.VISIBLE)
    except GLib.Error:
        return False


def showing_items(node, found, depth=0):
    if depth > 40:
        return
    for child in children(node):
        try:
            role = child.get_role()
        except GLib.Error:
            continue
        # The menu bar's popover lives under its button.
        if role == Atspi.Role.TOGGLE_BUTTON or role == Atspi.Role.PUSH_BUTTON:
            continue
        if role == Atspi.Role.MENU_ITEM and showing(child):
            found.append(child)
            continue
        showing_items(child, found, depth + 1)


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
    pid = int(argv[1])
    desktop = Atspi.get_desktop(0)
    for application in children(desktop):
        try:
            if application.get_process_id() != pid:
                continue
        except GLib.Error:
            continue
        found = []
        showing_items(application, found)
        if choose is None:
            print(json.dumps([item.get_name() for item in found], ensure_ascii=False))
            return 0
        for item in found:
            if item.get_name() == choose:
                action = item.get_action_iface()
                print(json.dumps({"chosen": bool(action and action.do_action(0))}))
                return 0
        print(json.dumps({"chosen": False}))
        return 0
    print("null")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
