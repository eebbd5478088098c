#!/usr/bin/env python3
"""What the page waits for a copy of the largest table the command takes,
beside the floor under it.

Usage:
  VELVINOR_BIN=BUILD/velvinor VELVINOR_E2E_CERT=BUILD/dev-cert/dev-cert.pem \\
      python3 bench/copy/copy_bench.py [--calls 10] [--rounds 1] [--wait 0]
      [--pause 0] [--floor BUILD/bench/copy_floor] [--floor-warm none]

The program must be a build for the end-to-end fixtures (see
tests/e2e/CMakeLists.txt: base address https://127.0.0.1:18443/, the dev
certificate pinned); the ports follow the same VELVINOR_E2E_* variables.

Under Xvfb with openbox and a private session bus, the program is started on
the table copy fixture (tests/e2e/pages/copy.html), which calls
copy_telegram_table through the web app's own helper, the documented page
protocol. Each round starts the program afresh; the page builds the 500 x 20
table of 2,000,000 bytes once, then, --wait seconds after its load, makes
the document's first call and
--calls more, each timed on its own from the page's side, from velvinorInvoke
to the settled promise. The clipboard's text is read back with xclip at the
end of each round, so that the figures are of copies that happened. After
the timed calls the page makes --calls more, and the program's own process
(the UI process, not the web engine's) is weighed before and after them:
its RSS and its private dirty memory from /proc/PID/smaps_rollup, and the
growth per copy.

With --pause S, each round then makes two more calls, each S seconds after
the one before, timed the same way: a copy as a user makes one now and then,
with the program's memory given back in between and nothing of the calls
before it still in the caches, beside the calls made one after another.

The floor: before each round, the same table goes through copy_floor (built
beside the benchmarks, bench/copy/copy_floor.c), a bare web view whose page
times JSON.stringify of the same call and postMessage to a native handler
that answers null at once, on the same desktop. Without it (--floor given
as "none", or not built) the floor is left out. With --floor-warm other,
the floor's page first makes 20 calls of another table of the same size and
shape; with same, it stringifies its own call once without posting it;
both does both; then it waits 1.5 s before its timed calls: how much of a
first call's lead the engine keeps whatever is sent ahead of it.

Prints every call, the first calls, the median, min and max of the later
calls of each, the ratio of the two medians, and the UI process's memory.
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

from bench_support import program_and_certificate, run_on_desktop  # noqa: E402
from desktop_session import HarnessError, SessionBus, isolate_network, page, scaled  # noqa: E402
from program import START_TIMEOUT, Program  # noqa: E402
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
        deadline = time.monotonic() + scaled(timeout)
        while True:
            for event in self.server.events():
                if predicate(event):
                    return event
            if not self.program.running():
                raise HarnessError("the program exited with %s while waiting for %s: %s"
                                   % (self.program.proc.returncode, what,
                                      self.program.stderr().strip()))
            if time.monotonic() > deadline:
                raise HarnessError("timed out waiting for %s" % what)
            time.sleep(0.02)

    def start(self):
        self.server.reset()
        self.server.plan(page("/copy.html"))
        self.bus = SessionBus(self.workdir).start()
        self.program = Program(self.binary, self.workdir, display=self.desktop.display,
                               bus_address=self.bus.address).start()
        self.wait_for(lambda e: e["kind"] == "copy-ready" and e["role"] == "top",
                      START_TIMEOUT, "copy.html")

    def stop(self):
        if self.program is not None:
            self.program.stop()
        if self.bus is not None:
            self.bus.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def timed_calls(self, calls, first=True):
        """The page's figures for one first call and `calls` more (copy.js,
        action "time"); without `first`, for `calls` calls."""
        self.steps += 1
        step = {"kind": "do", "role": "top", "step": self.steps, "action": "time",
                "table": LARGEST, "count": calls if first else calls - 1}
        request = urllib.request.Request(self.server.control + "/__report",
                                         data=json.dumps(step).encode("utf-8"), method="POST",
                                         headers={"Content-Type": "text/plain;charset=UTF-8"})
        with urllib.request.urlopen(request, timeout=scaled(5)) as answer:
            answer.read()
        done = self.wait_for(lambda e: e["kind"] == "done" and e["step"] == self.steps,
                             60 + 10 * calls, "the page's %d calls" % (calls + 1))
        failed = [c for c in done["calls"] if not c["ok"]]
        if failed:
            raise HarnessError("calls failed: %s" % failed[0].get("error"))
        return [c["ms"] for c in done["calls"]]

    def ui_memory(self):
        """(RSS, private dirty) of the program's own process, kB."""
        return process_memory(self.program.pid)

    def check_clipboard(self):
        rows, _ = table_of(LARGEST)
        done = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t",
                               "text/plain;charset=utf-8"], env=self.desktop.tool_env(),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=scaled(20))
        if done.returncode != 0 or done.stdout != plain_text_of(rows).encode("utf-8"):
            raise HarnessError("the clipboard does not hold the table's text")


