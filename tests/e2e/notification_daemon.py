#!/usr/bin/env python3
"""A desktop notification service of the test, on the test's session bus.

  notification_daemon.py LOG

Owns org.freedesktop.Notifications and appends one JSON line to LOG for
each Notify and CloseNotification call it gets ({"call", "id", "app_name",
"replaces_id", "app_icon", "summary", "body", "actions", "hints"}), and for
each launcher entry signal (com.canonical.Unity.LauncherEntry.Update:
{"call": "launcher", "app_uri", "properties"}) anyone sends on the bus. The
test plays the desktop's side through its interface org.velvinor.TestDaemon:
Invoke(u id, s action) sends ActivationToken and ActionInvoked, as a click
does; Close(u id) sends NotificationClosed (reason 2, dismissed by the user).
Writes "ready" as the first line once it owns the name.

Runs under a Python that has PyGObject (Debian: python3-gi).
"""

import json
import sys

from gi.repository import Gio, GLib

XML = """<node>
<interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
</interface>
<interface name="org.velvinor.TestDaemon">
  <method name="Invoke"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  <method name="Close"><arg type="u" direction="in"/></method>
</interface>
</node>"""

PATH = "/org/freedesktop/Notifications"
SERVICE = "org.freedesktop.Notifications"


def main(argv):
    log = open(argv[1], "a", buffering=1, encoding="utf-8")
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    state = {"next": 0, "shown": set()}

    def write(entry):
        log.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def emit(conn, name, value):
        conn.emit_signal(None, PATH, SERVICE, name, value)

    def call(conn, sender, path, interface, method, params, invocation):
        args = params.unpack()
        if method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, _ = args
            if replaces and replaces in state["shown"]:
                nid = replaces
            else:
                state["next"] += 1
                nid = state["next"]
            state["shown"].add(nid)
            write({"call": "Notify", "id": nid, "app_name": app_name, "replaces_id": replaces,
                   "app_icon": icon, "summary": summary, "body": body, "actions": list(actions),
                   "hints": {k: str(v) for k, v in hints.items()}})
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "CloseNotification":
            write({"call": "CloseNotification", "id": args[0]})
            if args[0] in state["shown"]:
                state["shown"].discard(args[0])
                emit(conn, "NotificationClosed", GLib.Variant("(uu)", (args[0], 3)))
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("test", "velvinor", "1", "1.2")))
        elif method == "Invoke":
            emit(conn, "ActivationToken", GLib.Variant("(us)", (args[0], "")))
            emit(conn, "ActionInvoked", GLib.Variant("(us)", (args[0], args[1])))
            invocation.return_value(None)
        elif method == "Close":
            state["shown"].discard(args[0])
            emit(conn, "NotificationClosed", GLib.Variant("(uu)", (args[0], 2)))
            invocation.return_value(None)

    def launcher(conn, sender, path, interface, signal, params):
        app_uri, properties = params.unpack()
        write({"call": "launcher", "path": path, "app_uri": app_uri, "properties": properties})

    def acquired(conn, name):
        for interface in node.interfaces:
            conn.register_object(PATH, interface, call, None, None)
        conn.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                              Gio.DBusSignalFlags.NONE, launcher)
        write("ready")

    def lost(conn, name):
        sys.exit("could not own " + SERVICE)

    Gio.bus_own_name(Gio.BusType.SESSION, SERVICE, Gio.BusNameOwnerFlags.NONE, None, acquired, lost)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main(sys.argv)
