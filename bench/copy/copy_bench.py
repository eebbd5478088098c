#!/usr/bin/env python3
"""What the page waits for a copy of the largest table the command takes.

Usage:
  VELVINOR_BIN=BUILD/velvinor VELVINOR_E2E_CERT=BUILD/dev-cert/dev-cert.pem \\
      python3 bench/copy/copy_bench.py [--calls 10] [--rounds 1]

The program must be a build for the end-to-end fixtures (see
tests/e2e/CMakeLists.txt: base address https://127.0.0.1:18443/, the dev
certificate pinned); the ports follow the same VELVINOR_E2E_* variables.

Under Xvfb with openbox and a private session bus, the program is started on
the table copy fixture (tests/e2e/pages/copy.html), which calls
copy_telegram_table through the web app's own helper, the documented page
protocol. Each round starts the program afresh; the page builds the 500 x 20
table of 2,000,000 bytes once, then makes the document's first call and
--calls more, each timed on its own from the page's side, from velvinorInvoke
to the settled promise. The clipboard's text is read back with xclip at the
end of each round, so that the figures are of copies that happened.

Prints every call, the first calls, and the median, min and max of the later
calls.
This is a measurement, not a test: it asserts nothing about speed and exits 0
unless a run cannot be made (a call that fails, or a clipboard without the
table).
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from bench_support import harness, program_and_certificate, run_on_desktop  # noqa: E402
from test_copy_table import LARGEST, plain_text_of, table_of  # noqa: E402


class Bench:
    def __init__(self, desktop, binary):
        self.desktop = desktop
        self.server = desktop.server
        self.binary = binary
        self.workdir = tempfile.mkdtemp(prefix="bench-", dir=desktop.tmp)
        self.bus = None
        self.program = None
        self.steps = 0

    def wait_for(self, predicate, timeout, what):
        deadline = time.monotonic() + harness.scaled(timeout)
        while True:
            for event in self.server.events():
                if predicate(event):
                    return event
            if not self.program.running():
                raise harness.HarnessError("the program exited with %s while waiting for %s: %s"
                                           % (self.program.proc.returncode, what,
                                              self.program.stderr().strip()))
            if time.monotonic() > deadline:
                raise harness.HarnessError("timed out waiting for %s" % what)
            time.sleep(0.02)

    def start(self):
        self.server.reset()
        self.server.plan(harness.page("/copy.html"))
        self.bus = harness.SessionBus(self.workdir).start()
        self.program = harness.Program(self.binary, self.workdir, display=self.desktop.display,
                                       bus_address=self.bus.address).start()
        self.wait_for(lambda e: e["kind"] == "copy-ready" and e["role"] == "top",
                      harness.START_TIMEOUT, "copy.html")

    def stop(self):
        if self.program is not None:
            self.program.stop()
        if self.bus is not None:
            self.bus.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def timed_calls(self, calls):
        """The page's figures for one first call and `calls` more (copy.js,
        action "time")."""
        self.steps += 1
        step = {"kind": "do", "role": "top", "step": self.steps, "action": "time",
                "table": LARGEST, "count": calls}
        request = urllib.request.Request(self.server.control + "/__report",
                                         data=json.dumps(step).encode("utf-8"), method="POST",
                                         headers={"Content-Type": "text/plain;charset=UTF-8"})
        with urllib.request.urlopen(request, timeout=harness.scaled(5)) as answer:
            answer.read()
        done = self.wait_for(lambda e: e["kind"] == "done" and e["step"] == self.steps,
                             60 + 10 * calls, "the page's %d calls" % (calls + 1))
        failed = [c for c in done["calls"] if not c["ok"]]
        if failed:
            raise harness.HarnessError("calls failed: %s" % failed[0].get("error"))
        return [c["ms"] for c in done["calls"]]

    def check_clipboard(self):
        rows, _ = table_of(LARGEST)
        done = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t",
                               "text/plain;charset=utf-8"], env=self.desktop.tool_env(),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=harness.scaled(20))
        if done.returncode != 0 or done.stdout != plain_text_of(rows).encode("utf-8"):
            raise harness.HarnessError("the clipboard does not hold the table's text")


def main(argv=None):
    p = argparse.ArgumentParser(description="Page-side time of copying the largest table.")
    p.add_argument("--calls", type=int, default=10,
                   help="calls after the first in each round (10)")
    p.add_argument("--rounds", type=int, default=1,
                   help="rounds, each with a fresh start of the program (1)")
    p.add_argument("--bin", help="the program (default: VELVINOR_BIN)")
    args = p.parse_args(argv)
    if args.calls < 1 or args.rounds < 1:
        p.error("--calls and --rounds must be at least 1")
    binary, _ = program_and_certificate(p, args, tools=("xclip",))

    # A network of its own, as for the tests: no other run's server on the
    # ports, and none of this run's load on another's.
    harness.isolate_network()
    return run_on_desktop("copy_bench", lambda desktop, on_exit: measure(desktop, on_exit, binary, args))


def measure(desktop, on_exit, binary, args):
    firsts, warm = [], []
    for round_number in range(1, args.rounds + 1):
        bench = Bench(desktop, binary)
        on_exit(bench.stop)
        bench.start()
        times = bench.timed_calls(args.calls)
        bench.check_clipboard()
        bench.stop()
        print("round %d: %s ms" % (round_number, ", ".join("%.1f" % t for t in times)), file=sys.stderr)
        firsts.append(times[0])
        warm.extend(times[1:])
    print()
    print("copy_telegram_table, %d x %d cells, %d bytes, velvinorInvoke to the settled "
          "promise, ms" % (LARGEST["rows"], LARGEST["cols"], LARGEST["bytes"]))
    print("  first call of the document  %s" % ", ".join("%.1f" % t for t in firsts))
    print("  later calls (%d)  median %.1f  min %.1f  max %.1f"
          % (len(warm), statistics.median(warm), min(warm), max(warm)))


if __name__ == "__main__":
    sys.exit(main())
