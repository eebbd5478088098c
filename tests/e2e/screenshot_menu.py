#!/usr/bin/env python3
"""Takes a picture of the program's window with the View submenu open.

  screenshot_menu.py --bin BUILD/velvinor --out OUT.png [--root FOLDER]

Starts what the end-to-end tests start (Xvfb, openbox, a private session
bus, the fixture server serving FOLDER, by default the demo web app), opens
the menu with F10 and the View submenu with the arrow keys, checks through
the accessibility tree that the submenu is open, and writes the window's
part of the screen to OUT.png. Everything it started is stopped again.

The program must be built for the fixture server: VELVINOR_E2E_CERT names
the certificate it pins and VELVINOR_E2E_HTTPS_PORT the port of its base
address (scripts/screenshot-menu.sh reads both from the build).
"""

import argparse
import os
import signal
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from desktop_session import (REPO, Desktop, HarnessError, SessionBus, need_tools, run,  # noqa: E402
                             wait_until)
from program import START_TIMEOUT, WINDOW_NAME, Program  # noqa: E402
import menu_navigation  # noqa: E402

VIEW_TITLE = "Вид"


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--bin", required=True, help="the program")
    p.add_argument("--out", required=True, help="the PNG to write")
    p.add_argument("--root", default=os.path.join(REPO, "demo"),
                   help="folder the fixture server serves (default: the demo web app)")
    return p.parse_args(argv)


def window_geometry(wid, env):
    """x, y, width and height of the window on the screen."""
    found = {}
    keys = {"Absolute upper-left X:": "x", "Absolute upper-left Y:": "y", "Width:": "width",
            "Height:": "height"}
    for line in run(["xwininfo", "-id", str(wid)], env=env).splitlines():
        line = line.strip()
        for key, name in keys.items():
            if line.startswith(key):
                found[name] = int(line[len(key):])
    if len(found) != len(keys):
        raise HarnessError("xwininfo did not tell where window %d is" % wid)
    return found


def window_id(env):
    out = run(["xdotool", "search", "--onlyvisible", "--name",
               "^%s$" % WINDOW_NAME], env=env, check=False)
    ids = out.split()
    return int(ids[0]) if ids else None


def take(args):
    menu_navigation.check_atspi_python()
    need_tools("import", "convert")
    desktop = Desktop(root=os.path.abspath(args.root))
    bus = program = None
    try:
        desktop.start()
        workdir = tempfile.mkdtemp(prefix="screenshot-", dir=desktop.tmp)
        bus = SessionBus(workdir).start()
        program = Program(os.path.abspath(args.bin), workdir, display=desktop.display,
                          bus_address=bus.address).start()

        def loaded():
            if not program.running():
                raise HarnessError("the program exited (%s): %s"
                                   % (program.proc.returncode, program.stderr().strip()))
            return any(e["kind"] == "load" for e in desktop.server.events())
        wait_until(loaded, START_TIMEOUT, "the page to load")
        env = desktop.tool_env()
        wid = wait_until(lambda: window_id(env), 20, "the window")
        # The page fades its splash out after the load.
        time.sleep(1.0)

        menu = menu_navigation.MenuKeys(program.pid, bus.address, env)
        entries = menu.open_submenu(wid, VIEW_TITLE)
        view = menu_navigation.entry_named(entries, VIEW_TITLE)["items"]
        print("%s: %s" % (VIEW_TITLE, ", ".join(e["name"] for e in view)))
        # Let the submenu finish drawing before the picture.
        time.sleep(0.5)

        geo = window_geometry(wid, env)
        screen = os.path.join(workdir, "screen.png")
        run(["import", "-window", "root", screen], env=env, timeout=30)
        out = os.path.abspath(args.out)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        run(["convert", screen, "-crop", "%dx%d+%d+%d" % (geo["width"], geo["height"],
                                                          geo["x"], geo["y"]),
             "+repage", out], timeout=30)
        print("wrote %s (%dx%d)" % (out, geo["width"], geo["height"]))
    finally:
        if program is not None:
            program.stop()
        if bus is not None:
            bus.stop()
        desktop.stop()


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)

    def stop(signum, frame):
        raise KeyboardInterrupt("signal %d" % signum)
    signal.signal(signal.SIGTERM, stop)
    try:
        take(args)
    except HarnessError as exc:
        print("screenshot_menu.py: %s" % exc, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