def process_memory(pid):
    """(Rss, Private_Dirty) in kB of one process, from smaps_rollup."""
    values = {}
    with open("/proc/%d/smaps_rollup" % pid, encoding="ascii") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0] in ("Rss:", "Private_Dirty:"):
                values[parts[0]] = int(parts[1])
    return values["Rss:"], values["Private_Dirty:"]


def floor_calls(desktop, floor, calls, warm="none"):
    """The floor's figures, a first call and `calls` more, in ms, after the
    page's warm-up `warm` (copy_floor.c)."""
    workdir = tempfile.mkdtemp(prefix="floor-", dir=desktop.tmp)
    bus = SessionBus(workdir).start()
    program = Program(floor, workdir, display=desktop.display, bus_address=bus.address,
                      args=[str(calls), warm], name="floor")
    try:
        program.start()
        status = program.wait(timeout=60 + 10 * calls)
        if status != 0:
            raise HarnessError("copy_floor exited with %s: %s" % (status, program.stderr().strip()))
        try:
            return [float(t) for t in json.loads(program.stdout().strip().splitlines()[-1])["calls"]]
        except (ValueError, KeyError, IndexError) as exc:
            raise HarnessError("copy_floor printed no figures (%s): %s" % (exc, program.stdout()))
    finally:
        program.stop()
        bus.stop()
        shutil.rmtree(workdir, ignore_errors=True)


def default_floor(binary):
    beside = os.path.join(os.path.dirname(os.path.abspath(binary)), "bench", "copy_floor")
    return beside if os.access(beside, os.X_OK) else None


def main(argv=None):
    p = argparse.ArgumentParser(description="Page-side time of copying the largest table.")
    p.add_argument("--calls", type=int, default=10,
                   help="calls after the first in each round (10)")
    p.add_argument("--rounds", type=int, default=1,
                   help="rounds, each with a fresh start of the program (1)")
    p.add_argument("--wait", type=float, default=0.0,
                   help="seconds between the page's load and its first call (0: at once, as a "
                        "user who copies the moment the page is there)")
    p.add_argument("--pause", type=float, default=0.0,
                   help="seconds before each of two more calls at the end of a round (0: none)")
    p.add_argument("--floor-warm", choices=("none", "other", "same", "both"), default="none",
                   help="what the floor's page does once before its timed calls (none)")
    p.add_argument("--bin", help="the program (default: VELVINOR_BIN)")
    p.add_argument("--floor", help="the floor's program, or 'none' (default: bench/copy_floor beside "
                                   "the program, when it is there)")
    args = p.parse_args(argv)
    if args.calls < 1 or args.rounds < 1:
        p.error("--calls and --rounds must be at least 1")
    if args.pause < 0:
        p.error("--pause must not be negative")
    binary, _ = program_and_certificate(p, args, tools=("xclip",))
    if args.floor is None:
        args.floor = default_floor(binary)
    elif args.floor == "none":
        args.floor = None
    elif not os.access(args.floor, os.X_OK):
        p.error("--floor %s is not a program" % args.floor)
    else:
        args.floor = os.path.abspath(args.floor)

    # A network of its own, as for the tests: no other run's server on the
    # ports, and none of this run's load on another's.
    isolate_network()
    return run_on_desktop("copy_bench", lambda desktop, on_exit: measure(desktop, on_exit, binary, args))


