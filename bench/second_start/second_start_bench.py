#!/usr/bin/env python3
"""What a second start costs, with a copy of the program already running.

Usage:
  VELVINOR_BIN=BUILD/velvinor VELVINOR_E2E_CERT=BUILD/dev-cert/dev-cert.pem \\
      python3 bench/second_start/second_start_bench.py [--runs 20] [--warmup 2]
      [--pause 0.3]

The program must be a build for the end-to-end fixtures (see
tests/e2e/CMakeLists.txt: base address https://127.0.0.1:18443/, the dev
certificate pinned); the ports follow the same VELVINOR_E2E_* variables.

Under Xvfb with openbox and a private session bus, one copy is started and
left on its start page. Then, runs interleaved, the same program is started
again:
  with a task link   `velvinor velvinor://task/N`, a new N each run
  without a link     `velvinor` alone, which only brings the window forward
and for each the whole process is timed, from just before the spawn to the
reaped exit. For the runs with a link, the link-to-page latency is the time
from the spawn to the Date.now() that the start page's velvinorOpenTask
reports (the page and this script read the same system clock). A spawn of
/bin/true, timed the same way, shows what the measuring itself costs.

Prints the median, the interquartile range and the min-max of each figure.
This is a measurement, not a test: it asserts nothing about speed and exits 0
unless a run cannot be made (a second start that fails, writes to stderr, or
whose task never reaches the page).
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
from case import EVENT_TIMEOUT  # noqa: E402
from desktop_session import APP_BASE, HarnessError, SessionBus, scaled, stop_process  # noqa: E402
from program import START_TIMEOUT, Program  # noqa: E402

FIRST_TASK = 1000


class Bench:
    def __init__(self, desktop, binary, args):
        self.desktop = desktop
        self.server = desktop.server
        self.binary = binary
        self.args = args
        self.workdir = tempfile.mkdtemp(prefix="bench-", dir=desktop.tmp)
        self.bus = None
        self.primary = None

    def start_primary(self):
        self.server.reset()
        self.bus = SessionBus(self.workdir).start()
        self.primary = Program(self.binary, self.workdir, display=self.desktop.display,
                               bus_address=self.bus.address, name="primary").start()
        deadline = time.monotonic() + scaled(START_TIMEOUT)
        while not any(e["kind"] == "load" and not e.get("in_frame")
                      and e["href"] == APP_BASE for e in self.server.events()):
            if not self.primary.running():
                raise HarnessError("the first copy exited with %s: %s" % (
                    self.primary.proc.returncode, self.primary.stderr().strip()))
            if time.monotonic() > deadline:
                raise HarnessError("the first copy's page did not load")
            time.sleep(0.05)

    def stop(self):
        if self.primary is not None:
            self.primary.stop()
        if self.bus is not None:
            self.bus.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def timed_spawn(self, argv, env):
        """(whole-process seconds, spawn wall-clock time, exit status, stderr).
        No preexec hook, so that Python can use its fast spawn path."""
        err_path = os.path.join(self.workdir, "second.stderr")
        with open(err_path, "wb") as err:
            wall = time.time()
            begin = time.perf_counter()
            proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=err, cwd=self.workdir)
            try:
                status = proc.wait(timeout=scaled(30))
            except subprocess.TimeoutExpired:
                stop_process(proc)
                raise HarnessError("%s still running after 30 s" % " ".join(argv))
            elapsed = time.perf_counter() - begin
        with open(err_path, encoding="utf-8", errors="replace") as f:
            return elapsed, wall, status, f.read()

    def second_start(self, args):
        elapsed, wall, status, stderr = self.timed_spawn([self.binary] + args, self.primary.env)
        if status != 0 or stderr:
            raise HarnessError("second start %s: exit status %s, stderr %r"
                               % (args, status, stderr))
        if not self.primary.running():
            raise HarnessError("the first copy exited with %s"
                               % self.primary.proc.returncode)
        return elapsed, wall

    def with_link(self, task):
        since = self.server.events()[-1]["seq"] if self.server.events() else 0
        elapsed, wall = self.second_start(["velvinor://task/%d" % task])
        deadline = time.monotonic() + scaled(EVENT_TIMEOUT)
        while True:
            for e in self.server.events(since):
                if e["kind"] == "open-task" and e["id"] == task:
                    return elapsed, e["now"] - wall * 1000.0
            if time.monotonic() > deadline:
                raise HarnessError("task %d never reached the page" % task)
            time.sleep(0.005)

    def without_link(self):
        return self.second_start([])[0]

    def floor(self):
        elapsed, _, status, _ = self.timed_spawn(["/bin/true"], self.primary.env)
        if status != 0:
            raise HarnessError("/bin/true exited with %s" % status)
        return elapsed


def print_table(rows, runs):
    print()
    print("second starts with the first copy on its start page; %d runs each, ms" % runs)
    header = ("", "median", "p25-p75", "min-max")
    width = max(len(r[0]) for r in rows) + 2
    print(header[0].ljust(width) + header[1].rjust(8) + header[2].rjust(17) + header[3].rjust(17))
    for label, values in rows:
        lo, hi = quartiles(values)
        print(label.ljust(width) + ("%.1f" % statistics.median(values)).rjust(8)
              + ("%.1f-%.1f" % (lo, hi)).rjust(17)
              + ("%.1f-%.1f" % (min(values), max(values))).rjust(17))


def main(argv=None):
    p = argparse.ArgumentParser(description="Cost of a second start of the program.")
    p.add_argument("--runs", type=int, default=20, help="measured runs of each kind (20)")
    p.add_argument("--warmup", type=int, default=2,
                   help="runs of each kind made first and not counted (2)")
    p.add_argument("--pause", type=float, default=0.3,
                   help="seconds between runs, for the first copy to settle (0.3)")
    p.add_argument("--bin", help="the program (default: VELVINOR_BIN)")
    args = p.parse_args(argv)
    if args.runs < 1:
        p.error("--runs must be at least 1")
    binary, _ = program_and_certificate(p, args)
    return run_on_desktop("second_start_bench",
                          lambda desktop, on_exit: measure(desktop, on_exit, binary, args))


def measure(desktop, on_exit, binary, args):
    bench = Bench(desktop, binary, args)
    on_exit(bench.stop)
    bench.start_primary()
    linked, latency, plain, floor = [], [], [], []
    task = FIRST_TASK
    for i in range(args.warmup + args.runs):
        counted = i >= args.warmup
        task += 1
        # Interleaved, so that a slow spell of the machine hits every kind.
        elapsed, to_page = bench.with_link(task)
        time.sleep(args.pause)
        alone = bench.without_link()
        time.sleep(args.pause)
        true_ms = bench.floor() * 1000.0
        tag = "run %d" % (i - args.warmup + 1) if counted else "warm-up"
        print("%-8s with link %6.1f ms  link to page %6.1f ms  without link %6.1f ms  "
              "/bin/true %5.1f ms" % (tag, elapsed * 1000.0, to_page, alone * 1000.0,
                                      true_ms), file=sys.stderr)
        if counted:
            linked.append(elapsed * 1000.0)
            latency.append(to_page)
            plain.append(alone * 1000.0)
            floor.append(true_ms)
    print_table([
        ("second start with a task link, whole process", linked),
        ("second start without a link, whole process", plain),
        ("task link: spawn to the page's open-task call", latency),
        ("/bin/true, same spawn and wait", floor),
    ], args.runs)


if __name__ == "__main__":
    sys.exit(main())
