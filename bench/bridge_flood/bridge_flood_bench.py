#!/usr/bin/env python3
"""How the running copy answers while its page floods the command bridge.

Usage:
  VELVINOR_BIN=BUILD/velvinor VELVINOR_E2E_CERT=BUILD/dev-cert/dev-cert.pem \\
      python3 bench/bridge_flood/bridge_flood_bench.py [--runs 10] [--burst 50]
      [--every 10] [--seconds 3]

The program must be a build for the end-to-end fixtures, as for
bench/second_start. Under Xvfb with openbox and a private session bus the
program is started on tests/e2e/pages/flood.html, once idle (no calls) and
once flooding (--burst calls every --every ms, sent without waiting for the
answers). After --seconds of it, second starts with a task link are made one
after the other, and for each the time from the spawn to the page's
velvinorOpenTask call is taken (the hand-over's latency: the running copy's
main loop carries it to the page). Also printed: the calls the page sent and
had answered per second, and the answers' error texts. In a third run the
flooding page reloads itself after --seconds, again and again, and the time
from its report to the new document's load is taken; a line says whether
the program blamed the server for a load meanwhile.

A measurement, not a test: it asserts nothing about speed, and exits 0
unless a run cannot be made.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from bench_support import program_and_certificate, quartiles, run_on_desktop  # noqa: E402
from desktop_session import APP_BASE, HarnessError, SessionBus, scaled, stop_process  # noqa: E402
from program import START_TIMEOUT, Program  # noqa: E402

FIRST_TASK = 5000


class Run:
    def __init__(self, desktop, binary, query):
        self.desktop = desktop
        self.server = desktop.server
        self.binary = binary
        self.workdir = tempfile.mkdtemp(prefix="bench-", dir=desktop.tmp)
        self.address = APP_BASE + "flood.html?" + query
        self.bus = None
        self.primary = None

    def start(self):
        self.server.reset()
        self.server.plan(self.address)
        self.bus = SessionBus(self.workdir).start()
        self.primary = Program(self.binary, self.workdir, display=self.desktop.display,
                               bus_address=self.bus.address, name="primary").start()
        self.wait_for(lambda e: e["kind"] == "load" and e["href"] == self.address,
                      "the flood page's load", START_TIMEOUT)

    def wait_for(self, match, what, timeout, since=0):
        deadline = time.monotonic() + scaled(timeout)
        while True:
            for e in self.server.events(since):
                if match(e):
                    return e
            if not self.primary.running():
                raise HarnessError("the program exited with %s: %s" % (
                    self.primary.proc.returncode, self.primary.stderr().strip()))
            if time.monotonic() > deadline:
                raise HarnessError("no %s within %.0f s" % (what, scaled(timeout)))
            time.sleep(0.005)

    def last_seq(self):
        events = self.server.events()
        return events[-1]["seq"] if events else 0

    def hand_over(self, task):
        since = self.last_seq()
        wall = time.time()
        done = subprocess.run([self.binary, "velvinor://task/%d" % task], env=self.primary.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=scaled(30),
                              cwd=self.workdir)
        if done.returncode != 0 or done.stderr:
            raise HarnessError("second start: exit status %s, stderr %r" % (done.returncode, done.stderr))
        opened = self.wait_for(lambda e: e["kind"] == "open-task" and e["id"] == task,
                               "task %d in the page" % task, 60, since)
        return opened["now"] - wall * 1000.0

    def flood_rates(self, seconds):
        """(sent per second, answered per second, error texts) over `seconds`."""
        def last_flood():
            floods = [e for e in self.server.events() if e["kind"] == "flood"]
            return floods[-1] if floods else None
        first = self.wait_for(lambda e: e["kind"] == "flood", "flood report", 10, self.last_seq())
        time.sleep(seconds)
        last = last_flood()
        span = (last["now"] - first["now"]) / 1000.0 or 1.0
        return ((last["sent"] - first["sent"]) / span, (last["answered"] - first["answered"]) / span,
                last["errors"])

    def reloads(self, count):
        """The times from the page's "reloading" report to the next load of
        its address, for `count` reloads the page makes itself."""
        times = []
        for _ in range(count):
            since = self.last_seq()
            gone = self.wait_for(lambda e: e["kind"] == "reloading", "reload", 30, since)
            load = self.wait_for(lambda e: e["kind"] == "load" and e["seq"] > gone["seq"],
                                 "load after the reload", 60, gone["seq"])
            times.append(load["now"] - gone["now"])
        return times

    def stop(self):
        if self.primary is not None:
            self.primary.stop()
        if self.bus is not None:
            self.bus.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)


def summary(values):
    lo, hi = quartiles(values)
    return "median %7.1f  p25-p75 %7.1f-%-7.1f  min-max %7.1f-%.1f" % (
        statistics.median(values), lo, hi, min(values), max(values))


def main(argv=None):
    p = argparse.ArgumentParser(description="The running copy's answers during a command bridge flood.")
    p.add_argument("--runs", type=int, default=10, help="hand-overs measured per mode (10)")
    p.add_argument("--burst", type=int, default=50, help="calls per timer tick of the flood (50)")
    p.add_argument("--every", type=int, default=10, help="ms between the flood's ticks (10)")
    p.add_argument("--seconds", type=float, default=3.0, help="flood before the first hand-over (3)")
    p.add_argument("--reloads", type=int, default=5,
                   help="reloads timed in a third run, the flooding page reloading itself after "
                        "--seconds of its flood (5)")
    p.add_argument("--bin", help="the program (default: VELVINOR_BIN)")
    args = p.parse_args(argv)
    if args.runs < 1:
        p.error("--runs must be at least 1")
    binary, _ = program_and_certificate(p, args)
    return run_on_desktop("bridge_flood_bench", lambda desktop, on_exit: measure(desktop, on_exit, binary, args))


def measure(desktop, on_exit, binary, args):
    task = FIRST_TASK
    for mode, query in (("idle", "burst=0"), ("flood", "burst=%d&every=%d" % (args.burst, args.every))):
        run = Run(desktop, binary, query)
        on_exit(run.stop)
        run.start()
        sent, answered, errors = run.flood_rates(args.seconds)
        latencies = []
        began = time.monotonic()
        for _ in range(args.runs):
            task += 1
            latencies.append(run.hand_over(task))
            time.sleep(0.2)
        took = time.monotonic() - began
        sent2, answered2, errors2 = run.flood_rates(1.0)
        print("%-5s calls sent %6.0f/s, answered %6.0f/s (during the hand-overs %6.0f/s, %6.0f/s)"
              % (mode, sent, answered, sent2, answered2))
        if errors2:
            print("      answers' errors: %s" % ", ".join("%r x%d" % kv for kv in sorted(errors2.items())))
        print("      hand-over, spawn to the page's call, ms: %s  (%d runs in %.1f s)"
              % (summary(latencies), args.runs, took))
        report_blame(run)
        run.stop()
    if args.reloads > 0:
        run = Run(desktop, binary, "burst=%d&every=%d&reload_after=%d" % (
            args.burst, args.every, int(args.seconds * 1000)))
        on_exit(run.stop)
        run.start()
        reloads = run.reloads(args.reloads)
        print("flood, the page reloading itself after %.1f s of it: its report to the new load, ms: %s"
              % (args.seconds, summary(reloads)))
        report_blame(run)
        run.stop()


def report_blame(run):
    blamed = [line for line in run.primary.stderr().splitlines() if "does not answer" in line]
    if blamed:
        print("      the program blamed the server: %s" % blamed[0])
    sys.stdout.flush()


if __name__ == "__main__":
    sys.exit(main())
