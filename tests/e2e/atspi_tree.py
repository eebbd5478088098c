"""What the a11y_*.py scripts share to read a running program's AT-SPI tree:
finding the program's application on the accessibility bus, going through a
node's children and the nodes under it, and printing the result.

The tree is read through the accessibility bus of the session bus in
DBUS_SESSION_BUS_ADDRESS. Runs under a Python that has PyGObject and the
Atspi typelib (Debian: python3-gi gir1.2-atspi-2.0), which need not be the
one running the tests; the scripts import it from beside them.
"""

import json

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The page's own tree, which can be large and is the page's business, and the
# menus, which the scripts that read them reach on their own.
PAGE_AND_MENUS = {Atspi.Role.DOCUMENT_WEB, Atspi.Role.DOCUMENT_FRAME, Atspi.Role.MENU_BAR, Atspi.Role.MENU}


def children(node, missing_ok=False):
    """The children of node as they are now, in order. With missing_ok a node
    whose children cannot be counted (it has left the tree) has none."""
    try:
        count = node.get_child_count()
    except GLib.Error:
        if not missing_ok:
            raise
        return []
    found = []
    for i in range(count):
        child = node.get_child_at_index(i)
        if child is not None:
            found.append(child)
    return found


def role_of(node):
    """The node's role, or None when it cannot be read."""
    try:
        return node.get_role()
    except GLib.Error:
        return None


def application(pid):
    """The first application on the desktop whose process is pid, or None."""
    for app in children(Atspi.get_desktop(0)):
        try:
            if app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def walk(node, visit, max_depth=None, missing_ok=False):
    """Calls visit(parent, child) for every node under node, each before the
    nodes under it, and goes under child only when visit returns true. The
    children of nodes more than max_depth levels below node are not read."""
    def under(parent, depth):
        if max_depth is not None and depth > max_depth:
            return
        for child in children(parent, missing_ok):
            if visit(parent, child):
                under(child, depth + 1)
    under(node, 0)


def first(node, match):
    """The first node under node, each before the nodes under it, for which
    match is true, or None."""
    for child in children(node):
        if match(child):
            return child
        inner = first(child, match)
        if inner is not None:
            return inner
    return None


def window_widgets(application, roles, read):
    """read(node, role) of every node under the application's windows whose
    role is one of roles, in tree order, leaving out the page and the menus."""
    found = []

    def visit(parent, child):
        role = role_of(child)
        if role is None or role in PAGE_AND_MENUS:
            return False
        if role in roles:
            found.append(read(child, role))
        return True
    walk(application, visit, 40)
    return found


def activate(node):
    """Runs the node's first accessible action; whether it ran."""
    action = node.get_action_iface()
    return bool(action is not None and action.do_action(0))


def print_json(value):
    print(json.dumps(value, ensure_ascii=False))


def print_answer(pid, answer):
    """Prints answer(application) for the application whose process is pid,
    or null when it is not (yet) in the tree; returns the exit status."""
    app = application(pid)
    print_json(None if app is None else answer(app))
    return 0
