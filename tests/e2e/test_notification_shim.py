#!/usr/bin/env python3
"""The macOS backend's notification shim (src/host/web_notification_shim.js)
in the Linux engine, against a stand-in of its native side on the same
message path (notification_shim_host.py): the standard interface the page
sees, the messages the native side gets, and the events the page hears and
their order.

Run through CTest (label e2e), or:

  python3 tests/e2e/test_notification_shim.py
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import AppTestCase, main  # noqa: E402
from desktop_session import HERE, PAGES, REPO, run  # noqa: E402
from menu_navigation import ATSPI_PYTHON  # noqa: E402

SHIM = os.path.join(REPO, "src", "host", "web_notification_shim.js")
HOST = os.path.join(HERE, "notification_shim_host.py")


class NotificationShimTest(AppTestCase):

    def play(self):
        env = dict(self.desktop.tool_env())
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        env["XDG_RUNTIME_DIR"] = self.workdir
        out = run([ATSPI_PYTHON, HOST, SHIM, os.path.join(PAGES, "notify-shim.html")], env=env, timeout=60)
        played = json.loads(out.strip().splitlines()[-1])
        self.assertTrue(played["done"], "the page did not finish: %s" % played)
        return played["messages"], {r["kind"]: r for r in played["page"]}

    def test_the_page_sees_the_standard_interface_and_the_native_side_its_messages(self):
        messages, page = self.play()
        before = page["before"]["seen"]
        self.assertEqual(before, {"notification": "function", "permission": "default", "badge": "function",
                                  "clear": "function", "globals": []})
        self.assertEqual(page["permission"], {"kind": "permission", "callback": "granted",
                                              "promise": "granted", "now": "granted"})
        self.assertEqual(page["attributes"]["tag"], "task-42")
        self.assertEqual(page["attributes"]["body"], "Задача №42")

        heard = page["heard"]["heard"]
        by = lambda name: [h.split(":", 1)[1] for h in heard if h.startswith(name + ":")]  # noqa: E731
        self.assertEqual(by("early"), ["error:listener", "error:handler"])
        # show, then the click, then the close; the click after the close
        # is never heard.
        self.assertEqual(by("clicked"), ["show:listener", "show:handler", "click:listener", "click:handler",
                                         "close:listener", "close:handler"])
        self.assertEqual(by("closed"), ["show:listener", "show:handler", "close:listener", "close:handler"])
        self.assertEqual(by("refused"), ["error:listener", "error:handler"])
        self.assertTrue(page["heard"]["inherits"])
        self.assertEqual(page["heard"]["badges"], ["set", "set", "TypeError", "TypeError", "TypeError", "set"])

        kinds = [m["type"] for m in messages]
        self.assertEqual(kinds[:3], ["permission", "request", "request"])
        shows = [m for m in messages if m["type"] == "show"]
        self.assertEqual([(m["title"], m["tag"]) for m in shows],
                         [("clicked", "task-42"), ("closed", ""), ("refused", "")])
        self.assertEqual(shows[0]["body"], "Задача №42")
        closed_id = shows[1]["id"]
        self.assertEqual([m for m in messages if m["type"] == "close"], [{"type": "close", "id": closed_id}])
        self.assertEqual([m["value"] for m in messages if m["type"] == "badge"], ["3", "2", "flag", "0"])


if __name__ == "__main__":
    main()
