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

import sys

import atspi_tree
from atspi_tree import Atspi


def read_dialog(dialog):
    found = {"title": dialog.get_name(), "labels": [], "buttons": [], "entries": [], "_buttons": {}}

    def visit(parent, child):
        role = atspi_tree.role_of(child)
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
        return True
    atspi_tree.walk(dialog, visit, 20)
    return found


def answer(application, press):
    dialogs = [read_dialog(node) for node in atspi_tree.children(application)
               if atspi_tree.role_of(node) in (Atspi.Role.DIALOG, Atspi.Role.ALERT)]
    if press is None:
        for dialog in dialogs:
            del dialog["_buttons"]
        return dialogs
    for dialog in dialogs:
        button = dialog["_buttons"].get(press)
        if button is not None:
            return {"pressed": atspi_tree.activate(button)}
    return {"pressed": False}


def main(argv):
    press = None
    if len(argv) == 4 and argv[2] == "--press":
        press = argv[3]
    elif len(argv) != 2 or not argv[1].isdigit():
        print("usage: a11y_dialog.py PID [--press NAME]", file=sys.stderr)
        return 2
    return atspi_tree.print_answer(int(argv[1]), lambda app: answer(app, press))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