def summary(values):
    return "median %.1f  min %.1f  max %.1f" % (statistics.median(values), min(values), max(values))


def measure(desktop, on_exit, binary, args):
    firsts, warm, floor_firsts, floor_warm, memory, paused = [], [], [], [], [], []
    for round_number in range(1, args.rounds + 1):
        if args.floor is not None:
            floor_times = floor_calls(desktop, args.floor, args.calls, args.floor_warm)
            print("round %d, floor: %s ms" % (round_number, ", ".join("%.1f" % t for t in floor_times)),
                  file=sys.stderr)
            floor_firsts.append(floor_times[0])
            floor_warm.extend(floor_times[1:])
        bench = Bench(desktop, binary)
        on_exit(bench.stop)
        bench.start()
        time.sleep(args.wait)
        before = bench.ui_memory()
        times = bench.timed_calls(args.calls)
        after_timed = bench.ui_memory()
        bench.timed_calls(args.calls, first=False)
        after_more = bench.ui_memory()
        after_pauses = []
        if args.pause > 0:
            for _ in range(2):
                time.sleep(args.pause)
                after_pauses.extend(bench.timed_calls(1, first=False))
        bench.check_clipboard()
        bench.stop()
        print("round %d: %s ms%s" % (round_number, ", ".join("%.1f" % t for t in times),
                                     "; after pauses of %.1f s: %s ms" % (args.pause, ", ".join(
                                         "%.1f" % t for t in after_pauses)) if after_pauses else ""),
              file=sys.stderr)
        paused.extend(after_pauses)
        firsts.append(times[0])
        warm.extend(times[1:])
        memory.append((before, after_timed, after_more))
    print()
    print("copy_telegram_table, %d x %d cells, %d bytes, velvinorInvoke to the settled "
          "promise, ms" % (LARGEST["rows"], LARGEST["cols"], LARGEST["bytes"]))
    print("  first call of the document  %s" % ", ".join("%.1f" % t for t in firsts))
    print("  later calls (%d)  %s" % (len(warm), summary(warm)))
    print("ratio of the medians, first call / later calls: %.2f"
          % (statistics.median(firsts) / max(statistics.median(warm), 0.001)))
    if paused:
        print("  calls %.1f s after the one before (%d)  %s" % (args.pause, len(paused), summary(paused)))
        print("ratio of the medians, call after a pause / later calls: %.2f"
              % (statistics.median(paused) / max(statistics.median(warm), 0.001)))
    if floor_warm:
        print("floor: JSON.stringify + postMessage of the same call to a handler that answers null, ms%s"
              % ("" if args.floor_warm == "none" else ", warmed first: " + args.floor_warm))
        print("  first call of the document  %s" % ", ".join("%.1f" % t for t in floor_firsts))
        print("  later calls (%d)  %s" % (len(floor_warm), summary(floor_warm)))
        print("ratio of the medians, copy / floor: %.2f"
              % (statistics.median(warm) / max(statistics.median(floor_warm), 0.001)))
    print("UI process memory, kB (RSS / private dirty): before the first call, after the %d timed calls, "
          "after %d more" % (args.calls + 1, args.calls))
    for n, (before, after_timed, after_more) in enumerate(memory, 1):
        print("  round %d: %d / %d, %d / %d, %d / %d; growth per copy over the last %d: "
              "RSS %+.0f kB, private dirty %+.0f kB"
              % (n, before[0], before[1], after_timed[0], after_timed[1], after_more[0], after_more[1],
                 args.calls, (after_more[0] - after_timed[0]) / args.calls,
                 (after_more[1] - after_timed[1]) / args.calls))


if __name__ == "__main__":
    sys.exit(main())
