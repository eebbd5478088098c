#!/usr/bin/env python3
"""Stands in for a running copy that stops part-way through a second start's
questions: it owns the application's name on the session bus and answers
some of the questions a second start asks, then none.

  silent_copy.py APP_ID MODE

MODE says what it still answers before it falls silent for good:
  busy     the Busy property of org.gtk.Application, nothing else
  actions  Busy and org.gtk.Actions.DescribeAll (an empty set), but no
           org.gtk.Application call (CommandLine, Activate, Open)
  late     as actions, and CommandLine too, with status 0, two seconds
           after it was asked (a copy that is slow, not silent)

Prints "ready" once it owns the name, and every question it was asked as
"asked METHOD" (unanswered ones too), one a line, flushed; runs until killed.
Uses the session bus in DBUS_SESSION_BUS_ADDRESS. Runs under a Python that
has PyGObject (Debian: python3-gi).
"""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACES = """
<node>
  <interface name="org.gtk.Application">
    <method name="Activate"><arg type="a{sv}" direction="in"/></method>
    <method name="Open">
      <arg type="as" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    </method>
    <method name="CommandLine">
      <arg type="o" direction="in"/><arg type="aay" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="i" direction="out"/>
    </method>
    <property name="Busy" type="b" access="read"/>
  </interface>
  <interface name="org.gtk.Actions">
    <method name="DescribeAll"><arg type="a{s(bgav)}" direction="out"/></method>
  </interface>
</node>
"""


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("busy", "actions", "late"):
        print("usage: silent_copy.py APP_ID busy|actions|late", file=sys.stderr)
        return 2
    app_id, mode = sys.argv[1], sys.argv[2]
    path = "/" + app_id.replace(".", "/").replace("-", "_")
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
    # Questions left unanswered are held, so that no error reply goes out
    # when the invocation would otherwise be dropped.
    held = []

    def say(line):
        print(line, flush=True)

    def method_call(_connection, _sender, _path, interface, method, _parameters, invocation):
        say("asked " + method)
        if interface == "org.gtk.Actions" and method == "DescribeAll" and mode != "busy":
            invocation.return_value(GLib.Variant("(a{s(bgav)})", ({},)))
        elif method == "CommandLine" and mode == "late":
            def answer():
                invocation.return_value(GLib.Variant("(i)", (0,)))
                say("answered CommandLine")
                return GLib.SOURCE_REMOVE
            GLib.timeout_add(2000, answer)
        else:
            held.append(invocation)

    def get_property(_connection, _sender, _path, _interface, name):
        say("asked Get " + name)
        return GLib.Variant("b", False)

    for interface in info.interfaces:
        bus.register_object(path, interface, method_call, get_property, None)
    owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", (app_id, 4)),  # DO_NOT_QUEUE
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    if owned.unpack()[0] != 1:  # PRIMARY_OWNER
        print("the name %s is taken" % app_id, file=sys.stderr)
        return 1
    say("ready")
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
