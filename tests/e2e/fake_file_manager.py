#!/usr/bin/env python3
"""Stands in for the desktop's file manager on a test's session bus.

  fake_file_manager.py LOG

Owns org.freedesktop.FileManager1 on the bus in DBUS_SESSION_BUS_ADDRESS
and answers ShowItems, ShowFolders and ShowItemProperties, appending one
JSON line {"method", "uris", "startup_id"} per call to LOG. Prints "ready"
once the name is owned, and runs until it is ended.

Runs under a Python that has PyGObject (Debian: python3-gi), like
a11y_menu.py.
"""

import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""


def main(argv):
    if len(argv) != 2:
        print("usage: fake_file_manager.py LOG", file=sys.stderr)
        return 2
    log = argv[1]
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]

    def called(connection, sender, path, interface, method, parameters, invocation):
        uris, startup_id = parameters.unpack()
        with open(log, "a", encoding="utf-8") as f:
            f.write(json.dumps({"method": method, "uris": uris, "startup_id": startup_id}) + "\n")
        invocation.return_value(None)

    def acquired(connection, name):
        print("ready", flush=True)

    def bus_acquired(connection, name):
        connection.register_object("/org/freedesktop/FileManager1", info, called, None, None)

    def lost(connection, name):
        print("could not own %s" % name, file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                     bus_acquired, acquired, lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
