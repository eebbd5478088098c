"""The end-to-end harness under one name, for test files and scripts that
import harness: the names of desktop_session (the display, window manager,
session bus, network, fixture server and process helpers), program (the
program under test) and case (AppTestCase and main). New code imports those
modules directly.

`harness.py --network-check` is `desktop_session.py --network-check`.
"""

import sys
import urllib.parse

from case import EVENT_TIMEOUT, STAY_GRACE, AppTestCase, main
from desktop_session import (APP_BASE, APP_ORIGIN, APP_PORT, CONTROL, HERE, HTTP_ORIGIN,
                             HTTP_PORT, OTHER_HOST_ORIGIN, OTHER_ORIGIN, OTHER_PORT, PAGES,
                             REPO, TIME_SCALE, X11_SOCKETS, Desktop, FixtureServer,
                             HarnessError, Openbox, SessionBus, Xvfb, XvfbExited, alive,
                             argv0, children_of, cmdline, dev_certificate,
                             enter_private_network, isolate_network, lock_shared_ports,
                             nav_page, need_tools, network_check, page, processes_on_bus,
                             redirect, reporting_data_url, run, scaled, spawn, stop_process,
                             user_dirs, wait_until)
from program import ENGINE_NOISE, OPENER_RECORDER, START_TIMEOUT, WINDOW_NAME, Program, program_path

__all__ = [
    # case
    "EVENT_TIMEOUT", "STAY_GRACE", "AppTestCase", "main",
    # desktop_session
    "APP_BASE", "APP_ORIGIN", "APP_PORT", "CONTROL", "HERE", "HTTP_ORIGIN", "HTTP_PORT",
    "OTHER_HOST_ORIGIN", "OTHER_ORIGIN", "OTHER_PORT", "PAGES", "REPO", "TIME_SCALE",
    "X11_SOCKETS", "Desktop", "FixtureServer", "HarnessError", "Openbox", "SessionBus", "Xvfb",
    "XvfbExited", "alive", "argv0", "children_of", "cmdline", "dev_certificate",
    "enter_private_network", "isolate_network", "lock_shared_ports", "nav_page", "need_tools",
    "network_check", "page", "processes_on_bus", "redirect", "reporting_data_url", "run",
    "scaled", "spawn", "stop_process", "user_dirs", "wait_until",
    # program
    "ENGINE_NOISE", "OPENER_RECORDER", "START_TIMEOUT", "WINDOW_NAME", "Program", "program_path",
    # test files reach urllib.parse through this module
    "urllib",
]

# What test files call the process helpers by.
_alive, _argv0, _cmdline = alive, argv0, cmdline

if __name__ == "__main__":
    if sys.argv[1:] == ["--network-check"]:
        sys.exit(network_check())
    print("usage: harness.py --network-check (the tests import this module)", file=sys.stderr)
    sys.exit(2)
