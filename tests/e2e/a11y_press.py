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


def texts(node):
    found = []
    for child in children(node):
        role = child.get_role()
        if role in (Atspi.Role.LABEL, Atspi.Role.PUSH_BUTTON):
            found.append(child.get_name())
        found.extend(texts(child))
    return found


def button(node, name):
    for child in children(node):
        if child.get_role() == Atspi.Role.PUSH_BUTTON and child.get_name() == name:
            return child
        inner = button(child, name)
        if inner is not None:
            return inner
    return None


def application(pid):
    for app in children(Atspi.get_desktop(0)):
        try:
            if app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def main(argv):
    if len(argv) not in (2, 3) or not argv[1].isdigit():
        print("usage: a11y_press.py PID [NAME]", file=sys.stderr)
        return 2
    app = application(int(argv[1]))
    if app is None:
        print("null")
        return 0
    windows = [w for w in children(app) if w.get_state_set().contains(Atspi.StateType.VISIBLE)
               or w.get_state_set().contains(Atspi.StateType.SHOWING)]
    if len(argv) == 2:
        print(json.dumps([{"name": w.get_name(), "texts": texts(w)} for w in windows], ensure_ascii=False))
        return 0
    for window in windows:
        found = button(window, argv[2])
        if found is not None:
            shown = texts(window)
            found.get_action_iface().do_action(0)
            print(json.dumps(shown, ensure_ascii=False))
            return 0
    print("null")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
