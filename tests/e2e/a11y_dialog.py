#!/usr/bin/env python3
"""Prints the dialogs the program shows, as the accessibility tree tells
them; can press a dialog's button.

  a11y_dialog.py PID [--press NAME]

Prints one JSON array with one object per dialog of the application whose
process is PID: {"title", "labels": [texts], "buttons": [names],
"entries": [{"text", "focused"}]}. With --press NAME it activates the button
NAME of the (first) dialog that has one, and prints {"pressed": true} or
{"pressed": false}. Prints null when the application is not (yet) in the
tree.

Runs under a Python that has PyGObject and the Atspi typelib, like
a11y_menu.py.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def role_of(node):
    try:
        return node.get_role()
    except GLib.Error:
        return None


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def read_dialog(dialog):
    found = {"title": dialog.get_name(), "labels": [], "buttons": [], "entries": [], "_buttons": {}}

    def walk(node, depth=0):
        if depth > 20:
            return
        for child in children(node):
            role = role_of(child)
            if role == Atspi.Role.LABEL:
                found["labels"].append(child.get_name())
            elif role == Atspi.Role.PUSH_BUTTON:
                found["buttons"].append(child.get_name())
                found["_buttons"][child.get_name()] = child
            elif role in (Atspi.Role.TEXT, Atspi.Role.ENTRY):
                text = child.get_text_iface()
                value = text.get_text(0, text.get_character_count()) if text is not None else None
                focused = child.get_state_set().contains(Atspi.StateType.FOCUSED)
                found["entries"].append({"text": value, "focused": focused})
            walk(child, depth + 1)
    walk(dialog)
    return found


def main(argv):
    press = None
    if len(argv) == 4 and argv[2] == "--press":
        press = argv[3]
    elif len(argv) != 2 or not argv[1].isdigit():
        print("usage: a11y_dialog.py PID [--press NAME]", file=sys.stderr)
        return 2
    pid = int(argv[1])
    desktop = Atspi.get_desktop(0)
    for application in children(desktop):
        try:
            if application.get_process_id() != pid:
                continue
        except GLib.Error:
            continue
        dialogs = [read_dialog(node) for node in children(application)
                   if role_of(node) in (Atspi.Role.DIALOG, Atspi.Role.ALERT)]
        if press is None:
            for dialog in dialogs:
                del dialog["_buttons"]
            print(json.dumps(dialogs, ensure_ascii=False))
            return 0
        for dialog in dialogs:
            button = dialog["_buttons"].get(press)
            if button is not None:
                action = button.get_action_iface()
                pressed = action is not None and action.do_action(0)
                print(json.dumps({"pressed": bool(pressed)}))
                return 0
        print(json.dumps({"pressed": False}))
        return 0
    print("null")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
